#!/usr/bin/env python3
"""Derives the showcase's font from console-data's default8x16 (GPL-2.0): letters, digits and
signs drawn bold (each lit pixel also lights the one to its right), the block, shade and line
characters kept as they are so that block art still joins. Writes the glyph source mkintro
reads.  Usage: derive_font.py /usr/share/consolefonts/default8x16.psf.gz font.glyphs"""
import gzip
import sys

data = gzip.open(sys.argv[1]).read()
assert data[0:2] == b"\x36\x04" and data[3] == 16, "an 8x16 PSF1 font"
glyphs = bytearray(data[4:4 + 4096])
for code in list(range(0x21, 0x7F)) + list(range(0x80, 0xB0)) + list(range(0xE0, 0xFF)):
    for row in range(16):
        bits = glyphs[code * 16 + row]
        glyphs[code * 16 + row] = (bits | bits >> 1) & 0xFF
with open(sys.argv[2], "w") as out:
    out.write("# The showcase's font: console-data's default8x16 (GPL-2.0, see LICENSE.font) with\n"
              "# letters, digits and signs drawn bold. 256 glyphs of 16 rows, '#' lit, '.' dark.\n")
    for code in range(256):
        out.write("glyph %02X\n" % code)
        for row in range(16):
            bits = glyphs[code * 16 + row]
            out.write("".join("#" if bits >> (7 - x) & 1 else "." for x in range(8)) + "\n")
