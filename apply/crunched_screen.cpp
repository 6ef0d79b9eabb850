/*
 * Decodes a crunched screen in one pass, a byte at a time. Bytes from 20h up are characters; lower
 * ones change the colour, start a new row or repeat a cell. Attribute and position carry over from
 * one code to the next.
 */
#include "crunched_screen.h"

#include "console.h"
#include "vga.h"

namespace {
constexpr uint16_t ScreenCells = 80 * 25;

// Cells past row 25, column 80 are dropped; the position still advances.
void StoreCell(uint16_t& cell, uint8_t character, uint8_t attribute) {
  if (cell < ScreenCells) {
    PokeByte(TextPage + static_cast<uint16_t>(cell * 2), character);
    PokeByte(TextPage + static_cast<uint16_t>(cell * 2 + 1), attribute);
  }
  // Stops at FFFFh, since wrapping to 0 would draw over the top of the screen.
  if (cell < 0xFFFF) ++cell;
}
}  // namespace

void UncrunchScreen(CrunchedScreen screen, uint16_t length) {
  ClearScreen();
  uint8_t attribute = 0x00;
  uint16_t rowStart = 0;
  uint16_t cell = 0;
  uint16_t at = 0;
  while (at < length) {
    uint8_t b = screen[at++];
    if (b >= 0x20) {
      StoreCell(cell, b, attribute);
    } else if (b <= 0x0F) {
      attribute = static_cast<uint8_t>((attribute & 0xF0) | b);
    } else if (b <= 0x17) {
      // The mask keeps blink and foreground: 14h turns attribute 0Fh into 4Fh.
      attribute = static_cast<uint8_t>((attribute & 0x8F) | ((b - 0x10) << 4));
    } else if (b == 0x18) {
      if (rowStart < ScreenCells) rowStart += 80;
      cell = rowStart;
    } else if (b == 0x19) {
      if (at + 1 > length) break;  // a run whose count lies beyond the length ends the drawing
      // The stored count is one less than the run, so 255 means 256 cells and needs 16 bits.
      uint16_t count = screen[at++] + 1;
      for (uint16_t i = 0; i < count; ++i) StoreCell(cell, ' ', attribute);
    } else if (b == 0x1A) {
      if (at + 2 > length) break;
      uint16_t count = screen[at++] + 1;
      uint8_t character = screen[at++];
      for (uint16_t i = 0; i < count; ++i) StoreCell(cell, character, attribute);
    } else if (b == 0x1B) {
      attribute ^= 0x80;
    }
    // 1Ch to 1Fh do nothing.
  }
}
