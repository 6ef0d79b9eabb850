#pragma once
// DOSPC_WAV: the card's samples as a 16-bit mono PCM WAV file. The sizes in the header are put
// in when the recording ends, so a regular file always holds the data its header counts (a
// file that fails on the way is dropped whole). A pipe or a device cannot be written back:
// there the header carries the largest sizes, as streamed WAV does.
#include <memory>
#include <string>

#include "byte_sink.h"
#include "output_file.h"
#include "sound_card.h"

class WavWriter : public SampleSink {
 public:
  ~WavWriter() override { Close(); }
  // A file of the writer's own, put in place at Close.
  bool Open(const std::string& path, uint32_t sample_rate);
  // Into a sink that whoever opened it finishes after Close.
  void Open(ByteSink* sink, uint32_t sample_rate);
  void Take(const int16_t* samples, std::size_t count) override;
  bool Close();  // false when the writer's own file could not be written

 private:
  ByteSink* sink_ = nullptr;
  std::unique_ptr<OutputFile> own_;
  uint32_t sample_rate_ = 0;
  uint64_t data_bytes_ = 0;
};
