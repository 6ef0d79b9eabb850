#pragma once
// The Yamaha YM3812 (OPL2) itself, sample for sample: its 18 operators updated once per sample
// (72 master clocks), each channel's modulator before its carrier, every stage integer as the
// die does it: the log-sine and exponent ROMs, the phase accumulator, the envelope generator on
// its shared counter, the tremolo and vibrato counters, rhythm mode with its noise register
// (one step per operator slot), and the two timers behind the status register. Registers
// written between two samples act from the next; the key bit is read once per sample. The
// output of a sample is the signed 16-bit sum of its channels, clipped, as the chip hands it
// to its DAC.
// A chip whose every operator has released to silence with no phase step (after a reset, or
// with the F-numbers cleared) makes the same sample over and over until the next write: once
// a sample has left every operator as it found it, that sample is repeated and only the
// counters run on, the same samples for a fraction of the work.
// Not emulated: CSM speech mode (08h bit 7), the test register's bits other than wave-select
// enable, the timers' IRQ line (an AdLib card leaves it unconnected), the DAC itself.
// Sources: the YM3812 application manual (register map, rates, timers), the AdLib programming
// guide, and the published descriptions of the die's ROMs, counters and rhythm phase bits.
#include <array>
#include <cstdint>

// The chip's two timers behind its status register (registers 02h-04h): timer 1 steps every 4
// sample times (80 us), timer 2 every 16 (320 us), from their preset to the overflow that
// raises their flag.
class OplTimers {
 public:
  void Reset() { *this = OplTimers{}; }
  // A write to 02h, 03h or 04h; other registers are not the timers'.
  void Write(uint8_t reg, uint8_t value);
  void Tick();  // one sample time
  void Skip(uint64_t samples);
  // Bit 7 an unmasked timer flag is set, bit 6 timer 1's flag, bit 5 timer 2's; the low bits
  // read 06h.
  uint8_t Status() const;

 private:
  uint8_t value_[2] = {0, 0};
  uint8_t count_[2] = {0, 0};
  bool run_[2] = {false, false};
  bool mask_[2] = {false, false};
  bool flag_[2] = {false, false};
  uint8_t prescale_ = 0;  // sample times: timer 1 every 4, timer 2 every 16
};

class Opl2 {
 public:
  static constexpr uint32_t SampleRate = 49716;  // 3579545 Hz / 72

  // `steady` false makes every sample the long way, to check the shortcut against.
  explicit Opl2(bool steady = true);

  void Reset();
  void Write(uint8_t reg, uint8_t value);
  uint8_t Register(uint8_t reg) const { return registers_[reg]; }
  int16_t Sample();
  // The status register as of the samples made (or skipped) so far: bit 7 an unmasked timer
  // flag is set, bit 6 timer 1's flag, bit 5 timer 2's; the low bits read 06h.
  uint8_t Status() const;
  // Lets `samples` sample times pass without making them: the timers run on, the synthesis
  // stands still (a card nobody listens to).
  void Skip(uint64_t samples);

  // The die's two ROMs: 1/256 octave of attenuation of a quarter sine, and the mantissa.
  static uint16_t LogSin(uint8_t i);
  static uint16_t Exp(uint8_t i);

  // Samples repeated since the chip was made, for tests and benchmarks.
  uint64_t SteadySamples() const { return steady_samples_; }

 private:
  enum Stage : uint8_t { Attack, Decay, Sustain, Release };
  struct Operator {
    // Registers
    bool am = false, vib = false, egt = false, ksr = false;
    uint8_t mult = 0, ksl = 0, tl = 0, ar = 0, dr = 0, sl = 0, rr = 0, wave = 0;
    // State
    Stage stage = Release;
    uint16_t level = 511;
    uint32_t increment = 0;    // per sample, without vibrato
    uint16_t attenuation = 0;  // 4 * TL and the key-scale level
    uint8_t rate[4] = {};      // by stage
    uint32_t accumulator = 0;  // 19 bits: 10 of phase over 9 of fraction
    uint16_t phase = 0;        // the top 10 bits as this sample took them
    int16_t out = 0, prev_out = 0;
    bool rhythm_key = false;
  };
  struct Channel {
    uint16_t fnum = 0;
    uint8_t block = 0, feedback = 0, ks = 0;
    bool key = false, additive = false;
    uint16_t ksl_base = 0;  // k before the operator's KSL shift
  };

  void WriteOperator(Operator& op, uint8_t base, uint8_t value);
  void Refresh(Operator& op, const Channel& ch);
  void UpdateChannelPitch(int ch);
  int16_t Output(const Operator& op, uint16_t phase, uint16_t attenuation) const;
  bool StepEnvelope(Operator& op, bool key);
  uint16_t Advance(Operator& op, const Channel& ch, bool key);
  void Emit(Operator& op, uint32_t phase, uint16_t attenuation);
  uint8_t EnvelopeStep(uint8_t rate) const;
  void StepNoise();
  void EndOfSample();
  bool Quiescent() const;
  int16_t FullSample();

  const uint16_t* logsin_;
  const uint16_t* magnitude_;
  std::array<Operator, 18> ops_{};  // by slot: offsets 00h-05h, 08h-0Dh, 10h-15h
  std::array<Channel, 9> channels_{};
  std::array<uint8_t, 256> registers_{};
  bool wave_select_ = false, nts_ = false, rhythm_ = false, deep_am_ = false, deep_vib_ = false;
  // The counters at the end of a sample.
  uint64_t samples_ = 0;
  uint8_t tremolo_position_ = 0, tremolo_ = 0, vibrato_position_ = 0;
  uint64_t eg_counter_ = 0;  // 36 bits
  bool eg_half_ = false;     // s: the envelope steps on every other sample
  uint8_t eg_shift_ = 0, eg_low_ = 0;
  uint32_t noise_ = 1;  // 23 bits
  uint16_t cymbal_phase_ = 0;
  OplTimers timers_;
  // The steady state: every sample until the next write is steady_sum_.
  bool allow_steady_;
  bool steady_ = false;
  int16_t steady_sum_ = 0;
  uint64_t steady_samples_ = 0;
};
