#pragma once
// A host sound device of the tests' own, on a host clock that the test moves: it takes a
// period of samples from its queue whenever its own clock (a share faster or slower than the
// host's) starts the next period, as SDL's callback does, and keeps each sample it played with
// the host time it was heard. A period that finds the queue short is made up with silence: a
// gap, once the first samples have arrived.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "audio_device.h"

class SimulatedDevice : public AudioDevice {
 public:
  struct Heard {
    int16_t Value;
    double AtMs;  // host time since the device was opened
  };
  struct Gap {
    double AtMs;
    double LengthMs;
  };

  // `clock` is the host's time, read whenever the device is asked or given something.
  SimulatedDevice(const HostTime& clock, double rate, std::size_t period)
      : clock_(clock), opened_(clock), rate_(rate), period_(period) {}

  std::size_t QueuedSamples() const override {
    Play();
    return queue_.size();
  }
  void Queue(const int16_t* samples, std::size_t count) override {
    Play();
    queue_.insert(queue_.end(), samples, samples + count);
    fed_ = true;
  }
  std::size_t PeriodSamples() const override { return period_; }

  // Plays every period that has started by the host's time now.
  void Play() const {
    double now_ms = std::chrono::duration<double, std::milli>(clock_ - opened_).count();
    for (;;) {
      double start_ms = static_cast<double>(periods_) * static_cast<double>(period_) * 1000 / rate_;
      if (start_ms > now_ms) break;
      ++periods_;
      std::size_t take = std::min(period_, queue_.size());
      for (std::size_t i = 0; i < period_; ++i) {
        double at = start_ms + static_cast<double>(i) * 1000 / rate_;
        if (i < take) {
          heard_.push_back({queue_.front(), at});
          queue_.pop_front();
        } else if (fed_) {
          if (!gaps_.empty() && gaps_.back().AtMs + gaps_.back().LengthMs >= at - 0.001) {
            gaps_.back().LengthMs += 1000 / rate_;
          } else {
            gaps_.push_back({at, 1000 / rate_});
          }
        }
      }
    }
  }
  const std::vector<Heard>& HeardSamples() const { return heard_; }
  const std::vector<Gap>& Gaps() const { return gaps_; }
  HostTime Opened() const { return opened_; }

 private:
  const HostTime& clock_;
  HostTime opened_;
  double rate_;
  std::size_t period_;
  mutable std::deque<int16_t> queue_;
  mutable uint64_t periods_ = 0;
  mutable std::vector<Heard> heard_;
  mutable std::vector<Gap> gaps_;
  bool fed_ = false;
};
