#pragma once
// DOSPC_WAV: the card's samples as a 16-bit mono PCM WAV file. The sizes in the header are
// written when the file is closed; a file cut short by a crash still holds its samples.
#include <cstdio>
#include <string>

#include "sound_card.h"

class WavWriter : public SampleSink {
 public:
  ~WavWriter() override { Close(); }
  bool Open(const std::string& path, uint32_t sample_rate);
  void Take(const int16_t* samples, std::size_t count) override;
  bool Close();  // false when a write failed on the way

 private:
  std::FILE* file_ = nullptr;
  uint32_t sample_rate_ = 0;
  uint64_t data_bytes_ = 0;
  bool failed_ = false;
};
