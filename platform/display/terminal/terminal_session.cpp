#include "terminal_session.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {
// Plain state that a signal handler may read: written before the handlers are installed.
int g_fd = -1;
termios g_saved{};
int g_saved_flags = 0;
volatile sig_atomic_t g_prompt_row = -1;  // -1 until a picture is drawn
volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_resized = 0;
bool g_atexit_registered = false;

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS, SIGFPE,
                               SIGILL, SIGABRT, SIGTRAP, SIGSYS,  SIGXCPU, SIGXFSZ};
struct sigaction g_previous[sizeof kEndSignals / sizeof kEndSignals[0]];
struct sigaction g_previous_winch;

void WriteAll(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(g_fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Async-signal-safe: only write, fcntl and tcsetattr.
void Restore() {
  if (!g_active) return;
  g_active = 0;
  fcntl(g_fd, F_SETFL, g_saved_flags & ~O_NONBLOCK);  // the rest of the way out is written whole
  // An update left open is closed (its ESC also ends a sequence cut short), then defaults.
  static constexpr char kDefaults[] = "\x1b[?2026l\x1b[0m\x1b[0 q\x1b[?25h";
  char buf[64];
  std::size_t n = sizeof kDefaults - 1;
  std::memcpy(buf, kDefaults, n);
  if (g_prompt_row >= 0) {  // else nothing was drawn: the cursor stays where the shell left it
    char digits[8];
    int d = 0;
    for (int row = g_prompt_row + 1; row > 0 && d < 8; row /= 10) {
      digits[d++] = static_cast<char>('0' + row % 10);
    }
    buf[n++] = '\x1b';
    buf[n++] = '[';
    while (d > 0) buf[n++] = digits[--d];
    std::memcpy(buf + n, ";1H\r\n", 5);
    n += 5;
  }
  WriteAll(buf, n);
  tcsetattr(g_fd, TCSANOW, &g_saved);
}

void OnEndSignal(int sig) {
  int saved_errno = errno;
  Restore();
  // Handed on to what was there before (the removal of unfinished files, or the default
  // action), once this handler returns.
  for (std::size_t i = 0; i < sizeof kEndSignals / sizeof kEndSignals[0]; ++i) {
    if (kEndSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  }
  raise(sig);
  errno = saved_errno;
}

void OnResize(int) { g_resized = 1; }

void AtExit() { Restore(); }
}  // namespace

bool StartTerminalSession(int fd, bool live_keyboard, std::string& error) {
  termios t;
  if (tcgetattr(fd, &t) != 0) {
    error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  g_fd = fd;
  g_saved = t;
  g_saved_flags = fcntl(fd, F_GETFL);
  if (live_keyboard) {
    t.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
  } else {
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  }
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  g_prompt_row = -1;
  g_resized = 0;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnEndSignal;
  for (std::size_t i = 0; i < sizeof kEndSignals / sizeof kEndSignals[0]; ++i) {
    sigaction(kEndSignals[i], nullptr, &g_previous[i]);
    bool ignored = !(g_previous[i].sa_flags & SA_SIGINFO) && g_previous[i].sa_handler == SIG_IGN;
    if (!ignored) sigaction(kEndSignals[i], &sa, nullptr);  // an ignored one ends nothing
  }
  sa.sa_handler = OnResize;
  sa.sa_flags = SA_RESTART;  // a resize interrupts no read of the key stream
  sigaction(SIGWINCH, &sa, &g_previous_winch);
  if (!g_atexit_registered) {
    std::atexit(AtExit);
    g_atexit_registered = true;
  }
  g_active = 1;
  if (tcsetattr(fd, TCSADRAIN, &t) != 0) {
    error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    EndTerminalSession();
    return false;
  }
  return true;
}

void SetSessionPromptRow(int row) { g_prompt_row = row; }

void EndTerminalSession() {
  if (g_fd < 0) return;
  Restore();
  for (std::size_t i = 0; i < sizeof kEndSignals / sizeof kEndSignals[0]; ++i) {
    sigaction(kEndSignals[i], &g_previous[i], nullptr);
  }
  sigaction(SIGWINCH, &g_previous_winch, nullptr);
  g_fd = -1;
}

bool TakeTerminalResize() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}
