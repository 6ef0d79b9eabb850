#pragma once
// The music of an intro: a CMF file, checked the way the intro and its music driver read it, or a
// Standard MIDI file of type 0 or 1, converted to CMF through the instrument bank.
//
// Instruments given beside it replace the bank's (for a CMF file, the file's own table):
//   "FILE.ibk"     an IBK bank: its 128 instruments become programs 0-127
//   "N=FILE.sbi"   one SBI instrument as program N (0-127; of a CMF file, its instrument N)
//   "dN=FILE.sbi"  one SBI instrument as the percussion sound of key N (35-81) on MIDI
//                  channel 10, where the percussion map puts N, at the bank's note for N
// An SBI or IBK instrument plays the MIDI note as it is (the bank's shifts are its own).
#include <cstdint>
#include <string>
#include <vector>

#include "instrument_bank.h"

struct MusicOptions {
  std::vector<std::string> instruments;
};

// On success `cmf` holds at most 30000 bytes that the intro plays and `report` says, a line
// each, what the music is and what of it did not fit; on failure `error` is one line.
bool LoadMusic(const std::string& path, std::vector<uint8_t>& cmf, std::string& error,
               std::string& report);
bool LoadMusic(const std::string& path, const MusicOptions& options, std::vector<uint8_t>& cmf,
               std::string& error, std::string& report);

// The same for bytes already read; `name` begins the error line.
bool MusicFromBytes(const std::string& name, const std::vector<uint8_t>& file,
                    const InstrumentBank& bank, std::vector<uint8_t>& cmf, std::string& error,
                    std::string& report);
