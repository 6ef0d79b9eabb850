#include "host_loop.h"

#include <chrono>
#include <thread>

#include "console.h"
#include "stop_request.h"

namespace {
void SoundBells(Machine& machine, Display* display) {
  for (uint32_t n = machine.TakeBells(); n > 0 && display; --n) display->Bell();
}
}  // namespace

int RunProgramOn(Machine& machine, ProgramBody body, Display* display, SoundCatchUp catch_up) {
  machine.Activate();
  machine.SetLiveKeyboard(display && display->LiveKeyboard());
  machine.Start([body = std::move(body)] {
    StartConsole();
    body();
  });
  KeyInput& keys = machine.Keys();
  while (machine.RunFrame()) {
    const Machine::FrameEnd& end = machine.LastFrame();
    if (catch_up) catch_up(end.At, end.Deadline);
    if (machine.Config().Pace == Pacing::Real) {
      if (display) {
        display->WaitUntil(machine, keys, end.Deadline);
      } else {
        std::this_thread::sleep_until(end.Deadline);
      }
    } else if (end.IdleMs > 0 && display) {
      // The program waits on a person: let the host's time pass instead of spinning.
      display->WaitUntil(machine, keys,
                         std::chrono::steady_clock::now() + std::chrono::milliseconds(end.IdleMs));
    }
    if (display) {
      display->Poll(machine, keys);
      SoundBells(machine, display);  // before the picture, which a terminal sends them with
      display->Present(machine);
      if (display->Closed()) machine.SwitchOff(WindowClosedExitCode);
    } else {
      machine.TakeBells();
    }
    if (int sig = StopSignal()) machine.SwitchOff(128 + sig);
  }
  SoundBells(machine, display);
  return machine.ExitCode();
}
