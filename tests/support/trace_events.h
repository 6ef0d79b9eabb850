#pragma once
// The PC's trace (DOSPC_TRACE) read back as events, and the questions tests ask of it.
#include <cstdint>
#include <string>
#include <vector>

struct TraceEvent {
  uint64_t Time = 0;
  std::string Kind;               // "out", "in", "int", "frame", "con", "key", "exit"
  std::vector<std::string> Args;  // the words after the kind
  std::string Line;               // the event text after the time
};

std::vector<TraceEvent> ReadTrace(const std::string& path);

// Values of "out PORT VALUE" events for one port.
std::vector<uint8_t> PortWrites(const std::vector<TraceEvent>& trace, uint16_t port);
// Values written to a CRT controller register (index at 3D4h, then data at 3D5h).
std::vector<uint8_t> CrtcWrites(const std::vector<TraceEvent>& trace, uint8_t index);
std::vector<TraceEvent> Interrupts(const std::vector<TraceEvent>& trace, uint8_t vector);
// A register of an "int" event, e.g. Register(e, "AX").
uint16_t Register(const TraceEvent& e, const std::string& name);
// Times at which a retrace wait saw bit 3 of 3DAh fall: the end of each waited-for retrace.
std::vector<uint64_t> RetraceEnds(const std::vector<TraceEvent>& trace);
