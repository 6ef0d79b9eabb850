// The terminal display's frames fed into libvterm: every cell's glyph and colours must be
// what the machine's text memory, attribute palette and DAC say, frame after frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console.h"
#include "cp437.h"
#include "machine.h"
#include "registers.h"
#include "terminal_encoder.h"
#include "terminal_picture.h"
#include "video_timing.h"
#include "virtual_terminal.h"

namespace {
MachineConfig Config() {
  MachineConfig c;
  c.ProgramName = "FRAMES";
  return c;
}

// Scales 6-bit DAC values here rather than through DacLevel, so the expected colours do not depend
// on it. Adding 31 before the division rounds to nearest: 32 gives 8191 / 63 = 130.
Rgb Level(const Dac::Entry& e) {
  auto scale = [](uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); };
  return {scale(e.Red), scale(e.Green), scale(e.Blue)};
}

class TerminalFrames : public ::testing::TestWithParam<ColourDepth> {
 protected:
  TerminalFrames() : vt_(25, 80) {
    screen_.Depth = GetParam();
    ResizeTerminalScreen(screen_, 25, 80);
    StartConsole();
  }

  // One frame of the display into the terminal; returns its bytes.
  std::string Frame() {
    TerminalPicture picture;
    ComposePicture(m_, picture);
    std::string out;
    // The output holds only what differs from screen_, so it is right only for a terminal that was
    // fed all the earlier output.
    EncodeUpdate(screen_, picture, true, out);
    vt_.Feed(out);
    return out;
  }

  // The colour to expect for c at this depth. The 16-colour table is in ANSI order, where 1 is red
  // and 4 is blue, because NearestAnsiColour returns ANSI numbers.
  Rgb Shown(Rgb c) const {
    if (screen_.Depth == ColourDepth::Truecolor) return c;
    static const Rgb kVga[16] = {{0, 0, 0},     {170, 0, 0},    {0, 170, 0},    {170, 85, 0},
                                 {0, 0, 170},   {170, 0, 170},  {0, 170, 170},  {170, 170, 170},
                                 {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
                                 {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255}};
    return kVga[NearestAnsiColour(c)];
  }

  // The terminal against the VGA's picture, worked out here from the machine's own state.
  void ExpectScreen(int rows = 25, int columns = 80) {
    int height = m_.crtc.CellHeight(), row_scan = m_.crtc.RowScan();
    bool blink_shown = m_.FrameNumber() % 32 < 16;
    int mismatches = 0;
    for (int r = 0; r < rows; ++r) {
      // The VGA's row scan counter from the top to the middle of terminal row r: it starts at
      // the preset, counts in five bits and ends a row on the line equal to the maximum.
      int counter = row_scan, row = 0;
      for (int y = 0; y < 16 * r + 8; ++y) {
        if (counter == height - 1) {
          counter = 0;
          ++row;
        } else {
          counter = (counter + 1) & 0x1F;
        }
      }
      const int line = counter;
      const uint32_t text_row = static_cast<uint32_t>(row);
      for (int c = 0; c < columns; ++c) {
        uint8_t code = m_.memory.Text((text_row * 80 + c) * 2);
        uint8_t attr = m_.memory.Text((text_row * 80 + c) * 2 + 1);
        bool hidden = line >= 16 || ((attr & 0x80) && !blink_shown);
        char32_t glyph = hidden ? U' ' : Cp437Glyph(code);
        Rgb back = Shown(Level(m_.dac.At(m_.attributes.DacEntry((attr >> 4) & 7))));
        Rgb fore = Shown(Level(m_.dac.At(m_.attributes.DacEntry(attr & 15))));
        bool ok = vt_.Glyph(r, c) == glyph && vt_.Back(r, c) == back &&
                  (glyph == U' ' || vt_.Fore(r, c) == fore);
        if (!ok && ++mismatches <= 5) {
          ADD_FAILURE() << "cell row " << r << " column " << c << ": code " << int(code)
                        << " attribute " << int(attr) << ", shown U+" << std::hex
                        << uint32_t(vt_.Glyph(r, c));
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(StrayControls(vt_.Bytes()), "");
  }

  void ExpectCursorAt(int column, int row) {
    EXPECT_TRUE(vt_.CursorVisible());
    EXPECT_EQ(vt_.CursorColumn(), column - 1);
    EXPECT_EQ(vt_.CursorRow(), row - 1);
  }

  // The order matters: the entry number goes to port 3C8h, then red, green and blue, 0 to 63 each,
  // to 3C9h.
  void SetDac(uint8_t entry, uint8_t r, uint8_t g, uint8_t b) {
    m_.Out(0x3C8, entry);
    m_.Out(0x3C9, r);
    m_.Out(0x3C9, g);
    m_.Out(0x3C9, b);
  }

  void SetCrtc(uint8_t index, uint8_t value) {
    m_.Out(0x3D4, index);
    m_.Out(0x3D5, value);
  }

  // AH, the high byte of ax, selects the BIOS function. For function 1, CH and CL are the cursor's
  // first and last lines, and 0x2000 sets the bit in CH that hides it.
  void Int10(uint16_t ax, uint16_t cx = 0) {
    RegisterRecord r;
    r.AX = ax;
    r.CX = cx;
    m_.Interrupt(0x10, r);
  }

  // The next frame, when the blink phase is `shown`.
  void AdvanceToBlink(bool shown) {
    // Moves at least one frame even if the phase already fits. From frame 3, false stops at frame
    // 16 and then true at frame 32.
    do {
      m_.AdvanceTo(video_timing::FrameStart(m_.FrameNumber() + 1));
    } while ((m_.FrameNumber() % 32 < 16) != shown);
  }

  Machine m_{Config()};
  VirtualTerminal vt_;
  TerminalScreen screen_;
};

TEST_P(TerminalFrames, TextColoursPaletteAndCursorFollowTheMachine) {
  Frame();
  ExpectScreen();  // the DOS prompt at power-on
  ExpectCursorAt(1, 2);

  ClearScreen();
  SetForeground(14);
  SetBackground(1);
  WriteText("Yellow on blue ");
  SetForeground(12);
  SetBackground(0);
  WriteLine("light red");
  SetForeground(15 + 16);  // blinking white
  WriteText("blinks");
  Frame();
  ExpectScreen();
  ExpectCursorAt(7, 2);

  AdvanceToBlink(false);
  Frame();
  ExpectScreen();
  AdvanceToBlink(true);
  Frame();
  ExpectScreen();

  // A fade step over the 16 colours' DAC entries, and one colour moved to another entry.
  for (uint8_t colour = 0; colour < 16; ++colour) {
    Dac::Entry e = m_.dac.At(m_.attributes.DacEntry(colour));
    SetDac(m_.attributes.DacEntry(colour), e.Red / 2, e.Green / 2, e.Blue / 2);
  }
  // Neither text memory nor the DAC changes here, so the new colour must be found through the
  // palette alone.
  m_.attributes.Set(14, 0x3C);
  Frame();
  ExpectScreen();

  MoveCursor(40, 20);
  Frame();
  ExpectCursorAt(40, 20);
  EXPECT_EQ(vt_.CursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  Int10(0x0100, 0x2000);  // hidden
  Frame();
  EXPECT_FALSE(vt_.CursorVisible());
  Int10(0x0100, 0x000F);  // a full block
  Frame();
  ExpectCursorAt(40, 20);
  EXPECT_EQ(vt_.CursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  Int10(0x0100, 0x0607);
  Frame();
  EXPECT_EQ(vt_.CursorShape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  ExpectScreen();
}

TEST_P(TerminalFrames, AllCharacterCodesInSeveralAttributes) {
  // Seven attributes times 256 codes fill 1792 of the 2000 cells. Codes below 32 must arrive as
  // glyphs and not as control characters, which ExpectScreen checks with StrayControls.
  static const uint8_t kAttributes[] = {0x07, 0x1F, 0x4E, 0x70, 0x0A, 0xF1, 0x00};
  uint32_t cell = 0;
  for (uint8_t attr : kAttributes) {
    for (int code = 0; code < 256; ++code, ++cell) {
      m_.memory.Text(cell * 2) = static_cast<uint8_t>(code);
      m_.memory.Text(cell * 2 + 1) = attr;
    }
  }
  Frame();
  ExpectScreen();
  // The same codes shifted by one cell: every cell changes, and still only glyphs are written.
  for (uint32_t i = 0; i < cell; ++i) m_.memory.Text(i * 2) = static_cast<uint8_t>(i + 1);
  Frame();
  ExpectScreen();
}

TEST_P(TerminalFrames, ScanLineRegistersMoveAndStretchThePicture) {
  for (uint32_t row = 0; row < 60; ++row) {
    for (uint32_t c = 0; c < 80; ++c) {
      m_.memory.Text((row * 80 + c) * 2) = static_cast<uint8_t>('A' + row % 26);
      m_.memory.Text((row * 80 + c) * 2 + 1) = static_cast<uint8_t>(1 + row % 15);
    }
  }
  Frame();
  ExpectScreen();
  struct Case {
    uint8_t row_scan, max_scan_line;
  };
  // Scrolled by half a row, by one and a half; cells 8, 1 and 32 lines high; the standard.
  for (Case k : {Case{8, 15}, Case{24, 15}, Case{0, 7}, Case{3, 0}, Case{0, 31}, Case{0, 15}}) {
    // Register 9 holds the cell height less one. In the case {3, 0} cells are one line high, and
    // terminal row r shows text row 16 * r + 11.
    SetCrtc(0x08, k.row_scan);
    SetCrtc(0x09, k.max_scan_line);
    Frame();
    SCOPED_TRACE(::testing::Message()
                 << "row scan " << int(k.row_scan) << ", max scan line " << int(k.max_scan_line));
    ExpectScreen();
  }
}

TEST_P(TerminalFrames, ResizeRedrawsAndASmallTerminalAsksFor80x25) {
  SetForeground(10);
  // The characters run from '0' to 'Z', a cycle of 43 that does not divide 80, so neighbouring
  // rows differ and a shifted redraw is noticed.
  for (int i = 0; i < 25 * 80 - 1; ++i) WriteText(std::string(1, static_cast<char>('0' + i % 43)));
  Frame();
  ExpectScreen();

  vt_.Resize(20, 60);
  ResizeTerminalScreen(screen_, 20, 60);
  WriteText("!");  // and the picture changes meanwhile
  Frame();
  // Only 19 of the 20 rows hold the picture, as the last one is taken by the request.
  ExpectScreen(19, 60);
  std::string last_line;
  for (int c = 0; c < 60; ++c) last_line += static_cast<char>(vt_.Glyph(19, c));
  EXPECT_EQ(last_line.rfind(kEnlargeRequest, 0), 0u) << last_line;

  vt_.Resize(25, 80);
  ResizeTerminalScreen(screen_, 25, 80);
  Frame();
  ExpectScreen();

  vt_.Resize(40, 60);  // narrow but tall: the request is on the terminal's last line
  ResizeTerminalScreen(screen_, 40, 60);
  Frame();
  ExpectScreen(25, 60);
  EXPECT_EQ(vt_.Glyph(39, 0), static_cast<char32_t>(kEnlargeRequest[0]));
  TerminalPicture picture;
  ComposePicture(m_, picture);
  std::string out;
  EncodeUpdate(screen_, picture, false, out);  // the way out takes the request away
  vt_.Feed(out);
  // Glyph 0 is an empty cell, unlike a written space, so the request must be erased and not
  // overwritten with spaces.
  EXPECT_EQ(vt_.Glyph(39, 0), 0u);
  ExpectScreen(25, 60);

  vt_.Resize(25, 80);
  ResizeTerminalScreen(screen_, 25, 80);
  Frame();
  ExpectScreen();

  vt_.Resize(30, 100);  // larger: the picture stays at the top left
  ResizeTerminalScreen(screen_, 30, 100);
  Frame();
  ExpectScreen();
  EXPECT_EQ(vt_.Glyph(27, 90), 0u);
}

TEST_P(TerminalFrames, OnlyChangesAreWritten) {
  Frame();
  EXPECT_EQ(Frame(), "");  // nothing changed, nothing written
  m_.memory.Text(2 * 85) = 'Z';
  std::string one = Frame();
  // The two 8-byte markers of synchronised output checked below take 16 bytes, which leaves at
  // most 23 for cursor movement, colours and the character.
  EXPECT_LT(one.size(), 40u) << one;
  ExpectScreen();
  EXPECT_EQ(one.rfind("\x1b[?2026h", 0), 0u);
  EXPECT_EQ(one.substr(one.size() - 8), "\x1b[?2026l");
}

// The intro's prompt bounces: one 33-character line, one column further each frame in the next
// colour, over a full picture.
TEST_P(TerminalFrames, AMovedLineCostsAtMost150Bytes) {
  for (uint32_t i = 0; i < 2000; ++i) {
    m_.memory.Text(i * 2) = static_cast<uint8_t>(0xB0 + i % 4);
    m_.memory.Text(i * 2 + 1) = static_cast<uint8_t>(0x10 + i % 7);
  }
  const std::string prompt = "  Jump on [ENTER] to Continue... ";
  ASSERT_EQ(prompt.size(), 33u);
  // Blanks the whole of row 12 first, so nothing of the previous position remains. The caller must
  // keep column at 47 or less: 47 + 33 = 80, the end of the row.
  auto draw = [&](int column, uint8_t attr) {
    for (uint32_t c = 0; c < 80; ++c) {
      m_.memory.Text((12 * 80 + c) * 2) = ' ';
      m_.memory.Text((12 * 80 + c) * 2 + 1) = 0x00;
    }
    for (uint32_t i = 0; i < 33; ++i) {
      m_.memory.Text((12 * 80 + column + i) * 2) = static_cast<uint8_t>(prompt[i]);
      m_.memory.Text((12 * 80 + column + i) * 2 + 1) = attr;
    }
  };
  for (bool cursor : {false, true}) {
    Int10(0x0100, cursor ? 0x0607 : 0x2000);
    // This first frame also carries the changes from the earlier picture, so its size is left out
    // of the measured maximum.
    draw(0, 0x0F);
    Frame();
    std::size_t most = 0;
    for (int column = 1; column <= 47; ++column) {
      // The attribute runs through 1 to 15 and differs from the one before at each step, so no
      // cell of the prompt can be reused as it stands.
      draw(column, static_cast<uint8_t>(1 + column % 15));
      most = std::max(most, Frame().size());
      ExpectScreen();
    }
    EXPECT_LE(most, 150u) << (cursor ? "with" : "without") << " the cursor";
  }
}

TEST_P(TerminalFrames, GraphicsModeShowsItsColours) {
  Int10(0x0013);
  Frame();
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      ASSERT_EQ(vt_.Back(r, c), (Rgb{0, 0, 0}));
      ASSERT_EQ(vt_.Glyph(r, c), U' ');
    }
  }
  EXPECT_FALSE(vt_.CursorVisible());
  m_.memory.Write(Memory::GraphicsBase + 8 * 320 * 2 + 4 * 3, 0x0F);  // row 3, column 4
  Frame();
  EXPECT_EQ(vt_.Back(2, 3), Shown(Rgb{255, 255, 255}));
  Int10(0x0003);
  Frame();
  ExpectScreen();
}

INSTANTIATE_TEST_SUITE_P(Depths, TerminalFrames,
                         ::testing::Values(ColourDepth::Truecolor, ColourDepth::Ansi16),
                         [](const auto& info) {
                           return info.param == ColourDepth::Truecolor ? "Truecolor" : "Ansi16";
                         });

TEST(TerminalAnsiColours, ThePcColoursOfTheDefaultPaletteMapOntoTheirAnsiNames) {
  // PC order (black, blue, green, cyan, red, magenta, brown, grey, then bright) in ANSI numbers.
  static const int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  Machine m(Config());
  for (uint8_t colour = 0; colour < 16; ++colour) {
    Dac::Entry e = m.dac.At(m.attributes.DacEntry(colour));
    EXPECT_EQ(NearestAnsiColour(Level(e)), kAnsi[colour]) << int(colour);
  }
  // By plain squared distance this is 11475 from bright yellow {255, 255, 85} and 12325 from brown
  // {170, 85, 0}, so the choice is a close one.
  EXPECT_EQ(NearestAnsiColour({200, 190, 20}), 11);  // a dimmed yellow is still yellow
  EXPECT_EQ(NearestAnsiColour({20, 10, 30}), 0);
}

TEST(TerminalDacLevels, SixBitsBecomeEightByRounding) {
  EXPECT_EQ(DacLevel(0), 0);
  EXPECT_EQ(DacLevel(0x15), 85);
  EXPECT_EQ(DacLevel(0x2A), 170);
  EXPECT_EQ(DacLevel(0x3F), 255);
  EXPECT_EQ(DacLevel(1), 4);     // 255/63 = 4.05
  EXPECT_EQ(DacLevel(32), 130);  // 129.5 rounds up
}
}  // namespace
