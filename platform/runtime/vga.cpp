#include "vga.h"

#include "machine.h"

namespace {
Machine& Pc() { return Machine::Active(); }
}  // namespace

uint8_t ReadPort(uint16_t port) { return Pc().In(port); }
void WritePort(uint16_t port, uint8_t value) { Pc().Out(port, value); }

void CallInterrupt(uint8_t vector, RegisterRecord& regs) { Pc().Interrupt(vector, regs); }

FarPointer GetInterruptVector(uint8_t vector) {
  RegisterRecord r;
  r.AX = Word(0x35, vector);
  Pc().Interrupt(0x21, r);
  return {r.ES, r.BX};
}

uint8_t PeekByte(FarPointer at) { return Pc().ReadVideoByte(at.Linear()); }
void PokeByte(FarPointer at, uint8_t value) { Pc().WriteVideoByte(at.Linear(), value); }
uint16_t PeekWord(FarPointer at) { return PeekByte(at) | (PeekByte(at + 1) << 8); }

void CopyToMemory(FarPointer to, const uint8_t* from, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) PokeByte(to + i, from[i]);
}

void MoveMemoryBackward(FarPointer to, FarPointer from, uint16_t count) {
  for (uint16_t i = count; i > 0; --i) {
    PokeByte(to + static_cast<uint16_t>(i - 1), PeekByte(from + static_cast<uint16_t>(i - 1)));
  }
}

void FillMemory(FarPointer to, uint8_t value, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) PokeByte(to + i, value);
}

void SpendProcessorTime(uint32_t us) { Pc().Spend(us); }

FarPointer PlaceProgramData(const void* bytes, uint32_t size) {
  return Pc().PlaceData(bytes, size);
}
