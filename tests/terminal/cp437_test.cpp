#include "cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {
TEST(Cp437, GlyphsOfTheIbmCharacterSet) {
  struct Case {
    uint8_t code;
    char32_t glyph;
  };
  static const Case kCases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x07, U'\u2022'}, {0x0A, U'\u25D9'},
      {0x0D, U'\u266A'}, {0x1A, U'\u2192'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x20, U' '},
      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x82, U'\u00E9'},
      {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'},
      {0xDF, U'\u2580'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xF9, U'\u2219'}, {0xFE, U'\u25A0'},
      {0xFF, U' '}};
  for (const Case& k : kCases) EXPECT_EQ(Cp437Glyph(k.code), k.glyph) << int(k.code);
}

TEST(Cp437, EveryCodeIsAPrintableGlyphOfItsOwn) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    char32_t g = Cp437Glyph(static_cast<uint8_t>(code));
    EXPECT_GE(g, U' ') << code;
    EXPECT_FALSE(g == 0x7F || (g >= 0x80 && g < 0xA0)) << code;
    if (code != 0x00 && code != 0x20 && code != 0xFF) {
      EXPECT_TRUE(seen.insert(g).second) << "code " << code << " repeats a glyph";
    }
  }
}

TEST(Cp437, TypedCharactersFindTheirCode) {
  for (int code = 0x80; code < 0xFF; ++code) {
    EXPECT_EQ(Cp437FromUnicode(Cp437Glyph(static_cast<uint8_t>(code))), code) << code;
  }
  EXPECT_EQ(Cp437FromUnicode(U'\u00A0'), 0xFF);
  EXPECT_EQ(Cp437FromUnicode(U'a'), 'a');
  EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), -1);  // the euro sign is not in CP437
  EXPECT_EQ(Cp437FromUnicode(U'\u263A'), -1);  // a control code's glyph types no control code
  EXPECT_EQ(Cp437FromUnicode(0x85), -1);
}

// One decoder serves the terminal's keys, the window's text input and the screen tools: a
// malformed sequence is passed over by the bytes it spoils, a cut one waits for the rest.
TEST(Utf8, DecodesOneSequenceAndTellsHowFarToMove) {
  struct Case {
    const char* name;
    std::string bytes;
    long code;
    std::size_t length;
  };
  for (const Case& c : {
           Case{"ascii", "a!", 'a', 1},
           Case{"two bytes", "\xC3\xA9x", 0xE9, 2},
           Case{"three bytes", "\xE2\x94\x80", 0x2500, 3},
           Case{"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
           Case{"stray continuation",
                "\x80"
                "x",
                -1, 1},
           Case{"invalid lead",
                "\xFF"
                "x",
                -1, 1},
           Case{"broken after the lead",
                "\xC3"
                "x",
                -1, 1},
           Case{"broken after two",
                "\xE2\x94"
                "x",
                -1, 2},
           Case{"cut short", "\xE2\x94", -1, 0},
       }) {
    Utf8Sequence s = DecodeUtf8(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(s.Code, c.code) << c.name;
    EXPECT_EQ(s.Length, c.length) << c.name;
  }
}

TEST(Utf8, TextBecomesCodePage437WithAQuestionMarkForWhatItLacks) {
  EXPECT_EQ(Cp437FromUtf8("ab"), "ab");
  EXPECT_EQ(Cp437FromUtf8("\xC3\xA9\xE2\x96\x91"), "\x82\xB0");  // é░
  EXPECT_EQ(Cp437FromUtf8("\xE2\x82\xACx"), "?x");               // €
  EXPECT_EQ(Cp437FromUtf8("\x80x"), "?x");
  EXPECT_EQ(Cp437FromUtf8("x\xE2\x94"), "x?");  // cut short at the end
}

}  // namespace
