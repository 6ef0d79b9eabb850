#pragma once
// A display: the host's loop has it show the machine's state at each frame end and feed host
// keys in. It sees the machine read-only and gives keys through KeyInput alone, so every key it
// gives is traced. Nothing a program can observe depends on which display is attached.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

class KeyInput;
class Machine;

// The exit code of a program whose window was closed: as a shell reports a program whose
// terminal hung up.
inline constexpr int WindowClosedExitCode = 129;

class Display {
 public:
  using HostTime = std::chrono::steady_clock::time_point;
  virtual ~Display() = default;
  // Called at the end of every emulated frame (the start of the next).
  virtual void Present(const Machine& machine) = 0;
  // The picture that stays when the program has ended: drawn once more, blinking text shown.
  virtual void PresentLast(const Machine& machine) { Present(machine); }
  // Feeds keys that arrived on the host into the machine.
  virtual void Poll(const Machine& machine, KeyInput& keys) {
    (void)machine;
    (void)keys;
  }
  // Under real pacing: wait until the host reaches this time, taking host input meanwhile.
  virtual void WaitUntil(const Machine& machine, KeyInput& keys, HostTime deadline) {
    (void)machine;
    (void)keys;
    std::this_thread::sleep_until(deadline);
  }
  // Whether the person closed it: the PC is then switched off (WindowClosedExitCode).
  virtual bool Closed() const { return false; }
  // Whether host keys reach the PC through this display.
  virtual bool LiveKeyboard() const { return false; }
  // Whether a person sees the picture; the clock is real-paced by default when one does.
  virtual bool ShowsPicture() const { return true; }
  virtual void Bell() {}
  // Gives the host back (modes, cursor, colours); the last picture stays visible.
  virtual void Release() {}
};
