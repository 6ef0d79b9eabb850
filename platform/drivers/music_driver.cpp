#include "music_driver.h"

#include <algorithm>
#include <cstring>

#include "cost.h"
#include "machine.h"
#include "pit.h"
#include "ports.h"

namespace {
constexpr char kSignature[] = "Sound FM music driver of the emulated PC";
constexpr uint8_t kIret = 0xCF;

enum Function : uint16_t {
  GetVersion = 0,
  SetStatusByte = 1,
  SetInstrumentTable = 2,
  SetClockRate = 4,
  PlayMusic = 6,
  StopMusic = 7,
  ResetDriver = 8,
};
}  // namespace

MusicDriver::MusicDriver(Machine& machine)
    : machine_(machine), sequencer_(machine.memory, [this](uint8_t reg, uint8_t value) {
        WriteRegister(reg, value);
      }) {
  write_time_ = machine_.Now();
  sequencer_.Reset();
  machine_.memory.Write(TimerEntry, kIretOpcode);
  machine_.InstallHandler(TimerEntry, [this](RegisterRecord& r) {
    OnTick();
    ChainBiosTick(r);
  });
  chained_ = machine_.Vector(kTimerVector);
  machine_.SetVector(kTimerVector, TimerEntry);
}

void MusicDriver::WriteRegister(uint8_t reg, uint8_t value) {
  machine_.OutAt(write_time_, FmIndexPort, reg);
  write_time_ += cost::PortAccessUs + cost::FmIndexWaitUs;
  machine_.OutAt(write_time_, FmDataPort, value);
  write_time_ += cost::PortAccessUs + cost::FmDataWaitUs;
}

void MusicDriver::Call(RegisterRecord& r) {
  write_time_ = std::max(write_time_, machine_.Now());
  CallFunction(r);
  // The call returns once its writes are done; the events due meanwhile run then, as with
  // interrupts off.
  if (write_time_ > machine_.Now()) machine_.Spend(write_time_ - machine_.Now());
}

void MusicDriver::CallFunction(RegisterRecord& r) {
  FarPointer address{r.DX, r.AX};
  switch (r.BX) {
    case GetVersion:
      r.AX = Version;
      break;
    case ResetDriver:
      StopClock();
      sequencer_.Reset();
      divisor_ = DefaultDivisor;
      r.AX = 0;
      break;
    case SetStatusByte:
      sequencer_.SetStatusByte(address);
      break;
    case SetInstrumentTable:
      sequencer_.SetInstruments(address, r.CX);
      break;
    case SetClockRate:
      divisor_ = r.AX;
      if (clock_running_) StartClock();
      break;
    case PlayMusic:
      if (sequencer_.Playing()) {
        r.AX = 1;
        break;
      }
      StartClock();  // the counter first, so the music's ticks count from the call
      sequencer_.Play(address);
      played_ = true;
      r.AX = 0;
      break;
    case StopMusic:
      if (!sequencer_.Playing()) {
        r.AX = 1;
        break;
      }
      StopClock();
      sequencer_.Stop();
      r.AX = 0;
      break;
    default:
      r.AX = 0xFFFF;
      break;
  }
}

// At the call's own time, before its card writes: the counter loads then.
void MusicDriver::ProgramCounter0(uint16_t count) {
  count_ = count == 0 ? 0x10000 : count;
  uint64_t at = machine_.Now();
  machine_.OutAt(at, Pit::ControlPort, kCounter0Mode3);
  machine_.OutAt(at, Pit::CounterPort, static_cast<uint8_t>(count & 0xFF));
  machine_.OutAt(at, Pit::CounterPort, static_cast<uint8_t>(count >> 8));
}

void MusicDriver::StartClock() {
  ProgramCounter0(divisor_);
  clock_running_ = true;
}

// Counter 0 back at the BIOS's 18.2 Hz; the handler stays hooked and idles.
void MusicDriver::StopClock() {
  if (!clock_running_) return;
  ProgramCounter0(0);
  clock_running_ = false;
}

// The handler that was behind vector 08h (the BIOS's, which counts the time of day) gets one
// call for every 65536 input clocks that the counter's fires add up to, as at 18.2 Hz.
void MusicDriver::ChainBiosTick(RegisterRecord& r) {
  chain_clocks_ += count_;
  while (chain_clocks_ >= 0x10000) {
    chain_clocks_ -= 0x10000;
    machine_.CallFar(chained_, r);
  }
}

// Runs from the timer interrupt. After the end of the track the clock ticks on idle until the
// next call, as a driver's handler stays hooked.
void MusicDriver::OnTick() {
  if (!clock_running_) return;
  write_time_ = std::max(write_time_, machine_.pit.LastFire());
  sequencer_.Tick();
}

std::unique_ptr<MusicDriver> InstallMusicDriver(Machine& machine, uint8_t vector,
                                                uint16_t signature_offset) {
  auto driver = std::make_unique<MusicDriver>(machine);
  machine.memory.Write(MusicDriverEntry, kIret);
  FarPointer text = MusicDriverEntry + signature_offset;
  for (std::size_t i = 0; i < std::strlen(kSignature); ++i) {
    machine.memory.Write(text + static_cast<uint16_t>(i), static_cast<uint8_t>(kSignature[i]));
  }
  machine.InstallHandler(MusicDriverEntry, [d = driver.get()](RegisterRecord& r) { d->Call(r); });
  machine.SetVector(vector, MusicDriverEntry);
  return driver;
}
