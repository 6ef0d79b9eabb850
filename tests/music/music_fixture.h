#pragma once
// A PC with the FM card and the resident music driver behind vector 80h, as a program calls it.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "cmf_builder.h"
#include "machine.h"
#include "music_driver.h"
#include "pc_fixture.h"
#include "sound_card.h"

struct Capture : SampleSink {
  std::vector<int16_t> samples;
  bool wants = true;  // false: takes what others ask for, asking for none itself
  void Take(const int16_t* s, std::size_t n) override { samples.insert(samples.end(), s, s + n); }
  bool Wants() const override { return wants; }
};

inline constexpr FarPointer kDriverEntry{0x0900, 0x0100};
inline constexpr uint8_t kDriverVector = 0x80;

// Where the fixture takes the card's samples: the DAC's word, as the chip made it, or what
// the speakers get after the card's output capacitor.
enum class Tap { Chip, Speakers };

class MusicPc {
 public:
  // The sink is attached before the driver resets the card at its start.
  explicit MusicPc(SampleSink* sink = nullptr, Tap tap = Tap::Chip)
      : attached_(Attach(sink ? sink : &capture, tap)) {
    machine.InstallHandler(kDriverEntry, [this](RegisterRecord& r) { driver.Call(r); });
    machine.SetVector(kDriverVector, kDriverEntry);
    uint8_t zero = 0;
    status = machine.PlaceData(&zero, 1);
  }

  uint16_t Call(uint16_t function, FarPointer address = {}, uint16_t cx = 0) {
    RegisterRecord r;
    r.BX = function;
    r.AX = address.Offset;
    r.DX = address.Segment;
    r.CX = cx;
    machine.Interrupt(kDriverVector, r);
    return r.AX;
  }
  // Function 4 takes a plain number in AX where Call would put an address offset.
  uint16_t SetDivisor(uint16_t divisor) {
    RegisterRecord r;
    r.BX = 4;
    r.AX = divisor;
    machine.Interrupt(kDriverVector, r);
    return r.AX;
  }

  // The calls a program makes for a CMF file: reset, status byte, instruments, clock, play.
  FarPointer Play(const Bytes& cmf) {
    FarPointer file = machine.PlaceData(cmf.data(), cmf.size());
    auto word = [&](int at) { return static_cast<uint16_t>(cmf[at] | cmf[at + 1] << 8); };
    Call(8);
    Call(1, status);
    Call(2, file + word(6), word(36));
    // The header gives ticks per second and the driver takes a timer divisor: 96 becomes 1193180 /
    // 96 = 12428. The word must not be 0, and below 19 the divisor no longer fits 16 bits.
    SetDivisor(static_cast<uint16_t>(1193180 / static_cast<int16_t>(word(12))));
    // A fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(Call(6, file + word(8)), 0);
    return file;
  }

  void RunFor(uint64_t us) {
    machine.AdvanceTo(machine.Now() + us);
    card.RenderTo(machine.Now());
  }
  uint8_t Status() const { return machine.memory.Read(status); }
  uint8_t Register(uint8_t reg) const { return card.Register(reg); }

  Machine machine{TestConfig()};
  Capture capture;
  SoundCard& card = machine.fm;

 private:
  bool Attach(SampleSink* sink, Tap tap) {
    if (tap == Tap::Chip)
      card.AttachChip(sink);
    else
      card.Attach(sink);
    return true;
  }
  bool attached_;

 public:
  MusicDriver driver{machine};
  FarPointer status;
};

inline uint64_t SampleAt(uint64_t us) { return SoundCard::SamplesBefore(us); }

// First and last sample louder than `threshold` in [from, to); -1 when there is none.
struct Extent {
  long first = -1, last = -1;
};
inline Extent Sounding(const std::vector<int16_t>& s, int threshold, std::size_t from = 0,
                       std::size_t to = SIZE_MAX) {
  Extent e;
  for (std::size_t i = from; i < s.size() && i < to; ++i) {
    if (std::abs(s[i]) > threshold) {
      if (e.first < 0) e.first = static_cast<long>(i);
      e.last = static_cast<long>(i);
    }
  }
  return e;
}
inline int Loudest(const std::vector<int16_t>& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  int m = 0;
  for (std::size_t i = from; i < s.size() && i < to; ++i) m = std::max(m, std::abs(s[i]));
  return m;
}

// The strongest frequency in Hz, from a power-of-two FFT of the samples (zero-padded).
inline double StrongestFrequency(const std::vector<int16_t>& s, double rate) {
  // The result is a whole number of bins of rate / n: one second at 49716 Hz is padded to 65536
  // samples, giving steps of about 0.76 Hz.
  std::size_t n = 1;
  while (n < s.size()) n <<= 1;
  std::vector<std::complex<double>> a(n);
  for (std::size_t i = 0; i < s.size(); ++i) a[i] = s[i];
  // Puts the samples in bit-reversed order, which the in-place butterflies below need; i < j swaps
  // a pair only once.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> x = 1;
      for (std::size_t k = 0; k < len / 2; ++k, x *= w) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * x;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  // Bin 0 is left out, so a constant offset cannot win.
  std::size_t best = 1;
  for (std::size_t k = 1; k < n / 2; ++k) {
    if (std::abs(a[k]) > std::abs(a[best])) best = k;
  }
  return static_cast<double>(best) * rate / static_cast<double>(n);
}

// The amplitude of the component at `hz` in s[from, from + n), Hann-windowed.
inline double ToneAmplitude(const std::vector<int16_t>& s, std::size_t from, std::size_t n,
                            double hz, double rate = Opl::SampleRate) {
  // Correlates with a cosine and a sine, so the tone's phase does not matter. A tone of amplitude
  // A gives A / 2 per unit of window weight, hence the factor 2 and the division by sum. The
  // caller must keep from + n within s.
  double re = 0, im = 0, sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n));
    double phase = 2 * M_PI * hz * static_cast<double>(i) / rate;
    re += w * s[from + i] * std::cos(phase);
    im -= w * s[from + i] * std::sin(phase);
    sum += w;
  }
  return 2 * std::hypot(re, im) / sum;
}
