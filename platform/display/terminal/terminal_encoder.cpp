#include "terminal_encoder.h"

#include <algorithm>

#include "cp437.h"

namespace {
// The ANSI colours as a VGA shows the PC's (the default palette maps exactly onto them).
constexpr std::array<Rgb, 16> kAnsi = {{{0, 0, 0},
                                        {170, 0, 0},
                                        {0, 170, 0},
                                        {170, 85, 0},
                                        {0, 0, 170},
                                        {170, 0, 170},
                                        {0, 170, 170},
                                        {170, 170, 170},
                                        {85, 85, 85},
                                        {255, 85, 85},
                                        {85, 255, 85},
                                        {255, 255, 85},
                                        {85, 85, 255},
                                        {255, 85, 255},
                                        {85, 255, 255},
                                        {255, 255, 255}}};

constexpr Rgb kNoticeFore{0, 0, 0}, kNoticeBack{170, 170, 170};

uint32_t ColourCode(ColourDepth depth, Rgb c) {
  if (depth == ColourDepth::Ansi16) return static_cast<uint32_t>(NearestAnsiColour(c));
  return 0x1000000u | (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
}

void AppendNumber(std::string& out, int n) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) out += digits[--count];
}

int Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; }

// One SGR colour parameter list: 38;2;R;G;B or 48;2;R;G;B, or the ANSI code.
void AppendColour(std::string& out, uint32_t code, bool fore) {
  if (code & 0x1000000u) {
    out += fore ? "38;2;" : "48;2;";
    AppendNumber(out, static_cast<int>((code >> 16) & 0xFF));
    out += ';';
    AppendNumber(out, static_cast<int>((code >> 8) & 0xFF));
    out += ';';
    AppendNumber(out, static_cast<int>(code & 0xFF));
  } else {
    int base = code < 8 ? (fore ? 30 : 40) : (fore ? 90 - 8 : 100 - 8);
    AppendNumber(out, base + static_cast<int>(code));
  }
}

struct Writer {
  TerminalScreen& s;
  std::string& out;

  void MoveTo(int row, int column) {
    if (s.PenRow == row && s.PenColumn == column) return;
    std::string move = "\x1b[";
    if (s.PenRow == row && s.PenColumn >= 0 && s.PenColumn < column) {
      if (column - s.PenColumn > 1) AppendNumber(move, column - s.PenColumn);
      move += 'C';
      if (RewriteGap(row, column, move.size())) return;
    } else {
      AppendNumber(move, row + 1);
      if (column > 0) {
        move += ';';
        AppendNumber(move, column + 1);
      }
      move += 'H';
    }
    out += move;
    s.PenRow = row;
    s.PenColumn = column;
  }

  // Writes the unchanged cells up to `column` again when that is shorter than moving over them.
  bool RewriteGap(int row, int column, std::size_t move_bytes) {
    if (row >= TerminalPicture::Rows) return false;
    std::size_t bytes = 0;
    for (int c = s.PenColumn; c < column; ++c) {
      const TerminalScreen::Shown& cell = s.Cells[row * TerminalPicture::Columns + c];
      if (cell.Back != s.PenBack || (cell.Glyph != U' ' && cell.Fore != s.PenFore)) return false;
      bytes += static_cast<std::size_t>(Utf8Length(cell.Glyph));
      if (bytes > move_bytes) return false;
    }
    for (int c = s.PenColumn; c < column; ++c) {
      AppendUtf8(out, s.Cells[row * TerminalPicture::Columns + c].Glyph);
    }
    s.PenColumn = column;
    return true;
  }

  void Put(int row, int column, const TerminalScreen::Shown& cell) {
    MoveTo(row, column);
    bool fore = cell.Glyph != U' ' && cell.Fore != s.PenFore;
    bool back = cell.Back != s.PenBack;
    if (fore || back) {
      out += "\x1b[";
      if (fore) AppendColour(out, cell.Fore, true);
      if (fore && back) out += ';';
      if (back) AppendColour(out, cell.Back, false);
      out += 'm';
      if (fore) s.PenFore = cell.Fore;
      if (back) s.PenBack = cell.Back;
    }
    AppendUtf8(out, cell.Glyph);
    if (row < TerminalPicture::Rows) s.Cells[row * TerminalPicture::Columns + column] = cell;
    // After the last column the terminal waits to wrap: where it is then is best not assumed.
    s.PenColumn = column + 1 < s.Columns ? column + 1 : -1;
    if (s.PenColumn < 0) s.PenRow = -1;
  }
};

}  // namespace

int NearestAnsiColour(Rgb c) {
  int best = 0, best_distance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    int dr = c.Red - kAnsi[i].Red, dg = c.Green - kAnsi[i].Green, db = c.Blue - kAnsi[i].Blue;
    int d = dr * dr + dg * dg + db * db;
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

void ResizeTerminalScreen(TerminalScreen& screen, int rows, int columns) {
  screen.Rows = std::max(rows, 1);
  screen.Columns = std::max(columns, 1);
  screen.Valid = false;
}

bool TerminalTooSmall(const TerminalScreen& screen) {
  return screen.Rows < TerminalPicture::Rows || screen.Columns < TerminalPicture::Columns;
}

void EncodeUpdate(TerminalScreen& s, const TerminalPicture& picture, bool notice,
                  std::string& out) {
  std::size_t start = out.size();
  out += "\x1b[?2026h";
  std::size_t body = out.size();
  Writer w{s, out};
  if (!s.Valid) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    s.PenRow = s.PenColumn = 0;
    s.PenFore = s.PenBack = UINT32_MAX;
    s.CursorKnown = false;
  }
  int rows = std::min(s.Rows, TerminalPicture::Rows);
  int columns = std::min(s.Columns, TerminalPicture::Columns);
  int notice_row = notice && TerminalTooSmall(s) ? s.Rows - 1 : -1;
  std::array<uint32_t, 256> codes;
  for (int i = 0; i < 256; ++i) codes[i] = ColourCode(s.Depth, picture.Colours[i]);
  auto notice_cell = [&](int c) -> TerminalScreen::Shown {
    char32_t g = c < static_cast<int>(sizeof kEnlargeRequest) - 1 ? kEnlargeRequest[c] : U' ';
    uint32_t back = ColourCode(s.Depth, kNoticeBack);
    return {g, g == U' ' ? back : ColourCode(s.Depth, kNoticeFore), back};
  };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      TerminalScreen::Shown want;
      if (r == notice_row) {
        want = notice_cell(c);
      } else {
        const TerminalCell& cell = picture.At(r, c);
        want = {cell.Glyph, codes[cell.Fore], codes[cell.Back]};
      }
      if (s.Valid && s.Cells[r * TerminalPicture::Columns + c] == want) continue;
      w.Put(r, c, want);
    }
  }
  // A terminal too narrow but taller than the picture has its request below the picture,
  // where it stays until the next repaint or until it is taken away.
  if (notice_row >= rows && !s.Valid) {
    for (int c = 0; c < columns; ++c) w.Put(notice_row, c, notice_cell(c));
    s.NoticeBelow = true;
  } else if (notice_row < rows && s.NoticeBelow) {
    if (s.Valid) {
      out += "\x1b[";
      AppendNumber(out, s.Rows);
      out += "H\x1b[0m\x1b[2K";
      s.PenRow = s.Rows - 1;
      s.PenColumn = 0;
      s.PenFore = s.PenBack = UINT32_MAX;
    }
    s.NoticeBelow = false;
  }
  s.Valid = true;
  CursorShape cursor = picture.Cursor;
  if (picture.CursorRow >= rows || picture.CursorRow == notice_row ||
      picture.CursorColumn >= columns) {
    cursor = CursorShape::Hidden;
  }
  if (!s.CursorKnown || cursor != s.Cursor) {
    if (cursor == CursorShape::Hidden) {
      out += "\x1b[?25l";
    } else {
      out += cursor == CursorShape::Block ? "\x1b[1 q" : "\x1b[3 q";
      if (!s.CursorKnown || s.Cursor == CursorShape::Hidden) out += "\x1b[?25h";
    }
    s.Cursor = cursor;
    s.CursorKnown = true;
  }
  if (cursor != CursorShape::Hidden) w.MoveTo(picture.CursorRow, picture.CursorColumn);
  if (out.size() == body) {
    out.resize(start);
    return;
  }
  out += "\x1b[?2026l";
}
