// Runs a command on a new pseudo-terminal (80x25, TERM=xterm-256color) and prints, in
// milliseconds, how long after the exec its first whole frame had been written: the end of its
// first synchronized update (ESC [ ? 2026 l). Then ends the command. With --runs N it starts
// it N times and prints each figure and the median.
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
double FirstFrame(char** command) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  auto start = std::chrono::steady_clock::now();
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("forkpty");
    std::exit(2);
  }
  if (child == 0) {
    setenv("TERM", "xterm-256color", 1);
    execvp(command[0], command);
    std::perror(command[0]);
    _exit(127);
  }
  std::string seen;
  double ms = -1;
  char buffer[65536];
  for (;;) {
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(got));
    std::size_t begin = seen.find("\x1b[?2026h");
    if (begin != std::string::npos && seen.find("\x1b[?2026l", begin) != std::string::npos) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count();
      break;
    }
  }
  kill(child, SIGTERM);
  // Keep reading, so that a child restoring the terminal on its way out is never blocked.
  while (read(master, buffer, sizeof buffer) > 0) {
  }
  waitpid(child, nullptr, 0);
  close(master);
  return ms;
}
}  // namespace

int main(int argc, char** argv) {
  int runs = 1;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
    runs = std::max(1, std::atoi(argv[2]));
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: pty_first_frame [--runs N] COMMAND [ARG...]\n");
    return 2;
  }
  std::vector<double> figures;
  for (int i = 0; i < runs; ++i) {
    double ms = FirstFrame(argv + first);
    if (ms < 0) {
      std::fprintf(stderr, "pty_first_frame: the command ended before a whole frame\n");
      return 1;
    }
    figures.push_back(ms);
    std::printf("%.1f\n", ms);
  }
  if (runs > 1) {
    std::sort(figures.begin(), figures.end());
    std::printf("median %.1f\n", figures[figures.size() / 2]);
  }
  return 0;
}
