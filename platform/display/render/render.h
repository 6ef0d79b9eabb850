#pragma once
// The VGA's picture as a pure function of the machine's state: text memory, font, attribute
// palette, DAC, CRTC 08h/09h and the cursor registers, and the frame counter for the blink.
//
// Text mode: each of the 400 scan lines belongs to a character row; a 5-bit row scan counter
// starts at the preset row scan (08h) and wraps to 0 after the maximum scan line (09h), and
// every wrap starts the next row of 80 cells, 160 bytes further into text memory. Cells are 9
// dots wide; the ninth dot repeats the eighth for codes C0h-DFh (the line-drawing characters)
// and is background otherwise. Attribute bit 7 is blink: the background has 8 colours, and for
// frames 16-31 of every 32 a blinking cell's foreground is drawn in its background colour. The
// cursor fills the lines from its start to its end line in the cell's foreground, on for frames
// 0-7 of every 16. Glyph lines past 15 are blank. Not shown: scan doubling, the start address,
// the cursor skew and horizontal panning, which nothing here sets.
//
// Mode 13h: 320x200, one byte a pixel at A000:0000 through the DAC.
#include <cstdint>

#include "dac_level.h"
#include "frame.h"

class Machine;

void RenderFrame(const Machine& machine, Frame& frame);

// The host colour (0xRRGGBB) of a DAC entry as the picture shows it, through the pixel mask.
uint32_t HostColour(const Machine& machine, uint8_t dac_index);
