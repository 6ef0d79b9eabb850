#include "screen_file.h"

#include <cstdio>

bool WriteScreenFile(const Memory& memory, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  for (uint32_t i = 0; i < ScreenFileSize; ++i) std::fputc(memory.Text(i), f);
  return std::fclose(f) == 0;
}
