/*
 * Copies the first 4000 bytes of colour text memory into an array.
 */
#include "screen_file.h"

std::array<uint8_t, ScreenFileSize> ScreenFile(const Memory& memory) {
  std::array<uint8_t, ScreenFileSize> bytes;
  for (uint32_t i = 0; i < ScreenFileSize; ++i) bytes[i] = memory.Text(i);
  return bytes;
}
