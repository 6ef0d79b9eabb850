#pragma once
// The register set handed to a software interrupt: ten 16-bit fields, each low byte first.
#include <cstdint>

struct RegisterRecord {
  uint16_t AX = 0, BX = 0, CX = 0, DX = 0, BP = 0, SI = 0, DI = 0, DS = 0, ES = 0, Flags = 0;
};
static_assert(sizeof(RegisterRecord) == 20);

inline constexpr uint16_t CarryFlag = 0x0001;
inline constexpr uint8_t Lo(uint16_t r) { return r & 0xFF; }
inline constexpr uint8_t Hi(uint16_t r) { return r >> 8; }
inline constexpr uint16_t Word(uint8_t hi, uint8_t lo) {
  return static_cast<uint16_t>(hi << 8 | lo);
}
