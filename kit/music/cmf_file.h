#pragma once
// CMF files as the intro's music driver reads them: a 40-byte header, the instrument block
// (records of 16 bytes) and the music block (MIDI channel events after delta times).
//
//   0 "CTMF"  4 version  6 instrument block offset  8 music block offset
//   10 ticks per quarter note  12 ticks per second  14/16/18 title, composer, remarks (0 none)
//   20 channel-in-use table (16 bytes)  36 instrument count  38 basic tempo
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "instrument_bank.h"

inline constexpr std::size_t kCmfHeaderBytes = 40;
inline constexpr std::size_t kMusicAreaBytes = 30000;  // the intro's MusicArea

// Whether the intro can play the file: its signature, a header whose offsets and instrument
// table lie inside the file, at most kMusicAreaBytes, and a clock the PC's timer can make.
bool CheckCmf(const std::vector<uint8_t>& cmf, std::string& error);

// A CMF file from its parts.
std::vector<uint8_t> WriteCmf(const std::vector<InstrumentRecord>& instruments,
                              const std::vector<uint8_t>& music, uint16_t ticks_per_second,
                              uint16_t ticks_per_quarter, const bool (&channels_used)[16]);

// The instrument count and the offsets of the instrument table, from a checked file.
inline uint16_t CmfWord(const std::vector<uint8_t>& cmf, std::size_t at) {
  return static_cast<uint16_t>(cmf[at] | cmf[at + 1] << 8);
}
