#include "music.h"

#include "console.h"
#include "registers.h"
#include "vga.h"

uint8_t DriverVector;
uint16_t ClockDivisor;

namespace {
constexpr uint8_t kMusicDriverSignature[5] = {'S', 'o', 'u', 'n', 'd'};
constexpr uint16_t kSignatureOffsets[2] = {277, 510};
constexpr int32_t kTimerInputHz = 1193180;

uint8_t MusicStatus;
FarPointer MusicStatusAt;
FarPointer MusicBlockAt;

uint16_t CallDriver(uint16_t function, RegisterRecord& r) {
  r.BX = function;
  CallInterrupt(DriverVector, r);
  return r.AX;
}

bool SignatureAt(FarPointer at) {
  for (uint16_t i = 0; i < 5; ++i) {
    if (PeekByte(at + i) != kMusicDriverSignature[i]) return false;
  }
  return true;
}

void SetInstrumentTable(uint16_t count, FarPointer table) {
  RegisterRecord r{};
  r.CX = count;
  r.DX = table.Segment;
  r.AX = table.Offset;
  CallDriver(2, r);
}

void SetClockRate(uint16_t divisor) {
  RegisterRecord r{};
  r.AX = divisor;
  CallDriver(4, r);
}
}  // namespace

void StartMusicInterface() {
  DriverVector = 0x80;
  MusicStatus = 0;
  MusicStatusAt = PlaceProgramData(&MusicStatus, 1);
}

bool DetectMusicDriver() {
  bool found = false;
  for (int v = 0x80; v <= 0x8F; ++v) {
    FarPointer handler = GetInterruptVector(static_cast<uint8_t>(v));
    for (uint16_t offset : kSignatureOffsets) {
      if (SignatureAt(handler + offset)) {
        found = true;
        DriverVector = static_cast<uint8_t>(v);
      }
    }
  }
  return found;
}

uint16_t ResetMusicDriver() {
  RegisterRecord r{};
  uint16_t result = CallDriver(8, r);
  WaitMs(5);
  r = RegisterRecord{};
  r.DX = MusicStatusAt.Segment;
  r.AX = MusicStatusAt.Offset;
  CallDriver(1, r);
  return result;
}

void LoadMusic(FarPointer music) {
  FarPointer instruments = music + PeekWord(music + 6);
  MusicBlockAt = music + PeekWord(music + 8);
  uint16_t count = PeekWord(music + 36);
  int16_t ticks = static_cast<int16_t>(PeekWord(music + 12));
  ClockDivisor = ticks == 0 ? 0 : static_cast<uint16_t>(kTimerInputHz / ticks);
  SetInstrumentTable(count, instruments);
  SetClockRate(ClockDivisor);
}

uint16_t PlayMusic() {
  RegisterRecord r{};
  r.DX = MusicBlockAt.Segment;
  r.AX = MusicBlockAt.Offset;
  return CallDriver(6, r);
}

void StopMusic() {
  RegisterRecord r{};
  CallDriver(7, r);
}
