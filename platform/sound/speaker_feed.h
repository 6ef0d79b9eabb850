#pragma once
// The card's samples on their way to a host sound device under real pacing, a steady
// TargetMs behind emulated time. The device's clock is not the host's: SDL's devices run up
// to 2% fast or slow, which moves the delay by up to 20 ms a second. At every catch-up the
// feed measures the delay of the newest sample and steers it back by dropping or repeating
// single samples, spread out evenly (at most one in 1 / MaxCorrection), so the sound never
// breaks off. Until the card first sounds the corrections fall on silence and no dead band
// applies: the delay is set exactly and the device's drift learnt before the music starts.
// Only a queue that has run dry (the host stalled longer than the delay) is filled up with
// silence again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "audio_device.h"
#include "sound_card.h"

class SpeakerFeed : public SampleSink {
 public:
  using Clock = std::function<HostTime()>;
  static constexpr double TargetMs = 60;
  static constexpr double DeadBandMs = 3;        // a device on the host's clock is left alone
  static constexpr double MaxCorrection = 0.05;  // of the samples, dropped or repeated

  SpeakerFeed(AudioDevice& device, uint32_t sample_rate, Clock now);
  void Take(const int16_t* samples, std::size_t count) override;
  bool Taking() const override { return device_.Playing(); }
  bool Wants() const override { return device_.Wanted(); }
  // Called once the card has made every sample before emulated time `host_at` stands for:
  // measures the delay and sets the correction for the samples that follow.
  void CatchUp(HostTime host_at);

  uint64_t Dropped() const { return dropped_; }
  uint64_t Repeated() const { return repeated_; }
  uint64_t Refills() const { return refills_; }  // the queue had run dry

 private:
  void Fill(std::size_t silence);

  AudioDevice& device_;
  double rate_;
  Clock now_;
  static constexpr std::size_t kWindow = 16;
  bool started_ = false;
  bool sounded_ = false;  // a sample other than silence has come
  bool settled_ = false;  // the delay was set from a whole window of measurements
  std::array<double, kWindow> measured_{};
  std::size_t measurements_ = 0;
  std::vector<int16_t> pending_;  // taken before the first catch-up
  HostTime last_;
  double integral_ = 0;    // the correction that the device's drift needs
  double correction_ = 0;  // share of the samples: > 0 dropped, < 0 repeated
  double owed_ = 0;        // samples to drop (> 0) or repeat (< 0), carried over
  uint64_t dropped_ = 0;
  uint64_t repeated_ = 0;
  uint64_t refills_ = 0;
  std::vector<int16_t> out_;
};
