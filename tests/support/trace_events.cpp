#include "trace_events.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

std::vector<TraceEvent> ReadTrace(const std::string& path) {
  std::vector<TraceEvent> events;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    TraceEvent e;
    std::size_t tab = line.find('\t');
    e.Time = std::stoull(line.substr(0, tab));
    e.Line = line.substr(tab + 1);
    std::istringstream words(e.Line);
    words >> e.Kind;
    for (std::string w; words >> w;) e.Args.push_back(w);
    events.push_back(std::move(e));
  }
  return events;
}

std::vector<uint8_t> PortWrites(const std::vector<TraceEvent>& trace, uint16_t port) {
  std::vector<uint8_t> values;
  for (const TraceEvent& e : trace) {
    if (e.Kind == "out" && std::stoul(e.Args[0], nullptr, 16) == port) {
      values.push_back(static_cast<uint8_t>(std::stoul(e.Args[1], nullptr, 16)));
    }
  }
  return values;
}

std::vector<uint8_t> CrtcWrites(const std::vector<TraceEvent>& trace, uint8_t index) {
  std::vector<uint8_t> values;
  int selected = -1;
  for (const TraceEvent& e : trace) {
    if (e.Kind != "out") continue;
    unsigned long port = std::stoul(e.Args[0], nullptr, 16);
    unsigned long value = std::stoul(e.Args[1], nullptr, 16);
    if (port == 0x3D4) selected = static_cast<int>(value);
    if (port == 0x3D5 && selected == index) values.push_back(static_cast<uint8_t>(value));
  }
  return values;
}

std::vector<TraceEvent> Interrupts(const std::vector<TraceEvent>& trace, uint8_t vector) {
  std::vector<TraceEvent> calls;
  for (const TraceEvent& e : trace) {
    if (e.Kind == "int" && std::stoul(e.Args[0], nullptr, 16) == vector) calls.push_back(e);
  }
  return calls;
}

uint16_t Register(const TraceEvent& e, const std::string& name) {
  for (const std::string& a : e.Args) {
    if (a.rfind(name + "=", 0) == 0)
      return static_cast<uint16_t>(std::stoul(a.substr(name.size() + 1), nullptr, 16));
  }
  ADD_FAILURE() << "no " << name << " in " << e.Line;
  return 0;
}

std::vector<uint64_t> RetraceEnds(const std::vector<TraceEvent>& trace) {
  std::vector<uint64_t> ends;
  bool in_retrace = false;
  for (const TraceEvent& e : trace) {
    if (e.Kind != "in" || e.Args[0] != "3DA") continue;
    bool set = std::stoul(e.Args[1], nullptr, 16) & 0x08;
    if (in_retrace && !set) ends.push_back(e.Time);
    in_retrace = set;
  }
  return ends;
}
