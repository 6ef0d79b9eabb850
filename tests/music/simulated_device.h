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
#include <functional>
#include <vector>

#include "audio_device.h"
#include "display.h"
#include "sound_card.h"
#include "speaker_feed.h"
#include "video_timing.h"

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
  // Asks for samples only while it holds less than this (0: at every frame), as a page's
  // player does.
  double wanted_below_ms = 0;
  bool Wanted() const override {
    return wanted_below_ms <= 0 ||
           static_cast<double>(QueuedSamples()) * 1000 / rate_ < wanted_below_ms;
  }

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

// A host of the tests' own for a real-paced machine: its sleeps move the host clock to their
// deadline, and each frame then keeps the host busy for up to 12 ms (varying), as drawing and
// the program's work do.
class SimulatedHost : public Display {
 public:
  explicit SimulatedHost(HostTime& clock) : clock_(clock) {}
  void Present(const Machine&) override {
    random_ = random_ * 1664525 + 1013904223;
    clock_ += std::chrono::microseconds(random_ % 12000);
  }
  void WaitUntil(const Machine&, KeyInput&, HostTime deadline) override {
    if (before_sleep) before_sleep(deadline);
    clock_ = std::max(clock_, deadline);
  }
  std::function<void(HostTime deadline)> before_sleep;  // what a test checks at each sleep

 private:
  HostTime& clock_;
  uint32_t random_ = 1;
};

// Sample n of a stream that tells where it came from: 1 + n modulo 30000, never silence. The
// stream starts after a second of silence, as a program starts its music.
inline constexpr uint64_t kLead = Opl::SampleRate;
inline int16_t Marked(uint64_t n) { return static_cast<int16_t>(1 + n % 30000); }
inline int16_t Stream(uint64_t n) { return n < kLead ? 0 : Marked(n - kLead); }

struct FeedRun {
  std::vector<uint64_t> index;  // the stream sample each heard sample is, from the first one
  std::vector<double> delay_ms;
  double longest_gap_ms = 0;
  uint64_t dropped = 0, repeated = 0, refills = 0;
  bool whole_start = false;  // the first sample heard is the stream's first
};

// The speaker feed on a simulated host and device, with emulated frames as real pacing runs
// them: the PC computes a frame in up to `busy_ms` of host
// time after the last frame's time (varying from frame to frame), its samples reach the feed
// in two parts, the frame ends with a catch-up and the host sleeps to the frame's time. A
// stall holds the host `stall_ms` once, at 5 s.
inline FeedRun RunFeed(double device_share, double seconds, double busy_ms, double stall_ms = 0) {
  const HostTime origin = HostTime{} + std::chrono::hours(1);
  HostTime clock = origin;
  SimulatedDevice device(clock, double(Opl::SampleRate) * (1 + device_share), 512);
  SpeakerFeed feed(device, Opl::SampleRate, [&] { return clock; });
  auto host = [&](uint64_t us) { return origin + std::chrono::microseconds(us); };
  uint64_t made = 0, previous = 0;
  uint32_t random = 12345;
  std::vector<int16_t> block;
  auto give = [&](uint64_t until) {
    block.clear();
    for (; made < until; ++made) block.push_back(Stream(made));
    feed.Take(block.data(), block.size());
  };
  for (uint64_t frame = 1;; ++frame) {
    uint64_t at = video_timing::FrameStart(frame);
    if (at > seconds * 1e6) break;
    random = random * 1664525 + 1013904223;
    double busy = busy_ms * (random >> 8) / double(1 << 24);
    if (stall_ms > 0 && previous < 5000000 && at >= 5000000) busy += stall_ms;
    clock = host(previous) + std::chrono::microseconds(static_cast<int64_t>(busy * 1000));
    uint64_t until = SoundCard::SamplesBefore(at);
    give((made + until) / 2);
    give(until);
    feed.CatchUp(host(at));
    clock = std::max(clock, host(at));
    previous = at;
  }
  device.Play();
  FeedRun run;
  run.dropped = feed.Dropped();
  run.repeated = feed.Repeated();
  run.refills = feed.Refills();
  uint64_t n = 0;
  bool started = false;
  for (const SimulatedDevice::Heard& h : device.HeardSamples()) {
    if (h.Value == 0) continue;  // the silence before the stream, or filled in after a stall
    if (started) {
      n += static_cast<uint64_t>((h.Value - Marked(n) + 30000) % 30000);
    } else {
      run.whole_start = h.Value == Marked(0);
    }
    started = true;
    run.index.push_back(n);
    run.delay_ms.push_back(h.AtMs -
                           static_cast<double>(kLead + n) * 1000 / double(Opl::SampleRate));
  }
  double last_heard = device.HeardSamples().empty() ? 0 : device.HeardSamples().back().AtMs;
  for (const SimulatedDevice::Gap& g : device.Gaps()) {
    if (g.AtMs < last_heard) run.longest_gap_ms = std::max(run.longest_gap_ms, g.LengthMs);
  }
  return run;
}
