// The Windows programs' Win32 window under Wine on Xvfb: the intro's window read back through
// X and compared with the renderer's frame, and keys typed into the form's window through
// XTest reaching the program, Ctrl-Break ending it with 255 and no QZX.APP, closing the window
// ending it with 129; the window's own keys, F12 (a screenshot) and Alt+Enter (full screen).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files.h"
#include "intro_logo_frame.h"
#include "png_reader.h"
#include "scratch_folder.h"
#include "shell.h"
#include "xvfb.h"
// Last: it includes Xlib, whose macros (None, Status, Bool) other headers use as names.
#include "x_window.h"

namespace {

class WineWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
    server_ = std::make_unique<XServer>();
    ASSERT_FALSE(server_->Name().empty()) << "Xvfb did not start";
    x_ = XOpenDisplay(server_->Name().c_str());
    ASSERT_NE(x_, nullptr);
    // Wine makes and unmakes windows of its own as it starts: one that goes while it is looked
    // at is no error of the program's.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  // Wine's desktop and its server end once the program has (or is made to): only then does
  // the X server go, so that the next test's program starts a desktop on its own.
  void TearDown() override {
    const bool running = child_ > 0;
    if (running) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
      child_ = -1;
    }
    Shell("WINEPREFIX=" + Quote(WINE_PREFIX) + " wineserver " + (running ? "-k" : "-w"));
    if (x_) XCloseDisplay(x_);
  }

  // Starts a Windows program under Wine in the scratch folder, standard input /dev/null (so
  // that the window is its keyboard), with the window asked for and the outputs given.
  void Start(const std::string& program, const std::vector<std::string>& settings) {
    child_ = fork();
    if (child_ == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      if (chdir(scratch_.Path.c_str()) != 0) _exit(126);
      setenv("DISPLAY", server_->Name().c_str(), 1);
      setenv("WINEPREFIX", WINE_PREFIX, 1);
      setenv("WINEDEBUG", "-all", 1);
      setenv("DOSPC_DISPLAY", "window", 1);
      setenv("DOSPC_FMDRIVER", "none", 1);
      for (const std::string& s : settings) putenv(const_cast<char*>(s.c_str()));
      execlp("wine", "wine", program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // The child's exit status once it ends; -1 when it did not end in time.
  int WaitForExit() {
    int status = 0;
    pid_t done = 0;
    for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline && done == 0;) {
      done = waitpid(child_, &status, WNOHANG);
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (done != child_) return -1;
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
  }

  // The program's window, once shown and given the keyboard.
  Window WaitForWindow(const char* title) {
    Window w = 0;
    for (auto deadline = Clock::now() + kPatience; !w && Clock::now() < deadline;) {
      w = FindWindow(x_, title);
      if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (w) {
      XSetInputFocus(x_, w, RevertToPointerRoot, CurrentTime);
      XSync(x_, False);
    }
    return w;
  }

  // Whether `done` comes true in time, looked at every 50 ms.
  static bool WaitFor(const std::function<bool()>& done) {
    for (auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }

  // The window's size as X has it.
  std::pair<int, int> SizeOf(Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(x_, w, &a);
    return {a.width, a.height};
  }

  ScratchFolder scratch_{false};
  std::unique_ptr<XServer> server_;
  Display* x_ = nullptr;
  pid_t child_ = -1;
};

// Once the logo has faded in and the intro waits for Enter, its window shows what the
// renderer draws from the logo's cells, in the 4:3 area with black bars; Enter ends it with 0.
TEST_F(WineWindow, TheIntroShowsItsLogoAsTheRendererDrawsIt) {
  const std::vector<uint32_t> frame = IntroLogoFrame();
  Start(WINDOWS_DIR "/intro.exe", {});
  Window w = WaitForWindow("INTRO - QZX");
  ASSERT_NE(w, 0u) << "no window titled INTRO - QZX";
  Comparison c = WaitForPicture(x_, w, 720, 400, frame);
  EXPECT_TRUE(c.Matches()) << "exact " << c.exact << " near " << c.near << " wrong " << c.wrong;
  XResizeWindow(x_, w, 1000, 540);  // bars at the sides now, the picture drawn again whole
  XSync(x_, False);
  c = WaitForPicture(x_, w, 720, 400, frame);
  EXPECT_TRUE(c.Matches()) << "resized: exact " << c.exact << " near " << c.near << " wrong "
                           << c.wrong;
  Tap(x_, XK_Return);
  EXPECT_EQ(WaitForExit(), 0);
}

// Keys typed into the form's window are the program's, with their characters and scan codes
// as the trace shows them; Ctrl-Break breaks the form off with 255 and writes no QZX.APP.
TEST_F(WineWindow, KeysReachTheFormAndCtrlBreakEndsItWithNoApplication) {
  Start(WINDOWS_DIR "/apply.exe", {"DOSPC_TRACE=trace.txt"});
  Window w = WaitForWindow("APPLY - QZX");
  ASSERT_NE(w, 0u) << "no window titled APPLY - QZX";
  Tap(x_, XK_x);
  Key(x_, XK_Shift_L, true);
  Tap(x_, XK_z);
  Key(x_, XK_Shift_L, false);
  Key(x_, XK_Control_L, true);
  Tap(x_, XK_Pause);
  Key(x_, XK_Control_L, false);
  EXPECT_EQ(WaitForExit(), 255);
  EXPECT_FALSE(std::filesystem::exists(scratch_.Path / "QZX.APP"));
  const std::string trace = ReadFile((scratch_.Path / "trace.txt").string());
  for (const char* line : {"key 78 2D", "key 5A 2C", "key 03 46", "exit 255"}) {
    EXPECT_NE(trace.find(line), std::string::npos) << line << " is not in the trace";
  }
}

// Closed as a window manager closes it, the form's window switches the PC off: the form ends
// at the frame's end with 129 and writes no QZX.APP.
TEST_F(WineWindow, ClosingTheWindowSwitchesThePcOff) {
  Start(WINDOWS_DIR "/apply.exe", {"DOSPC_TRACE=trace.txt"});
  Window w = WaitForWindow("APPLY - QZX");
  ASSERT_NE(w, 0u) << "no window titled APPLY - QZX";
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(x_, w, False, NoEventMask, &e);
  XFlush(x_);
  EXPECT_EQ(WaitForExit(), 129);
  EXPECT_FALSE(std::filesystem::exists(scratch_.Path / "QZX.APP"));
  const std::string trace = ReadFile((scratch_.Path / "trace.txt").string());
  EXPECT_NE(trace.find("exit 129"), std::string::npos);
}

// F12 saves the renderer's frame of that moment as INTRO-MS.png in the current folder, and the
// title says where; Alt+Enter makes the window the whole screen, the picture scaled into it, and
// once more gives it back its size. Neither key reaches the intro, which Enter then ends with 0.
TEST_F(WineWindow, F12SavesTheFrameAndAltEnterSwitchesFullScreen) {
  if (!CanReadPng) GTEST_SKIP() << "no libpng";
  const std::vector<uint32_t> frame = IntroLogoFrame();
  Start(WINDOWS_DIR "/intro.exe", {});
  Window w = WaitForWindow("INTRO - QZX");
  ASSERT_NE(w, 0u) << "no window titled INTRO - QZX";
  Comparison c = WaitForPicture(x_, w, 720, 400, frame);
  ASSERT_TRUE(c.Matches()) << "exact " << c.exact << " near " << c.near << " wrong " << c.wrong;

  Tap(x_, XK_F12);
  std::string name;
  EXPECT_TRUE(WaitFor([&] {
    char* title = nullptr;
    if (XFetchName(x_, w, &title) && title) {
      const std::string t = title;
      XFree(title);
      const std::string saved = "INTRO - QZX - screenshot saved to ";
      if (t.rfind(saved, 0) == 0) name = t.substr(saved.size());
    }
    return !name.empty();
  })) << "the title does not say where the screenshot went";
  EXPECT_EQ(name.rfind("intro-", 0), 0u) << name;
  EXPECT_EQ(scratch_.Names(), name);
  int width = 0, height = 0;
  std::vector<uint32_t> shot;
  ASSERT_TRUE(ReadPng(scratch_.At(name), width, height, shot)) << name;
  EXPECT_EQ(width, 720);
  EXPECT_EQ(height, 400);
  EXPECT_TRUE(shot == frame) << "the screenshot is not the renderer's frame";

  const std::pair<int, int> before = SizeOf(w);
  Key(x_, XK_Alt_L, true);
  Tap(x_, XK_Return);
  Key(x_, XK_Alt_L, false);
  EXPECT_TRUE(WaitFor([&] { return SizeOf(w) == std::make_pair(1024, 768); }))
      << "full screen: " << SizeOf(w).first << "x" << SizeOf(w).second;
  c = WaitForPicture(x_, w, 720, 400, frame);
  EXPECT_TRUE(c.Matches()) << "full screen: exact " << c.exact << " near " << c.near << " wrong "
                           << c.wrong;
  Key(x_, XK_Alt_L, true);
  Tap(x_, XK_Return);
  Key(x_, XK_Alt_L, false);
  EXPECT_TRUE(WaitFor([&] { return SizeOf(w) == before; }))
      << "back: " << SizeOf(w).first << "x" << SizeOf(w).second;
  c = WaitForPicture(x_, w, 720, 400, frame);
  EXPECT_TRUE(c.Matches()) << "back: exact " << c.exact << " near " << c.near << " wrong "
                           << c.wrong;

  Tap(x_, XK_Return);
  EXPECT_EQ(WaitForExit(), 0);
}

}  // namespace
