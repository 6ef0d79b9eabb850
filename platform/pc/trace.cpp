#include "trace.h"

#include <cstdarg>

bool Trace::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "w");
  return file_ != nullptr;
}

void Trace::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void Trace::Line(uint64_t t_us, const char* format, ...) {
  if (!file_) return;
  std::fprintf(file_, "%llu\t", static_cast<unsigned long long>(t_us));
  va_list args;
  va_start(args, format);
  std::vfprintf(file_, format, args);
  va_end(args);
  std::fputc('\n', file_);
}

void Trace::Text(uint64_t t_us, const char* event, TextView text) {
  if (!file_) return;
  std::fprintf(file_, "%llu\t%s \"", static_cast<unsigned long long>(t_us), event);
  for (std::size_t i = 0; i < text.Size; ++i) {
    uint8_t c = text.Data[i];
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
      std::fprintf(file_, "\\x%02X", c);
    } else {
      std::fputc(c, file_);
    }
  }
  std::fputs("\"\n", file_);
}
