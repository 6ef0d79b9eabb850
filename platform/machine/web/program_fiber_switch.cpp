// The fiber in WebAssembly: emscripten's fibers, which ASYNCIFY unwinds and rewinds. Each side
// keeps the saved part of its call stack in a buffer of its own.
#include <emscripten/fiber.h>

#include <cstdlib>
#include <new>

#include "program_fiber.h"

namespace {
constexpr std::size_t kStackBytes = 1u << 20;
constexpr std::size_t kSavedStackBytes = 256u << 10;
}  // namespace

struct ProgramFiber::Context {
  emscripten_fiber_t host{};
  emscripten_fiber_t fiber{};
  void* stack = nullptr;
  void* host_saved = nullptr;
  void* fiber_saved = nullptr;
};

ProgramFiber::Context* NewFiberContext(void (*entry)(void*), void* arg) {
  auto* c = new ProgramFiber::Context;
  c->stack = std::malloc(kStackBytes);
  c->host_saved = std::malloc(kSavedStackBytes);
  c->fiber_saved = std::malloc(kSavedStackBytes);
  if (!c->stack || !c->host_saved || !c->fiber_saved) {
    DeleteFiberContext(c);
    throw std::bad_alloc();
  }
  emscripten_fiber_init(&c->fiber, entry, arg, c->stack, kStackBytes, c->fiber_saved,
                        kSavedStackBytes);
  emscripten_fiber_init_from_current_context(&c->host, c->host_saved, kSavedStackBytes);
  return c;
}

void DeleteFiberContext(ProgramFiber::Context* c) {
  std::free(c->stack);
  std::free(c->host_saved);
  std::free(c->fiber_saved);
  delete c;
}

void SwitchIn(ProgramFiber::Context& c) { emscripten_fiber_swap(&c.host, &c.fiber); }

void SwitchOut(ProgramFiber::Context& c, bool) { emscripten_fiber_swap(&c.fiber, &c.host); }
