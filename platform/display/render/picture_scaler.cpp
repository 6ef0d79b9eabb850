#include "picture_scaler.h"

#include <cstring>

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

void PictureScaler::Fit(int source_width, int source_height, PictureArea area) {
  if (source_width == source_width_ && source_height == source_height_ && area == area_) return;
  source_width_ = source_width;
  source_height_ = source_height;
  area_ = area;
  columns_.resize(static_cast<std::size_t>(area.Width));
  for (int x = 0; x < area.Width; ++x) {
    columns_[x] = static_cast<int>((2L * x + 1) * source_width / (2L * area.Width));
  }
  first_row_.assign(static_cast<std::size_t>(source_height + 1), area.Height);
  for (int y = area.Height - 1; y >= 0; --y) {
    first_row_[(2L * y + 1) * source_height / (2L * area.Height)] = y;
  }
  // A source line that no destination row shows starts where the next one does.
  for (int line = source_height - 1; line >= 0; --line) {
    if (first_row_[line] > first_row_[line + 1]) first_row_[line] = first_row_[line + 1];
  }
}

void PictureScaler::Draw(const Frame& frame, int first, int end, uint8_t* pixels, int pitch,
                         int* top, int* bottom) const {
  *top = first_row_[first];
  *bottom = first_row_[end];
  const bool same_width = area_.Width == source_width_;
  const std::size_t row_bytes = static_cast<std::size_t>(area_.Width) * sizeof(uint32_t);
  for (int line = first; line < end; ++line) {
    const uint32_t* source = &frame.Pixels[static_cast<std::size_t>(line * frame.Width)];
    const uint32_t* made = nullptr;
    for (int y = first_row_[line]; y < first_row_[line + 1]; ++y) {
      auto* out =
          reinterpret_cast<uint32_t*>(pixels + static_cast<std::ptrdiff_t>(area_.Y + y) * pitch) +
          area_.X;
      if (made) {
        std::memcpy(out, made, row_bytes);
      } else if (same_width) {
        std::memcpy(out, source, row_bytes);
      } else {
        for (int x = 0; x < area_.Width; ++x) out[x] = source[columns_[x]];
      }
      made = out;
    }
  }
}
