#pragma once
// The host's speakers through SDL2 audio (on Windows waveOut): a queue at the card's rate that
// the device plays at its own clock.
#include <cstdint>
#include <string>

#include "audio_device.h"

class AudioOutput : public AudioDevice {
 public:
  ~AudioOutput() override { Close(); }
  bool Open(uint32_t sample_rate, std::string& error);
  std::size_t QueuedSamples() const override;
  void Queue(const int16_t* samples, std::size_t count) override;
  std::size_t PeriodSamples() const override;
  bool Playing() const override;
  bool Wanted() const override;
  void Made(std::size_t count) override;
  void Drain();  // waits until what is queued has been played, at most a second
  void Close();

 private:
  [[maybe_unused]] uint32_t device_ = 0;  // unused where the build has no speakers
  std::size_t period_ = 0;
  struct WaveOut;                             // Windows: the waveOut device and its blocks
  [[maybe_unused]] WaveOut* wave_ = nullptr;  // made by Open, freed by Close
};
