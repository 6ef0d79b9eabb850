#include "machine.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "builtin_font.h"
#include "cost.h"
#include "ports.h"
#include "screen_file.h"
#include "video_timing.h"

namespace {
Machine* g_active = nullptr;

// Where the ROM and DOS keep their entry points. Vectors without a service point at an IRET.
constexpr FarPointer kBiosVideo{0xF000, 0xF065};
constexpr FarPointer kBiosTimer{0xF000, 0xFEA5};
constexpr FarPointer kDosKernel{0x0118, 0x40EB};
constexpr FarPointer kDefaultHandler{0xF000, 0xFF53};

constexpr uint8_t kTimerVector = 0x08;  // IRQ 0
}  // namespace

Machine::Machine(MachineConfig config) : config_(std::move(config)) {
  if (config_.TraceSink) {
    trace.Attach(config_.TraceSink);
  } else if (!config_.TracePath.empty() && !trace.Open(config_.TracePath)) {
    throw std::runtime_error("cannot write the trace file " + config_.TracePath);
  }
  std::string error;
  if (config_.Snapshots) {
    snapshots_ = config_.Snapshots;
  } else if (!config_.SnapshotsDir.empty()) {
    if (!own_snapshots_.Open(config_.SnapshotsDir, error)) {
      throw std::runtime_error("cannot write snapshots to " + config_.SnapshotsDir + ": " + error);
    }
    snapshots_ = &own_snapshots_;
  }
  PowerOn();
  Activate();
}

Machine::~Machine() {
  // A program left at a boundary (the host gave up on it) unwinds on its own stack first.
  if (fiber_ && !fiber_->Ended()) {
    switch_off_ = switch_off_.value_or(0);
    try {
      while (fiber_->Resume()) {
      }
    } catch (...) {
    }
  }
  dos.DiscardHostFiles();
  if (g_active == this) g_active = nullptr;
}

Machine& Machine::Active() {
  if (!g_active) throw std::logic_error("no emulated PC is switched on");
  return *g_active;
}
void Machine::Activate() { g_active = this; }

void Machine::PowerOn() {
  memory.Reset();
  for (int v = 0; v < 256; ++v) SetVector(static_cast<uint8_t>(v), kDefaultHandler);
  for (int v = 0x80; v <= 0x8F; ++v) SetVector(static_cast<uint8_t>(v), {0, 0});
  SetVector(0x10, kBiosVideo);
  SetVector(0x21, kDosKernel);
  SetVector(kTimerVector, kBiosTimer);
  InstallHandler(kBiosVideo, [this](RegisterRecord& r) { Spend(bios.Int10(r)); });
  InstallHandler(kBiosTimer, [this](RegisterRecord&) { bios.Tick(); });
  InstallHandler(kDosKernel, [this](RegisterRecord& r) { dos.Int21(r); });
  InstallHandler(kDefaultHandler, [](RegisterRecord&) {});
  InstallPorts();
  pic.Reset();
  keyboard.Reset();
  pit.Reset();
  crtc.Reset();
  dac.Reset();
  attributes.Reset();
  bios.PowerOn();
  clock_.Reset();
  clock_.SetPacing(config_.Pace);
  frame_ = 0;
  clock_.Schedule(ClockEvent::Frame, video_timing::FrameStart(1));
  ScheduleTimer();
  // What the screen showed when the program was started from the DOS prompt.
  std::string prompt = "C:\\>" + config_.ProgramName;
  for (std::size_t i = 0; i < prompt.size() && i < 80; ++i) {
    memory.Text(2 * i) = static_cast<uint8_t>(prompt[i]);
  }
  bios.SetCursorCell(80);
}

void Machine::AdvanceTo(uint64_t t) {
  if (t <= clock_.Now()) return;
  clock_.MoveTo(t);
  if (clock_.EventDue()) RunEvents();
}

void Machine::RunEvents() {
  while (auto event = clock_.TakeDue()) {
    switch (*event) {
      case ClockEvent::KeyRelease:
        keys_.ReleaseHeld();
        break;
      case ClockEvent::TimerFire:  // IRQ 0: a masked request is lost, the counter runs on
        pit.Fire();
        if (pic.Enabled(0)) TimerInterrupt();
        break;
      case ClockEvent::Frame:
        OnFrame();
        break;
    }
    ScheduleTimer();
  }
}

// Counter 0's output reaching the processor: the handler behind vector 08h (the BIOS's time of
// day, or a driver's that chains to it) runs at once, with no cost to the program.
void Machine::TimerInterrupt() {
  RegisterRecord r;
  CallFar(Vector(kTimerVector), r);
}

bool Machine::CallFar(FarPointer at, RegisterRecord& regs) {
  auto it = handlers_.find(at.Linear());
  if (it == handlers_.end()) return false;
  auto handler = it->second;  // a handler may install others
  handler(regs);
  return true;
}

void Machine::OnFrame() {
  uint64_t at = video_timing::FrameStart(frame_ + 1);
  ++frame_;
  clock_.Schedule(ClockEvent::Frame, video_timing::FrameStart(frame_ + 1));
  if (trace.On()) trace.Line(at, "frame %llu", static_cast<unsigned long long>(frame_));
  frame_end_.At = at;
  frame_end_.Deadline = clock_.HostDeadline(at);
  if (!fiber_ || !fiber_->Inside() || switched_off_) return;
  fiber_->Suspend();
  // Switched off meanwhile: the program ends here, after this whole frame.
  if (switch_off_) {
    switched_off_ = true;
    throw ProgramExit{*switch_off_};
  }
}

void Machine::Start(std::function<void()> program) {
  fiber_ = std::make_unique<ProgramFiber>([this, program = std::move(program)] {
    int code = 0;
    try {
      if (switch_off_) throw ProgramExit{*switch_off_};
      program();
    } catch (const ProgramExit& exit) {
      code = exit.Code;
    }
    exit_code_ = code;
    trace.Line(Now(), "exit %d", code);
  });
}

bool Machine::RunFrame() {
  if (!fiber_) throw std::logic_error("no program on the PC");
  Activate();
  frame_end_.IdleMs = 0;
  return fiber_->Resume();
}

// Each device installs the ports it decodes (ports.h); port 60h goes through the key input,
// which feeds the keyboard controller, and 3DAh is the beam's status on the clock.
void Machine::InstallPorts() {
  pic.Install(bus);
  pit.Install(bus);
  keyboard.Install(bus);
  bus.Install(
      KeyboardDataPort, [this](uint64_t) { return keys_.ReadDataPort(); }, nullptr);
  dac.Install(bus);
  crtc.Install(bus);
  fm.Install(bus);
  bus.Install(
      InputStatusPort, [this](uint64_t) { return ReadStatusPort(); }, nullptr);
}

uint8_t Machine::In(uint16_t port) {
  ++ops_;
  uint8_t value = bus.Read(Now(), port);
  PortRead& r = LastRead(port);
  r.repeated = r.op + 1 == ops_ && r.value == value;
  r.op = ops_;
  r.value = value;
  if (trace.On() && (!r.traced || r.traced_value != value)) {
    trace.Line(Now(), "in %X %X", port, value);
    r.traced = true;
    r.traced_value = value;
  }
  Spend(cost::PortAccessUs);
  return value;
}

// Repeated reads of an unchanged 3DAh are a polling loop: the clock moves to the next change.
uint8_t Machine::ReadStatusPort() {
  uint8_t value = video_timing::InputStatus(Now());
  // Only a third read in a row is a loop: two reads may belong to two waits, the one ending
  // on a set retrace bit and the next one starting inside that same retrace.
  const PortRead& last = LastRead(InputStatusPort);
  if (last.op + 1 == ops_ && last.repeated && last.value == value) {
    AdvanceTo(video_timing::NextStatusChange(Now()));
    value = video_timing::InputStatus(Now());
  }
  return value;
}

void Machine::Out(uint16_t port, uint8_t value) {
  ++ops_;
  OutAt(Now(), port, value);
  Spend(cost::PortAccessUs);
}

void Machine::OutAt(uint64_t at_us, uint16_t port, uint8_t value) {
  if (trace.On()) trace.Line(at_us, "out %X %X", port, value);
  bus.Write(at_us, port, value);
  ScheduleTimer();  // counter 0 may have been programmed
}

uint8_t Machine::ReadVideoByte(uint32_t linear) {
  ++ops_;
  uint8_t v = memory.Read(linear);
  Spend(Memory::IsVideo(linear) ? cost::TextByteUs : cost::MemoryByteUs);
  return v;
}

void Machine::WriteVideoByte(uint32_t linear, uint8_t value) {
  ++ops_;
  memory.Write(linear, value);
  Spend(Memory::IsVideo(linear) ? cost::TextByteUs : cost::MemoryByteUs);
}

void Machine::InstallHandler(FarPointer at, std::function<void(RegisterRecord&)> handler) {
  handlers_[at.Linear()] = std::move(handler);
}

void Machine::SetVector(uint8_t vector, FarPointer at) {
  memory.WriteWord({0, static_cast<uint16_t>(vector * 4)}, at.Offset);
  memory.WriteWord({0, static_cast<uint16_t>(vector * 4 + 2)}, at.Segment);
}

FarPointer Machine::Vector(uint8_t vector) const {
  return {memory.ReadWord({0, static_cast<uint16_t>(vector * 4 + 2)}),
          memory.ReadWord({0, static_cast<uint16_t>(vector * 4)})};
}

void Machine::Interrupt(uint8_t vector, RegisterRecord& r) {
  ++ops_;
  trace.Line(Now(),
             "int %02X AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X BP=%04X DS=%04X ES=%04X",
             vector, r.AX, r.BX, r.CX, r.DX, r.SI, r.DI, r.BP, r.DS, r.ES);
  Spend(cost::InterruptUs);
  if (!CallFar(Vector(vector), r)) r.Flags |= CarryFlag;  // nothing there answers
}

FarPointer Machine::PlaceData(const void* bytes, std::size_t size) {
  uint32_t paragraphs = static_cast<uint32_t>((size + 15) / 16);
  if (next_data_segment_ + paragraphs > 0xA000) {
    throw std::runtime_error("the program's data does not fit in conventional memory");
  }
  FarPointer at{next_data_segment_, 0};
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (std::size_t i = 0; i < size; ++i) memory.Write(at.Linear() + static_cast<uint32_t>(i), p[i]);
  next_data_segment_ = static_cast<uint16_t>(next_data_segment_ + paragraphs);
  return at;
}

void Machine::SaveSnapshot() {
  if (!snapshots_) return;
  char name[32];
  std::snprintf(name, sizeof name, "%04u.bin", ++snapshot_);
  auto screen = ScreenFile(memory);
  snapshots_->WriteFile(name, screen.data(), screen.size());
}
