// Preloaded into the program for the slow-display benchmark: every window surface update
// sleeps QZX_SLOW_DRAW_MS (default 40) first, as a slow display server or software GL would.
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
void Nap() {
  const char* ms = std::getenv("QZX_SLOW_DRAW_MS");
  std::this_thread::sleep_for(std::chrono::milliseconds(ms ? std::atol(ms) : 40));
}
template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
  static auto real = Real<int (*)(void*, const void*, int)>("SDL_UpdateWindowSurfaceRects");
  Nap();
  return real(window, rects, count);
}

extern "C" int SDL_UpdateWindowSurface(void* window) {
  static auto real = Real<int (*)(void*)>("SDL_UpdateWindowSurface");
  Nap();
  return real(window);
}
