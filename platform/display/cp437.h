#pragma once
// Code page 437 as the IBM PC's character generator draws it, in Unicode: the control range
// shows its glyphs (01h is a smiling face), not control functions.
#include <cstdint>

// The glyph a terminal shows for a character code; 00h, 20h and FFh are a space.
char32_t Cp437Glyph(uint8_t code);
// The character code of a typed character: 20h-7Eh and 80h-FFh; -1 when CP437 lacks it.
int Cp437FromUnicode(char32_t c);
