#include "terminal_picture.h"

#include "cp437.h"
#include "machine.h"
#include "text_scanout.h"

namespace {

void ReadDac(const Machine& m, TerminalPicture& p) {
  for (int i = 0; i < 256; ++i) {
    const Dac::Entry& e = m.dac.At(static_cast<uint8_t>(i));
    p.Colours[i] = {DacLevel(e.Red), DacLevel(e.Green), DacLevel(e.Blue)};
  }
}

// Mode 13h cannot be drawn with characters: each cell takes the colour of its top-left pixel.
void ComposeGraphics(const Machine& m, TerminalPicture& p) {
  for (int r = 0; r < TerminalPicture::Rows; ++r) {
    for (int c = 0; c < TerminalPicture::Columns; ++c) {
      uint32_t pixel = static_cast<uint32_t>(r * 8 * 320 + c * 4);
      auto entry =
          static_cast<uint8_t>(m.memory.Read(Memory::GraphicsBase + pixel) & m.dac.PixelMask());
      p.Cells[r * TerminalPicture::Columns + c] = {U' ', entry, entry};
    }
  }
  p.Cursor = CursorShape::Hidden;
}
}  // namespace

ScannedRow ScanTerminalRow(int cell_height, int row_scan, int row) {
  const text_scanout::ScanPosition at =
      text_scanout::AtScanLine(16 * row + 8, cell_height, row_scan);
  return {at.Row, at.Line >= text_scanout::GlyphLines};
}

void ComposePicture(const Machine& m, TerminalPicture& p, bool final_picture) {
  ReadDac(m, p);
  if (m.bios.GraphicsMode()) {
    ComposeGraphics(m, p);
    return;
  }
  int height = m.crtc.CellHeight(), row_scan = m.crtc.RowScan();
  bool blink_shown = final_picture || !text_scanout::BlinkHidden(m.FrameNumber());
  uint16_t cursor = m.crtc.CursorCell();
  int cursor_text_row = cursor / TerminalPicture::Columns;
  int cursor_row = -1;
  uint8_t entries[16];
  for (uint8_t colour = 0; colour < 16; ++colour) {
    entries[colour] = static_cast<uint8_t>(m.attributes.DacEntry(colour) & m.dac.PixelMask());
  }
  for (int r = 0; r < TerminalPicture::Rows; ++r) {
    ScannedRow scanned = ScanTerminalRow(height, row_scan, r);
    if (scanned.TextRow == cursor_text_row && cursor_row < 0) cursor_row = r;
    uint32_t base = static_cast<uint32_t>(scanned.TextRow) * TerminalPicture::Columns * 2;
    for (int c = 0; c < TerminalPicture::Columns; ++c) {
      uint8_t code = m.memory.Text(base + 2 * c);
      uint8_t attr = m.memory.Text(base + 2 * c + 1);
      TerminalCell& cell = p.Cells[r * TerminalPicture::Columns + c];
      cell.Back = entries[(attr >> 4) & 0x07];
      bool hidden = scanned.Blank || ((attr & 0x80) && !blink_shown);
      cell.Glyph = hidden ? U' ' : Cp437Glyph(code);
      cell.Fore = cell.Glyph == U' ' ? cell.Back : entries[attr & 0x0F];
    }
  }
  // The VGA draws no cursor whose first line is past its last or below the cell.
  int first = m.crtc.CursorFirstLine(), last = m.crtc.CursorLastLine();
  bool shown = m.crtc.CursorVisible() && first <= last && first < height && cursor_row >= 0;
  p.Cursor = !shown ? CursorShape::Hidden
                    : (first >= height / 2 ? CursorShape::Underline : CursorShape::Block);
  p.CursorRow = cursor_row;
  p.CursorColumn = cursor % TerminalPicture::Columns;
}
