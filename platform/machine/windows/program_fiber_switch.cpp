// The fiber on Windows: the system's own fibers. The host's thread becomes a fiber at the
// first switch and stays one.
#include <windows.h>

#include <new>

#include "program_fiber.h"

namespace {
constexpr SIZE_T kStackCommit = 64u << 10;
constexpr SIZE_T kStackReserve = 8u << 20;
}  // namespace

struct ProgramFiber::Context {
  void* host = nullptr;
  void* fiber = nullptr;
  void (*entry)(void*) = nullptr;
  void* arg = nullptr;
};

namespace {
void* HostFiber() {
  if (!IsThreadAFiber()) return ConvertThreadToFiberEx(nullptr, FIBER_FLAG_FLOAT_SWITCH);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"  // gcc misreads the header's read of the TEB
  return GetCurrentFiber();
#pragma GCC diagnostic pop
}

void WINAPI Trampoline(void* context) {
  auto* c = static_cast<ProgramFiber::Context*>(context);
  c->entry(c->arg);
}
}  // namespace

ProgramFiber::Context* NewFiberContext(void (*entry)(void*), void* arg) {
  auto* c = new ProgramFiber::Context{nullptr, nullptr, entry, arg};
  c->fiber = CreateFiberEx(kStackCommit, kStackReserve, FIBER_FLAG_FLOAT_SWITCH, &Trampoline, c);
  if (!c->fiber) {
    delete c;
    throw std::bad_alloc();
  }
  return c;
}

void DeleteFiberContext(ProgramFiber::Context* c) {
  DeleteFiber(c->fiber);
  delete c;
}

void SwitchIn(ProgramFiber::Context& c) {
  c.host = HostFiber();
  SwitchToFiber(c.fiber);
}

void SwitchOut(ProgramFiber::Context& c, bool) { SwitchToFiber(c.host); }
