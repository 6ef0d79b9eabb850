#pragma once
// The attribute controller's palette: which DAC entry each of the 16 text colours shows.
#include <array>
#include <cstdint>

class AttributePalette {
 public:
  void Reset() {
    map_ = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
            0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  }
  uint8_t DacEntry(uint8_t colour) const { return map_[colour & 0x0F]; }
  void Set(uint8_t colour, uint8_t entry) { map_[colour & 0x0F] = entry & 0x3F; }

 private:
  std::array<uint8_t, 16> map_{};
};
