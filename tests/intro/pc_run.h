#pragma once
// Runs a piece of the intro on a fresh emulated PC and keeps what it did: the trace, parsed,
// and text page 0 with the CRT controller's two scan registers at every frame.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine.h"

struct TraceEvent {
  uint64_t Time = 0;
  std::string Kind;               // "out", "in", "int", "frame", "con", "key", "exit"
  std::vector<std::string> Args;  // the words after the kind
  std::string Line;               // the event text after the time
};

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

std::vector<TraceEvent> ReadTrace(const std::string& path);
Page ReadPage(const std::string& path);

// Values of "out PORT VALUE" events for one port.
std::vector<uint8_t> PortWrites(const std::vector<TraceEvent>& trace, uint16_t port);
// Values written to a CRT controller register (index at 3D4h, then data at 3D5h).
std::vector<uint8_t> CrtcWrites(const std::vector<TraceEvent>& trace, uint8_t index);
std::vector<TraceEvent> Interrupts(const std::vector<TraceEvent>& trace, uint8_t vector);
// A register of an "int" event, e.g. Register(e, "AX").
uint16_t Register(const TraceEvent& e, const std::string& name);
// Times at which a retrace wait saw bit 3 of 3DAh fall: the end of each waited-for retrace.
std::vector<uint64_t> RetraceEnds(const std::vector<TraceEvent>& trace);
// The first frame presented after time t.
const FrameRecord* FrameAfter(const PcRun& run, uint64_t t);
// A scratch folder of the test's own, removed with its contents at destruction.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  std::string Path;
};
