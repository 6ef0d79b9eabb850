// The renderer against pixels worked out by hand from the VGA's rules.
#include "render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "png_writer.h"
#include "video_timing.h"
#include "window_fixture.h"

namespace {

constexpr uint32_t kBlack = 0x000000, kBlue = 0x0000AA, kRed = 0xAA0000, kBrown = 0xAA5500,
                   kGrey = 0xAAAAAA, kYellow = 0xFFFF55, kWhite = 0xFFFFFF;

class Render : public testing::Test {
 protected:
  Render() : m(std::make_unique<Machine>()), frame(std::make_unique<Frame>()) {
    m->bios.SetVideoMode(0x03);
  }
  // A glyph of one pattern on every line.
  void Glyph(uint8_t code, uint8_t pattern) {
    for (int line = 0; line < 16; ++line) m->font[code * 16 + line] = pattern;
  }
  void Glyph(uint8_t code, const std::array<uint8_t, 16>& lines) {
    for (int line = 0; line < 16; ++line) m->font[code * 16 + line] = lines[line];
  }
  void Crtc(uint8_t index, uint8_t value) {
    m->Out(0x3D4, index);
    m->Out(0x3D5, value);
  }
  void ToFrame(uint64_t n) {
    m->AdvanceTo(video_timing::FrameStart(n));
    ASSERT_EQ(m->FrameNumber(), n);
  }
  uint32_t Dot(int column, int dot, int y) {
    RenderFrame(*m, *frame);
    return frame->At(column * 9 + dot, y);
  }
  std::unique_ptr<Machine> m;
  std::unique_ptr<Frame> frame;
};

TEST_F(Render, TextModeIs720By400AndModeSet13hIs320By200) {
  RenderFrame(*m, *frame);
  EXPECT_EQ(frame->Width, 720);
  EXPECT_EQ(frame->Height, 400);
  m->bios.SetVideoMode(0x13);
  m->memory.Write(0xA0000 + 20 * 320 + 10, 4);
  m->memory.Write(0xA0000 + 199 * 320 + 319, 15);
  RenderFrame(*m, *frame);
  EXPECT_EQ(frame->Width, 320);
  EXPECT_EQ(frame->Height, 200);
  EXPECT_EQ(frame->At(10, 20), kRed);
  EXPECT_EQ(frame->At(11, 20), kBlack);
  EXPECT_EQ(frame->At(319, 199), kWhite);
  m->dac.Set(4, Dac::Entry{1, 21, 42});
  RenderFrame(*m, *frame);
  EXPECT_EQ(frame->At(10, 20), 0x0455AAu);
}

struct NinthCase {
  uint8_t code;
  uint8_t pattern;
  uint32_t eighth, ninth;
};

class NinthColumn : public Render, public testing::WithParamInterface<NinthCase> {};

TEST_P(NinthColumn, RepeatsTheEighthOnlyForC0hToDFh) {
  const NinthCase& c = GetParam();
  Glyph(c.code, c.pattern);
  PutCell(*m, 41, 3, c.code, 0x1E);  // yellow on blue
  const int y = 3 * 16 + 7;
  EXPECT_EQ(Dot(41, 0, y), c.pattern & 0x80 ? kYellow : kBlue);
  EXPECT_EQ(Dot(41, 7, y), c.eighth);
  EXPECT_EQ(Dot(41, 8, y), c.ninth);
  EXPECT_EQ(Dot(42, 0, y), kBlack);  // the next cell starts after nine dots
}

INSTANTIATE_TEST_SUITE_P(
    Codes, NinthColumn,
    testing::Values(NinthCase{0xBF, 0xFF, kYellow, kBlue}, NinthCase{0xC0, 0xFF, kYellow, kYellow},
                    NinthCase{0xC4, 0x01, kYellow, kYellow},
                    NinthCase{0xDF, 0xFF, kYellow, kYellow}, NinthCase{0xE0, 0xFF, kYellow, kBlue},
                    NinthCase{0xC4, 0xFE, kBlue, kBlue}, NinthCase{0x41, 0x01, kYellow, kBlue}),
    [](const auto& info) {
      char name[32];
      std::snprintf(name, sizeof name, "code_%02X_pattern_%02X", info.param.code,
                    info.param.pattern);
      return std::string(name);
    });

struct BlinkCase {
  uint64_t frame;
  bool shown;
};

class Blink : public Render, public testing::WithParamInterface<BlinkCase> {};

TEST_P(Blink, HidesTheForegroundForFrames16To31OfEvery32) {
  Glyph('#', 0xFF);
  PutCell(*m, 0, 0, '#', 0x9E);  // blinking yellow on blue
  PutCell(*m, 1, 0, '#', 0x1E);  // the same without blink
  PutCell(*m, 2, 0, ' ', 0xF0);  // blinking, background 7: light grey, not white
  ToFrame(GetParam().frame);
  EXPECT_EQ(Dot(0, 3, 5), GetParam().shown ? kYellow : kBlue);
  EXPECT_EQ(Dot(1, 3, 5), kYellow);
  EXPECT_EQ(Dot(2, 3, 5), kGrey);
}

INSTANTIATE_TEST_SUITE_P(Frames, Blink,
                         testing::Values(BlinkCase{0, true}, BlinkCase{15, true},
                                         BlinkCase{16, false}, BlinkCase{31, false},
                                         BlinkCase{32, true}, BlinkCase{48, false}),
                         [](const auto& info) {
                           return "frame_" + std::to_string(info.param.frame);
                         });

TEST_F(Render, CursorFollowsShapeAndPositionAndBlinksEvery8Frames) {
  PutCell(*m, 12, 19, ' ', 0x1E);
  m->bios.SetCursorCell(19 * 80 + 12);
  m->bios.SetCursorShape(0x06, 0x07);  // the underline: lines 13 and 14 of a 16-line cell
  const int top = 19 * 16;
  for (auto [n, shown] : {std::pair<uint64_t, bool>{0, true},
                          {7, true},
                          {8, false},
                          {15, false},
                          {16, true},
                          {24, false}}) {
    ToFrame(n);
    const uint32_t cursor = shown ? kYellow : kBlue;
    EXPECT_EQ(Dot(12, 0, top + 12), kBlue) << n;
    EXPECT_EQ(Dot(12, 0, top + 13), cursor) << n;
    EXPECT_EQ(Dot(12, 8, top + 14), cursor) << n;
    EXPECT_EQ(Dot(12, 0, top + 15), kBlue) << n;
    EXPECT_EQ(Dot(11, 8, top + 13), kBlack) << n;
  }
  ToFrame(32);
  m->bios.SetCursorShape(0x20, 0x20);
  EXPECT_EQ(Dot(12, 0, top + 13), kBlue);
}

TEST_F(Render, CellHeight14HidesGlyphLines14And15AndShowsMoreRows) {
  Glyph('X', {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});
  Glyph('Y', {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  PutCell(*m, 0, 0, 'X', 0x07);
  PutCell(*m, 0, 28, 'Y', 0x07);  // the 29th row, 480 bytes after page 0
  Crtc(0x09, 13);
  EXPECT_EQ(Dot(0, 0, 12), kBlack);
  EXPECT_EQ(Dot(0, 0, 13), kGrey);
  EXPECT_EQ(Dot(0, 0, 14), kBlack);  // row 2 begins: glyph lines 14 and 15 are not shown
  EXPECT_EQ(Dot(0, 0, 28 * 14), kGrey);
  EXPECT_EQ(Dot(0, 0, 28 * 14 + 1), kBlack);
}

TEST_F(Render, CellHeight2Shows200Rows) {
  Glyph('Z', {0xF0, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
              0xFF, 0xFF});
  PutCell(*m, 5, 199, 'Z', 0x0F);  // offset 31840
  PutCell(*m, 5, 25, 'Z', 0x0F);
  Crtc(0x09, 1);
  EXPECT_EQ(Dot(5, 0, 398), kWhite);
  EXPECT_EQ(Dot(5, 7, 398), kBlack);
  EXPECT_EQ(Dot(5, 0, 399), kBlack);
  EXPECT_EQ(Dot(5, 7, 399), kWhite);
  EXPECT_EQ(Dot(5, 0, 50), kWhite);
  EXPECT_EQ(Dot(5, 7, 51), kWhite);
  EXPECT_EQ(Dot(5, 0, 52), kBlack);
}

TEST_F(Render, PresetRowScan5StartsTheFirstRow5LinesIn) {
  std::array<uint8_t, 16> lines{};
  for (int i = 0; i < 16; ++i) lines[i] = static_cast<uint8_t>(1 << (i % 8));
  lines[5] = 0xFF;
  lines[0] = 0x81;
  Glyph('L', lines);
  PutCell(*m, 0, 0, 'L', 0x07);
  PutCell(*m, 0, 1, 'L', 0x0F);
  PutCell(*m, 0, 25, 'L', 0x0E);  // the row after the 25th, 5 lines of it in view
  Crtc(0x08, 5);
  EXPECT_EQ(Dot(0, 4, 0), kGrey);  // line 5: all dots
  EXPECT_EQ(Dot(0, 1, 1), kGrey);  // line 6: bit 6
  EXPECT_EQ(Dot(0, 2, 1), kBlack);
  EXPECT_EQ(Dot(0, 0, 10), kGrey);   // line 15: bit 7
  EXPECT_EQ(Dot(0, 0, 11), kWhite);  // row 2, line 0: 81h
  EXPECT_EQ(Dot(0, 7, 11), kWhite);
  EXPECT_EQ(Dot(0, 3, 11), kBlack);
  EXPECT_EQ(Dot(0, 7, 395), kYellow);  // row 26, line 0
  EXPECT_EQ(Dot(0, 3, 399), kYellow);  // row 26, line 4: bit 4
  Crtc(0x08, 0);
  EXPECT_EQ(Dot(0, 0, 0), kGrey);
  EXPECT_EQ(Dot(0, 3, 0), kBlack);
}

TEST_F(Render, ShowsAUserFontLoadedThroughTheBios) {
  std::array<uint8_t, 4096> font{};
  for (int line = 0; line < 16; ++line) font['A' * 16 + line] = line % 2 ? 0xAA : 0x55;
  FarPointer at = m->PlaceData(font.data(), font.size());
  RegisterRecord r;
  r.AX = 0x1110;
  r.BX = 0x1000;
  r.CX = 0x0100;
  r.ES = at.Segment;
  r.BP = at.Offset;
  m->Interrupt(0x10, r);
  PutCell(*m, 3, 2, 'A', 0x07);
  PutCell(*m, 4, 2, 'B', 0x07);
  EXPECT_EQ(Dot(3, 0, 32), kBlack);
  EXPECT_EQ(Dot(3, 1, 32), kGrey);
  EXPECT_EQ(Dot(3, 0, 33), kGrey);
  EXPECT_EQ(Dot(3, 1, 33), kBlack);
  for (int y = 32; y < 48; ++y) {
    for (int d = 0; d < 9; ++d) EXPECT_EQ(Dot(4, d, y), kBlack);  // 'B' is blank in this font
  }
}

TEST_F(Render, FollowsDacWritesThroughTheAttributePalette) {
  Glyph('#', 0xFF);
  PutCell(*m, 0, 0, '#', 0x06);  // brown: DAC entry 14h
  PutCell(*m, 1, 0, '#', 0x04);  // red: DAC entry 4
  EXPECT_EQ(Dot(0, 0, 0), kBrown);
  m->Out(0x3C8, 0x06);
  for (uint8_t v : {63, 63, 63}) m->Out(0x3C9, v);
  EXPECT_EQ(Dot(0, 0, 0), kBrown);  // entry 6 is no text colour's
  m->Out(0x3C8, 0x14);
  for (uint8_t v : {63, 0, 42}) m->Out(0x3C9, v);
  EXPECT_EQ(Dot(0, 0, 0), 0xFF00AAu);
  EXPECT_EQ(Dot(1, 0, 0), kRed);
  m->Out(0x3C6, 0x0F);  // the pixel mask cuts entry 14h to 4
  EXPECT_EQ(Dot(0, 0, 0), kRed);
}

TEST(Png, KnownScreenMatchesTheGoldenPicturePixelForPixel) {
  auto m = std::make_unique<Machine>();
  DrawKnownScreen(*m);
  auto frame = std::make_unique<Frame>();
  RenderFrame(*m, *frame);
  std::filesystem::path dir = testing::TempDir();
  std::string written = (dir / "known_screen.png").string();
  std::string error;
  ASSERT_TRUE(WritePng(*frame, written, error)) << error;
  int w = 0, h = 0, gw = 0, gh = 0;
  std::vector<uint32_t> pixels, golden;
  ASSERT_TRUE(ReadPng(written, w, h, pixels));
  ASSERT_TRUE(ReadPng(GOLDEN_DIR "/known_screen.png", gw, gh, golden));
  std::filesystem::remove(written);
  ASSERT_EQ(w, 720);
  ASSERT_EQ(h, 400);
  ASSERT_EQ(gw, w);
  ASSERT_EQ(gh, h);
  int differ = 0, first = -1;
  for (int i = 0; i < w * h; ++i) {
    EXPECT_EQ(pixels[i], frame->Pixels[i]);
    if (pixels[i] != golden[i] && differ++ == 0) first = i;
  }
  EXPECT_EQ(differ, 0) << "first at x=" << first % w << " y=" << first / w;
}

// Our encoder read back by libpng: pictures that take every path of the deflate coder (long
// runs past the longest match, far matches, no matches at all, both picture sizes).
TEST(Png, EncodedFramesDecodeToTheSamePixels) {
  struct Case {
    const char* name;
    int width, height;
    std::function<uint32_t(int x, int y)> pixel;
  };
  const std::vector<Case> cases = {
      {"one colour", 720, 400, [](int, int) { return 0x0000AAu; }},
      {"noise", 720, 400,
       [](int x, int y) {
         uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
         h ^= h >> 13;
         return (h * 0x9E3779B1u) >> 8;
       }},
      {"stripes and far repeats", 320, 200,
       [](int x, int y) { return (y % 7 == 0) ? 0xFFFF55u : ((x / 9 + y / 16) % 3) * 0x404040u; }},
      {"all byte values", 720, 400,
       [](int x, int y) { return static_cast<uint32_t>((x + y) % 256) * 0x010101u; }}};
  std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "encoded.png";
  for (const Case& c : cases) {
    auto frame = std::make_unique<Frame>();
    frame->Width = c.width;
    frame->Height = c.height;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) frame->Pixels[y * c.width + x] = c.pixel(x, y);
    std::string error;
    ASSERT_TRUE(WritePng(*frame, path.string(), error)) << c.name << ": " << error;
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(ReadPng(path.string(), w, h, pixels)) << c.name;
    EXPECT_EQ(w, c.width) << c.name;
    EXPECT_EQ(h, c.height) << c.name;
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), frame->Pixels.begin())) << c.name;
    std::vector<uint8_t> once, again;
    ASSERT_TRUE(EncodePng(*frame, once, error) && EncodePng(*frame, again, error)) << c.name;
    EXPECT_EQ(once, again) << c.name;
  }
  std::filesystem::remove(path);
}

TEST(Png, AnUnwritablePathIsAnError) {
  auto frame = std::make_unique<Frame>();
  std::string error;
  EXPECT_FALSE(WritePng(*frame, "/nonexistent-folder/x.png", error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
