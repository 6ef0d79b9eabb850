// The window in process on the test's own Xvfb: what DOSPC_DISPLAY=auto picks, and how SDL's
// key and text events become port 60h codes and BIOS buffer entries.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "display_choice.h"
#include "host_loop.h"
#include "machine.h"
#include "png_reader.h"
#include "render.h"
#include "scratch_folder.h"
#include "window.h"
#include "xvfb.h"

namespace {

// Runs the SDL window inside the test process: key events go onto SDL's own queue, Poll carries
// them into a Machine, and the tests read back port 60h, the BIOS buffer and the saved pictures.
// The fixture clears the three variables that steer SDL's choice of screen and restores the
// caller's values afterwards, so a test sees only the server it names itself. DISPLAY therefore
// has to be set before a window is opened, and a finished test calls Release while its X server is
// still up.
class AutoDisplay : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
      // Copied into a string before unsetenv, which may invalidate the pointer from getenv. A
      // variable that was not set is not recorded, so it ends up unset again.
      if (const char* v = getenv(name)) saved_.emplace_back(name, v);
      unsetenv(name);
    }
  }
  void TearDown() override {
    // Clearing first removes what a test set for itself; restoring alone would leave a DISPLAY the
    // caller never had.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    for (auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  // A window on an Xvfb of the test's own (nothing, and a failure, when none opens).
  std::unique_ptr<WindowDisplay> OpenOnOwnServer() {
    // Kept in the fixture because the server has to outlive the window this function returns.
    server_ = std::make_unique<XServer>();
    if (server_->Name().empty()) {
      ADD_FAILURE() << "Xvfb did not start";
      return nullptr;
    }
    setenv("DISPLAY", server_->Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::string error;
    auto window = WindowDisplay::Open("TEST", error);
    if (!window) ADD_FAILURE() << error;
    return window;
  }
  std::vector<std::pair<std::string, std::string>> saved_;
  std::unique_ptr<XServer> server_;
};

// A null display also gives false, so a test for the fallback has to check for null separately.
bool IsWindow(const std::unique_ptr<Display>& d) {
  return dynamic_cast<WindowDisplay*>(d.get()) != nullptr;
}

TEST_F(AutoDisplay, PicksTheWindowForTheIntroWhenAServerAnswers) {
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  XServer server;
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.Name().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  std::string error;
  auto intro = MakeDisplay(DisplayKind::Auto, "INTRO", error);
  EXPECT_TRUE(IsWindow(intro)) << error;
  if (intro) intro->Release();
}

TEST_F(AutoDisplay, FallsBackWithoutAServerAndWindowSaysWhy) {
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
  // Drops any text from the two fallbacks, so the message checked below comes from the explicit
  // window request.
  error.clear();
  auto window = MakeDisplay(DisplayKind::Window, "INTRO", error);
  EXPECT_EQ(window, nullptr);
  EXPECT_NE(error.find("DOSPC_DISPLAY=window"), std::string::npos) << error;
}

// The modifiers are those carried by this one event: a Shift pressed earlier in a list does not
// add itself, so the letter after it must name KMOD_LSHIFT too.
struct Press {
  SDL_Scancode key;
  SDL_Keycode symbol;
  uint16_t mod;
  const char* text;  // the text input that follows, or nothing
};

struct KeyCase {
  const char* name;
  std::vector<Press> presses;
  uint8_t port;                                       // port 60h afterwards
  std::vector<std::pair<uint8_t, uint8_t>> buffered;  // (scan, char) in the BIOS buffer
  bool brk = false;
};

class WindowKeyEvents : public AutoDisplay, public testing::WithParamInterface<KeyCase> {};

// Follows SDL's order, the key first and its text after it, and sends no text on release. SDL
// copies a pushed event, so the locals may go out of scope.
void Push(const Press& p, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = p.key;
  e.key.keysym.sym = p.symbol;
  e.key.keysym.mod = p.mod;
  SDL_PushEvent(&e);
  if (down && p.text) {
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    std::snprintf(t.text.text, sizeof t.text.text, "%s", p.text);
    SDL_PushEvent(&t);
  }
}

TEST_P(WindowKeyEvents, ReachPort60AndTheBiosBuffer) {
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  const KeyCase& c = GetParam();
  auto window = OpenOnOwnServer();
  ASSERT_NE(window, nullptr);
  Machine m;
  for (const Press& p : c.presses) Push(p, true);
  window->Poll(m, m.Keys());
  EXPECT_EQ(m.keyboard.Data(), c.port);
  std::vector<std::pair<uint8_t, uint8_t>> buffered;
  while (auto k = m.bios.TakeBufferedKey()) buffered.emplace_back(k->Scan, k->Char);
  EXPECT_EQ(buffered, c.buffered);
  EXPECT_EQ(m.bios.TakeBreak(), c.brk);
  m.AdvanceTo(m.Now() + 20000);  // a frame later
  for (const Press& p : c.presses) Push(p, false);
  window->Poll(m, m.Keys());
  // Let go in the same order: port 60h shows the last key's break code.
  EXPECT_EQ(m.keyboard.Data(), c.port == 0 ? 0 : c.port | 0x80);
  // Closed, the window switches the PC off at the frame's end: a program waiting for a key
  // ends there with the window's code.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(RunProgramOn(
                m, [] { GetKey(); }, window.get()),
            WindowClosedExitCode);
  EXPECT_TRUE(window->Closed());
  window->Release();
}

// A tap whose press and release reach the window in one batch: a program polling port 60h
// still sees the make code for a frame before the break code.
TEST_F(AutoDisplay, ATapInOneBatchShowsItsMakeCodeForAFrame) {
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  auto window = OpenOnOwnServer();
  ASSERT_NE(window, nullptr);
  Machine m;
  Press enter{SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, nullptr};
  Push(enter, true);
  Push(enter, false);
  window->Poll(m, m.Keys());
  EXPECT_EQ(m.keyboard.Data(), 0x1C);
  window->Poll(m, m.Keys());
  EXPECT_EQ(m.keyboard.Data(), 0x1C);  // still the same frame
  m.AdvanceTo(m.Now() + 20000);        // the next frame's poll lets it go
  window->Poll(m, m.Keys());
  EXPECT_EQ(m.keyboard.Data(), 0x9C);
  window->Release();
}

// F12 is the window's own: the frame of that moment goes to PROGRAM-MS.png in the current
// folder (a second one beside, never over it), the PC sees no key, and the title says where.
TEST_F(AutoDisplay, F12SavesAScreenshotAndThePcSeesNoKey) {
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  ScratchFolder scratch;
  auto window = OpenOnOwnServer();
  ASSERT_NE(window, nullptr);
  Machine m;
  // A yellow Q on blue (attribute 1Eh), so the picture compared below is not blank.
  m.memory.Text(0) = 'Q';
  m.memory.Text(1) = 0x1E;
  // 1500000 microseconds become the 1500 in the file name.
  m.AdvanceTo(1500000);
  Press f12{SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, nullptr};
  // Both presses fall on the same moment and so want the same name, which forces the second file
  // to take the suffix -2.
  for (int i = 0; i < 2; ++i) {
    Push(f12, true);
    Push(f12, false);
    window->Poll(m, m.Keys());
  }
  EXPECT_EQ(scratch.Names(), "test-1500-2.png test-1500.png");
  EXPECT_EQ(m.keyboard.Data(), 0);
  EXPECT_FALSE(m.bios.TakeBufferedKey());
  std::string title;
  // SDL numbers its windows from 1 and returns null for an id not in use, so a short search finds
  // the window without a handle from WindowDisplay.
  for (Uint32 id = 1; id < 16 && title.empty(); ++id) {
    if (SDL_Window* w = SDL_GetWindowFromID(id)) title = SDL_GetWindowTitle(w);
  }
  EXPECT_NE(title.find("saved to test-1500-2.png"), std::string::npos) << title;
  auto want = std::make_unique<Frame>();
  // The clock still stands where F12 was pressed, so blinking and cursor are in the same phase as
  // in the file.
  RenderFrame(m, *want);
  int w = 0, h = 0;
  std::vector<uint32_t> got;
  ASSERT_TRUE(ReadPng(scratch.At("test-1500.png"), w, h, got));
  // The comparison below runs for the length of the file's pixels, so the counts must agree before
  // it starts.
  ASSERT_EQ(w * h, want->Width * want->Height);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), want->Pixels.begin()));
  window->Release();
}

// The layout case types é, UTF-8 C3 A9, which is 82h in code page 437, while the scan code stays
// that of the 2 key. Ctrl+B gives 02h, the letter's place in the alphabet. The dead key reaches
// the port but, having no text, leaves the buffer empty. The names become part of the test names,
// so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, WindowKeyEvents,
    testing::Values(
        KeyCase{
            "letter_with_its_text", {{SDL_SCANCODE_A, 'a', KMOD_NONE, "a"}}, 0x1E, {{0x1E, 'a'}}},
        KeyCase{"shifted_letter",
                {{SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE, nullptr},
                 {SDL_SCANCODE_A, 'a', KMOD_LSHIFT, "A"}},
                0x1E,
                {{0x1E, 'A'}}},
        KeyCase{"layout_character",
                {{SDL_SCANCODE_2, SDLK_2, KMOD_NONE, "\xC3\xA9"}},
                0x03,
                {{0x03, 0x82}}},
        KeyCase{"enter_without_text",
                {{SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, nullptr}},
                0x1C,
                {{0x1C, 0x0D}}},
        KeyCase{
            "function_key", {{SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, nullptr}}, 0x3B, {{0x3B, 0}}},
        KeyCase{"keypad_without_num_lock",
                {{SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, nullptr}},
                0x48,
                {{0x48, 0}}},
        KeyCase{"dead_key_types_nothing_yet",
                {{SDL_SCANCODE_APOSTROPHE, '\'', KMOD_NONE, nullptr}},
                0x28,
                {}},
        KeyCase{"ctrl_letter",
                {{SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_NONE, nullptr},
                 {SDL_SCANCODE_B, 'b', KMOD_LCTRL, nullptr}},
                0x30,
                {{0x30, 0x02}}},
        KeyCase{"ctrl_c_is_break",
                {{SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_NONE, nullptr},
                 {SDL_SCANCODE_C, 'c', KMOD_LCTRL, nullptr}},
                0x2E,
                {},
                true},
        KeyCase{"alt_enter_stays_with_the_window",
                {{SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, nullptr}},
                0x00,
                {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
