#include "picture_scaler.h"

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
