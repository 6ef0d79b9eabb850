// Converts a PSF1 console font with 256 glyphs of 16 lines into the C++ table of the built-in
// character set. Build-time tool: psf2cpp FONT.psf OUT.cpp
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: psf2cpp FONT.psf OUT.cpp\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) {
    std::fprintf(stderr, "psf2cpp: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes;
  for (int c; (c = std::fgetc(in)) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
  std::fclose(in);
  if (bytes.size() < 4 + 4096 || bytes[0] != 0x36 || bytes[1] != 0x04 || bytes[3] != 16) {
    std::fprintf(stderr, "psf2cpp: %s is not a PSF1 font of 8x16 glyphs\n", argv[1]);
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) return 1;
  std::fprintf(out, "// Generated from %s by psf2cpp.\n#include \"builtin_font.h\"\n\n", argv[1]);
  std::fprintf(out, "const std::array<uint8_t, 256 * 16> BuiltinFont = {\n");
  for (int g = 0; g < 256; ++g) {
    std::fprintf(out, "   ");
    for (int l = 0; l < 16; ++l) std::fprintf(out, " 0x%02X,", bytes[4 + g * 16 + l]);
    std::fprintf(out, "  // %02X\n", g);
  }
  std::fprintf(out, "};\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
