#include "music_driver.h"

#include <cstring>

#include "machine.h"

namespace {
constexpr char kSignature[] = "Sound FM music driver of the emulated PC";
constexpr uint8_t kIret = 0xCF;

enum Function : uint16_t {
  SetStatusByte = 1,
  SetInstrumentTable = 2,
  SetClockRate = 4,
  PlayMusic = 6,
  ResetDriver = 8,
};
}  // namespace

void InstallMusicDriver(Machine& machine, MusicDriver& driver, uint8_t vector,
                        uint16_t signature_offset, SoundCard* card) {
  driver = MusicDriver{};
  driver.Vector = vector;
  if (!card) {
    driver.OwnCard = std::make_unique<SoundCard>();
    card = driver.OwnCard.get();
  }
  driver.Engine = std::make_unique<FmDriver>(machine, *card);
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

void MusicDriverCall(Machine&, MusicDriver& driver, RegisterRecord& r) {
  FarPointer address{r.DX, r.AX};
  uint16_t function = r.BX, count = r.CX, divisor = r.AX;
  driver.Engine->Call(r);
  switch (function) {
    case SetStatusByte:
      driver.HasStatusByte = true;
      driver.StatusByte = address;
      break;
    case SetInstrumentTable:
      driver.InstrumentTable = address;
      driver.InstrumentCount = count;
      break;
    case SetClockRate:
      driver.ClockDivisor = divisor;
      break;
    case PlayMusic:
      if (r.AX == 0) driver.MusicBlock = address;
      break;
    case ResetDriver:
      driver.HasStatusByte = false;
      driver.InstrumentCount = 0;
      driver.ClockDivisor = driver.Engine->Divisor();
      break;
    default:
      break;
  }
  driver.Playing = driver.Engine->Sequencer().Playing();
}
