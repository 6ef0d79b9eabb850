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
