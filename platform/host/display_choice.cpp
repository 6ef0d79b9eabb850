#include "display_choice.h"

#include <unistd.h>

#include <cctype>

#include "none.h"
#if QZX_PAGE
#include "web_display.h"
#else
#include "terminal.h"
#endif
#if QZX_WINDOW
#include "window.h"
#endif

bool WindowBuilt() { return QZX_WINDOW; }

// What `auto` picks: the form goes to the terminal whenever there is one to show it in; the
// intro wants a window, and where none can be opened takes a terminal that is both its
// keyboard and its screen.
DisplayKind AutoDisplayKind(const std::string& program, bool stdin_terminal, bool stdout_terminal,
                            bool window_available) {
  std::string name;
  for (char c : program) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "intro") {
    if (window_available) return DisplayKind::Window;
    return stdin_terminal && stdout_terminal ? DisplayKind::Terminal : DisplayKind::None;
  }
  return stdout_terminal ? DisplayKind::Terminal : DisplayKind::None;
}

std::unique_ptr<Display> MakeDisplay(DisplayKind kind, const std::string& program,
                                     std::string& error) {
  if (kind == DisplayKind::Auto) {
#if QZX_PAGE
    // In a page, the page's canvas; under node, like output into a pipe.
    if (PageAttached()) return WebDisplay::Open(error);
    const bool in = false, out = false;
#else
    const bool in = isatty(STDIN_FILENO), out = isatty(STDOUT_FILENO);
#endif
#if QZX_WINDOW
    if (DisplayServerReachable() &&
        AutoDisplayKind(program, in, out, true) == DisplayKind::Window) {
      if (auto window = WindowDisplay::Open(program, error)) return window;
      error.clear();  // no window after all: the next choice
    }
#endif
    kind = AutoDisplayKind(program, in, out, false);
  }
  switch (kind) {
    case DisplayKind::None:
    case DisplayKind::Auto:
      return std::make_unique<NoDisplay>();
    case DisplayKind::Terminal:
#if QZX_PAGE
      error = "this build has no terminal";
      return nullptr;
#else
      return TerminalDisplay::Open(isatty(STDIN_FILENO), error);
#endif
    case DisplayKind::Window:
#if QZX_WINDOW
      return WindowDisplay::Open(program, error);
#else
      error = "this build has no window";
      return nullptr;
#endif
  }
  return nullptr;
}
