#include "program_fiber.h"

#include <stdexcept>
#include <utility>

ProgramFiber::ProgramFiber(std::function<void()> body) : body_(std::move(body)) {}

// A body that has not returned is dropped with its stack: the machine ends a program by
// making its next access throw, so that its own unwinding runs, before it lets the fiber go.
ProgramFiber::~ProgramFiber() {
  if (context_) DeleteFiberContext(context_);
}

void ProgramFiber::Enter(void* arg) {
  auto* fiber = static_cast<ProgramFiber*>(arg);
  try {
    fiber->body_();
  } catch (...) {
    fiber->failure_ = std::current_exception();
  }
  fiber->ended_ = true;
  fiber->inside_ = false;
  SwitchOut(*fiber->context_, true);
}

bool ProgramFiber::Resume() {
  if (ended_) return false;
  if (inside_) throw std::logic_error("the program resumed itself");
  if (!started_) {
    context_ = NewFiberContext(&ProgramFiber::Enter, this);
    started_ = true;
  }
  inside_ = true;
  SwitchIn(*context_);
  if (ended_ && failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return !ended_;
}

void ProgramFiber::Suspend() {
  if (!inside_) throw std::logic_error("a suspension from outside the program");
  inside_ = false;
  SwitchOut(*context_, false);
  inside_ = true;
}
