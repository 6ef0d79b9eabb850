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

PcRun RunOnPc(const std::function<void()>& body, const PcSetup& setup) {
  ScratchFolder dir(false);
  PcRun run;
  MachineConfig config;
  config.ProgramName = "INTRO";
  config.TracePath = dir.At("trace.txt");
  config.TypeMs = setup.TypeMs;
  {
    Machine m(config);
    Recorder recorder(run.Frames);
    m.Keys().SetKeyStream(KeyStream::FromBytes(setup.Keys));
    if (setup.Prepare) setup.Prepare(m);
    run.Code = RunProgramOn(m, body, &recorder);
    if (setup.Inspect) setup.Inspect(m);
    for (uint32_t i = 0; i < 4000; ++i) run.FinalText[i] = m.memory.Text(i);
    run.EndTime = m.Now();
    m.trace.Close();
  }
  run.Trace = ReadTrace(config.TracePath);
  return run;
}

Page ReadPage(const std::string& path) {
  Page p{};
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(p.data()), p.size());
  return p;
}

const FrameRecord* FrameAfter(const PcRun& run, uint64_t t) {
  for (const FrameRecord& f : run.Frames) {
    if (f.Time > t) return &f;
  }
  return nullptr;
}
