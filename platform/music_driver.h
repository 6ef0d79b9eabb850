#pragma once
// A resident FM music driver with the interface Creative Labs publishes for its Sound Blaster
// CMF driver: called by software interrupt, the function number in BX. Its image sits in
// conventional memory with the text "Sound" at a fixed distance after the handler's entry,
// where programs look for it. It keeps what the calls hand it; it makes no sound yet.
#include <cstdint>

#include "far_pointer.h"
#include "registers.h"

class Machine;

// Where DOS left the resident driver: below the programs' data, like a TSR loaded at boot.
inline constexpr FarPointer MusicDriverEntry{0x0900, 0x0100};
inline constexpr uint16_t MusicDriverSignatureOffset = 277;

// What the driver holds between calls.
struct MusicDriver {
  uint8_t Vector = 0;
  bool HasStatusByte = false;
  FarPointer StatusByte;
  FarPointer InstrumentTable;
  uint16_t InstrumentCount = 0;
  uint16_t ClockDivisor = 0;
  FarPointer MusicBlock;
  bool Playing = false;
};

// Puts the driver's image and handler at MusicDriverEntry and points `vector` at it.
void InstallMusicDriver(Machine& machine, MusicDriver& driver, uint8_t vector,
                        uint16_t signature_offset = MusicDriverSignatureOffset);

// One call: BX is the function; AX carries the published result where there is one.
void MusicDriverCall(Machine& machine, MusicDriver& driver, RegisterRecord& r);
