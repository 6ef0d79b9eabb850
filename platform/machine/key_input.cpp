#include "key_input.h"

#include "cost.h"
#include "machine.h"
#include "ports.h"
#include "stop_request.h"

namespace {
constexpr uint64_t kPollOnlyGraceUs = 60ull * 1000000;  // a 60h poller outlives the stream by 60 s
}

uint64_t KeyInput::StreamReadyTime() const {
  return stream_key_taken_ ? last_stream_key_ + uint64_t{machine_.Config().TypeMs} * 1000
                           : uint64_t{machine_.Config().StartMs} * 1000;
}

bool KeyInput::PressStreamKey() {
  if (!stream_ || machine_.Now() < StreamReadyTime()) return false;
  auto key = stream_->Next();
  if (!key) {
    if (!stream_ended_at_) stream_ended_at_ = machine_.Now();
    return false;
  }
  stream_key_taken_ = true;
  last_stream_key_ = machine_.Now();
  PressKey(*key, true);
  return true;
}

KeyEvent KeyInput::WaitConsoleKey() {
  for (;;) {
    if (machine_.bios.BreakRaised()) return CtrlBreakKey();
    if (auto k = machine_.bios.TakeBufferedKey()) return *k;
    bool live = machine_.LiveKeyboard();
    if (stream_) {
      if (stream_->Ended()) {  // a read past the end fails, unless the PC is switched off
        int stop = StopSignal();
        throw ProgramExit{stop ? 128 + stop : 100};
      }
      uint64_t ready = StreamReadyTime();
      if (machine_.Now() < ready) {
        machine_.AdvanceTo(ready);
      } else {
        PressStreamKey();
      }
      continue;
    }
    if (!live) throw ProgramExit{100};  // no keyboard at all: the read fails
    // Waiting for a person: under virtual pacing the host lets its own time pass meanwhile.
    machine_.WaitForPerson(14);
    machine_.AdvanceTo(machine_.NextEvent());
  }
}

// Port 60h while the program polls it: the next stream key is pressed as soon as it may be;
// a repeated read that cannot change moves the clock to the next event that could change it.
uint8_t KeyInput::ReadDataPort() {
  PressStreamKey();
  uint8_t value = machine_.keyboard.Data();
  if (machine_.RepeatedRead(KeyboardDataPort, value)) {
    uint64_t until = machine_.NextEvent();
    if (stream_ && !stream_->Ended())
      until = std::min(until, std::max(StreamReadyTime(), machine_.Now()));
    if (stream_ended_at_) until = std::min(until, *stream_ended_at_ + kPollOnlyGraceUs);
    if (!stream_ && machine_.LiveKeyboard()) machine_.WaitForPerson(1);
    machine_.AdvanceTo(until);
    PressStreamKey();
    value = machine_.keyboard.Data();
  }
  if (stream_ended_at_ && machine_.Now() >= *stream_ended_at_ + kPollOnlyGraceUs)
    throw ProgramExit{100};
  return value;
}

void KeyInput::Press(const KeyEvent& key) { PressKey(key, false); }
void KeyInput::Tap(const KeyEvent& key) { PressKey(key, true); }

void KeyInput::Release(uint8_t scan) {
  uint8_t code = static_cast<uint8_t>(scan | scan_code::ReleaseBit);
  machine_.trace.Line(machine_.Now(), "release %02X", code);
  machine_.keyboard.Receive(code);
}

void KeyInput::PortOnly(uint8_t scan) {
  machine_.trace.Line(machine_.Now(), "press %02X", scan);
  machine_.keyboard.Receive(scan);
}

// The keyboard interrupt: the scan code reaches port 60h; while IRQ 1 is enabled the BIOS
// handler buffers the key, or on Ctrl-Break empties the buffer and raises the break flag.
void KeyInput::PressKey(const KeyEvent& key, bool auto_release) {
  machine_.trace.Line(machine_.Now(), "key %02X %02X", key.Char, key.Scan);
  if (machine_.KeyReleasePending()) {
    machine_.keyboard.Receive(held_scan_ | scan_code::ReleaseBit);
    machine_.ScheduleKeyRelease(MachineClock::Never);
  }
  machine_.keyboard.Receive(key.Scan);
  if (auto_release) {
    held_scan_ = key.Scan;
    machine_.ScheduleKeyRelease(machine_.Now() + cost::KeyHoldUs);
  }
  if (machine_.pic.Enabled(1) && !machine_.bios.KeyboardInterrupt(key)) machine_.Beep();
}

void KeyInput::ReleaseHeld() { machine_.keyboard.Receive(held_scan_ | scan_code::ReleaseBit); }
