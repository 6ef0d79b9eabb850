#pragma once
// CMF files that the tests write themselves: a 40-byte header, the instrument records, then
// the music block.
#include <array>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;
using InstrumentRecord = std::array<uint8_t, 16>;

// A sine at the carrier's pitch: a silent modulator added to a carrier that sounds at full
// level as long as the key is down and stops within a millisecond when it is let go.
inline constexpr InstrumentRecord kSine = {0x20, 0x21, 0x3F, 0x00, 0xF0, 0xF0,
                                           0x0F, 0x0F, 0x00, 0x00, 0x01};
// The same with a slow release: it rings for seconds after its key is let go.
inline constexpr InstrumentRecord kRinging = {0x20, 0x21, 0x3F, 0x00, 0xF0, 0xF0,
                                              0x01, 0x01, 0x00, 0x00, 0x01};
// Both operators audible, for the drums that sound one of them.
inline constexpr InstrumentRecord kDrum = {0x01, 0x01, 0x00, 0x00, 0xF4, 0xF4,
                                           0x0F, 0x0F, 0x00, 0x00, 0x01};

class MusicBlock {
 public:
  MusicBlock& Delta(uint32_t ticks) {
    uint8_t groups[4];
    int n = 0;
    do {
      groups[n++] = ticks & 0x7F;
      ticks >>= 7;
    } while (ticks && n < 4);
    while (n > 1) bytes_.push_back(groups[--n] | 0x80);
    bytes_.push_back(groups[0]);
    return *this;
  }
  MusicBlock& On(uint8_t channel, uint8_t note, uint8_t velocity = 0x7F) {
    return Raw({static_cast<uint8_t>(0x90 | channel), note, velocity});
  }
  MusicBlock& Off(uint8_t channel, uint8_t note) {
    return Raw({static_cast<uint8_t>(0x80 | channel), note, 0x40});
  }
  MusicBlock& Control(uint8_t channel, uint8_t number, uint8_t value) {
    return Raw({static_cast<uint8_t>(0xB0 | channel), number, value});
  }
  MusicBlock& Program(uint8_t channel, uint8_t program) {
    return Raw({static_cast<uint8_t>(0xC0 | channel), program});
  }
  MusicBlock& End() { return Raw({0xFF, 0x2F, 0x00}); }
  MusicBlock& Raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  const Bytes& Data() const { return bytes_; }

 private:
  Bytes bytes_;
};

inline constexpr uint16_t kHeaderBytes = 40;

inline Bytes CmfFile(const std::vector<InstrumentRecord>& instruments, const MusicBlock& music,
                     uint16_t ticks_per_second = 96) {
  Bytes f(kHeaderBytes, 0);
  auto word = [&](int at, uint16_t v) {
    f[at] = v & 0xFF;
    f[at + 1] = v >> 8;
  };
  f[0] = 'C', f[1] = 'T', f[2] = 'M', f[3] = 'F';
  word(4, 0x0101);
  word(6, kHeaderBytes);
  word(8, static_cast<uint16_t>(kHeaderBytes + 16 * instruments.size()));
  word(10, 48);  // ticks per quarter note
  word(12, ticks_per_second);
  word(36, static_cast<uint16_t>(instruments.size()));
  word(38, 120);
  for (const InstrumentRecord& r : instruments) f.insert(f.end(), r.begin(), r.end());
  f.insert(f.end(), music.Data().begin(), music.Data().end());
  return f;
}
