#pragma once
// A MIDI song as CMF music for the music driver.
//
// - Time: the song's microseconds (its tempo changes already applied) on one fixed clock of
//   kCmfTicksPerSecond, counted with the divisor the intro will give the PC's timer, so the
//   tune does not drift; a note lasts at least one tick.
// - Voices: a CMF channel plays one note at a time, so each note takes a CMF channel of its
//   own: 9 of them, or 6 when the song has drums and the card is in rhythm mode. A note that
//   finds none free is dropped and counted.
// - Instruments: each General MIDI program and percussion sound through the bank; the table
//   holds only those the song plays.
// - Drums (MIDI channel 10): where the percussion map (percussion_map.h) puts the key, on a
//   drum of rhythm mode (CMF channels 12-16: bass drum, snare, tom-tom, top cymbal, hi-hat) or
//   a free melodic voice, with the bank's sound or the map's stand-in; a key with neither is
//   dropped and counted, a stand-in or a voice reported. The driver plays a snare, tom-tom,
//   cymbal or hi-hat with the modulator half of its record, so the operator heard (the
//   carrier; of an additive sound the louder) goes into both halves.
// - Waits longer than the driver's longest delta (4 bytes) are split by empty text events.
// - Pitch bends: the driver's fine pitch of each CMF channel that plays the bent MIDI channel
//   (controllers 68h up, 69h down, value/128 semitone), with the bend range the song sets
//   (registered parameter 0; 2 semitones by default); it reaches 127/128 semitone either way,
//   so a wider bend is cut there and counted.
// - Velocities: the driver plays every note at its instrument's level, so a softer note takes a
//   quieter copy of its instrument (3 dB steps); the velocity byte is kept in the file too.
// - Not played, and counted in the report: other controllers, aftertouch, bends of the drums.
#include <cstdint>
#include <string>
#include <vector>

#include "instrument_bank.h"
#include "midi_file.h"

inline constexpr int kCmfTicksPerSecond = 200;

bool ConvertMidi(const MidiSong& song, const InstrumentBank& bank, std::vector<uint8_t>& cmf,
                 std::string& report, std::string& error);

// "m:ss.mmm" of a time in microseconds, as the report writes it.
std::string SongTime(double us);
