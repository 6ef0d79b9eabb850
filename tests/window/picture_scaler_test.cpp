// The scaler against the rule it follows: every dot of the 4:3 area shows the source dot under
// its centre. A picture changed in random rectangles and drawn only there ends up the same as
// the new picture drawn whole, and each rectangle the scaler reports covers all it wrote.
#include "picture_scaler.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <utility>
#include <vector>

namespace {

struct Size {
  int Width, Height;
};

struct Source {
  int Width, Height;
  std::vector<uint8_t> Numbers;
  const uint8_t* Line(int y) const { return &Numbers[static_cast<std::size_t>(y * Width)]; }
};

// The destination as the rule makes it, the bars black.
std::vector<uint32_t> Expected(const Source& s, const std::array<uint32_t, 256>& colours, Size d) {
  std::vector<uint32_t> out(static_cast<std::size_t>(d.Width * d.Height), 0);
  const PictureArea a = FitPicture(d.Width, d.Height);
  for (int y = 0; y < a.Height; ++y) {
    const int sy = static_cast<int>((2L * y + 1) * s.Height / (2L * a.Height));
    for (int x = 0; x < a.Width; ++x) {
      const int sx = static_cast<int>((2L * x + 1) * s.Width / (2L * a.Width));
      out[static_cast<std::size_t>((a.Y + y) * d.Width + a.X + x)] = colours[s.Line(sy)[sx]];
    }
  }
  return out;
}

class Scaled : public testing::TestWithParam<Size> {};

TEST_P(Scaled, RectanglesDrawnAloneMakeTheWholePicture) {
  const Size d = GetParam();
  std::mt19937 rng(5);
  // Text (numbers below 16, shuffled sixteen at a time where the width is the same) and 13h.
  for (const auto& [src, count] : {std::pair{Size{720, 400}, 16}, std::pair{Size{720, 400}, 256},
                                   std::pair{Size{320, 200}, 256}}) {
    Source s{src.Width, src.Height,
             std::vector<uint8_t>(static_cast<std::size_t>(src.Width * src.Height))};
    std::array<uint32_t, 256> colours;
    for (int c = 0; c < 256; ++c) colours[c] = static_cast<uint32_t>(c * 0x010203 + 1);
    for (auto& n : s.Numbers) n = static_cast<uint8_t>(rng() % count);
    std::vector<uint32_t> window(static_cast<std::size_t>(d.Width * d.Height), 0);
    PictureScaler scaler;
    scaler.Fit(s.Width, s.Height, FitPicture(d.Width, d.Height));
    auto line = [&](int y) { return s.Line(y); };
    auto* pixels = reinterpret_cast<uint8_t*>(window.data());
    scaler.Draw(line, colours.data(), count, 0, s.Height, 0, s.Width, pixels, d.Width * 4);
    ASSERT_EQ(window, Expected(s, colours, d)) << src.Width << " wide, " << count << ", whole";
    for (int step = 0; step < 40; ++step) {
      const int first = static_cast<int>(rng() % s.Height),
                left = static_cast<int>(rng() % s.Width);
      const int end = first + 1 + static_cast<int>(rng() % (s.Height - first));
      const int right = left + 1 + static_cast<int>(rng() % (s.Width - left));
      for (int y = first; y < end; ++y) {
        for (int x = left; x < right; ++x) {
          s.Numbers[static_cast<std::size_t>(y * s.Width + x)] =
              static_cast<uint8_t>(rng() % count);
        }
      }
      const std::vector<uint32_t> before = window;
      const PictureArea r =
          scaler.Draw(line, colours.data(), count, first, end, left, right, pixels, d.Width * 4);
      const std::vector<uint32_t> expected = Expected(s, colours, d);
      ASSERT_EQ(window, expected) << src.Width << " wide, " << count << ", step " << step;
      for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x) {
          const auto at = static_cast<std::size_t>(y * d.Width + x);
          const bool inside = x >= r.X && x < r.X + r.Width && y >= r.Y && y < r.Y + r.Height;
          ASSERT_TRUE(inside || window[at] == before[at])
              << "dot " << x << "," << y << " written outside the rectangle, step " << step;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PictureScaler, Scaled,
                         testing::Values(Size{720, 540}, Size{1440, 1080}, Size{800, 600},
                                         Size{640, 480}, Size{1000, 500}, Size{300, 900},
                                         Size{721, 541}),
                         [](const auto& info) {
                           return std::to_string(info.param.Width) + "x" +
                                  std::to_string(info.param.Height);
                         });

}  // namespace
