#pragma once
// Turns pictures into the bytes a terminal needs to show them: only the cells that changed
// since the last frame, with cursor moves and colour changes left out when they would repeat,
// inside synchronized-update markers. Every cell is written as a printable glyph.
#include <array>
#include <cstdint>
#include <string>

#include "terminal_picture.h"

enum class ColourDepth { Truecolor, Ansi16 };

// What the terminal shows, as far as the encoder has told it.
struct TerminalScreen {
  struct Shown {
    char32_t Glyph = 0;
    uint32_t Fore = 0, Back = 0;  // colour codes of the depth in use
    bool operator==(const Shown&) const = default;
  };
  ColourDepth Depth = ColourDepth::Truecolor;
  int Rows = TerminalPicture::Rows, Columns = TerminalPicture::Columns;
  bool Valid = false;  // false: the next frame clears the terminal and draws everything
  std::array<Shown, TerminalPicture::Columns * TerminalPicture::Rows> Cells{};
  int PenRow = -1, PenColumn = -1;  // where the terminal's cursor is; -1 when not known
  uint32_t PenFore = UINT32_MAX, PenBack = UINT32_MAX;
  CursorShape Cursor = CursorShape::Hidden;
  bool CursorKnown = false;
  bool NoticeBelow = false;  // the request for 80x25 is on a line below the picture
};

// The terminal's size changed (or is first known): the next frame repaints it whole.
void ResizeTerminalScreen(TerminalScreen& screen, int rows, int columns);
// Whether the terminal is too small for the picture, so its last line asks for 80x25.
bool TerminalTooSmall(const TerminalScreen& screen);
// Appends the bytes that bring the terminal from what it shows to `picture` (none if equal).
// With `notice`, a terminal smaller than 80x25 shows on its last line a request to enlarge it.
void EncodeUpdate(TerminalScreen& screen, const TerminalPicture& picture, bool notice,
                  std::string& out);

// The nearest of the 16 ANSI colours (0-7 normal, 8-15 bright).
int NearestAnsiColour(Rgb colour);
inline constexpr char kEnlargeRequest[] = "Please make this terminal 80x25";
