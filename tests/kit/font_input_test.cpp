// The font's inputs: every form of the same 8x16 font gives the same glyph bytes; fonts of
// other sizes are refused with their size.
#include "font_input.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "files.h"
#include "scratch_folder.h"

namespace {
// Adding i / 16, the glyph's number, keeps the glyphs apart: i * 31 alone repeats every 256 bytes,
// so glyphs 0 and 16 would be equal. Here byte 0 is 0 and byte 256 is 16, which catches a loader
// that shifts or repeats glyphs.
FontGlyphs Pattern() {
  FontGlyphs g;
  for (std::size_t i = 0; i < g.size(); ++i) g[i] = static_cast<uint8_t>(i * 31 + i / 16);
  return g;
}
std::string Glyphs(const FontGlyphs& g) { return std::string(g.begin(), g.end()); }

// A PSF1 file: two magic bytes, mode, height, then the glyphs. Mode and height are appended as
// single chars, so a mode of 0 stays in the string as a NUL byte.
std::string Psf1(int height, uint8_t mode, const std::string& glyphs) {
  return std::string("\x36\x04") + static_cast<char>(mode) + static_cast<char>(height) + glyphs;
}
// Low byte first, as PSF2 stores its header words: 0x864AB572 becomes 72 B5 4A 86.
std::string Word(uint32_t v) {
  std::string w;
  for (int i = 0; i < 4; ++i) w += static_cast<char>(v >> (8 * i));
  return w;
}
// The header is eight words, 32 bytes. Rows are padded to whole bytes, so width 9 and height 16
// give (9 + 7) / 8 * 16 = 32 bytes a glyph.
std::string Psf2(uint32_t count, uint32_t height, uint32_t width, const std::string& glyphs) {
  uint32_t size = height * ((width + 7) / 8);
  return Word(0x864AB572) + Word(0) + Word(32) + Word(0) + Word(count) + Word(size) + Word(height) +
         Word(width) + glyphs;
}
// zlib's gzFile calls write to a path, so the bytes go through a file. gzclose must come before
// ReadFile, since it writes out what is still buffered.
std::string Gzip(const std::string& bytes) {
  ScratchFolder dir(false);
  gzFile out = gzopen(dir.At("f.gz").c_str(), "wb9");
  gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(out);
  return ReadFile(dir.At("f.gz"));
}

std::string Rows(int n) {
  std::string rows;
  for (int r = 0; r < n; ++r) rows += "..#..#..\n";
  return rows;
}

// The name is part of the input: a raw font has no header that tells its kind, so each case is
// stored under its own file name.
bool Load(const std::string& name, const std::string& bytes, FontGlyphs& glyphs,
          std::string& error) {
  ScratchFolder dir(false);
  WriteFile(dir.At(name), bytes);
  return LoadFont(dir.At(name), glyphs, error);
}
}  // namespace

TEST(FontInput, EveryFormOfAFontGivesTheSameGlyphs) {
  FontGlyphs want = Pattern();
  std::string raw = Glyphs(want);
  std::vector<uint8_t> psf2 = FormatPsf2(want);
  struct Case {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"font.psf", Psf1(16, 0, raw) + "unicode table after the glyphs"},
      {"font2.psf", Psf2(256, 16, 8, raw)},
      {"written.psf", std::string(psf2.begin(), psf2.end())},
      {"font.psf.gz", Gzip(Psf1(16, 0, raw))},
      {"font2.psfu.gz", Gzip(Psf2(256, 16, 8, raw))},
      {"FONT.F16", raw},
      {"font.glyphs", "# a comment\n" + FormatGlyphSource(want)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FontGlyphs got{};
    std::string error;
    ASSERT_TRUE(Load(c.Name, c.Bytes, got, error)) << error;
    EXPECT_EQ(Glyphs(got), raw);
  }
}

TEST(FontInput, RefusesFontsOfAnotherSize) {
  std::string raw = Glyphs(Pattern());
  struct Case {
    const char* Name;
    std::string Bytes;
    const char* Reason;
  } cases[] = {
      {"8x8.psf", Psf1(8, 0, raw.substr(0, 2048)), "the font is 8x8 with 256 glyphs"},
      {"512.psf", Psf1(16, 1, raw + raw), "the font is 8x16 with 512 glyphs"},
      {"8x8.psf.gz", Gzip(Psf2(256, 8, 8, raw.substr(0, 2048))), "the font is 8x8 with 256"},
      {"wide.psf", Psf2(256, 16, 9, raw + raw), "the font is 9x16 with 256"},
      {"cut.psf", Psf1(16, 0, raw.substr(0, 100)), "cut short"},
      {"short.f16", raw.substr(0, 4000), "not 4000"},
      {"font.f08", raw.substr(0, 2048), "the font is 8x8"},
      {"half.glyphs", "glyph 41\n" + std::string(16, '.') + "\n", "8 marks"},
      {"few.glyphs", "glyph 41\n" + Rows(15) + "glyph 42\n" + Rows(16),
       "glyph 41 has 15 rows, not 16"},
      {"damaged.psf.gz", Gzip(Psf1(16, 0, raw)).substr(0, 200), "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FontGlyphs got{};
    std::string error;
    EXPECT_FALSE(Load(c.Name, c.Bytes, got, error));
    EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
  }
  // One complete glyph passes the checks on marks and rows, so it is the count that gets refused.
  // The message is compared whole here, where the cases above look for a part of it.
  FontGlyphs got{};
  std::string one = "glyph 41\n";
  for (int r = 0; r < 16; ++r) one += "..####..\n";
  std::string error;
  EXPECT_FALSE(FontFromBytes("x.glyphs", std::vector<uint8_t>(one.begin(), one.end()), got, error));
  EXPECT_EQ(error, "the font is 8x16 with 1 glyphs; the intro loads 8x16 fonts of 256 glyphs");
}
