#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "display_choice.h"
#include "machine.h"
#include "terminal_picture.h"

namespace {
TEST(ScanTerminalRow, TheMiddleLineOfEachTerminalRow) {
  struct Case {
    int height, row_scan, row;
    int text_row;
    bool blank;
  };
  static const Case kCases[] = {
      {16, 0, 0, 0, false},    {16, 0, 24, 24, false}, {16, 8, 0, 1, false},
      {16, 8, 24, 25, false},  {16, 7, 3, 3, false},   {8, 0, 0, 1, false},
      {8, 0, 24, 49, false},   {1, 0, 24, 392, false}, {32, 0, 0, 0, false},
      {32, 0, 1, 0, true},     {20, 0, 1, 1, false},   {20, 0, 3, 2, true},
      {16, 31, 24, 24, false}, {16, 24, 0, 0, false},  {16, 24, 5, 5, false},
      {8, 12, 0, 0, true},     {8, 12, 2, 2, false}};
  for (const Case& k : kCases) {
    ScannedRow s = ScanTerminalRow(k.height, k.row_scan, k.row);
    EXPECT_EQ(s.TextRow, k.text_row) << k.height << " " << k.row_scan << " " << k.row;
    EXPECT_EQ(s.Blank, k.blank) << k.height << " " << k.row_scan << " " << k.row;
  }
}

// Blinking text is hidden in the second half of every 32 frames, but the picture left behind
// when the program ends shows it: nothing blinks it back on afterwards.
TEST(TerminalPicture, BlinkingTextStaysVisibleInTheLastPicture) {
  Machine m;
  m.memory.Text(0) = 'S';
  m.memory.Text(1) = 0x8F;
  while (m.FrameNumber() % 32 < 16) m.AdvanceTo(m.Now() + 1000);
  TerminalPicture p;
  ComposePicture(m, p);
  EXPECT_EQ(p.Cells[0].Glyph, U' ');
  ComposePicture(m, p, true);
  EXPECT_EQ(p.Cells[0].Glyph, U'S');
}

class TerminalCursor : public ::testing::Test {
 protected:
  CursorShape Shape(uint8_t start, uint8_t end) {
    m.crtc.SetReg(Crtc::CursorStart, start);
    m.crtc.SetReg(Crtc::CursorEnd, end);
    ComposePicture(m, p);
    return p.Cursor;
  }
  Machine m;
  TerminalPicture p;
};

TEST_F(TerminalCursor, ShapeAndVisibilityFromTheCrtc) {
  EXPECT_EQ(Shape(0x0D, 0x0E), CursorShape::Underline);
  EXPECT_EQ(Shape(0x00, 0x0F), CursorShape::Block);
  EXPECT_EQ(Shape(0x20, 0x00), CursorShape::Hidden);  // the BIOS's hidden cursor
  EXPECT_EQ(Shape(0x0E, 0x0D), CursorShape::Hidden);  // first line past the last
  EXPECT_EQ(Shape(0x10, 0x11), CursorShape::Hidden);  // below the 16-line cell
}

TEST_F(TerminalCursor, ItsRowFollowsTheScrolledPicture) {
  m.bios.SetCursorCell(5 * 80 + 7);
  ComposePicture(m, p);
  EXPECT_EQ(p.CursorRow, 5);
  EXPECT_EQ(p.CursorColumn, 7);
  m.crtc.SetReg(Crtc::PresetRowScan, 8);  // half a row up
  ComposePicture(m, p);
  EXPECT_EQ(p.CursorRow, 4);
  // Above the maximum scan line the counter runs on through 31 and 0: row 0 grows by 8 lines.
  m.crtc.SetReg(Crtc::PresetRowScan, 24);
  ComposePicture(m, p);
  EXPECT_EQ(p.CursorRow, 5);
  m.crtc.SetReg(Crtc::PresetRowScan, 0);
  m.crtc.SetReg(Crtc::MaximumScanLine, 3);  // 4-line cells: text rows 2, 6, 10, ... show
  m.crtc.SetReg(Crtc::CursorStart, 0);
  m.crtc.SetReg(Crtc::CursorEnd, 1);
  ComposePicture(m, p);
  EXPECT_EQ(p.Cursor, CursorShape::Hidden);  // row 5 is not on the terminal
}
}  // namespace

namespace {
TEST(AutoDisplay, TheFormTakesTheTerminalTheIntroAWindowFirst) {
  using enum InputKind;
  struct Case {
    const char* program;
    InputKind in;
    bool out, window;
    DisplayKind kind;
  };
  static const Case kCases[] = {
      {"APPLY", Terminal, true, false, DisplayKind::Terminal},
      {"APPLY", Stream, true, false, DisplayKind::Terminal},  // a key stream, watched
      {"APPLY", Terminal, false, true, DisplayKind::Window},  // its output piped: `| tee log`
      {"APPLY", Terminal, false, false, DisplayKind::None},   // and a notice says why
      {"APPLY", Stream, false, false, DisplayKind::None},
      {"APPLY", Stream, false, true, DisplayKind::None},     // piped keys stay headless
      {"APPLY", Nothing, false, true, DisplayKind::Window},  // from a desktop launcher
      {"APPLY", Nothing, false, false, DisplayKind::None},
      {"APPLY", Nothing, true, true, DisplayKind::Terminal},
      {"INTRO", Terminal, true, true, DisplayKind::Window},
      {"INTRO", Stream, false, true, DisplayKind::Window},
      {"INTRO", Nothing, false, true, DisplayKind::Window},
      {"INTRO", Terminal, true, false, DisplayKind::Terminal},
      {"INTRO", Stream, true, false, DisplayKind::None},
      {"INTRO", Terminal, false, false, DisplayKind::None},
  };
  for (const Case& k : kCases) {
    EXPECT_EQ(AutoDisplayKind(k.program, k.in, k.out, k.window), k.kind)
        << k.program << " " << int(k.in) << k.out << k.window;
  }
}

// Nothing shown to a person at the keyboard is said, once, with the settings that show it.
TEST(AutoDisplay, NothingShownToAPersonAtTheKeyboardIsSaid) {
  using enum InputKind;
  for (const char* program : {"APPLY", "INTRO"}) {
    std::string notice = NothingShownNotice(program, Terminal, false);
    EXPECT_EQ(notice.find('\n'), std::string::npos);
    EXPECT_EQ(notice.rfind(program[0] == 'A' ? "apply: nothing is shown" : "intro: nothing", 0), 0u)
        << notice;
    for (const char* named :
         {"standard output is not a terminal", "DOSPC_DISPLAY=terminal", "DOSPC_DISPLAY=window"}) {
      EXPECT_NE(notice.find(named), std::string::npos) << notice;
    }
    EXPECT_EQ(NothingShownNotice(program, Terminal, true), "");  // it is shown there
    EXPECT_EQ(NothingShownNotice(program, Stream, false), "");   // keys piped in: headless
    EXPECT_EQ(NothingShownNotice(program, Nothing, false), "");
  }
}

// What standard input is decides whether it holds keys: /dev/null and a closed input do not.
TEST(AutoDisplay, StandardInputIsAStreamOnlyWhenItCanHoldKeys) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  struct Case {
    const char* what;
    int fd;  // put in place of standard input; -1 closes it
    InputKind kind;
  };
  const Case cases[] = {
      {"a pipe", pipe_ends[0], InputKind::Stream},
      {"a file", open("/proc/self/exe", O_RDONLY), InputKind::Stream},
      {"/dev/null", open("/dev/null", O_RDONLY), InputKind::Nothing},
      {"closed", -1, InputKind::Nothing},
  };
  int saved = dup(STDIN_FILENO);
  for (const Case& c : cases) {
    if (c.fd >= 0) {
      dup2(c.fd, STDIN_FILENO);
      close(c.fd);
    } else {
      close(STDIN_FILENO);
    }
    EXPECT_EQ(StandardInputKind(), c.kind) << c.what;
  }
  dup2(saved, STDIN_FILENO);
  close(saved);
  close(pipe_ends[1]);
}
}  // namespace
