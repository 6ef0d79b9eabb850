#pragma once
// The picture scaled by nearest neighbour into a 4:3 area of a 32-bit destination (a window's
// surface), each destination dot taking the source dot under its centre. Only the destination
// rows of the source lines asked for are written.
#include <cstdint>
#include <vector>

#include "frame.h"

struct PictureArea {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const PictureArea&) const = default;
};

// The largest 4:3 area centred in `width` x `height`; the rest are the black bars.
PictureArea FitPicture(int width, int height);

class PictureScaler {
 public:
  // Sets the source size and the area; the maps are made again only when either changed.
  void Fit(int source_width, int source_height, PictureArea area);
  const PictureArea& Area() const { return area_; }
  // Draws source lines [first, end) into `pixels` (rows `pitch` bytes apart, 0x00RRGGBB dots)
  // and gives the destination rows written, [*top, *bottom) inside the area.
  void Draw(const Frame& frame, int first, int end, uint8_t* pixels, int pitch, int* top,
            int* bottom) const;

 private:
  int source_width_ = 0, source_height_ = 0;
  PictureArea area_;
  std::vector<int> columns_;    // the source column of each destination column
  std::vector<int> first_row_;  // the first destination row of each source line, and the end
};
