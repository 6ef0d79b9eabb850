#pragma once
// Screens with known pixels.
#include <cstdint>
#include <string>
#include <vector>

#include "frame.h"
#include "machine.h"
#include "png_reader.h"

// The standard 16 text colours as the default DAC shows them.
inline constexpr uint32_t kEga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

inline void PutCell(Machine& m, int column, int row, uint8_t code, uint8_t attribute) {
  uint32_t at = static_cast<uint32_t>(row * 160 + column * 2);
  m.memory.Text(at) = code;
  m.memory.Text(at + 1) = attribute;
}

inline void PutText(Machine& m, int column, int row, const std::string& text, uint8_t attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    PutCell(m, column + static_cast<int>(i), row, static_cast<uint8_t>(text[i]), attribute);
  }
}

// A screen that shows every rule at once: all 256 codes in all 16 foregrounds and 8
// backgrounds, box drawing with its ninth column, a blinking line (in its visible phase at
// frame 0), a changed DAC entry (colour 6 is DAC 14h, here a pure violet) and the underline
// cursor at column 10 of row 20.
inline void DrawKnownScreen(Machine& m) {
  m.bios.SetVideoMode(0x03);
  for (int i = 0; i < 256; ++i) {
    PutCell(m, i % 64, i / 64, static_cast<uint8_t>(i),
            static_cast<uint8_t>((i % 16) | ((i / 16) % 8) << 4));
  }
  PutText(m, 0, 5, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB", 0x1F);
  PutText(m, 0, 6, "\xBA QZX!! \xBA", 0x1E);
  PutText(m, 0, 7, "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC", 0x1F);
  PutText(m, 12, 6, "\xC4\xC4\xC4\xC5\xC4\xC4\xC4 \xDB\xDB\xDF\xDC \xB0\xB1\xB2", 0x4E);
  PutText(m, 0, 9, "Jump on [ENTER] to Continue...", 0x8E);
  PutText(m, 0, 11, "brown is violet here", 0x06);
  m.dac.Set(0x14, Dac::Entry{40, 0, 63});
  for (int c = 0; c < 16; ++c) PutText(m, c * 5, 13, "\xDB\xDB\xDB\xDB", static_cast<uint8_t>(c));
  PutText(m, 0, 19, "cursor here:", 0x07);
  m.bios.SetCursorCell(19 * 80 + 12);
  m.bios.SetCursorShape(0x06, 0x07);
}
