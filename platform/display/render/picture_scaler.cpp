#include "picture_scaler.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {
// The four bytes of each of the sixteen colours in planes, each number's byte picked from its
// plane by one shuffle, then interleaved back into 0x00RRGGBB words.
__attribute__((target("ssse3"))) void ShuffleSixteen(const uint8_t* source, const uint32_t* colours,
                                                     uint32_t* out, int width) {
  alignas(16) uint8_t planes[4][16];
  for (int c = 0; c < 16; ++c) {
    for (int b = 0; b < 4; ++b) planes[b][c] = static_cast<uint8_t>(colours[c] >> (8 * b));
  }
  const __m128i blue = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[0]));
  const __m128i green = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[1]));
  const __m128i red = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[2]));
  const __m128i top = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[3]));
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
    const __m128i b = _mm_shuffle_epi8(blue, n), g = _mm_shuffle_epi8(green, n);
    const __m128i r = _mm_shuffle_epi8(red, n), t = _mm_shuffle_epi8(top, n);
    const __m128i gb_low = _mm_unpacklo_epi8(b, g), gb_high = _mm_unpackhi_epi8(b, g);
    const __m128i tr_low = _mm_unpacklo_epi8(r, t), tr_high = _mm_unpackhi_epi8(r, t);
    auto* to = reinterpret_cast<__m128i*>(out + x);
    _mm_storeu_si128(to, _mm_unpacklo_epi16(gb_low, tr_low));
    _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(gb_low, tr_low));
    _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(gb_high, tr_high));
    _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(gb_high, tr_high));
  }
  for (; x < width; ++x) out[x] = colours[source[x] & 0x0F];
}
}  // namespace

bool ScaleSixteenColours(const uint8_t* source, const uint32_t* colours, uint32_t* out, int width) {
  static const bool shuffles = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  if (shuffles) ShuffleSixteen(source, colours, out, width);
  return shuffles;
}
#else
bool ScaleSixteenColours(const uint8_t*, const uint32_t*, uint32_t*, int) { return false; }
#endif

PictureArea FitPicture(int width, int height) {
  PictureArea a;
  if (width * 3 > height * 4) {
    a.Height = height;
    a.Width = height * 4 / 3;
  } else {
    a.Width = width;
    a.Height = width * 3 / 4;
  }
  a.X = (width - a.Width) / 2;
  a.Y = (height - a.Height) / 2;
  return a;
}

namespace {
// For each of `sources` source dots (and the end), the first of `size` destination dots that
// shows it under its centre; a source dot that none shows starts where the next one does.
void FirstOfEach(int sources, int size, std::vector<int>& first) {
  first.assign(static_cast<std::size_t>(sources + 1), size);
  for (int d = size - 1; d >= 0; --d) first[(2L * d + 1) * sources / (2L * size)] = d;
  for (int s = sources - 1; s >= 0; --s) {
    if (first[s] > first[s + 1]) first[s] = first[s + 1];
  }
}
}  // namespace

void PictureScaler::Fit(int source_width, int source_height, PictureArea area) {
  if (source_width == source_width_ && source_height == source_height_ && area == area_) return;
  source_width_ = source_width;
  source_height_ = source_height;
  area_ = area;
  columns_.resize(static_cast<std::size_t>(area.Width));
  for (int x = 0; x < area.Width; ++x) {
    columns_[x] = static_cast<int>((2L * x + 1) * source_width / (2L * area.Width));
  }
  FirstOfEach(source_height, area.Height, first_row_);
  FirstOfEach(source_width, area.Width, first_column_);
}
