#include "dac.h"

namespace {
constexpr uint8_t Level(bool high, bool low) { return (high ? 0x2A : 0) + (low ? 0x15 : 0); }

// The mode 13h default: 16 CGA colours, 16 greys, then 9 rings of 24 hues
// (3 intensities x 3 saturations), 8 black entries.
void HueRing(Dac& dac, int& index, uint8_t full, uint8_t pale) {
  uint8_t steps[5];
  for (int i = 0; i < 5; ++i) steps[i] = static_cast<uint8_t>(pale + (full - pale) * i / 4);
  auto put = [&](uint8_t r, uint8_t g, uint8_t b) {
    dac.Set(static_cast<uint8_t>(index++), {r, g, b});
  };
  for (int i = 0; i < 4; ++i) put(steps[i], pale, full);  // blue to magenta
  for (int i = 4; i > 0; --i) put(full, pale, steps[i]);  // magenta to red
  for (int i = 0; i < 4; ++i) put(full, steps[i], pale);  // red to yellow
  for (int i = 4; i > 0; --i) put(steps[i], full, pale);  // yellow to green
  for (int i = 0; i < 4; ++i) put(pale, full, steps[i]);  // green to cyan
  for (int i = 4; i > 0; --i) put(pale, steps[i], full);  // cyan to blue
}
}  // namespace

void Dac::Reset() {
  WritePixelMask(0xFF);
  read_index_ = read_component_ = write_index_ = write_component_ = 0;
  reading_ = false;
  LoadDefaultTextPalette();
}

void Dac::LoadDefaultTextPalette() {
  // EGA entry bits: 0 blue, 1 green, 2 red at two thirds; 3, 4, 5 the same at one third.
  for (int i = 0; i < 256; ++i) {
    Set(static_cast<uint8_t>(i),
        i < 64 ? Entry{Level(i & 4, i & 32), Level(i & 2, i & 16), Level(i & 1, i & 8)} : Entry{});
  }
}

void Dac::LoadDefaultGraphicsPalette() {
  for (int i = 0; i < 256; ++i) Set(static_cast<uint8_t>(i), {});
  static constexpr uint8_t kCga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                          {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                          {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                          {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) Set(static_cast<uint8_t>(i), {kCga[i][0], kCga[i][1], kCga[i][2]});
  static constexpr uint8_t kGreys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                         28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) Set(static_cast<uint8_t>(16 + i), {kGreys[i], kGreys[i], kGreys[i]});
  int index = 32;
  static constexpr uint8_t kRings[9][2] = {{63, 0},  {63, 31}, {63, 45}, {28, 0}, {28, 14},
                                           {28, 20}, {16, 0},  {16, 8},  {16, 11}};
  for (const auto& ring : kRings) HueRing(*this, index, ring[0], ring[1]);
}

void Dac::WriteReadIndex(uint8_t index) {
  read_index_ = index;
  read_component_ = 0;
  reading_ = true;
}

void Dac::WriteWriteIndex(uint8_t index) {
  write_index_ = index;
  write_component_ = 0;
  reading_ = false;
}

void Dac::WriteData(uint8_t value) {
  latch_[write_component_++] = value & 0x3F;
  if (write_component_ == 3) {
    Set(write_index_, {latch_[0], latch_[1], latch_[2]});
    write_component_ = 0;
    ++write_index_;
  }
}

uint8_t Dac::ReadData() {
  const Entry& e = entries_[read_index_];
  uint8_t value = read_component_ == 0 ? e.Red : read_component_ == 1 ? e.Green : e.Blue;
  if (++read_component_ == 3) {
    read_component_ = 0;
    ++read_index_;
  }
  return value;
}
