// What DOSPC_DISPLAY=auto picks, with and without a display server.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "display/window.h"
#include "xvfb.h"

namespace {

// Runs each test with no display variables set and puts the caller's environment back afterwards,
// so the tests decide what Auto finds.
class AutoDisplay : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
      // Only variables that were set are saved; the others stay unset after TearDown.
      if (const char* v = getenv(name)) saved_.emplace_back(name, v);
      unsetenv(name);
    }
  }
  void TearDown() override {
    // Clears what a test set itself before restoring, as a variable absent from saved_ would
    // otherwise leak into later tests.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    for (auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  std::vector<std::pair<std::string, std::string>> saved_;
};

// A null display also gives false, so a test expecting no window must check for null first.
bool IsWindow(const std::unique_ptr<Display>& d) {
  return dynamic_cast<WindowDisplay*>(d.get()) != nullptr;
}

TEST_F(AutoDisplay, PicksTheWindowForTheIntroWhenAServerAnswers) {
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  XServer server;
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  // Must precede MakeDisplay, which is to find this server.
  setenv("DISPLAY", server.Name().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  std::string error;
  auto intro = MakeDisplay(DisplayKind::Auto, "INTRO", error);
  EXPECT_TRUE(IsWindow(intro)) << error;
  if (intro) intro->Release();
}

TEST_F(AutoDisplay, FallsBackWithoutAServerAndWindowSaysWhy) {
  // Skips only when both input and output are terminals.
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    GTEST_SKIP() << "the fallback would take over this terminal";
  }
  std::string error;
  auto intro = MakeDisplay(DisplayKind::Auto, "INTRO", error);
  ASSERT_NE(intro, nullptr) << error;
  EXPECT_FALSE(IsWindow(intro));
  setenv("DISPLAY", ":999", 1);  // nobody answers there
  intro = MakeDisplay(DisplayKind::Auto, "INTRO", error);
  ASSERT_NE(intro, nullptr) << error;
  EXPECT_FALSE(IsWindow(intro));
  // Empties the text so that the message checked below comes from the Window request, which fails
  // instead of falling back.
  error.clear();
  auto window = MakeDisplay(DisplayKind::Window, "INTRO", error);
  EXPECT_EQ(window, nullptr);
  EXPECT_NE(error.find("DOSPC_DISPLAY=window"), std::string::npos) << error;
}

}  // namespace
