#pragma once
// A stack of the program's own. The program runs on it until the machine reaches a frame
// boundary, then the fiber suspends and the host's loop goes on where it called Resume; the next
// Resume takes the program up where it stood. One thread, so nothing is shared or locked.
#include <exception>
#include <functional>

class ProgramFiber {
 public:
  explicit ProgramFiber(std::function<void()> body);
  ~ProgramFiber();
  ProgramFiber(const ProgramFiber&) = delete;
  ProgramFiber& operator=(const ProgramFiber&) = delete;

  // Runs the body until it suspends itself or returns; false once it has returned. An exception
  // that left the body is thrown here, on the host's stack.
  bool Resume();
  // From the body: back to the host, until the next Resume.
  void Suspend();
  // Whether the code now running is the body's.
  bool Inside() const { return inside_; }
  bool Ended() const { return ended_; }

  struct Context;  // the host's and the fiber's registers and stacks, per host system

 private:
  static void Enter(void* fiber);

  std::function<void()> body_;
  Context* context_ = nullptr;
  std::exception_ptr failure_;
  bool started_ = false;
  bool inside_ = false;
  bool ended_ = false;
};

// Per host system (program_fiber_switch.cpp): a context whose first switch-in calls
// `entry(arg)`, which never returns but ends with SwitchOut(context, true).
ProgramFiber::Context* NewFiberContext(void (*entry)(void*), void* arg);
void DeleteFiberContext(ProgramFiber::Context* context);
void SwitchIn(ProgramFiber::Context& context);
void SwitchOut(ProgramFiber::Context& context, bool for_good);
