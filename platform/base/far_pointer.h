#pragma once
#include <cstdint>

// A real-mode address: segment and offset. Offset arithmetic wraps inside the segment.
struct FarPointer {
  uint16_t Segment = 0;
  uint16_t Offset = 0;

  constexpr uint32_t Linear() const {
    return ((static_cast<uint32_t>(Segment) << 4) + Offset) & 0xFFFFF;
  }
  constexpr FarPointer operator+(uint16_t delta) const {
    return {Segment, static_cast<uint16_t>(Offset + delta)};
  }
  constexpr bool operator==(const FarPointer&) const = default;
};
