// The fiber on a POSIX host: ucontext on a stack mapped for it, with a guard page below, and
// the switches told to AddressSanitizer, which otherwise takes the other stack for a fault.
#include <dlfcn.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <new>

#include "program_fiber.h"

#if defined(__SANITIZE_ADDRESS__)
#define QZX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZX_ASAN 1
#endif
#endif
#ifdef QZX_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace {
// Mapped lazily: a program touches a few pages of it, a deep one may use it all.
constexpr std::size_t kStackBytes = 8u << 20;

void StartSwitch(void** fake_stack, const void* bottom, std::size_t size) {
#ifdef QZX_ASAN
  __sanitizer_start_switch_fiber(fake_stack, bottom, size);
#else
  (void)fake_stack, (void)bottom, (void)size;
#endif
}
void FinishSwitch(void* fake_stack, const void** bottom, std::size_t* size) {
#ifdef QZX_ASAN
  __sanitizer_finish_switch_fiber(fake_stack, bottom, size);
#else
  (void)fake_stack, (void)bottom, (void)size;
#endif
}

// Under AddressSanitizer the C library's own swapcontext: the sanitizer's stands in front of it
// and warns on standard error at the first switch, though the switches above are announced.
int Swap(ucontext_t* from, const ucontext_t* to) {
#ifdef QZX_ASAN
  using SwapContext = int (*)(ucontext_t*, const ucontext_t*);
  static const auto real = [] {
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return reinterpret_cast<SwapContext>(libc ? dlsym(libc, "swapcontext") : nullptr);
  }();
  if (real) return real(from, to);
#endif
  return swapcontext(from, to);
}
}  // namespace

struct ProgramFiber::Context {
  ucontext_t host{};
  ucontext_t fiber{};
  void* mapping = nullptr;
  std::size_t mapping_bytes = 0;
  const void* stack = nullptr;  // the fiber's usable stack, above the guard page
  std::size_t stack_bytes = 0;
  const void* host_stack = nullptr;
  std::size_t host_stack_bytes = 0;
  void* fake_stack = nullptr;
  void (*entry)(void*) = nullptr;
  void* arg = nullptr;
};

namespace {
void Trampoline(unsigned high, unsigned low) {
  auto* c = reinterpret_cast<ProgramFiber::Context*>((uintptr_t{high} << 32) | uintptr_t{low});
  FinishSwitch(nullptr, &c->host_stack, &c->host_stack_bytes);
  c->entry(c->arg);
}
}  // namespace

ProgramFiber::Context* NewFiberContext(void (*entry)(void*), void* arg) {
  auto* c = new ProgramFiber::Context;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  c->mapping_bytes = kStackBytes + page;
  c->mapping = mmap(nullptr, c->mapping_bytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (c->mapping == MAP_FAILED) {
    delete c;
    throw std::bad_alloc();
  }
  mprotect(c->mapping, page, PROT_NONE);
  c->stack = static_cast<char*>(c->mapping) + page;
  c->stack_bytes = kStackBytes;
  c->entry = entry;
  c->arg = arg;
  getcontext(&c->fiber);
  c->fiber.uc_stack.ss_sp = const_cast<void*>(c->stack);
  c->fiber.uc_stack.ss_size = c->stack_bytes;
  c->fiber.uc_link = nullptr;
  const auto at = reinterpret_cast<uintptr_t>(c);
  makecontext(&c->fiber, reinterpret_cast<void (*)()>(&Trampoline), 2,
              static_cast<unsigned>(at >> 32), static_cast<unsigned>(at & 0xFFFFFFFFu));
  return c;
}

void DeleteFiberContext(ProgramFiber::Context* c) {
#ifdef QZX_ASAN
  __asan_unpoison_memory_region(c->stack, c->stack_bytes);  // for whatever is mapped there next
#endif
  munmap(c->mapping, c->mapping_bytes);
  delete c;
}

void SwitchIn(ProgramFiber::Context& c) {
  void* fake = nullptr;
  StartSwitch(&fake, c.stack, c.stack_bytes);
  Swap(&c.host, &c.fiber);
  FinishSwitch(fake, nullptr, nullptr);
}

void SwitchOut(ProgramFiber::Context& c, bool for_good) {
  // A fiber leaving for good gives its fake stack back.
  StartSwitch(for_good ? nullptr : &c.fake_stack, c.host_stack, c.host_stack_bytes);
  Swap(&c.fiber, &c.host);
  FinishSwitch(c.fake_stack, &c.host_stack, &c.host_stack_bytes);
}
