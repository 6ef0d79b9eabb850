#pragma once
// A screen file: text page 0 (80x25 cells, character then attribute) as 4000 bytes, the .BIN
// layout; DOSPC_SCREEN and each of DOSPC_SNAPSHOTS are one.
#include <array>
#include <cstdint>

#include "memory.h"

inline constexpr uint32_t ScreenFileSize = 4000;

std::array<uint8_t, ScreenFileSize> ScreenFile(const Memory& memory);
