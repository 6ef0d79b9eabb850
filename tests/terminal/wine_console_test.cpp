// The Windows programs' console display under Wine, each run the session leader of a
// pseudo-terminal of its own whose output libvterm reads back: the form's screen equals the
// Linux terminal display's for the same run, keys typed reach the program (the trace shows
// them), Ctrl-C ends the form with 255 and no QZX.APP, Enter ends the intro with 0, and the
// terminal's modes are as they were before. Wine's console writes the cells it is given with
// escape sequences of its own, in the 16 console colours: the Linux display is compared in
// its 16 colours too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cp437.h"
#include "files.h"
#include "scratch_folder.h"
#include "virtual_terminal.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(90);

// A program on an 80x25 pseudo-terminal: its standard output the terminal, its standard input
// the terminal too or with `key_stream` a pipe (Stream), its standard error a file beside it.
class PtyProgram {
 public:
  PtyProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir,
             const std::vector<std::string>& settings, bool key_stream = false) {
    int stream[2] = {-1, -1};
    if (key_stream && pipe(stream) != 0) return;
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const std::string slave_path = ptsname(master_);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(master_, TIOCSWINSZ, &ws);
    slave_ = open(slave_path.c_str(), O_RDWR | O_NOCTTY);  // holds the modes to compare
    if (slave_ < 0 || tcgetattr(slave_, &before_) != 0) return;
    const std::string err = (dir / "err").string();
    child_ = fork();
    if (child_ == 0) {
      setsid();
      int tty = open(slave_path.c_str(), O_RDWR);  // the session's controlling terminal
      int error = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (tty < 0 || error < 0 || chdir(dir.c_str()) != 0) _exit(126);
      dup2(key_stream ? stream[0] : tty, STDIN_FILENO);
      if (key_stream) close(stream[1]);
      dup2(tty, STDOUT_FILENO);
      dup2(error, STDERR_FILENO);
      unsetenv("DISPLAY");
      unsetenv("COLORTERM");
      setenv("TERM", "xterm", 1);
      setenv("WINEPREFIX", WINE_PREFIX, 1);
      setenv("WINEDEBUG", "-all", 1);
      setenv("DOSPC_DISPLAY", "terminal", 1);
      setenv("DOSPC_FMDRIVER", "none", 1);
      for (const std::string& s : settings) putenv(const_cast<char*>(s.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    if (key_stream) {
      close(stream[0]);
      stream_ = stream[1];
    }
  }
  ~PtyProgram() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (stream_ >= 0) close(stream_);
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool Started() const { return child_ > 0; }

  // What the program wrote so far, into the terminal.
  void Pump() {
    char buf[65536];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      vt.Feed(std::string(buf, static_cast<std::size_t>(n)));
    }
  }

  std::string Row(int row) const {
    std::string text;
    for (int c = 0; c < 80; ++c) AppendUtf8(text, vt.Glyph(row, c) ? vt.Glyph(row, c) : U' ');
    return text;
  }
  std::string Screen() const {
    std::string text;
    for (int r = 0; r < 25; ++r) text += Row(r) + "\n";
    return text;
  }
  bool Shows(const std::string& what) const { return RowWith(what) >= 0; }
  int RowWith(const std::string& what) const {
    for (int r = 0; r < 25; ++r) {
      if (Row(r).find(what) != std::string::npos) return r;
    }
    return -1;
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Keys on the key stream; with `end`, the stream ends after them.
  void Stream(const std::string& keys, bool end) {
    ASSERT_EQ(write(stream_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    if (end) close(stream_);
    if (end) stream_ = -1;
  }

  // The exit status once the program ends; -1 when it did not end in time.
  int WaitForExit(Clock::duration patience = kPatience) {
    int status = 0;
    pid_t done = 0;
    for (auto deadline = Clock::now() + patience; Clock::now() < deadline && done == 0;) {
      Pump();
      done = waitpid(child_, &status, WNOHANG);
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Pump();
    if (done != child_) return -1;
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
  }

  // Whether the terminal's modes are again those it had before the program.
  bool ModesAsBefore() const {
    termios now{};
    return tcgetattr(slave_, &now) == 0 && now.c_iflag == before_.c_iflag &&
           now.c_oflag == before_.c_oflag && now.c_lflag == before_.c_lflag &&
           now.c_cflag == before_.c_cflag;
  }

  VirtualTerminal vt{25, 80};

 private:
  int master_ = -1, slave_ = -1, stream_ = -1;
  termios before_{};
  pid_t child_ = -1;
};

// Whether `done` comes true in time, the programs' output taken every 20 ms.
bool WaitFor(const std::vector<PtyProgram*>& programs, const std::function<bool()>& done) {
  for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
    for (PtyProgram* p : programs) p->Pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (PtyProgram* p : programs) p->Pump();
  return done();
}

std::vector<std::string> Wine(const char* program) { return {"wine", program}; }

// Cells whose glyph, background or (on a glyph) foreground differ.
int DifferentCells(const VirtualTerminal& a, const VirtualTerminal& b) {
  int different = 0;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const char32_t g = a.Glyph(r, c) ? a.Glyph(r, c) : U' ';
      const char32_t h = b.Glyph(r, c) ? b.Glyph(r, c) : U' ';
      if (g != h || a.Back(r, c) != b.Back(r, c) || (g != U' ' && a.Fore(r, c) != b.Fore(r, c))) {
        ++different;
      }
    }
  }
  return different;
}

class WineConsole : public testing::Test {
 protected:
  void SetUp() override {
    if (system("command -v wine >/dev/null 2>&1") != 0) GTEST_SKIP() << "Wine is not installed";
  }
  ScratchFolder scratch_{false};
};

// The form's first screen, shown by Wine's console from the cells the console display writes,
// reads back as the Linux terminal display shows it in 16 colours: every glyph and colour.
TEST_F(WineConsole, TheFormLooksAsInTheLinuxTerminal) {
  ScratchFolder linux_dir(false);
  PtyProgram windows(Wine(WINDOWS_DIR "/apply.exe"), scratch_.Path, {});
  PtyProgram native({APPLY_PROGRAM}, linux_dir.Path, {});
  ASSERT_TRUE(windows.Started() && native.Started());
  // A Windows console's default colours are light grey on black, which its cells of those
  // colours leave to the terminal.
  windows.vt.SetDefaultColours({170, 170, 170}, {0, 0, 0});
  const std::string prompt = "PReSS ANy KeY t0 C0nTiNuE";
  EXPECT_TRUE(WaitFor({&windows, &native},
                      [&] {
                        return windows.Shows(prompt) && native.Shows(prompt) &&
                               DifferentCells(windows.vt, native.vt) == 0;
                      }))
      << DifferentCells(windows.vt, native.vt) << " cells differ; under Wine:\n"
      << windows.Screen() << "on Linux:\n"
      << native.Screen();
  windows.Type("\x03");
  native.Type("\x03");
  EXPECT_EQ(windows.WaitForExit(), 255);
  EXPECT_EQ(native.WaitForExit(), 255);
}

// Keys typed in the terminal are the form's, with their characters and scan codes; Ctrl-C is
// Ctrl-Break, which ends the form with 255 and writes no QZX.APP; the terminal is given back.
// The display is `auto`'s choice: the console the program was started in. (Wine's terminal
// keeps its signal keys: Ctrl-C reaches the program as the console's Ctrl-C event, and Ctrl-\,
// which Wine's console would make Ctrl-Break, ends Wine itself.)
TEST_F(WineConsole, KeysReachTheFormAndCtrlCEndsItWithNoApplication) {
  PtyProgram windows(Wine(WINDOWS_DIR "/apply.exe"), scratch_.Path,
                     {"DOSPC_DISPLAY=auto", "DOSPC_TRACE=trace.txt"});
  ASSERT_TRUE(windows.Started());
  ASSERT_TRUE(WaitFor({&windows}, [&] { return windows.Shows("PReSS ANy KeY"); }))
      << windows.Screen();
  windows.Type("x");
  ASSERT_TRUE(WaitFor({&windows}, [&] { return windows.Shows("HaNDLaH: [...."); }))
      << windows.Screen();
  windows.Type("Zq");
  EXPECT_TRUE(WaitFor({&windows}, [&] { return windows.Shows("HaNDLaH: [Zq..."); }))
      << windows.Screen();
  const int handle_row = windows.RowWith("HaNDLaH");
  windows.Type("\x03");
  EXPECT_EQ(windows.WaitForExit(), 255);
  EXPECT_FALSE(std::filesystem::exists(scratch_.Path / "QZX.APP"));
  const std::string trace = ReadFile(scratch_.Path / "trace.txt");
  for (const char* line : {"key 78 2D", "key 5A 2C", "key 71 10", "exit 255"}) {
    EXPECT_NE(trace.find(line), std::string::npos) << line << " is not in the trace";
  }
  // The modes, a visible cursor, and the shell's line below the last picture, which the
  // 25-line terminal scrolls up by one, wherever the program's cursor was.
  EXPECT_TRUE(windows.ModesAsBefore());
  EXPECT_TRUE(windows.vt.CursorVisible());
  EXPECT_EQ(windows.vt.CursorRow(), 24);
  EXPECT_EQ(windows.vt.CursorColumn(), 0);
  EXPECT_EQ(windows.RowWith("HaNDLaH"), handle_row - 1) << windows.Screen();
  EXPECT_EQ(windows.Row(24), std::string(80, ' '));
}

// With the keys on a pipe the console only shows: the stream's keys reach the form, whose
// console read fails (exit code 100) once the stream ends, its last picture stays, and the
// terminal is given back.
TEST_F(WineConsole, AKeyStreamTypesWhileTheConsoleShows) {
  PtyProgram windows(Wine(WINDOWS_DIR "/apply.exe"), scratch_.Path, {"DOSPC_TRACE=trace.txt"},
                     true);
  ASSERT_TRUE(windows.Started());
  windows.Stream("xZq", true);
  EXPECT_EQ(windows.WaitForExit(), 100);
  EXPECT_TRUE(windows.Shows("HaNDLaH: [Zq...")) << windows.Screen();
  const std::string trace = ReadFile(scratch_.Path / "trace.txt");
  for (const char* line : {"key 78 2D", "key 5A 2C", "key 71 10", "exit 100"}) {
    EXPECT_NE(trace.find(line), std::string::npos) << line << " is not in the trace";
  }
  EXPECT_TRUE(windows.ModesAsBefore());
  EXPECT_TRUE(windows.vt.CursorVisible());
  EXPECT_EQ(windows.vt.CursorColumn(), 0);
}

// The intro in the console: its logo, and Enter (its make code at port 60h, which the intro
// reads once its prompt loop has begun: until then Enter is typed again) ends it with 0.
TEST_F(WineConsole, EnterEndsTheIntro) {
  PtyProgram windows(Wine(WINDOWS_DIR "/intro.exe"), scratch_.Path, {});
  ASSERT_TRUE(windows.Started());
  ASSERT_TRUE(WaitFor({&windows}, [&] { return windows.Shows("qzx presents"); }))
      << windows.Screen();
  int code = -1;
  for (auto deadline = Clock::now() + kPatience; code < 0 && Clock::now() < deadline;) {
    windows.Type("\r");
    code = windows.WaitForExit(std::chrono::milliseconds(500));
  }
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(windows.ModesAsBefore());
}

}  // namespace
