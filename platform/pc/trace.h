#pragma once
// DOSPC_TRACE: one line per event, emulated microseconds, a tab, then the event.
#include <cstdint>
#include <cstdio>
#include <string>

#include "short_string.h"

class Trace {
 public:
  ~Trace() { Close(); }
  bool Open(const std::string& path);
  void Close();
  bool On() const { return file_ != nullptr; }
  // printf-style line; the time is put in front.
  void Line(uint64_t t_us, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // `con write "TEXT"` with bytes outside 20h-7Eh, quote and backslash as \xHH.
  void Text(uint64_t t_us, const char* event, TextView text);

 private:
  std::FILE* file_ = nullptr;
};
