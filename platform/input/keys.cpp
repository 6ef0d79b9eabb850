// Where keys come from: the BIOS buffer, the key stream (taken only while the program reads
// the keyboard) and the front-end's host input at each frame.
#include <cstdio>

#include "cost.h"
#include "display.h"
#include "machine.h"
#include "ports.h"
#include "screen_file.h"

namespace {
constexpr uint64_t kPollOnlyGraceUs = 60ull * 1000000;  // a 60h poller outlives the stream by 60 s
}

uint64_t Machine::StreamReadyTime() const {
  return stream_key_taken_ ? last_stream_key_ + uint64_t{config_.TypeMs} * 1000
                           : uint64_t{config_.StartMs} * 1000;
}

bool Machine::PressStreamKey() {
  if (!stream_ || Now() < StreamReadyTime()) return false;
  auto key = stream_->Next();
  if (!key) {
    if (!stream_ended_at_) stream_ended_at_ = Now();
    return false;
  }
  stream_key_taken_ = true;
  last_stream_key_ = Now();
  PressKey(*key, true);
  return true;
}

KeyEvent Machine::WaitConsoleKey() {
  for (;;) {
    if (bios.BreakRaised()) return CtrlBreakKey();
    if (auto k = bios.TakeBufferedKey()) return *k;
    bool live = display_ && display_->LiveKeyboard();
    if (stream_) {
      if (stream_->Ended()) throw ProgramExit{100};  // a read past the end fails
      uint64_t ready = StreamReadyTime();
      if (Now() < ready) {
        AdvanceTo(ready);
      } else {
        PressStreamKey();
      }
      continue;
    }
    if (!live) throw ProgramExit{100};  // no keyboard at all: the read fails
    if (clock_.GetPacing() == Pacing::Virtual) {
      // Waiting for a person: let the host's time pass instead of spinning.
      display_->WaitUntil(*this, keys_,
                          std::chrono::steady_clock::now() + std::chrono::milliseconds(14));
    }
    AdvanceTo(clock_.Next());
  }
}

// Port 60h while the program polls it: the next stream key is pressed as soon as it may be;
// a repeated read that cannot change moves the clock to the next event that could change it.
uint8_t Machine::ReadKeyboardPort() {
  PressStreamKey();
  uint8_t value = keyboard.Data();
  const PortRead& last = LastRead(KeyboardDataPort);
  if (last.op + 1 == ops_ && last.value == value) {
    uint64_t until = clock_.Next();
    if (stream_ && !stream_->Ended()) until = std::min(until, std::max(StreamReadyTime(), Now()));
    if (stream_ended_at_) until = std::min(until, *stream_ended_at_ + kPollOnlyGraceUs);
    if (clock_.GetPacing() == Pacing::Virtual && !stream_ && display_ && display_->LiveKeyboard()) {
      display_->WaitUntil(*this, keys_,
                          std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
    }
    AdvanceTo(until);
    PressStreamKey();
    value = keyboard.Data();
  }
  if (stream_ended_at_ && Now() >= *stream_ended_at_ + kPollOnlyGraceUs) throw ProgramExit{100};
  return value;
}

void Machine::SaveSnapshot() {
  if (!snapshots_) return;
  char name[32];
  std::snprintf(name, sizeof name, "%04u.bin", ++snapshot_);
  auto screen = ScreenFile(memory);
  snapshots_->WriteFile(name, screen.data(), screen.size());
}

void KeyInput::Press(const KeyEvent& key) { machine_.PressKey(key, false); }
void KeyInput::Tap(const KeyEvent& key) { machine_.PressKey(key, true); }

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
void Machine::PressKey(const KeyEvent& key, bool auto_release) {
  trace.Line(Now(), "key %02X %02X", key.Char, key.Scan);
  if (clock_.DueAt(ClockEvent::KeyRelease) != MachineClock::Never) {
    keyboard.Receive(held_scan_ | 0x80);
    clock_.Schedule(ClockEvent::KeyRelease, MachineClock::Never);
  }
  keyboard.Receive(key.Scan);
  if (auto_release) {
    held_scan_ = key.Scan;
    clock_.Schedule(ClockEvent::KeyRelease, Now() + cost::KeyHoldUs);
  }
  ScheduleTimer();
  if (pic.Enabled(1)) bios.KeyboardInterrupt(key);
}
