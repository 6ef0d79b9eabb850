/*
 * Checks the data the intro carries: the scrambled message, the layout of the two payload blocks,
 * the look of the logo, and the logo's way through the screen tool. The layout test uses literal
 * offsets, so a changed size or order shows up there. The last test ties the logo in the payload
 * to its source by converting the source again.
 */
#include "payload.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "files.h"
#include "pc_run.h"
#include "shell.h"

namespace {
String255 Message(std::initializer_list<uint8_t> bytes) {
  String255 s;
  for (uint8_t b : bytes) s.Append(b);
  return s;
}

int QuietShell(const std::string& command) { return Shell(command + " 2>/dev/null"); }
}  // namespace

// Each byte is XORed with the key and the string's length. The length does not change, so a second
// call undoes the first.
TEST(Payload, DescrambleIsItsOwnInverseAndKeysOnTheLength) {
  String255 empty;
  Descramble(empty);
  EXPECT_EQ(empty.Length, 0);

  String255 two = Message({0x41, 0x42});
  Descramble(two);
  EXPECT_EQ(two.Length, 2);
  EXPECT_EQ(two.Chars[0], 0x41 ^ ScrambleKey ^ 2);
  EXPECT_EQ(two.Chars[1], 0x42 ^ ScrambleKey ^ 2);
  Descramble(two);
  EXPECT_EQ(two, "AB");

  String255 full;
  // 255 characters are the most a length byte can count, and the last one is checked to see that
  // the loop reaches it.
  for (int i = 0; i < 255; ++i) full.Append(static_cast<uint8_t>(i));
  Descramble(full);
  EXPECT_EQ(full.Chars[254], 254 ^ ScrambleKey ^ 255);
  Descramble(full);
  for (int i = 0; i < 255; ++i) ASSERT_EQ(full.Chars[i], i);
}

TEST(Payload, DeliveredTextsAndBlockHaveTheirLayout) {
  static_assert(sizeof(IntroTexts) == 34 + 256);
  static_assert(sizeof(PayloadBlock) == 38101);
  const uint8_t* t = IntroTexts.Bytes;
  // The first byte, 21h, is the length 33 of the prompt after it, which makes 34 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t), 34),
            "\x21  Jump on [ENTER] to Continue... ");
  ASSERT_EQ(t[34], 76);
  String255 message;
  message.Assign(TextView(t + 35, 76));
  Descramble(message);
  for (int i = 0; i < 76; ++i) EXPECT_TRUE(message.Chars[i] >= 0x20 && message.Chars[i] < 0x7F);
  EXPECT_EQ(message.Str().substr(0, 3), "QZX");
  // The stored bytes must differ from the readable ones, or the message would not be scrambled.
  EXPECT_NE(std::string(reinterpret_cast<const char*>(t + 35), 76), message.Str());

  // 4000 bytes of logo, 5 of options, 4096 of font and 30000 of music: the font starts at 4005,
  // the music at 8101, and the end is 38101.
  const uint8_t* p = PayloadBlock.Bytes;
  EXPECT_EQ(std::vector<uint8_t>(p + 4000, p + 4005), (std::vector<uint8_t>{2, 1, 2, 0, 0}));
  EXPECT_EQ(p[4005], 0x00);
  EXPECT_EQ(p[4006], 0x00);
  for (int i = 2; i < 4096; ++i) ASSERT_EQ(p[4005 + i], 0x46);
  for (int i = 0; i < 30000; ++i) ASSERT_EQ(p[8101 + i], 0x4D);
}

TEST(Payload, DeliveredLogoIsBlockArtOnBlackWithASignatureBelow) {
  const uint8_t* logo = PayloadBlock.Bytes;
  int art = 0, shades = 0, halves = 0, lines = 0;
  std::string lower;
  for (int cell = 0; cell < 2000; ++cell) {
    uint8_t c = logo[2 * cell], a = logo[2 * cell + 1];
    // The high four bits of an attribute hold the background and the blink bit.
    ASSERT_EQ(a & 0xF0, 0) << "cell " << cell << " is not on black";
    if (c == 0x20 || (c >= 0xB0 && c <= 0xB2) || c == 0xDB || (c >= 0xDC && c <= 0xDF)) ++art;
    if (c >= 0xB0 && c <= 0xB2) ++shades;
    if (c >= 0xDC && c <= 0xDF) ++halves;
    if (c >= 0xB3 && c <= 0xDA) ++lines;
    // Only characters from the fourteenth row down, so the signature can be found as plain text.
    if (cell >= 13 * 80) lower += static_cast<char>(c);
  }
  EXPECT_GT(art, 1600);
  EXPECT_GT(shades, 50);
  EXPECT_GT(halves, 50);
  EXPECT_GT(lines, 10);
  EXPECT_NE(lower.find("nYx"), std::string::npos);
}

// The logo's source converts to the .BIN in the payload and back to the same source.
TEST(Payload, LogoSourceConvertsToAndFromTheBin) {
  ScratchFolder dir(false);
  std::string bin = dir.At("logo.bin"), text = dir.At("logo.screen"), again = dir.At("again.bin");
  ASSERT_EQ(QuietShell(std::string(SCREEN_TOOL) + " to-bin " + LOGO_SOURCE + " " + bin), 0);
  std::string bytes = ReadFile(bin);
  ASSERT_EQ(bytes.size(), 4000u);
  EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(PayloadBlock.Bytes), 4000));
  // Every code, with blinking attributes, survives the text form.
  std::string all(4000, '\0');
  for (int i = 0; i < 2000; ++i) {
    all[2 * i] = static_cast<char>(i % 256);
    // Odd cells get the blink bit: cell 1 has 37, or 25h, and becomes A5h.
    all[2 * i + 1] = static_cast<char>(((i * 37) % 45) | ((i & 1) << 7));
  }
  // The temporary stream closes at the end of the statement, so the tool reads a complete file.
  std::ofstream(bin, std::ios::binary) << all;
  ASSERT_EQ(QuietShell(std::string(SCREEN_TOOL) + " to-text " + bin + " " + text), 0);
  ASSERT_EQ(QuietShell(std::string(SCREEN_TOOL) + " to-bin " + text + " " + again), 0);
  EXPECT_EQ(ReadFile(again), all);
}
