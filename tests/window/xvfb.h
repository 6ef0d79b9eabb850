#pragma once
// An X server of the test's own (Xvfb on a free display) and the lines a child process writes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(90);  // generous: a loaded two-core machine

// Lines a child writes to a pipe, read with a deadline.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line, or "" at the end or after the deadline.
  std::string Next(Clock::time_point deadline) {
    for (;;) {
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) {
        if (left.count() <= 0) return "";
        continue;
      }
      char chunk[256];
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Reads lines until one equals `want` (the lines passed over are kept in `seen`).
  bool WaitFor(const std::string& want, std::vector<std::string>* seen = nullptr) {
    auto deadline = Clock::now() + kPatience;
    for (;;) {
      std::string line = Next(deadline);
      if (line.empty()) return false;
      if (line == want) return true;
      if (seen) seen->push_back(line);
    }
  }

 private:
  int fd_;
  std::string buffer_;
};

class XServer {
 public:
  // A server whose screen has `depth` bits a dot (24: 0x00RRGGBB words; 16: 5-6-5 dots).
  explicit XServer(int depth = 24) {
    const std::string screen = "1024x768x" + std::to_string(depth);
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_RDWR);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    LineReader reader(fds[0]);
    std::string number = reader.Next(Clock::now() + kPatience);
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};
