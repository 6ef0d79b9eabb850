#include "pc_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "display.h"
#include "entry.h"

namespace {
class Recorder : public Display {
 public:
  explicit Recorder(std::vector<FrameRecord>& frames) : frames_(frames) {}
  void Present(const Machine& m) override {
    FrameRecord f;
    f.Time = m.Now();
    f.Number = m.FrameNumber();
    for (uint32_t i = 0; i < 4000; ++i) f.Text[i] = m.memory.Text(i);
    f.RowScan = m.crtc.Reg(Crtc::PresetRowScan);
    f.MaxScanLine = m.crtc.Reg(Crtc::MaximumScanLine);
    f.Font = m.font;
    frames_.push_back(f);
  }

 private:
  std::vector<FrameRecord>& frames_;
};
}  // namespace

ScratchDir::ScratchDir() {
  std::string pattern = testing::TempDir() + "intro_XXXXXX";
  if (char* made = mkdtemp(pattern.data())) Path = made;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!Path.empty()) std::filesystem::remove_all(Path, ec);
}

PcRun RunOnPc(const std::function<void()>& body, const PcSetup& setup) {
  ScratchDir dir;
  PcRun run;
  MachineConfig config;
  config.ProgramName = "INTRO";
  config.TracePath = dir.Path + "/trace.txt";
  config.TypeMs = setup.TypeMs;
  {
    Machine m(config);
    Recorder recorder(run.Frames);
    m.AttachDisplay(&recorder);
    m.SetKeyStream(KeyStream::FromBytes(setup.Keys));
    if (setup.Prepare) setup.Prepare(m);
    run.Code = RunProgramOn(m, body);
    if (setup.Inspect) setup.Inspect(m);
    for (uint32_t i = 0; i < 4000; ++i) run.FinalText[i] = m.memory.Text(i);
    run.EndTime = m.Now();
    m.AttachDisplay(nullptr);
    m.trace.Close();
  }
  run.Trace = ReadTrace(config.TracePath);
  return run;
}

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

Page ReadPage(const std::string& path) {
  Page p{};
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(p.data()), p.size());
  return p;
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

const FrameRecord* FrameAfter(const PcRun& run, uint64_t t) {
  for (const FrameRecord& f : run.Frames) {
    if (f.Time > t) return &f;
  }
  return nullptr;
}
