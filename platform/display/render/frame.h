#pragma once
// One picture of the display as the monitor shows it: 720x400 in text mode (80 cells of 9
// dots, 400 scan lines), 320x200 in mode 13h. Pixels are 0x00RRGGBB, row after row.
#include <array>
#include <cstdint>

struct Frame {
  static constexpr int MaxWidth = 720;
  static constexpr int MaxHeight = 400;
  int Width = MaxWidth;
  int Height = MaxHeight;
  std::array<uint32_t, MaxWidth * MaxHeight> Pixels{};

  uint32_t At(int x, int y) const { return Pixels[y * Width + x]; }
};

// Where a run's frames go, one at a time: frame `number` is the picture at the start of the
// VGA's frame of that number.
struct FrameSink {
  virtual ~FrameSink() = default;
  virtual void AddFrame(const Frame& frame, uint64_t number) = 0;
};
