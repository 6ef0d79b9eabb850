// The screen tools: the encoder's rules, the text source and the .BIN with and without SAUCE.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "cp437.h"
#include "scratch_folder.h"
#include "screen/screen.h"
#include "shell.h"

namespace {
const char* const SourceNames[] = {"title", "personal_data", "continuation", "distribution_site",
                                   "member"};

// SCREEN_SOURCES has to be an absolute path: tests that hold a ScratchFolder have changed the
// current directory before they use the result.
std::string SourcePath(const char* name) {
  return std::string(SCREEN_SOURCES) + "/" + name + ".screen";
}

// A screen of spaces in 07h with row 1 set from text and attributes.
std::array<uint8_t, ScreenBytes> RowOne(const std::string& text,
                                        const std::vector<uint8_t>& attrs) {
  std::array<uint8_t, ScreenBytes> cells{};
  for (std::size_t i = 0; i < ScreenBytes; i += 2) cells[i] = ' ', cells[i + 1] = 0x07;
  for (std::size_t i = 0; i < text.size(); ++i) {
    cells[i * 2] = static_cast<uint8_t>(text[i]);
    // Past the end of attrs its last value repeats, so {0x0F} colours all four cells of "xxxx".
    // When text is not empty, attrs must hold at least one value.
    cells[i * 2 + 1] = i < attrs.size() ? attrs[i] : attrs.back();
  }
  return cells;
}

// Wraps the expected bytes of row 1 into a whole encoded screen. 0Fh and 10h first set foreground
// 15 and background 0, so cases in 0Fh need no colour code of their own. Row 1 and its 18h follow,
// then 22 more 18h for rows 2 to 23.
std::vector<uint8_t> Crunched(std::vector<uint8_t> rowOne) {
  std::vector<uint8_t> out = {0x0F, 0x10};
  out.insert(out.end(), rowOne.begin(), rowOne.end());
  out.push_back(0x18);
  for (int i = 1; i < 23; ++i) out.push_back(0x18);
  return out;
}

struct EncodeCase {
  const char* Name;
  std::string Text;
  std::vector<uint8_t> Attrs;
  std::vector<uint8_t> RowBytes;
};

// The count byte of a run holds the length less one: three spaces give 19h 02h, four x give 1Ah
// 03h. Colour codes come only for the part that changes: 0Fh to 1Eh gives 0Eh and 11h, 0Fh to 2Fh
// only 12h, 0Fh to C1h gives 01h, 14h and 1Bh for blink. A character 01h would read as a colour
// code, so it goes out as a run of one.
const std::vector<EncodeCase> EncodeCases = {
    {"an empty row is the next-row code alone", "", {0x07}, {}},
    {"trailing spaces are not stored", "AB     ", {0x0F}, {'A', 'B'}},
    {"two spaces stay spaces", "A  B", {0x0F}, {'A', ' ', ' ', 'B'}},
    {"three spaces are a space run", "A   B", {0x0F}, {'A', 0x19, 0x02, 'B'}},
    {"three of a character stay characters", "xxx", {0x0F}, {'x', 'x', 'x'}},
    {"four of a character are a run", "xxxx", {0x0F}, {0x1A, 0x03, 'x'}},
    {"a run needs one attribute", "xxxx", {0x0F, 0x0F, 0x07, 0x07}, {'x', 'x', 0x07, 'x', 'x'}},
    {"foreground before background", "AB", {0x0F, 0x1E}, {'A', 0x0E, 0x11, 'B'}},
    {"background alone", "AB", {0x0F, 0x2F}, {'A', 0x12, 'B'}},
    {"blink last", "AB", {0x0F, 0xC1}, {'A', 0x01, 0x14, 0x1B, 'B'}},
    {"coloured spaces carry their colour",
     "A B",
     {0x0F, 0x70, 0x0F},
     {'A', 0x00, 0x17, ' ', 0x0F, 0x10, 'B'}},
    {"a control character is a run of one", "\x01", {0x0F}, {0x1A, 0x00, 0x01}},
};

TEST(CrunchEncoder, FollowsTheEncodingRules) {
  for (const EncodeCase& c : EncodeCases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(CrunchScreen(RowOne(c.Text, c.Attrs)), Crunched(c.RowBytes));
  }
}

// Row 24 gets an X at byte 23 * 80 * 2 = 3680, yet the output must equal that of an empty screen.
TEST(CrunchEncoder, EncodesRows1To23Only) {
  std::array<uint8_t, ScreenBytes> cells = RowOne("", {0x07});
  cells[(23 * 80) * 2] = 'X';  // row 24
  std::vector<uint8_t> out = CrunchScreen(cells);
  EXPECT_EQ(out, Crunched({}));
}

TEST(Cp437, EveryByteHasItsOwnGlyph) {
  for (int b = 0; b < 256; ++b) {
    std::string utf8;
    AppendUtf8(utf8, Cp437ToUnicode(static_cast<uint8_t>(b)));
    std::size_t at = 0;
    long code = NextUtf8(utf8, at);
    ASSERT_EQ(at, utf8.size());
    EXPECT_EQ(UnicodeToCp437(static_cast<char32_t>(code)), b);
  }
  // Two fixed glyphs tie the table to the real code page; a table with two glyphs swapped would
  // still pass the round trip.
  EXPECT_EQ(Cp437ToUnicode(0xDB), U'\u2588');
  EXPECT_EQ(Cp437ToUnicode(0x82), U'\u00E9');
}

// Canonical means that parsing a source and formatting the result gives the same file byte for
// byte, so a source in another layout fails here.
TEST(ScreenSource, TheSourcesAreCanonicalAndSurviveTheBin) {
  for (const char* name : SourceNames) {
    SCOPED_TRACE(name);
    std::string text, error, again;
    ASSERT_TRUE(ReadWholeFile(SourcePath(name), text, error)) << error;
    Screen screen;
    ASSERT_TRUE(ParseScreenSource(text, screen, error)) << error;
    ASSERT_TRUE(FormatScreenSource(screen, again, error)) << error;
    EXPECT_EQ(again, text);
    for (bool sauce : {false, true}) {
      std::vector<uint8_t> bin = FormatBin(screen, sauce);
      EXPECT_EQ(bin.size(), sauce ? 4000u + 1 + 128 : 4000u);
      Screen back;
      ASSERT_TRUE(ParseBin(bin, back, error)) << error;
      EXPECT_EQ(back.Cells, screen.Cells);
      EXPECT_EQ(back.Title, sauce ? screen.Title : "");
      EXPECT_EQ(back.Author, sauce ? screen.Author : "");
    }
  }
}

TEST(ScreenBin, ReadsSauceWithCommentsAndRefusesOtherShapes) {
  Screen screen;
  screen.Cells.fill(0x41);
  screen.Title = "a title";
  std::vector<uint8_t> bin = FormatBin(screen, true);
  // The record is copied so that a comment block can go before it: 4001 bytes of cells and
  // separator, COMNT with one 64-byte line, then the record.
  std::vector<uint8_t> record(bin.end() - 128, bin.end());
  std::vector<uint8_t> commented(bin.begin(), bin.begin() + 4001);
  std::string comment = "COMNT" + std::string(64, 'c');
  commented.insert(commented.end(), comment.begin(), comment.end());
  // Byte 104 of the record counts the comment lines; 1 covers the 5 + 64 bytes just added.
  record[104] = 1;
  commented.insert(commented.end(), record.begin(), record.end());
  Screen back;
  std::string error;
  EXPECT_TRUE(ParseBin(commented, back, error)) << error;
  EXPECT_EQ(back.Cells, screen.Cells);
  EXPECT_EQ(back.Title, "a title");

  std::vector<uint8_t> wide = bin;
  wide[wide.size() - 128 + 95] = 80;  // 160 columns
  EXPECT_FALSE(ParseBin(wide, back, error));
  // One cell less than 4000 bytes and one row of 160 bytes more are both refused.
  EXPECT_FALSE(ParseBin(std::vector<uint8_t>(3998, 0x20), back, error));
  EXPECT_FALSE(ParseBin(std::vector<uint8_t>(4160, 0x20), back, error));
}

TEST(ScreenSource, RefusesBrokenSources) {
  std::string text, error;
  ASSERT_TRUE(ReadWholeFile(SourcePath("member"), text, error));
  // Finds the | that opens the first row after the text line, so firstRow + 1 is that row's first
  // character. In the same way, rfind("\n|") + 2 below is the first symbol of the file's last row.
  std::size_t firstRow = text.find("\n|", text.find("\ntext\n")) + 1;
  // Each case damages its own copy of the source. E2 82 AC is one character, U+20AC, so that case
  // tries the character and not the row's length.
  struct Broken {
    const char* Name;
    std::string Source;
  } cases[] = {
      {"a short row", std::string(text).erase(firstRow + 1, 1)},
      {"a character outside code page 437",
       std::string(text).replace(firstRow + 1, 1, "\xE2\x82\xAC")},
      {"a symbol without a colour", std::string(text).replace(text.rfind("\n|") + 2, 1, "~")},
      {"a missing row", text.substr(0, text.rfind("\n|") + 1)},
  };
  for (const Broken& b : cases) {
    Screen screen;
    EXPECT_FALSE(ParseScreenSource(b.Source, screen, error)) << b.Name;
  }
}

TEST(ScreenBinTool, ConvertsBothWays) {
  ScratchFolder folder;
  std::string tool = SCREENBIN_PROGRAM;
  std::string source = SourcePath("title");
  auto run = Shell;
  ASSERT_EQ(run(tool + " to-bin " + source + " plain.bin"), 0);
  ASSERT_EQ(run(tool + " to-bin " + source + " sauce.bin --sauce"), 0);
  EXPECT_EQ(folder.Read("plain.bin").size(), 4000u);
  EXPECT_EQ(folder.Read("sauce.bin").substr(4001, 7), "SAUCE00");
  ASSERT_EQ(run(tool + " to-text sauce.bin back.screen"), 0);
  std::string original, error;
  ASSERT_TRUE(ReadWholeFile(source, original, error));
  EXPECT_EQ(folder.Read("back.screen"), original);
  EXPECT_NE(run(tool + " to-text " + source + " nothing.screen 2>/dev/null"), 0);
}
// Whatever bytes a .BIN's SAUCE fields hold (line breaks, quotes, backslashes, code page 437
// letters, a NUL inside), its source takes them and gives the same fields back.
TEST(ScreenBin, EverySauceFieldComesBackThroughTheSource) {
  // The length given with the NUL field keeps six bytes; from the literal alone the string would
  // end at "in". The field with \\x41 holds a real backslash, which must come back as written and
  // not be decoded to an A.
  const std::string kFields[] = {
      "line\nbreak",
      "a \"quoted\" word",
      "back\\slash",
      "\x82t\xE9 \xDB\xB0",
      std::string("in\0side", 6),
      "\x1b[2J",
      "\\x41 is not A",
      "\x7F\xFF",
  };
  for (const std::string& field : kFields) {
    Screen screen;
    screen.Cells = RowOne("X", {0x1F});
    screen.Title = field;
    // SAUCE's author field has 20 bytes. The longest entry of kFields has 15, so the cut shortens
    // none of them.
    screen.Author = field.substr(0, 20);
    screen.Group = "G";
    std::string source, error;
    ASSERT_TRUE(FormatScreenSource(screen, source, error)) << error;
    EXPECT_EQ(source.find('\x1b'), std::string::npos);
    Screen back;
    ASSERT_TRUE(ParseScreenSource(source, back, error)) << error << "\n" << source.substr(0, 300);
    Screen fromBin;
    ASSERT_TRUE(ParseBin(FormatBin(back, true), fromBin, error)) << error;
    EXPECT_EQ(fromBin.Title, field);
    EXPECT_EQ(fromBin.Author, field.substr(0, 20));
    EXPECT_EQ(fromBin.Cells, screen.Cells);
  }
  // Refused are an escape with one hex digit, one with letters that are not hex, an unknown
  // escape, and a backslash right before the closing quote.
  for (const char* bad : {"\\x4", "\\xZZ", "\\n", "\\"}) {
    std::string source, error;
    Screen screen;
    screen.Cells = RowOne("X", {0x1F});
    ASSERT_TRUE(FormatScreenSource(screen, source, error));
    source.insert(source.find("colour"), std::string("sauce title \"") + bad + "\"\n");
    EXPECT_FALSE(ParseScreenSource(source, screen, error)) << bad;
  }
}

// A message shows the source's bytes outside 20h-7Eh escaped, so that none reaches the
// terminal raw.
TEST(ScreenBinTool, MessagesShowControlBytesEscaped) {
  ScratchFolder folder;
  std::string text;
  std::string error;
  ASSERT_TRUE(ReadWholeFile(SourcePath("title"), text, error)) << error;
  // The first symbol of the last row becomes 1Bh, which has no colour line. The file's name holds
  // the same byte, so the message has to escape both.
  text.replace(text.rfind("\n|") + 2, 1, "\x1b");
  folder.Write("bad\x1b.screen", text);
  Shell(std::string(SCREENBIN_PROGRAM) + " to-bin 'bad\x1b.screen' out.bin 2>err");
  std::string err = folder.Read("err");
  EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
  EXPECT_NE(err.find("bad\\x1B.screen"), std::string::npos) << err;
  EXPECT_NE(err.find("symbol \\x1B has no colour line"), std::string::npos) << err;
  // out.bin is not in the list: the failed conversion must leave no output file.
  EXPECT_EQ(folder.Names(), "bad\x1b.screen err");
}
}  // namespace
