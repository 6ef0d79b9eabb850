#pragma once
// The music engine of the resident music driver: plays a CMF music block (a MIDI track of delta
// times and channel events) in place in the PC's memory, one timer tick at a time, on the
// voices of an OPL2.
//
// - Delta times count ticks; the events of a delta of 0 after the start play at the start.
// - Melodic MIDI channels share the nine voices (six in rhythm mode): a note takes a free
//   voice, the one released longest ago, or else steals the voice that sounds longest.
// - In rhythm mode channels 12-16 (11-15 counted from 0) are bass drum, snare drum, tom-tom,
//   top cymbal and hi-hat; a single-operator drum takes the modulator half of its instrument.
// - A channel plays the instrument of its program, taken modulo the instrument count; at
//   reset and with every new table channel n has program n.
// - Controllers: 66h marker (the status byte takes the value), 67h rhythm mode (0 off),
//   68h/69h fine pitch up/down by value/128 semitone. Velocity (beyond 0, a note off), pitch
//   bend, aftertouch, system exclusive, meta events other than the end of the track and the
//   other controllers are read over and ignored.
// - Every read goes through Memory (it wraps at 1 MiB; offsets wrap inside their segment),
//   and a tick handles at most EventsPerTick events, so no byte pattern hangs the PC.
#include <array>
#include <cstdint>
#include <functional>

#include "far_pointer.h"
#include "memory.h"

using OplWriter = std::function<void(uint8_t reg, uint8_t value)>;

class CmfSequencer {
 public:
  static constexpr int EventsPerTick = 256;
  static constexpr int Channels = 16;
  static constexpr int Voices = 9;
  static constexpr int InstrumentBytes = 16;

  CmfSequencer(Memory& memory, OplWriter write);

  // Quiet chip, default instruments, melodic mode, no music and no status byte (music that
  // played is stopped: its status byte becomes 0 first).
  void Reset();
  void SetStatusByte(FarPointer at);                      // writes 0 there
  void SetInstruments(FarPointer table, uint16_t count);  // 0 keeps the driver's own
  void Play(FarPointer music);                            // status byte FFh
  void Stop();                                            // status byte 0
  void Tick();
  bool Playing() const { return playing_; }
  FarPointer StatusByte() const { return status_; }
  uint16_t InstrumentCount() const { return count_; }  // as the last table gave it
  bool RhythmMode() const { return rhythm_; }

 private:
  struct Voice {
    bool on = false;
    uint8_t channel = 0;
    uint8_t note = 0;
    uint32_t since = 0;        // order of the last note on or off
    uint8_t key_register = 0;  // what register B0h+voice holds
  };
  using Instrument = std::array<uint8_t, InstrumentBytes>;

  uint8_t Next();
  uint32_t ReadLength();
  void Event();
  void NoteOn(uint8_t channel, uint8_t note);
  void NoteOff(uint8_t channel, uint8_t note);
  void Controller(uint8_t channel, uint8_t number, uint8_t value);
  void SetRhythm(bool on);
  void Drum(int drum, uint8_t channel, uint8_t note, bool on);
  Instrument InstrumentOf(uint8_t channel) const;
  void ProgramVoice(int voice, const Instrument& instrument);
  void ProgramOperator(uint8_t slot, const Instrument& instrument, int half);
  void WriteFrequency(int voice, uint8_t channel, uint8_t note, bool key);
  void KeyOff(int voice);
  void Silence();
  void WriteStatus(uint8_t value);

  Memory& memory_;
  OplWriter write_;
  bool has_status_ = false;
  FarPointer status_;
  bool custom_table_ = false;
  FarPointer table_;
  uint16_t count_ = 0;
  std::array<uint8_t, Channels> program_{};
  std::array<int8_t, Channels> fine_pitch_{};  // 1/128 semitone
  std::array<Voice, Voices> voices_{};
  uint32_t order_ = 0;
  bool rhythm_ = false;
  uint8_t drums_ = 0;  // the drum bits of register BDh
  bool playing_ = false;
  FarPointer position_;
  uint8_t running_status_ = 0;
  uint32_t wait_ = 0;  // ticks until the next event
};
