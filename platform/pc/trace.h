#pragma once
// DOSPC_TRACE: one line per event, emulated microseconds, a tab, then the event.
#include <cstdint>
#include <memory>
#include <string>

#include "byte_sink.h"
#include "output_file.h"
#include "short_string.h"

class Trace {
 public:
  ~Trace() { Close(); }
  // A file of the trace's own, put in place at Close.
  bool Open(const std::string& path);
  // A sink that whoever opened it finishes.
  void Attach(ByteSink* sink) {
    Close();
    sink_ = sink;
  }
  // False when the trace's own file could not be written.
  bool Close();
  bool On() const { return sink_ != nullptr; }
  // printf-style line; the time is put in front.
  void Line(uint64_t t_us, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // `con write "TEXT"` with bytes outside 20h-7Eh, quote and backslash as \xHH.
  void Text(uint64_t t_us, const char* event, TextView text);

 private:
  void Put(const std::string& line) { sink_->Write(line.data(), line.size()); }
  ByteSink* sink_ = nullptr;
  std::unique_ptr<OutputFile> own_;
};
