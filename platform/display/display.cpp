#include "display.h"

#include <thread>

#include "none.h"
#include "window.h"

void Display::WaitUntil(Machine& machine, HostTime deadline) {
  (void)machine;
  std::this_thread::sleep_until(deadline);
}

std::unique_ptr<Display> MakeDisplay(DisplayKind kind, const std::string& program,
                                     std::string& error) {
  if (kind == DisplayKind::Auto && program == "INTRO" && DisplayServerReachable()) {
    if (auto window = WindowDisplay::Open(program, error)) return window;
    error.clear();
  }
  switch (kind) {
    case DisplayKind::None:
    case DisplayKind::Auto:
      return std::make_unique<NoDisplay>();
    case DisplayKind::Terminal:
      error = "DOSPC_DISPLAY=terminal: the terminal display is not built yet";
      return nullptr;
    case DisplayKind::Window:
      return WindowDisplay::Open(program, error);
  }
  return nullptr;
}
