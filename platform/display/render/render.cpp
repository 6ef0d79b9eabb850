#include "render.h"

#include "machine.h"

namespace {
constexpr int kColumns = 80;
constexpr int kCellWidth = 9;
constexpr int kTextLines = 400;
constexpr int kRowBytes = 160;

void RenderText(const Machine& m, Frame& frame) {
  frame.Width = kColumns * kCellWidth;
  frame.Height = kTextLines;
  uint32_t colours[16];
  for (uint8_t c = 0; c < 16; ++c) colours[c] = HostColour(m, m.attributes.DacEntry(c));
  const uint64_t frame_number = m.FrameNumber();
  const bool blink_hidden = (frame_number / 16) % 2 == 1;
  const bool cursor_shown = m.crtc.CursorVisible() && (frame_number / 8) % 2 == 0 &&
                            m.crtc.CursorFirstLine() <= m.crtc.CursorLastLine();
  const int cursor_row = m.crtc.CursorCell() / kColumns;
  const int cursor_column = m.crtc.CursorCell() % kColumns;
  const int last_line = m.crtc.CellHeight() - 1;
  int line = m.crtc.RowScan();
  int row = 0;
  for (int y = 0; y < kTextLines; ++y) {
    uint32_t* out = &frame.Pixels[y * frame.Width];
    const uint32_t base = static_cast<uint32_t>(row) * kRowBytes;
    const bool cursor_line = cursor_shown && row == cursor_row &&
                             line >= m.crtc.CursorFirstLine() && line <= m.crtc.CursorLastLine();
    for (int column = 0; column < kColumns; ++column, out += kCellWidth) {
      const uint8_t code = m.memory.Text(base + column * 2);
      const uint8_t attribute = m.memory.Text(base + column * 2 + 1);
      const uint32_t fg = colours[attribute & 0x0F];
      const uint32_t bg = colours[(attribute >> 4) & 0x07];
      if (cursor_line && column == cursor_column) {
        for (int d = 0; d < kCellWidth; ++d) out[d] = fg;
        continue;
      }
      const uint32_t ink = (attribute & 0x80) && blink_hidden ? bg : fg;
      const uint8_t bits = line < 16 ? m.font[code * 16 + line] : 0;
      for (int d = 0; d < 8; ++d) out[d] = bits & (0x80 >> d) ? ink : bg;
      out[8] = code >= 0xC0 && code <= 0xDF && (bits & 1) ? ink : bg;
    }
    if (line == last_line) {
      line = 0;
      ++row;
    } else {
      line = (line + 1) & 0x1F;
    }
  }
}

void RenderGraphics(const Machine& m, Frame& frame) {
  frame.Width = 320;
  frame.Height = 200;
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = HostColour(m, static_cast<uint8_t>(i));
  for (int i = 0; i < 320 * 200; ++i) {
    frame.Pixels[i] = colours[m.memory.Read(Memory::GraphicsBase + static_cast<uint32_t>(i))];
  }
}
}  // namespace

uint32_t HostColour(const Machine& m, uint8_t dac_index) {
  const Dac::Entry& e = m.dac.At(dac_index & m.dac.PixelMask());
  return (uint32_t{DacLevel(e.Red)} << 16) | (uint32_t{DacLevel(e.Green)} << 8) | DacLevel(e.Blue);
}

void RenderFrame(const Machine& machine, Frame& frame) {
  if (machine.bios.GraphicsMode()) {
    RenderGraphics(machine, frame);
  } else {
    RenderText(machine, frame);
  }
}
