// The logo's inputs: each file form of a picture gives the cells that the same picture has as
// a .BIN, and art the intro cannot show is refused with the reason.
#include <gtest/gtest.h>

#include <cstring>

#include "files.h"
#include "logo_input.h"
#include "png_reader.h"

namespace {
// ansilove, the outside drawing of the art, and libpng to read its PNG back.
constexpr bool HaveAnsilove = CanReadPng && sizeof(ANSILOVE_PROGRAM) > 1;
}  // namespace
#include "scratch_folder.h"
#include "screen/screen.h"
#include "shell.h"

namespace {
using Cells = std::array<uint8_t, TextScreenSize>;

Cells Blank() {
  Cells c{};
  for (int i = 0; i < 2000; ++i) {
    c[2 * i] = ' ';
    c[2 * i + 1] = 0x07;
  }
  return c;
}
void Put(Cells& c, int column, int row, const std::string& text, uint8_t attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t cell = static_cast<std::size_t>((row - 1) * 80 + column - 1) + i;
    c[2 * cell] = static_cast<uint8_t>(text[i]);
    c[2 * cell + 1] = attribute;
  }
}
std::string Bytes(const Cells& c) { return std::string(c.begin(), c.end()); }

// A SAUCE record for character art: data type 1, file type 1 (ANSi), width, flags.
std::string Sauce(int width, uint8_t flags) {
  std::string r(128, '\0');
  std::memcpy(r.data(), "SAUCE00", 7);
  r[94] = 1;
  r[95] = 1;
  r[96] = static_cast<char>(width & 0xFF);
  r[97] = static_cast<char>(width >> 8);
  r[105] = static_cast<char>(flags);
  return "\x1a" + r;
}

// ANSI art as an editor writes it: colours, bold, blink, cursor moves and a saved position,
// CR LF, a run that wraps at column 80, block characters in code page 437.
const std::string Art =
    "\x1b[0;1;33mQZX\x1b[0;44;37m on blue \x1b[0m\r\n"
    "\x1b[5;31mblink\x1b[0m \x1b[1;5;32mboth\x1b[0m\r\n"
    "\x1b[s\x1b[5;10H\x1b[36mmoved\x1b[u\x1b[35mback\x1b[2C\xb0\xb1\xb2\x1b[1A\x1b[3D!\r\n"
    "\r\n\x1b[7;1H\x1b[1;34m" +
    std::string(100, '\xdb') +
    "\x1b[0m\r\n"
    "\x1b[41;30m\xdc\xdf\x1b[0m\x1b[12;75Hend\r\n";

Cells ArtAsBin() {
  Cells c = Blank();
  Put(c, 1, 1, "QZX", 0x0E);
  Put(c, 4, 1, " on blue ", 0x17);
  Put(c, 1, 2, "blink", 0x84);
  Put(c, 7, 2, "both", 0x8A);
  Put(c, 10, 5, "moved", 0x03);
  Put(c, 1, 3, "back", 0x05);
  Put(c, 7, 3, "\xb0\xb1\xb2", 0x05);
  Put(c, 7, 2, "!", 0x05);
  Put(c, 1, 7, std::string(80, '\xdb'), 0x09);
  Put(c, 1, 8, std::string(20, '\xdb'), 0x09);
  Put(c, 1, 9, "\xdc\xdf", 0x40);
  Put(c, 75, 12, "end", 0x07);
  return c;
}

bool Load(const std::string& name, const std::string& bytes, LogoInput& logo, std::string& error) {
  ScratchFolder dir(false);
  WriteFile(dir.At(name), bytes);
  return LoadLogo(dir.At(name), logo, error);
}
}  // namespace

TEST(LogoInput, BinWithAndWithoutSauceAndTheSourceGiveTheSameCells) {
  Cells art = ArtAsBin();
  Screen screen;
  screen.Cells = art;
  screen.Title = "kit";
  std::vector<uint8_t> sauced = FormatBin(screen, true);
  std::string source, error;
  ASSERT_TRUE(FormatScreenSource(screen, source, error)) << error;
  struct Case {
    const char* Name;
    std::string Bytes;
  } cases[] = {{"plain.bin", Bytes(art)},
               {"SAUCED.BIN", std::string(sauced.begin(), sauced.end())},
               {"logo.screen", source}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    LogoInput logo;
    ASSERT_TRUE(Load(c.Name, c.Bytes, logo, error)) << error;
    EXPECT_EQ(Bytes(logo.Cells), Bytes(art));
    EXPECT_FALSE(logo.HasFont);
  }
}

TEST(LogoInput, AnsiArtGivesTheCellsOfTheSameArtAsABin) {
  LogoInput logo;
  std::string error;
  ASSERT_TRUE(Load("art.ans", Art, logo, error)) << error;
  Cells want = ArtAsBin();
  for (int cell = 0; cell < 2000; ++cell) {
    SCOPED_TRACE("column " + std::to_string(cell % 80 + 1) + " row " +
                 std::to_string(cell / 80 + 1));
    ASSERT_EQ(logo.Cells[2 * cell], want[2 * cell]);
    ASSERT_EQ(logo.Cells[2 * cell + 1], want[2 * cell + 1]);
  }
  // With a SAUCE record (80 columns, no iCE colours) the art reads the same.
  ASSERT_TRUE(Load("sauced.ans", Art + Sauce(80, 0), logo, error)) << error;
  EXPECT_EQ(Bytes(logo.Cells), Bytes(want));
  // A SAUCE width of 40 wraps the long run at column 40.
  ASSERT_TRUE(
      Load("narrow.ans", "\x1b[1;34m" + std::string(50, '\xdb') + Sauce(40, 0), logo, error))
      << error;
  Cells narrow = Blank();
  Put(narrow, 1, 1, std::string(40, '\xdb'), 0x09);
  Put(narrow, 1, 2, std::string(10, '\xdb'), 0x09);
  EXPECT_EQ(Bytes(logo.Cells), Bytes(narrow));
}

// ansilove, which renders ANSI art for the scene's archives, draws the .ANS and the .BIN the
// test expects alike, pixel for pixel over the rows the art uses. It draws blinking text of an
// .ANS steady but takes the blink bit of a .BIN for a bright background, so the .BIN it is
// given has that bit cleared.
TEST(LogoInput, AnsiloveRendersTheArtAndItsBinAlike) {
  if (!HaveAnsilove) GTEST_SKIP() << "ansilove or libpng is not installed";
  ScratchFolder dir(false);
  WriteFile(dir.At("art.ans"), Art);
  Cells steady = ArtAsBin();
  for (int i = 0; i < 2000; ++i) steady[2 * i + 1] &= 0x7F;
  WriteFile(dir.At("art.bin"), Bytes(steady));
  std::string run = std::string(ANSILOVE_PROGRAM) + " -q ";
  ASSERT_EQ(Shell(run + dir.At("art.ans") + " -o " + dir.At("ans.png") + " >/dev/null"), 0);
  ASSERT_EQ(Shell(run + "-c 80 " + dir.At("art.bin") + " -o " + dir.At("bin.png") + " >/dev/null"),
            0);
  int aw, ah, bw, bh;
  std::vector<uint32_t> ans, bin;
  ASSERT_TRUE(ReadPng(dir.At("ans.png"), aw, ah, ans));
  ASSERT_TRUE(ReadPng(dir.At("bin.png"), bw, bh, bin));
  ASSERT_EQ(aw, bw);
  ASSERT_EQ(bh, 400);
  ASSERT_GE(ah, 12 * 16);
  ASSERT_LE(ah, bh);
  for (int y = 0; y < ah; ++y) {
    for (int x = 0; x < aw; ++x) {
      ASSERT_EQ(ans[static_cast<std::size_t>(y * aw + x)],
                bin[static_cast<std::size_t>(y * bw + x)])
          << "pixel " << x << "," << y;
    }
  }
}

TEST(LogoInput, RefusesArtTheIntroCannotShow) {
  std::string tall;
  for (int row = 1; row <= 26; ++row) tall += "row " + std::to_string(row) + "\r\n";
  std::string xbin_tall = std::string("XBIN\x1a") + '\x50' + '\0' + '\x1a' + '\0' + '\x10' + '\0';
  xbin_tall += std::string(80 * 26 * 2, '\x07');
  struct Case {
    const char* Name;
    std::string Bytes;
    const char* Reason;
  } cases[] = {
      {"tall.ans", tall, "the art is 26 rows tall; the screen has 25"},
      {"wide.ans", "wide" + Sauce(160, 0), "the art is 160 columns wide; the screen has 80"},
      {"ice.ans", "\x1b[5;41mx" + Sauce(80, 1), "iCE colours"},
      {"bright.ans", "\x1b[101mx", "bright background (iCE colours)"},
      {"rgb.ans", "\x1b[38;2;1;2;3mx", "outside the PC's sixteen"},
      {"tall.xb", xbin_tall, "the art is 80x26; the screen is 80x25"},
      {"short.bin", std::string(3999, 'x'), "found 3999"},
      {"logo.png", "\x89PNG", "a .screen source, a .BIN, an .ANS or an .XB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    LogoInput logo;
    std::string error;
    EXPECT_FALSE(Load(c.Name, c.Bytes, logo, error));
    EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
    EXPECT_NE(error.find(c.Name), std::string::npos) << error;
  }
}

namespace {
// An XBin of the given flags around `cells` of width x height.
std::string Xbin(int width, int height, uint8_t flags, const std::string& palette,
                 const std::string& font, const std::string& cells) {
  std::string x = "XBIN\x1a";
  x += static_cast<char>(width);
  x += '\0';
  x += static_cast<char>(height);
  x += '\0';
  x += '\x10';
  x += static_cast<char>(flags);
  return x + palette + font + cells;
}
const std::string VgaPalette(
    "\0\0\0\0\0\x2a\0\x2a\0\0\x2a\x2a\x2a\0\0\x2a\0\x2a\x2a\x15\0\x2a\x2a\x2a"
    "\x15\x15\x15\x15\x15\x3f\x15\x3f\x15\x15\x3f\x3f\x3f\x15\x15\x3f\x15\x3f\x3f\x3f\x15\x3f"
    "\x3f\x3f",
    48);
}  // namespace

TEST(LogoInput, XbinGivesItsCellsAndItsFont) {
  std::string font(4096, '\0');
  for (int i = 0; i < 4096; ++i) font[static_cast<std::size_t>(i)] = static_cast<char>(i * 7);
  // 3x2 cells: "AB" in yellow on blue then a character run, then a repeated pair.
  std::string plain =
      "A\x1e"
      "B\x1e"
      "C\x1e"
      "D\x04"
      "D\x04"
      "D\x04";
  std::string packed = std::string("\x02") +
                       "A\x1e"
                       "B\x1e"
                       "C\x1e" +
                       "\xc2" + "D\x04";
  Cells want = Blank();
  Put(want, 1, 1, "ABC", 0x1E);
  Put(want, 1, 2, "DDD", 0x04);
  struct Case {
    const char* Name;
    std::string Bytes;
    bool HasFont;
  } cases[] = {
      {"plain.xb", Xbin(3, 2, 0, "", "", plain), false},
      {"font.xb", Xbin(3, 2, 2, "", font, plain), true},
      {"packed.xb", Xbin(3, 2, 1 | 2 | 4, VgaPalette, font, packed), true},
      {"attr-run.xb",
       Xbin(3, 2, 4, "", "",
            std::string("\x82\x1e"
                        "ABC") +
                "\x42"
                "D\x04\x04\x04"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    LogoInput logo;
    std::string error;
    ASSERT_TRUE(Load(c.Name, c.Bytes, logo, error)) << error;
    EXPECT_EQ(Bytes(logo.Cells), Bytes(want));
    EXPECT_EQ(logo.HasFont, c.HasFont);
    if (c.HasFont) {
      EXPECT_EQ(std::string(logo.Font.begin(), logo.Font.end()), font);
    }
  }
  std::string own_palette = VgaPalette;
  own_palette[47] = 1;
  struct Refused {
    const char* Name;
    std::string Bytes;
    const char* Reason;
  } refused[] = {
      {"palette.xb", Xbin(3, 2, 1, own_palette, "", plain), "a palette of its own"},
      {"ice.xb", Xbin(3, 2, 8, "", "", plain.substr(0, 10) + "D\x94"), "iCE colours"},
      {"cut.xb", Xbin(3, 2, 0, "", "", plain.substr(0, 7)), "cut short"},
      {"wide.xb", Xbin(81, 1, 0, "", "", ""), "81x1"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.Name);
    LogoInput logo;
    std::string error;
    EXPECT_FALSE(Load(c.Name, c.Bytes, logo, error));
    EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
  }
}

// Art taller than the screen shows the 25 (or fewer) rows --rows names; bright backgrounds
// become the nearest of the eight with --ice nearest, counted; both are named when refused.
TEST(LogoInput, RowsAndIceFitArtThatDoesNotFit) {
  std::string tall;
  for (int row = 1; row <= 40; ++row) tall += "row " + std::to_string(row) + "\r\n";
  std::string xbin_tall = Xbin(4, 30, 0, "", "", "");
  for (int row = 1; row <= 30; ++row) {
    std::string name = std::to_string(row % 100);
    name.resize(4, ' ');
    for (char c : name) xbin_tall += std::string(1, c) + "\x1e";
  }
  // Light red and yellow backgrounds of iCE art, and a bright blue of an XBin without blink.
  std::string ice = "\x1b[5;41mA\x1b[43mB\x1b[0;44mC" + Sauce(80, 1);
  std::string xbin_ice = Xbin(2, 1, 8, "", "", std::string("X\x9f") + "Y\x1e");
  // A .BIN whose SAUCE sets the iCE flag: bit 7 of "P" (light red on blue, CFh... C1h) is a
  // bright background; the same cells without the flag blink.
  std::string bin(4000, '\0');
  for (int i = 0; i < 2000; ++i) bin[2 * i] = ' ', bin[2 * i + 1] = '\x07';
  bin[0] = 'P', bin[1] = '\xc1';  // blue on light red, or blinking blue on red
  bin[2] = 'Q', bin[3] = '\x1e';
  auto bin_sauce = [](uint8_t flags) {
    std::string r(128, '\0');
    std::memcpy(r.data(), "SAUCE00", 7);
    r[94] = 5;   // binary text
    r[95] = 40;  // 80 columns
    r[105] = static_cast<char>(flags);
    return "\x1a" + r;
  };
  const std::string ice_bin = bin + bin_sauce(1), blink_bin = bin + bin_sauce(0);
  struct Case {
    const char* Name;
    std::string Bytes;
    LogoFit Fit;
    const char* Top;         // the text the screen's first row begins with
    const char* Bottom;      // and its last row
    std::string Attributes;  // of the first cells
    const char* Report;
  } cases[] = {
      {"tall.ans", tall, {11, 35, false}, "row 11", "row 35", "\x07", ""},
      {"short-window.ans", tall, {39, 40, false}, "row 39", "    ", "\x07", ""},
      {"tall.xb", xbin_tall, {6, 30, false}, "6   ", "30  ", "\x1e", ""},
      {"ice.ans",
       ice,
       {0, 0, true},
       "ABC",
       "    ",
       "\x47\x27\x17",
       "2 cells' bright background (iCE colours) shown as the nearest of the eight: 1 light "
       "red as red, 1 yellow as green"},
      {"ice.xb",
       xbin_ice,
       {0, 0, true},
       "XY",
       "    ",
       "\x1f\x1e",
       "1 cell's bright background (iCE colours) shown as the nearest of the eight: 1 light blue "
       "as blue"},
      {"ice.bin",
       ice_bin,
       {0, 0, true},
       "PQ",
       "    ",
       "\x41\x1e",
       "1 cell's bright background (iCE colours) shown as the nearest of the eight: 1 light red "
       "as red"},
      {"blink.bin", blink_bin, {0, 0, true}, "PQ", "    ", "\xc1\x1e", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScratchFolder dir(false);
    WriteFile(dir.At(c.Name), c.Bytes);
    LogoInput logo;
    std::string error;
    ASSERT_TRUE(LoadLogo(dir.At(c.Name), c.Fit, logo, error)) << error;
    std::string cells = Bytes(logo.Cells), top, bottom, attributes;
    for (int i = 0; i < 80; ++i) {
      top += cells[static_cast<std::size_t>(2 * i)];
      bottom += cells[static_cast<std::size_t>(2 * (24 * 80 + i))];
    }
    for (std::size_t i = 0; i < c.Attributes.size(); ++i) attributes += cells[2 * i + 1];
    EXPECT_EQ(top.substr(0, std::strlen(c.Top)), c.Top);
    EXPECT_EQ(bottom.substr(0, std::strlen(c.Bottom)), c.Bottom);
    EXPECT_EQ(attributes, c.Attributes);
    EXPECT_NE(logo.Report.find(c.Report), std::string::npos) << logo.Report;
  }
  struct Refused {
    const char* Name;
    std::string Bytes;
    LogoFit Fit;
    const char* Reason;
  } refused[] = {
      {"tall.ans", tall, {}, "40 rows tall; the screen has 25 (--rows FIRST-LAST"},
      {"tall-ice.ans",
       "\x1b[5m" + tall + Sauce(80, 1),
       {},
       "40 rows tall; the screen has 25 (--rows FIRST-LAST shows 25 of them; it also has iCE "
       "colours: --ice nearest"},
      {"ice.ans",
       ice,
       {},
       "iCE colours (16 backgrounds), but the intro's text mode blinks (--ice nearest"},
      {"below.ans", tall, {41, 45, false}, "--rows 41-45 begins below the art, which is 40 rows"},
      {"tall.xb", xbin_tall, {}, "80x25 (--rows FIRST-LAST"},
      {"ice.xb", xbin_ice, {}, "--ice nearest"},
      {"logo.bin", std::string(4000, ' '), {1, 25, false}, "--rows is for .ANS and .XB"},
      {"ice.bin", ice_bin, {}, "iCE colours (16 backgrounds), but the intro's text mode blinks"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.Name);
    ScratchFolder dir(false);
    WriteFile(dir.At(c.Name), c.Bytes);
    LogoInput logo;
    std::string error;
    EXPECT_FALSE(LoadLogo(dir.At(c.Name), c.Fit, logo, error));
    EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
  }
}

// The nearest of the eight backgrounds to each of the sixteen colours as the DAC shows them at
// start (CIE 1976 colour difference): every colour of the eight is itself; the bright ones
// are their dark halves but dark grey (light grey) and yellow (green, nearer than brown).
TEST(LogoInput, TheNearestOfTheEightBackgrounds) {
  const uint8_t nearest[16] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 1, 2, 3, 4, 5, 2, 7};
  for (uint8_t c = 0; c < 16; ++c) EXPECT_EQ(NearestBackground(c), nearest[c]) << int(c);
}
