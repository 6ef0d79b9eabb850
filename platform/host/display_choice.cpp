#include "display_choice.h"

#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include <cctype>

#include "none.h"
#if QZX_PAGE
#include "web_display.h"
#elif QZX_TERMINAL && defined(_WIN32)
#include "console_display.h"
#elif QZX_TERMINAL
#include "terminal.h"
#endif
#if QZX_WINDOW && defined(_WIN32)
#include "win32_window.h"
#elif QZX_WINDOW
#include "window.h"
#endif

namespace {
// Whether a standard stream is a terminal: on Windows the console (where the C runtime's
// isatty says so of NUL and every other character device too).
bool IsTerminal(int fd) {
#ifdef _WIN32
  DWORD mode;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode);
#else
  return isatty(fd);
#endif
}
}  // namespace

bool WindowBuilt() { return QZX_WINDOW; }

InputKind StandardInputKind() {
  if (IsTerminal(STDIN_FILENO)) return InputKind::Terminal;
  struct stat st;
  if (fstat(STDIN_FILENO, &st) != 0) return InputKind::Nothing;
  if (S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode)) return InputKind::Stream;
#ifdef S_ISSOCK
  if (S_ISSOCK(st.st_mode)) return InputKind::Stream;
#endif
  return InputKind::Nothing;
}

// What `auto` picks: the form goes to the terminal whenever there is one to show it in, and to
// a window when it was started with neither a terminal nor keys (from a desktop launcher) or
// with the keyboard a terminal but its output piped away; the intro wants a window, and where
// none can be opened takes a terminal that is both its keyboard and its screen.
DisplayKind AutoDisplayKind(const std::string& program, InputKind input, bool stdout_terminal,
                            bool window_available) {
  std::string name;
  for (char c : program) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "intro") {
    if (window_available) return DisplayKind::Window;
    return input == InputKind::Terminal && stdout_terminal ? DisplayKind::Terminal
                                                           : DisplayKind::None;
  }
  if (stdout_terminal) return DisplayKind::Terminal;
  return input != InputKind::Stream && window_available ? DisplayKind::Window : DisplayKind::None;
}

std::string NothingShownNotice(const std::string& program, InputKind input, bool stdout_terminal) {
  if (QZX_PAGE || input != InputKind::Terminal || stdout_terminal) return "";  // a page shows it
  std::string name;
  for (char c : program) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name + ": nothing is shown: standard output is not a terminal and no window can be " +
         "opened (DOSPC_DISPLAY=terminal shows the PC in this terminal, DOSPC_DISPLAY=window " +
         "in a window, DOSPC_DISPLAY=none says nothing)";
}

std::unique_ptr<Display> MakeDisplay(DisplayKind kind, const std::string& program,
                                     std::string& error, const std::string& title) {
  (void)title;  // a build without a window has no title to give
  if (kind == DisplayKind::Auto) {
#if QZX_PAGE
    // In a page, the page's canvas; under node, as with output into a pipe.
    if (PageAttached()) return WebDisplay::Open(error);
    const bool out = false;
    const InputKind in = StandardInputKind();
#else
    const bool out = IsTerminal(STDOUT_FILENO);
    const InputKind in = StandardInputKind();
#endif
#if QZX_WINDOW
    if (DisplayServerReachable() &&
        AutoDisplayKind(program, in, out, true) == DisplayKind::Window) {
      if (auto window = WindowDisplay::Open(program, error, title)) return window;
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
#if QZX_TERMINAL && defined(_WIN32)
      return ConsoleDisplay::Open(IsTerminal(STDIN_FILENO), error);
#elif QZX_TERMINAL
      return TerminalDisplay::Open(IsTerminal(STDIN_FILENO), error);
#else
      error = "this build has no terminal";
      return nullptr;
#endif
    case DisplayKind::Window:
#if QZX_WINDOW
      return WindowDisplay::Open(program, error, title);
#else
      error = "this build has no window";
      return nullptr;
#endif
  }
  return nullptr;
}
