#include "cmf_sequencer.h"

#include <algorithm>
#include <cmath>

namespace {
// The first (modulator) operator of each voice; its carrier is 3 slots further.
constexpr uint8_t kOperator[CmfSequencer::Voices] = {0x00, 0x01, 0x02, 0x08, 0x09,
                                                     0x0A, 0x10, 0x11, 0x12};
constexpr int kFirstDrumChannel = 11;
constexpr int kMelodicVoicesInRhythmMode = 6;
constexpr uint8_t kRhythmOn = 0x20;
constexpr uint8_t kKeyOn = 0x20;

// Bass drum, snare, tom-tom, top cymbal, hi-hat: bit in BDh, voice whose pitch it uses, and
// the operator slot of a single-operator drum (the bass drum plays both of voice 6).
constexpr uint8_t kDrumBit[5] = {0x10, 0x08, 0x04, 0x02, 0x01};
constexpr int kDrumVoice[5] = {6, 7, 8, 8, 7};
constexpr uint8_t kDrumSlot[5] = {0x10, 0x14, 0x12, 0x15, 0x11};

// The driver's own instruments for a music without a table (CMF instrument records: modulator
// and carrier characteristic, level, attack/decay, sustain/release, wave, feedback/connection).
constexpr uint8_t kDefaultInstruments[16][CmfSequencer::InstrumentBytes] = {
    {0x01, 0x01, 0x1A, 0x00, 0xF4, 0xF2, 0x53, 0x74, 0x00, 0x00, 0x06},  // piano
    {0x21, 0x21, 0x16, 0x00, 0xF0, 0xF0, 0x0F, 0x0F, 0x00, 0x00, 0x01},  // organ
    {0x31, 0x21, 0x1C, 0x00, 0x71, 0x81, 0x13, 0x25, 0x00, 0x00, 0x0E},  // strings
    {0x22, 0x21, 0x1E, 0x03, 0x62, 0x71, 0x24, 0x26, 0x00, 0x00, 0x0A},  // brass
    {0x01, 0x02, 0x29, 0x00, 0xF5, 0xF4, 0x75, 0x95, 0x00, 0x00, 0x08},  // guitar
    {0x21, 0x21, 0x0D, 0x00, 0xC8, 0xE8, 0x55, 0x15, 0x00, 0x00, 0x0C},  // flute
    {0x11, 0x01, 0x8A, 0x40, 0xF1, 0xF1, 0x11, 0xB3, 0x01, 0x00, 0x06},  // bass
    {0x07, 0x12, 0x4F, 0x00, 0xF2, 0xF2, 0x60, 0x72, 0x00, 0x00, 0x08},  // bell
    {0x24, 0x31, 0x4F, 0x00, 0xF2, 0x52, 0x0B, 0x0B, 0x00, 0x00, 0x0E},  // synth
    {0x31, 0x21, 0x17, 0x00, 0x51, 0x51, 0x26, 0x26, 0x00, 0x00, 0x0C},  // pad
    {0x23, 0x21, 0x48, 0x00, 0x95, 0x84, 0x19, 0x19, 0x01, 0x00, 0x08},  // reed
    {0x01, 0x11, 0x4F, 0x00, 0xF1, 0xD2, 0x53, 0x74, 0x00, 0x00, 0x06},  // harp
    {0x00, 0x00, 0x0B, 0x00, 0xA8, 0xD6, 0x4C, 0x4F, 0x00, 0x00, 0x00},  // bass drum
    {0x0C, 0x01, 0x00, 0x00, 0xF8, 0xF6, 0x45, 0x47, 0x00, 0x00, 0x00},  // snare
    {0x04, 0x01, 0x04, 0x00, 0xF7, 0xF5, 0x05, 0x07, 0x00, 0x00, 0x00},  // tom-tom
    {0x01, 0x01, 0x00, 0x00, 0xF5, 0xF5, 0x06, 0x06, 0x00, 0x00, 0x00},  // cymbal and hi-hat
};

// Block and F-number of a MIDI note raised by fine/128 semitone: f = fnum * 49716 / 2^(20-block).
// The block is the note's octave (middle C, note 60, in block 4), as CMF music expects: C to B
// take F-numbers 345-651, and the key-scale rate of an instrument follows the block. Notes
// below octave 0 stay in block 0; above 6208 Hz the chip has no higher pitch.
void Frequency(uint8_t note, int fine, int& block, int& fnum) {
  double hz = 440.0 * std::exp2((note - 69 + fine / 128.0) / 12.0);
  for (block = std::clamp(note / 12 - 1, 0, 7);; ++block) {
    fnum = static_cast<int>(std::lround(hz * (1 << (20 - block)) / 49716.0));
    if (fnum <= 1023 || block == 7) break;
  }
  fnum = std::min(fnum, 1023);
}
}  // namespace

CmfSequencer::CmfSequencer(Memory& memory, OplWriter write)
    : memory_(memory), write_(std::move(write)) {}

void CmfSequencer::Reset() {
  if (playing_) WriteStatus(0);  // the program learns that its music stopped
  playing_ = false;
  has_status_ = false;
  custom_table_ = false;
  count_ = 0;
  rhythm_ = false;
  drums_ = 0;
  for (int c = 0; c < Channels; ++c) program_[c] = static_cast<uint8_t>(c);
  fine_pitch_.fill(0);
  voices_.fill(Voice{});
  order_ = 0;
  write_(0x01, 0x20);  // the waveform select registers act
  write_(0x08, 0x00);
  write_(0xBD, 0x00);
  for (int v = 0; v < Voices; ++v) {
    write_(static_cast<uint8_t>(0xB0 + v), 0);
    write_(static_cast<uint8_t>(0xA0 + v), 0);
    write_(static_cast<uint8_t>(0xC0 + v), 0);
    for (int half = 0; half < 2; ++half) {
      uint8_t slot = static_cast<uint8_t>(kOperator[v] + 3 * half);
      write_(static_cast<uint8_t>(0x20 + slot), 0x00);
      write_(static_cast<uint8_t>(0x40 + slot), 0x3F);
      write_(static_cast<uint8_t>(0x60 + slot), 0xFF);
      write_(static_cast<uint8_t>(0x80 + slot), 0x0F);
      write_(static_cast<uint8_t>(0xE0 + slot), 0x00);
    }
  }
}

void CmfSequencer::SetStatusByte(FarPointer at) {
  status_ = at;
  has_status_ = true;
  WriteStatus(0);
}

void CmfSequencer::SetInstruments(FarPointer table, uint16_t count) {
  table_ = table;
  count_ = count;
  custom_table_ = true;
  for (int c = 0; c < Channels; ++c) program_[c] = static_cast<uint8_t>(c);
}

void CmfSequencer::Play(FarPointer music) {
  if (playing_) Silence();
  position_ = music;
  running_status_ = 0;
  playing_ = true;
  WriteStatus(0xFF);
  wait_ = ReadLength();
  if (wait_ == 0) {
    wait_ = 1;  // the events at delta 0 play now, not a tick later
    Tick();
  }
}

void CmfSequencer::Stop() {
  if (playing_) Silence();
  playing_ = false;
  WriteStatus(0);
}

void CmfSequencer::Tick() {
  if (!playing_) return;
  if (wait_ > 0) --wait_;
  for (int events = 0; playing_ && wait_ == 0; ++events) {
    if (events == EventsPerTick) return;  // the rest waits for the next tick
    Event();
    if (playing_) wait_ = ReadLength();
  }
}

uint8_t CmfSequencer::Next() {
  uint8_t b = memory_.Read(position_);
  position_ = position_ + 1;
  return b;
}

// A variable-length number: 7 bits a byte, high bit set on all but the last; at most 4 bytes.
uint32_t CmfSequencer::ReadLength() {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = Next();
    value = value << 7 | (b & 0x7F);
    if ((b & 0x80) == 0) break;
  }
  return value;
}

void CmfSequencer::Event() {
  uint8_t status = memory_.Read(position_);
  if (status & 0x80) {
    position_ = position_ + 1;
    running_status_ = status < 0xF0 ? status : 0;
  } else if (running_status_) {
    status = running_status_;
  } else {
    position_ = position_ + 1;  // a data byte with no status to run on
    return;
  }
  uint8_t channel = status & 0x0F;
  switch (status >> 4) {
    case 0x8: {
      uint8_t note = Next() & 0x7F;
      Next();
      NoteOff(channel, note);
      break;
    }
    case 0x9: {
      uint8_t note = Next() & 0x7F;
      uint8_t velocity = Next() & 0x7F;
      if (velocity == 0) {
        NoteOff(channel, note);
      } else {
        NoteOn(channel, note);
      }
      break;
    }
    case 0xB: {
      uint8_t number = Next() & 0x7F;
      Controller(channel, number, Next() & 0x7F);
      break;
    }
    case 0xC:
      program_[channel] = Next() & 0x7F;
      break;
    case 0xD:
      Next();
      break;
    case 0xA:
    case 0xE:
      Next();
      Next();
      break;
    default:
      if (status == 0xF0 || status == 0xF7) {
        position_ = position_ + static_cast<uint16_t>(ReadLength());
      } else if (status == 0xFF) {
        uint8_t type = Next();
        uint32_t length = ReadLength();
        if (type == 0x2F) {
          Stop();
        } else {
          position_ = position_ + static_cast<uint16_t>(length);
        }
      }
      break;
  }
}

CmfSequencer::Instrument CmfSequencer::InstrumentOf(uint8_t channel) const {
  Instrument instrument{};
  if (custom_table_ && count_ > 0) {
    uint16_t offset = static_cast<uint16_t>((program_[channel] % count_) * InstrumentBytes);
    for (int i = 0; i < InstrumentBytes; ++i) {
      instrument[i] = memory_.Read(table_ + static_cast<uint16_t>(offset + i));
    }
  } else {
    const uint8_t* bytes = kDefaultInstruments[program_[channel] % 16];
    for (int i = 0; i < InstrumentBytes; ++i) instrument[i] = bytes[i];
  }
  return instrument;
}

// half 0 is the modulator's bytes of the record, half 1 the carrier's.
void CmfSequencer::ProgramOperator(uint8_t slot, const Instrument& in, int half) {
  write_(static_cast<uint8_t>(0x20 + slot), in[0 + half]);
  write_(static_cast<uint8_t>(0x40 + slot), in[2 + half]);
  write_(static_cast<uint8_t>(0x60 + slot), in[4 + half]);
  write_(static_cast<uint8_t>(0x80 + slot), in[6 + half]);
  write_(static_cast<uint8_t>(0xE0 + slot), in[8 + half] & 0x03);
}

void CmfSequencer::ProgramVoice(int voice, const Instrument& instrument) {
  ProgramOperator(kOperator[voice], instrument, 0);
  ProgramOperator(static_cast<uint8_t>(kOperator[voice] + 3), instrument, 1);
  write_(static_cast<uint8_t>(0xC0 + voice), instrument[10] & 0x0F);
}

void CmfSequencer::WriteFrequency(int voice, uint8_t channel, uint8_t note, bool key) {
  int block = 0, fnum = 0;
  Frequency(note, fine_pitch_[channel], block, fnum);
  write_(static_cast<uint8_t>(0xA0 + voice), static_cast<uint8_t>(fnum & 0xFF));
  voices_[voice].key_register = static_cast<uint8_t>((key ? kKeyOn : 0) | block << 2 | fnum >> 8);
  write_(static_cast<uint8_t>(0xB0 + voice), voices_[voice].key_register);
}

// The key bit alone goes: the note releases at its own pitch.
void CmfSequencer::KeyOff(int voice) {
  voices_[voice].key_register &= static_cast<uint8_t>(~kKeyOn);
  write_(static_cast<uint8_t>(0xB0 + voice), voices_[voice].key_register);
  voices_[voice].on = false;
  voices_[voice].since = ++order_;
}

void CmfSequencer::NoteOn(uint8_t channel, uint8_t note) {
  if (rhythm_ && channel >= kFirstDrumChannel) {
    Drum(channel - kFirstDrumChannel, channel, note, true);
    return;
  }
  int voices = rhythm_ ? kMelodicVoicesInRhythmMode : Voices;
  int chosen = -1;
  for (int v = 0; v < voices && chosen < 0; ++v) {  // the same note again: its own voice
    if (voices_[v].on && voices_[v].channel == channel && voices_[v].note == note) chosen = v;
  }
  if (chosen < 0) {  // the voice released longest ago
    for (int v = 0; v < voices; ++v) {
      if (!voices_[v].on && (chosen < 0 || voices_[v].since < voices_[chosen].since)) chosen = v;
    }
  }
  if (chosen < 0) {  // the voice that sounds longest
    chosen = 0;
    for (int v = 1; v < voices; ++v) {
      if (voices_[v].since < voices_[chosen].since) chosen = v;
    }
  }
  if (voices_[chosen].on) KeyOff(chosen);
  ProgramVoice(chosen, InstrumentOf(channel));
  WriteFrequency(chosen, channel, note, true);
  voices_[chosen].on = true;
  voices_[chosen].channel = channel;
  voices_[chosen].note = note;
  voices_[chosen].since = ++order_;
}

void CmfSequencer::NoteOff(uint8_t channel, uint8_t note) {
  if (rhythm_ && channel >= kFirstDrumChannel) {
    Drum(channel - kFirstDrumChannel, channel, note, false);
    return;
  }
  for (int v = 0; v < Voices; ++v) {
    if (voices_[v].on && voices_[v].channel == channel && voices_[v].note == note) KeyOff(v);
  }
}

void CmfSequencer::Drum(int drum, uint8_t channel, uint8_t note, bool on) {
  uint8_t bit = kDrumBit[drum];
  if (drums_ & bit) {
    drums_ &= static_cast<uint8_t>(~bit);
    write_(0xBD, kRhythmOn | drums_);
  }
  if (!on) return;
  Instrument instrument = InstrumentOf(channel);
  if (drum == 0) {
    ProgramVoice(kDrumVoice[0], instrument);
  } else {
    ProgramOperator(kDrumSlot[drum], instrument, 0);
  }
  WriteFrequency(kDrumVoice[drum], channel, note, false);
  drums_ |= bit;
  write_(0xBD, kRhythmOn | drums_);
}

void CmfSequencer::Controller(uint8_t channel, uint8_t number, uint8_t value) {
  switch (number) {
    case 0x66:
      WriteStatus(value);
      break;
    case 0x67:
      SetRhythm(value != 0);
      break;
    case 0x68:
    case 0x69:
      fine_pitch_[channel] = static_cast<int8_t>(number == 0x68 ? value : -value);
      for (int v = 0; v < Voices; ++v) {
        if (voices_[v].on && voices_[v].channel == channel) {
          WriteFrequency(v, channel, voices_[v].note, true);
        }
      }
      break;
    default:
      break;
  }
}

void CmfSequencer::SetRhythm(bool on) {
  if (on == rhythm_) return;
  for (int v = kMelodicVoicesInRhythmMode; v < Voices; ++v) {
    if (voices_[v].on) KeyOff(v);
  }
  rhythm_ = on;
  drums_ = 0;
  write_(0xBD, on ? kRhythmOn : 0);
}

void CmfSequencer::Silence() {
  for (int v = 0; v < Voices; ++v) {
    if (voices_[v].on) KeyOff(v);
    for (int half = 0; half < 2; ++half) {  // the fastest release: quiet within a millisecond
      write_(static_cast<uint8_t>(0x80 + kOperator[v] + 3 * half), 0x0F);
    }
  }
  drums_ = 0;
  write_(0xBD, rhythm_ ? kRhythmOn : 0);
}

void CmfSequencer::WriteStatus(uint8_t value) {
  if (has_status_) memory_.Write(status_, value);
}
