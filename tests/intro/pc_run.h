#pragma once
// Runs a piece of the intro on a fresh emulated PC and keeps what it did: the trace, parsed,
// and text page 0 with the CRT controller's two scan registers at every frame.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine.h"
#include "scratch_folder.h"
#include "trace_events.h"

using Page = std::array<uint8_t, 4000>;

struct FrameRecord {
  uint64_t Time = 0;
  uint64_t Number = 0;
  Page Text{};
  uint8_t RowScan = 0;
  uint8_t MaxScanLine = 0;
  std::array<uint8_t, 4096> Font{};  // the character generator's glyphs
};

struct PcRun {
  int Code = -1;
  std::vector<TraceEvent> Trace;
  std::vector<FrameRecord> Frames;
  Page FinalText{};
  uint64_t EndTime = 0;
};

struct PcSetup {
  std::string Keys = "\r";
  uint32_t TypeMs = 0;
  std::function<void(Machine&)> Prepare;  // runs on the switched-on PC before the program
  std::function<void(Machine&)> Inspect;  // runs after the body, on the same machine
};

PcRun RunOnPc(const std::function<void()>& body, const PcSetup& setup = {});

Page ReadPage(const std::string& path);

// The first frame presented after time t.
const FrameRecord* FrameAfter(const PcRun& run, uint64_t t);
