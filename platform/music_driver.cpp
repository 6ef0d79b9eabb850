#include "music_driver.h"

#include <cstring>

#include "machine.h"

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
constexpr uint16_t kVersion = 0x0102;
constexpr uint16_t kDone = 0, kRefused = 1;

void WriteStatus(Machine& machine, const MusicDriver& driver, uint8_t value) {
  if (driver.HasStatusByte) machine.memory.Write(driver.StatusByte, value);
}
}  // namespace

void InstallMusicDriver(Machine& machine, MusicDriver& driver, uint8_t vector,
                        uint16_t signature_offset) {
  driver = MusicDriver{};
  driver.Vector = vector;
  machine.memory.Write(MusicDriverEntry, kIret);
  FarPointer text = MusicDriverEntry + signature_offset;
  for (std::size_t i = 0; i < std::strlen(kSignature); ++i) {
    machine.memory.Write(text + static_cast<uint16_t>(i), static_cast<uint8_t>(kSignature[i]));
  }
  machine.InstallHandler(MusicDriverEntry, [&machine, &driver](RegisterRecord& r) {
    MusicDriverCall(machine, driver, r);
  });
  machine.SetVector(vector, MusicDriverEntry);
}

void MusicDriverCall(Machine& machine, MusicDriver& driver, RegisterRecord& r) {
  FarPointer address{r.DX, r.AX};
  switch (r.BX) {
    case GetVersion:
      r.AX = kVersion;
      break;
    case SetStatusByte:
      driver.HasStatusByte = true;
      driver.StatusByte = address;
      break;
    case SetInstrumentTable:
      driver.InstrumentCount = r.CX;
      driver.InstrumentTable = address;
      break;
    case SetClockRate:
      driver.ClockDivisor = r.AX;
      break;
    case PlayMusic:
      if (driver.Playing) {
        r.AX = kRefused;  // another music is playing
        break;
      }
      driver.MusicBlock = address;
      driver.Playing = true;
      WriteStatus(machine, driver, 0xFF);
      r.AX = kDone;
      break;
    case StopMusic:
      if (!driver.Playing) {
        r.AX = kRefused;  // no music is playing
        break;
      }
      driver.Playing = false;
      WriteStatus(machine, driver, 0);
      r.AX = kDone;
      break;
    case ResetDriver:
      if (driver.Playing) {
        r.AX = kRefused;  // music is active
        break;
      }
      driver.HasStatusByte = false;
      driver.InstrumentCount = 0;
      r.AX = kDone;
      break;
    default:
      break;
  }
}
