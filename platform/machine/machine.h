#pragma once
// The emulated PC: memory, devices, BIOS, DOS and console state on one clock of emulated
// microseconds. Programs reach the active machine through console.h and vga.h. The host meets
// the machine at one door: the program runs on a stack of its own until the next frame
// boundary, and the machine returns to the host, which shows the frame, paces, hands keys in
// and lets it run on. Nothing in the machine calls the host. Tests make a machine of their own
// and activate it; without Start their frames pass without stopping.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "attribute_palette.h"
#include "bios.h"
#include "clock.h"
#include "crtc.h"
#include "dac.h"
#include "dos.h"
#include "far_pointer.h"
#include "font.h"
#include "key_input.h"
#include "key_stream.h"
#include "keyboard_controller.h"
#include "memory.h"
#include "pic.h"
#include "pit.h"
#include "port_bus.h"
#include "program_fiber.h"
#include "registers.h"
#include "short_string.h"
#include "sound_card.h"
#include "trace.h"

// What the console keeps between calls (the period runtime's own variables).
struct ConsoleState {
  uint8_t Attribute = 0x07;
  uint8_t PendingScan = 0;        // an extended key's scan code that the next GetKey returns
  ShortString<126> PreviousLine;  // what the re-type keys of a line input copy from
  std::array<FarPointer, 256> SavedVectors{};
  bool Started = false;
};

struct MachineConfig {
  std::string ProgramName = "PROGRAM";  // typed after the DOS prompt at power-on
  Pacing Pace = Pacing::Virtual;
  uint32_t TypeMs = 0;
  uint32_t StartMs = 0;             // before the first key of the stream
  std::string TracePath;            // a trace file of the machine's own
  std::string SnapshotsDir;         // a snapshot folder of the machine's own
  ByteSink* TraceSink = nullptr;    // or the trace into an output that the host opened
  FolderSink* Snapshots = nullptr;  // or the snapshots into a folder that the host opened
};

class Machine {
 public:
  explicit Machine(MachineConfig config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The machine that the program services act on.
  static Machine& Active();
  void Activate();

  const MachineConfig& Config() const { return config_; }
  // Chooses the pacing; real pacing keeps emulated time with the host's from now on.
  void SetPacing(Pacing pacing) {
    config_.Pace = pacing;
    clock_.SetPacing(pacing);
  }

  // The parts: the bus and the devices on it, read by displays and tests, and the DOS the
  // programs call. Each device installs its own ports on the bus at power-on.
  PortBus bus;
  Memory memory;
  Dac dac;
  Crtc crtc;
  AttributePalette attributes;
  Pic pic;
  KeyboardController keyboard;
  Pit pit;
  SoundCard fm;  // the AdLib at 388h/389h
  Font font;
  Trace trace;
  ConsoleState console;
  Bios bios{memory, bus, font, attributes, clock_};
  Dos dos{memory, bios};

  // The clock.
  uint64_t Now() const { return clock_.Now(); }
  void Spend(uint64_t us) {
    clock_.Spend(us);
    if (clock_.EventDue()) RunEvents();
  }
  void AdvanceTo(uint64_t t);
  uint64_t FrameNumber() const { return frame_; }
  // Counts an operation that is not a port, memory or interrupt access (each console service
  // counts itself where it reaches the machine), so that reads around it are not taken for a
  // polling loop.
  void NoteOperation() { ++ops_; }

  // Ports and interrupts, as the processor does them.
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  // A write by code that runs beside the program (the timer interrupt's handler, which the
  // program's time does not pay for): traced and carried out at `at_us`, the clock unmoved.
  void OutAt(uint64_t at_us, uint16_t port, uint8_t value);
  void Interrupt(uint8_t vector, RegisterRecord& regs);
  // Runs the code at a far address as a handler chained from another does (a far call): no
  // cost to the program, not traced. False when nothing is there.
  bool CallFar(FarPointer at, RegisterRecord& regs);
  // Puts native code behind a far address; a vector pointing there runs it.
  void InstallHandler(FarPointer at, std::function<void(RegisterRecord&)> handler);
  void SetVector(uint8_t vector, FarPointer at);
  FarPointer Vector(uint8_t vector) const;

  // Video memory as the processor sees it, with its cost.
  uint8_t ReadVideoByte(uint32_t linear);
  void WriteVideoByte(uint32_t linear, uint8_t value);

  // Conventional memory for a program's data that far pointers must reach.
  FarPointer PlaceData(const void* bytes, std::size_t size);

  // The speaker's beep: counted, for the host to sound at the frame's end.
  void Beep() { ++bells_; }
  uint32_t TakeBells() { return std::exchange(bells_, 0); }

  // Where keys enter: the displays' and the key stream's, each traced.
  KeyInput& Keys() { return keys_; }
  // Text page 0 into the snapshot folder, if there is one.
  void SaveSnapshot();

  // The door. Start puts the program on its own stack; RunFrame runs it until the next frame
  // boundary and returns true, or false once it has ended (ExitCode).
  void Start(std::function<void()> program);
  bool RunFrame();
  int ExitCode() const { return exit_code_; }
  // The program's next access ends it with `code`: at once when it is resumed at the boundary.
  void SwitchOff(int code) { switch_off_ = code; }
  using HostTime = std::chrono::steady_clock::time_point;
  struct FrameEnd {
    uint64_t At = 0;      // the frame's start in emulated time
    HostTime Deadline{};  // the host time that real pacing gives it
    uint32_t IdleMs = 0;  // how long a person may be waited for: the program waits on keys
  };
  const FrameEnd& LastFrame() const { return frame_end_; }
  // Host keys reach the PC at the frame ends: a console read then waits for them.
  void SetLiveKeyboard(bool live) { live_keyboard_ = live; }
  bool LiveKeyboard() const { return live_keyboard_; }
  // Under virtual pacing, the program waits on a person: the host may wait this long for input
  // at the frame's end instead of letting the PC spin.
  void WaitForPerson(uint32_t ms) { frame_end_.IdleMs = std::max(frame_end_.IdleMs, ms); }
  uint64_t NextEvent() const { return clock_.Next(); }
  // Whether the last operation was a read of `port` that gave `value`: a polling loop.
  bool RepeatedRead(uint16_t port, uint8_t value) {
    const PortRead& r = LastRead(port);
    return r.op + 1 == ops_ && r.value == value;
  }
  // The end of a key's hold, on the clock.
  void ScheduleKeyRelease(uint64_t at) { clock_.Schedule(ClockEvent::KeyRelease, at); }
  bool KeyReleasePending() const {
    return clock_.DueAt(ClockEvent::KeyRelease) != MachineClock::Never;
  }
  // Text for stderr once the display has given back the host.
  void HostMessage(std::string text) { host_messages_.push_back(std::move(text)); }
  const std::vector<std::string>& HostMessages() const { return host_messages_; }

 private:
  void RunEvents();
  void ScheduleTimer() {
    if (clock_.DueAt(ClockEvent::TimerFire) != pit.NextFire())
      clock_.Schedule(ClockEvent::TimerFire, pit.NextFire());
  }
  void TimerInterrupt();
  void OnFrame();
  uint8_t ReadStatusPort();
  void PowerOn();
  void InstallPorts();

  MachineConfig config_;
  MachineClock clock_;
  KeyInput keys_{*this};
  uint64_t frame_ = 0;
  uint64_t ops_ = 0;  // device operations so far, to tell a polling loop from single reads
  struct PortRead {
    uint64_t op = UINT64_MAX - 1;
    uint8_t value = 0;
    bool repeated = false;  // the same value as the read just before it
    bool traced = false;
    uint8_t traced_value = 0;
  };
  std::array<PortRead, 1024> reads_{};  // by port; the ISA bus decodes ten address bits
  PortRead& LastRead(uint16_t port) { return reads_[port & 0x3FF]; }
  uint32_t snapshot_ = 0;
  OutputFolder own_snapshots_;
  FolderSink* snapshots_ = nullptr;
  uint16_t next_data_segment_ = 0x1000;
  std::unique_ptr<ProgramFiber> fiber_;
  int exit_code_ = 0;
  std::optional<int> switch_off_;
  bool switched_off_ = false;  // its ProgramExit thrown: the program is unwinding
  FrameEnd frame_end_;
  uint32_t bells_ = 0;
  bool live_keyboard_ = false;
  std::map<uint32_t, std::function<void(RegisterRecord&)>> handlers_;
  std::vector<std::string> host_messages_;
};
