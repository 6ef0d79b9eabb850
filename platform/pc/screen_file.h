#pragma once
// A screen file: text page 0 (80x25 cells, character then attribute) as 4000 bytes, the .BIN
// layout; DOSPC_SCREEN and each of DOSPC_SNAPSHOTS are one.
#include <string>

#include "memory.h"

inline constexpr uint32_t ScreenFileSize = 4000;

bool WriteScreenFile(const Memory& memory, const std::string& path);
