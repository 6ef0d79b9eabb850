#include "opl2.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace {

struct Roms {
  std::array<uint16_t, 256> logsin;
  std::array<uint16_t, 256> exp;
  // The exponent stage for every log value up to 1FFFh: ((1024 + exp[255 - (L & FFh)]) * 2)
  // >> (L >> 8), one look-up instead of a look-up, an add and a shift.
  std::array<uint16_t, 0x2000> magnitude;
  Roms() {
    for (int i = 0; i < 256; ++i) {
      double x = (i + 0.5) * std::numbers::pi / 512;
      logsin[i] = static_cast<uint16_t>(std::lround(-std::log2(std::sin(x)) * 256));
      exp[i] = static_cast<uint16_t>(std::lround((std::exp2(i / 256.0) - 1) * 1024));
    }
    for (int l = 0; l < 0x2000; ++l)
      magnitude[l] = static_cast<uint16_t>(((1024 + exp[255 - (l & 0xFF)]) << 1) >> (l >> 8));
  }
};

// Made at first use, so that a chip made while other files' statics start up has them.
const Roms& TheRoms() {
  static const Roms roms;
  return roms;
}

// Twice the frequency multiplier of MULT 0..15 (x1/2, 1..10, 10, 12, 12, 15, 15).
constexpr uint8_t kMultiple2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Key-scale attenuation by the F-number's top four bits at block 8, in 0.75 dB (4 units of
// attenuation); each block lower takes 6 dB (32 units) off.
constexpr uint8_t kKsl[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// KSL 0, 1 (3 dB/octave), 2 (1.5 dB/octave), 3 (6 dB/octave).
constexpr uint8_t kKslShift[4] = {8, 1, 2, 0};
// The extra steps of the fast rates (hi 12..15) by their low bits and the envelope counter.
constexpr uint8_t kIncrement[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};

constexpr int kSlotChannel[18] = {0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 7, 8, 6, 7, 8};
constexpr int kModulatorSlot[9] = {0, 1, 2, 6, 7, 8, 12, 13, 14};  // the carrier is 3 slots on
// Rhythm mode's operators by slot: the hi-hat 11h, tom-tom 12h, snare 14h, cymbal 15h.
constexpr int kHiHat = 13, kTomTom = 14, kSnare = 16, kCymbal = 17;

// The phase accumulator's step per sample, in 1/512 of the 10-bit phase.
uint32_t Increment(int fnum, uint8_t block, uint8_t mult) {
  return ((((uint32_t(fnum) << block) >> 1) * kMultiple2[mult]) >> 1);
}

int SlotOf(uint8_t offset) {
  if (offset >= 0x16 || (offset & 7) >= 6) return -1;
  return (offset >> 3) * 6 + (offset & 7);
}

}  // namespace

uint16_t Opl2::LogSin(uint8_t i) { return TheRoms().logsin[i]; }
uint16_t Opl2::Exp(uint8_t i) { return TheRoms().exp[i]; }

Opl2::Opl2(bool steady)
    : logsin_(TheRoms().logsin.data()),
      magnitude_(TheRoms().magnitude.data()),
      allow_steady_(steady) {
  Reset();
}

void Opl2::Reset() {
  ops_.fill(Operator{});
  channels_.fill(Channel{});
  registers_.fill(0);
  wave_select_ = nts_ = rhythm_ = deep_am_ = deep_vib_ = false;
  samples_ = 0;
  tremolo_position_ = tremolo_ = vibrato_position_ = 0;
  eg_counter_ = 0;
  eg_half_ = false;
  eg_shift_ = eg_low_ = 0;
  noise_ = 1;
  cymbal_phase_ = 0;
  timers_.Reset();
  steady_ = false;
}

void Opl2::WriteOperator(Operator& op, uint8_t base, uint8_t value) {
  switch (base) {
    case 0x20:
      op.am = value & 0x80;
      op.vib = value & 0x40;
      op.egt = value & 0x20;
      op.ksr = value & 0x10;
      op.mult = value & 0x0F;
      break;
    case 0x40:
      op.ksl = value >> 6;
      op.tl = value & 0x3F;
      break;
    case 0x60:
      op.ar = value >> 4;
      op.dr = value & 0x0F;
      break;
    case 0x80:
      op.sl = value >> 4;
      op.rr = value & 0x0F;
      break;
    default:  // E0h
      op.wave = value & 3;
      break;
  }
}

// What an operator's registers and its channel's pitch give for every sample: its phase step,
// its fixed attenuation and the rate of each envelope stage (0: never steps).
void Opl2::Refresh(Operator& op, const Channel& ch) {
  op.increment = Increment(ch.fnum, ch.block, op.mult);
  op.attenuation = static_cast<uint16_t>(4 * op.tl + (ch.ksl_base >> kKslShift[op.ksl]));
  const uint8_t ks = op.ksr ? ch.ks : ch.ks >> 2;
  const uint8_t registers[4] = {op.ar, op.dr, static_cast<uint8_t>(op.egt ? 0 : op.rr), op.rr};
  for (int stage = 0; stage < 4; ++stage)
    op.rate[stage] = registers[stage] ? static_cast<uint8_t>(4 * registers[stage] + ks) : 0;
}

void Opl2::UpdateChannelPitch(int c) {
  Channel& ch = channels_[c];
  ch.ks = static_cast<uint8_t>(2 * ch.block + ((ch.fnum >> (nts_ ? 8 : 9)) & 1));
  int k = 4 * kKsl[ch.fnum >> 6] - 32 * (8 - ch.block);
  ch.ksl_base = static_cast<uint16_t>(std::max(k, 0));
  Refresh(ops_[kModulatorSlot[c]], ch);
  Refresh(ops_[kModulatorSlot[c] + 3], ch);
}

void Opl2::Write(uint8_t reg, uint8_t value) {
  registers_[reg] = value;
  if (reg < 0x02 || reg > 0x04) steady_ = false;  // the timers alone leave the sound as it is
  switch (reg & 0xE0) {
    case 0x00:
      if (reg == 0x01) {
        wave_select_ = value & 0x20;
      } else if (reg >= 0x02 && reg <= 0x04) {
        timers_.Write(reg, value);
      } else if (reg == 0x08) {
        nts_ = value & 0x40;
      }
      break;
    case 0x20:
    case 0x40:
    case 0x60:
    case 0x80:
    case 0xE0:
      if (int slot = SlotOf(reg & 0x1F); slot >= 0) {
        WriteOperator(ops_[slot], reg & 0xE0, value);
        Refresh(ops_[slot], channels_[kSlotChannel[slot]]);
      }
      break;
    case 0xA0:
      if (reg <= 0xA8) {
        Channel& ch = channels_[reg - 0xA0];
        ch.fnum = static_cast<uint16_t>((ch.fnum & 0x300) | value);
        UpdateChannelPitch(reg - 0xA0);
      } else if (reg >= 0xB0 && reg <= 0xB8) {
        Channel& ch = channels_[reg - 0xB0];
        ch.fnum = static_cast<uint16_t>((ch.fnum & 0xFF) | ((value & 3) << 8));
        ch.block = (value >> 2) & 7;
        ch.key = value & 0x20;
        UpdateChannelPitch(reg - 0xB0);
      } else if (reg == 0xBD) {
        deep_am_ = value & 0x80;
        deep_vib_ = value & 0x40;
        rhythm_ = value & 0x20;
        ops_[12].rhythm_key = ops_[15].rhythm_key = value & 0x10;
        ops_[kSnare].rhythm_key = value & 0x08;
        ops_[kTomTom].rhythm_key = value & 0x04;
        ops_[kCymbal].rhythm_key = value & 0x02;
        ops_[kHiHat].rhythm_key = value & 0x01;
      }
      break;
    case 0xC0:
      if (reg <= 0xC8) {
        channels_[reg - 0xC0].feedback = (value >> 1) & 7;
        channels_[reg - 0xC0].additive = value & 1;
      }
      break;
    default:
      break;
  }
}

inline uint8_t Opl2::EnvelopeStep(uint8_t rate) const {
  uint8_t hi = std::min<uint8_t>(rate >> 2, 15), lo = rate & 3;
  if (hi < 12) {
    if (!eg_half_) return 0;
    switch (hi + eg_shift_) {
      case 12:
        return 1;
      case 13:
        return (lo >> 1) & 1;
      case 14:
        return lo & 1;
      default:
        return 0;
    }
  }
  uint8_t e = std::min((hi & 3) + kIncrement[lo][eg_low_], 3);
  return e ? e : eg_half_;
}

// One operator's envelope step; true when a key-on restarts the attack.
inline bool Opl2::StepEnvelope(Operator& op, bool key) {
  const bool restart = op.stage == Release && key;
  if (op.stage == Release && !key && op.level == 511) return false;  // silent, and stays so
  const uint8_t rate = op.rate[restart ? Attack : op.stage];
  uint8_t hi = 0, e = 0;
  if (rate) {
    hi = std::min<uint8_t>(rate >> 2, 15);
    e = EnvelopeStep(rate);
  }
  bool off = (op.level & 0x1F8) == 0x1F8;
  if (restart) {
    if (hi == 15) op.level = 0;
    op.stage = Attack;
  } else if (op.stage == Attack) {
    if (op.level == 0)
      op.stage = Decay;
    else if (key && e && hi < 15)
      op.level = static_cast<uint16_t>(op.level + ((-op.level - 1) >> (4 - e)));
  } else {
    if (off) op.level = 511;
    if (op.stage == Decay && (op.level >> 4) == (op.sl == 15 ? 31 : op.sl))
      op.stage = Sustain;
    else if (!off && e)
      op.level = (op.level + (1 << (e - 1))) & 511;
  }
  if (!key) op.stage = Release;
  return restart;
}

inline int16_t Opl2::Output(const Operator& op, uint16_t p, uint16_t attenuation) const {
  uint8_t index = p & 0xFF;
  if (p & 0x100) index ^= 0xFF;
  uint32_t l;
  bool negative = false;
  switch (wave_select_ ? op.wave : 0) {
    case 0:
      l = logsin_[index];
      negative = p & 0x200;
      break;
    case 1:
      l = (p & 0x200) ? 0x1000 : logsin_[index];
      break;
    case 2:
      l = logsin_[index];
      break;
    default:
      l = (p & 0x100) ? 0x1000 : logsin_[p & 0xFF];
      break;
  }
  if (attenuation >= 384) return negative ? -1 : 0;  // 4084 >> 12 and more shifts out
  // Below 384 the log value stays under 1000h + 8 * 383, within 1FFFh: no clamp to make.
  int m = magnitude_[l + (uint32_t{attenuation} << 3)];
  return static_cast<int16_t>(negative ? ~m : m);
}

// Envelope and phase of one operator for this sample: its attenuation, and its phase in
// op.phase.
inline uint16_t Opl2::Advance(Operator& op, const Channel& ch, bool key) {
  uint32_t att = uint32_t{op.level} + op.attenuation;
  if (op.am) att += tremolo_;
  const bool restart = StepEnvelope(op, key);
  uint32_t increment = op.increment;
  if (op.vib) {
    int f = ch.fnum, d = (f >> 7) & 7;
    const uint8_t v = vibrato_position_;
    if ((v & 3) == 0) d = 0;
    if (v & 1) d >>= 1;
    if (!deep_vib_) d >>= 1;
    f += (v & 4) ? -d : d;
    increment = Increment(f, ch.block, op.mult);
  }
  op.phase = static_cast<uint16_t>(op.accumulator >> 9);
  if (restart) op.accumulator = 0;
  op.accumulator = (op.accumulator + increment) & 0x7FFFF;
  return static_cast<uint16_t>(std::min<uint32_t>(att, 0x3FF));
}

inline void Opl2::Emit(Operator& op, uint32_t phase, uint16_t attenuation) {
  op.prev_out = op.out;
  op.out = Output(op, static_cast<uint16_t>(phase & 0x3FF), attenuation);
}

// Every operator silent, released and keyed off, its phase standing still: nothing but its
// outputs (the sign of a silent sine, fed back or into its carrier) can change from one
// sample to the next. A step of 0 means an F-number below 128, so vibrato adds none either.
bool Opl2::Quiescent() const {
  for (const Channel& ch : channels_) {
    if (ch.key) return false;
  }
  for (const Operator& op : ops_) {
    if (op.stage != Release || op.level != 511 || op.rhythm_key || op.increment != 0) return false;
  }
  return true;
}

int16_t Opl2::Sample() {
  if (steady_) {
    StepNoise();
    EndOfSample();
    ++steady_samples_;
    return steady_sum_;
  }
  if (!allow_steady_ || (samples_ & 63) != 0 || !Quiescent()) return FullSample();
  // A sample that leaves every output and the one before it as they were is a fixed point:
  // the next sample sees the same inputs, and so on.
  std::array<int16_t, 36> before;
  for (std::size_t i = 0; i < ops_.size(); ++i) {
    before[2 * i] = ops_[i].out;
    before[2 * i + 1] = ops_[i].prev_out;
  }
  const int16_t sum = FullSample();
  steady_ = true;
  for (std::size_t i = 0; i < ops_.size() && steady_; ++i)
    steady_ = ops_[i].out == before[2 * i] && ops_[i].prev_out == before[2 * i + 1];
  steady_sum_ = sum;
  return sum;
}

// The operators go channel by channel rather than in slot order: only the noise register and
// the hi-hat before the snare and cymbal tell the two apart, and both are kept.
int16_t Opl2::FullSample() {
  int32_t sum = 0;
  const int melodic = rhythm_ ? 6 : 9;
  for (int c = 0; c < melodic; ++c) {
    const Channel& ch = channels_[c];
    Operator& m = ops_[kModulatorSlot[c]];
    Operator& k = ops_[kModulatorSlot[c] + 3];
    const int feedback = ch.feedback ? (m.out + m.prev_out) >> (9 - ch.feedback) : 0;
    uint16_t att = Advance(m, ch, ch.key);
    Emit(m, m.phase + feedback, att);
    att = Advance(k, ch, ch.key);
    Emit(k, ch.additive ? k.phase : k.phase + m.out, att);
    sum += ch.additive ? m.out + k.out : k.out;
  }
  if (rhythm_) {
    // Bass drum: channel 6 as a voice, its carrier heard twice.
    const Channel& bd = channels_[6];
    Operator& m = ops_[12];
    Operator& k = ops_[15];
    const int feedback = bd.feedback ? (m.out + m.prev_out) >> (9 - bd.feedback) : 0;
    uint16_t att = Advance(m, bd, bd.key || m.rhythm_key);
    Emit(m, m.phase + feedback, att);
    att = Advance(k, bd, bd.key || k.rhythm_key);
    Emit(k, bd.additive ? k.phase : k.phase + m.out, att);
    sum += 2 * k.out;
    // The hi-hat reads the noise after 13 slots' steps, the snare after 16: bits 13 and 16.
    Operator& hh = ops_[kHiHat];
    Operator& sd = ops_[kSnare];
    Operator& tt = ops_[kTomTom];
    Operator& tc = ops_[kCymbal];
    const Channel& c7 = channels_[7];
    const Channel& c8 = channels_[8];
    att = Advance(hh, c7, c7.key || hh.rhythm_key);
    const uint16_t h = hh.phase;
    auto x_of = [h](uint16_t cy) {
      return (((h >> 2) ^ (h >> 7)) | ((h >> 3) ^ (cy >> 5)) | ((cy >> 3) ^ (cy >> 5))) & 1;
    };
    uint32_t x = x_of(cymbal_phase_);
    Emit(hh, 0x200 * x + ((x ^ (noise_ >> 13)) & 1 ? 0xD0 : 0x34), att);
    const uint32_t h8 = (h >> 8) & 1;
    att = Advance(tt, c8, c8.key || tt.rhythm_key);
    Emit(tt, tt.phase, att);
    att = Advance(sd, c7, c7.key || sd.rhythm_key);
    Emit(sd, 0x200 * h8 + 0x100 * (h8 ^ ((noise_ >> 16) & 1)), att);
    att = Advance(tc, c8, c8.key || tc.rhythm_key);
    cymbal_phase_ = tc.phase;
    x = x_of(cymbal_phase_);
    // Phase 100h or 300h: the top of the quarter sine, a square wave of full scale. (Its
    // level is the one the card's chip had before ours, measured on its output; a phase of
    // 80h would put the cymbal 3 dB lower.)
    Emit(tc, 0x200 * x + 0x100, att);
    sum += 2 * (hh.out + sd.out + tt.out + tc.out);
  }
  StepNoise();
  EndOfSample();
  return static_cast<int16_t>(std::clamp(sum, -32768, 32767));
}

// 18 steps of the noise register, 9 at a time: step j puts bit j XOR bit j + 14 on top.
void Opl2::StepNoise() {
  for (int i = 0; i < 2; ++i) noise_ = (noise_ >> 9) | (((noise_ ^ (noise_ >> 14)) & 0x1FF) << 14);
}

void Opl2::EndOfSample() {
  if ((samples_ & 63) == 63) tremolo_position_ = (tremolo_position_ + 1) % 210;
  int t = tremolo_position_ < 105 ? tremolo_position_ : 210 - tremolo_position_;
  tremolo_ = static_cast<uint8_t>(t >> (deep_am_ ? 2 : 4));
  if ((samples_ & 1023) == 1023) vibrato_position_ = (vibrato_position_ + 1) & 7;
  ++samples_;
  if (eg_half_) {
    int low = eg_counter_ ? std::countr_zero(eg_counter_) : 64;
    eg_shift_ = static_cast<uint8_t>(low <= 12 ? low + 1 : 0);
    eg_low_ = eg_counter_ & 3;
    eg_counter_ = (eg_counter_ + 1) & ((uint64_t{1} << 36) - 1);
  }
  eg_half_ = !eg_half_;
  timers_.Tick();
}

void Opl2::Skip(uint64_t samples) { timers_.Skip(samples); }

uint8_t Opl2::Status() const { return timers_.Status(); }

void OplTimers::Write(uint8_t reg, uint8_t value) {
  if (reg == 0x02 || reg == 0x03) {
    value_[reg - 2] = value;
  } else if (reg == 0x04) {
    if (value & 0x80) {
      flag_[0] = flag_[1] = false;
      return;
    }
    mask_[0] = value & 0x40;
    mask_[1] = value & 0x20;
    for (int t = 0; t < 2; ++t) {
      bool run = value & (1 << t);
      if (run && !run_[t]) count_[t] = value_[t];
      run_[t] = run;
    }
  }
}

void OplTimers::Tick() {
  prescale_ = (prescale_ + 1) & 15;
  for (int t = 0; t < 2; ++t) {
    if (!run_[t] || (prescale_ & (t ? 15 : 3)) != 0) continue;
    if (++count_[t] == 0) {
      count_[t] = value_[t];
      if (!mask_[t]) flag_[t] = true;
    }
  }
}

void OplTimers::Skip(uint64_t samples) {
  if (!run_[0] && !run_[1]) {
    prescale_ = static_cast<uint8_t>((prescale_ + samples) & 15);
    return;
  }
  for (uint64_t i = 0; i < samples; ++i) Tick();
}

uint8_t OplTimers::Status() const {
  uint8_t status = 0x06;
  if (flag_[0]) status |= 0x40;
  if (flag_[1]) status |= 0x20;
  if ((flag_[0] && !mask_[0]) || (flag_[1] && !mask_[1])) status |= 0x80;
  return status;
}
