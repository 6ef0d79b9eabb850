#pragma once
// The card's samples on the host's speakers through SDL2 audio, under real pacing. The
// emulated clock runs up to a frame ahead of the host between frames, so samples arrive in
// bursts: a cushion of silence is queued whenever the queue has run dry, and a backlog older
// than the cushion (the emulated clock fell behind the host, or nothing sounded for a while)
// is cut to it so that the sound stays with the picture.
#include <cstdint>
#include <string>

#include "sound_card.h"

class AudioOutput : public SampleSink {
 public:
  static constexpr uint32_t CushionMs = 60;
  ~AudioOutput() override { Close(); }
  bool Open(uint32_t sample_rate, std::string& error);
  void Take(const int16_t* samples, std::size_t count) override;
  void Drain();  // waits until what is queued has been played, at most a second
  void Close();
  uint32_t QueuedBytes() const;
  uint32_t CushionBytes() const { return cushion_bytes_; }

 private:
  [[maybe_unused]] uint32_t device_ = 0;  // unused where the build has no speakers
  uint32_t cushion_bytes_ = 0;
};
