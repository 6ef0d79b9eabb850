#include "live_picture.h"

#include "machine.h"
#include "render.h"

namespace {
constexpr int kColumns = 80;
constexpr int kCellWidth = 9;
constexpr int kRowBytes = 160;
}  // namespace

void LivePicture::Start(const Machine& m) {
  graphics_ = m.bios.GraphicsMode();
  frame_.Width = graphics_ ? 320 : kColumns * kCellWidth;
  frame_.Height = graphics_ ? 200 : 400;
  redraw_.fill(true);
  std::bitset<256> changed;
  ReadColours(m, changed);
  if (!graphics_) MapLines(m);
  cursor_ = {};
  blink_hidden_ = false;
}

void LivePicture::ReadColours(const Machine& m, std::bitset<256>& changed) {
  const int count = graphics_ ? 256 : 16;
  for (int c = 0; c < count; ++c) {
    const auto n = static_cast<uint8_t>(c);
    const uint32_t rgb = HostColour(m, graphics_ ? n : m.attributes.DacEntry(n));
    if (rgb != rgb_[c]) {
      rgb_[c] = rgb;
      changed.set(c);
    }
  }
}

bool LivePicture::MapLines(const Machine& m) {
  const int last_line = m.crtc.CellHeight() - 1;
  int line = m.crtc.RowScan(), row = 0;
  bool moved = false;
  row_first_[0] = 0;
  for (int y = 0; y < frame_.Height; ++y) {
    moved |= line_row_[y] != row || line_scan_[y] != line;
    line_row_[y] = row;
    line_scan_[y] = line;
    if (line == last_line) {
      line = 0;
      if (y + 1 < frame_.Height) row_first_[++row] = y + 1;
    } else {
      line = (line + 1) & 0x1F;
    }
  }
  rows_ = line_row_[frame_.Height - 1] + 1;
  row_first_[rows_] = frame_.Height;
  return moved;
}

void LivePicture::MarkRow(int row) {
  if (row < 0 || row >= rows_) return;
  for (int y = row_first_[row]; y < row_first_[row + 1]; ++y) redraw_[y] = true;
}

void LivePicture::MarkTextChanges(const Machine& m) {
  if (damage_.Geometry() && MapLines(m)) redraw_.fill(true);
  auto row_marked = [&](int r) { return redraw_[row_first_[r]]; };
  if (damage_.AnyMemory()) {
    for (int r = 0; r < rows_; ++r) {
      if (!row_marked(r) && damage_.Text(static_cast<uint32_t>(r * kRowBytes), kRowBytes)) {
        MarkRow(r);
      }
    }
  }
  if (damage_.AnyGlyph()) {
    std::bitset<256> glyphs;
    for (int code = 0; code < 256; ++code) glyphs[code] = damage_.Glyph(static_cast<uint8_t>(code));
    for (int r = 0; r < rows_ && glyphs.any(); ++r) {
      if (row_marked(r)) continue;
      for (int c = 0; c < kColumns; ++c) {
        if (glyphs[m.memory.Text(static_cast<uint32_t>(r * kRowBytes + c * 2))]) {
          MarkRow(r);
          break;
        }
      }
    }
  }
  const bool blink_hidden = (m.FrameNumber() / 16) % 2 == 1;
  if (blink_hidden != blink_hidden_) {
    blink_hidden_ = blink_hidden;
    for (int r = 0; r < rows_; ++r) {
      if (row_marked(r)) continue;
      for (int c = 0; c < kColumns; ++c) {
        if (m.memory.Text(static_cast<uint32_t>(r * kRowBytes + c * 2 + 1)) & 0x80) {
          MarkRow(r);
          break;
        }
      }
    }
  }
  Cursor cursor;
  cursor.First = m.crtc.CursorFirstLine();
  cursor.Last = m.crtc.CursorLastLine();
  cursor.Shown =
      m.crtc.CursorVisible() && (m.FrameNumber() / 8) % 2 == 0 && cursor.First <= cursor.Last;
  if (cursor.Shown) {
    cursor.Row = m.crtc.CursorCell() / kColumns;
    cursor.Column = m.crtc.CursorCell() % kColumns;
  } else {
    cursor.First = cursor.Last = 0;
  }
  if (!(cursor == cursor_)) {
    if (cursor_.Shown) MarkRow(cursor_.Row);
    if (cursor.Shown) MarkRow(cursor.Row);
    cursor_ = cursor;
  }
}

void LivePicture::DrawTextLine(const Machine& m, int y) {
  const int row = line_row_[y], line = line_scan_[y];
  uint8_t* out = &numbers_[static_cast<std::size_t>(y * frame_.Width)];
  const uint32_t base = static_cast<uint32_t>(row) * kRowBytes;
  const bool cursor_line =
      cursor_.Shown && row == cursor_.Row && line >= cursor_.First && line <= cursor_.Last;
  std::bitset<256> used;
  for (int column = 0; column < kColumns; ++column, out += kCellWidth) {
    const uint8_t code = m.memory.Text(base + column * 2);
    const uint8_t attribute = m.memory.Text(base + column * 2 + 1);
    const uint8_t fg = attribute & 0x0F;
    const uint8_t bg = (attribute >> 4) & 0x07;
    if (cursor_line && column == cursor_.Column) {
      for (int d = 0; d < kCellWidth; ++d) out[d] = fg;
      used.set(fg);
      continue;
    }
    const uint8_t ink = (attribute & 0x80) && blink_hidden_ ? bg : fg;
    const uint8_t bits = line < 16 ? m.font[code * 16 + line] : 0;
    for (int d = 0; d < 8; ++d) out[d] = bits & (0x80 >> d) ? ink : bg;
    out[8] = code >= 0xC0 && code <= 0xDF && (bits & 1) ? ink : bg;
    used.set(bg);
    if (bits) used.set(ink);
  }
  used_[y] = used;
  Recolour(y);
}

void LivePicture::DrawGraphicsLine(const Machine& m, int y) {
  uint8_t* out = &numbers_[static_cast<std::size_t>(y * 320)];
  std::bitset<256> used;
  for (uint32_t x = 0; x < 320; ++x) {
    out[x] = m.memory.Read(Memory::GraphicsBase + static_cast<uint32_t>(y) * 320 + x);
    used.set(out[x]);
  }
  used_[y] = used;
  Recolour(y);
}

void LivePicture::Recolour(int y) { uncoloured_[y] = true; }

const Frame& LivePicture::Picture() const {
  for (int y = 0; y < frame_.Height; ++y) {
    if (!uncoloured_[y]) continue;
    uncoloured_[y] = false;
    const std::size_t at = static_cast<std::size_t>(y * frame_.Width);
    for (int x = 0; x < frame_.Width; ++x) frame_.Pixels[at + x] = rgb_[numbers_[at + x]];
  }
  return frame_;
}

const std::vector<LivePicture::Band>& LivePicture::Update(const Machine& m) {
  bands_.clear();
  damage_.Take(m);
  if (damage_.None()) return bands_;
  redraw_.fill(false);
  recolour_.fill(false);
  std::bitset<256> changed;
  if (damage_.Everything() || m.bios.GraphicsMode() != graphics_) {
    Start(m);
  } else if (damage_.AnyDac() || damage_.Attributes()) {
    ReadColours(m, changed);
  }
  if (graphics_) {
    if (damage_.AnyMemory()) {
      for (int y = 0; y < frame_.Height; ++y) {
        redraw_[y] = redraw_[y] || damage_.Graphics(static_cast<uint32_t>(y * 320), 320);
      }
    }
  } else {
    MarkTextChanges(m);
  }
  for (int y = 0; y < frame_.Height; ++y) {
    if (redraw_[y]) {
      graphics_ ? DrawGraphicsLine(m, y) : DrawTextLine(m, y);
    } else if (changed.any() && (used_[y] & changed).any()) {
      Recolour(y);
      recolour_[y] = true;
    }
    if (!redraw_[y] && !recolour_[y]) continue;
    if (!bands_.empty() && bands_.back().End == y) {
      bands_.back().End = y + 1;
    } else {
      bands_.push_back({y, y + 1});
    }
  }
  return bands_;
}
