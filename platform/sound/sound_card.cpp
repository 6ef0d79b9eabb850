#include "sound_card.h"

#include <algorithm>
#include <array>

#include "port_bus.h"
#include "ports.h"

void SoundCard::Install(PortBus& bus) {
  bus.Install(
      FmIndexPort, [this](uint64_t at) { return ReadStatus(at); },
      [this](uint64_t, uint8_t v) { WriteIndex(v); });
  bus.Install(FmDataPort, nullptr, [this](uint64_t at, uint8_t v) { WriteData(at, v); });
}

uint8_t SoundCard::ReadStatus(uint64_t at_us) {
  uint64_t sample = SamplesBefore(at_us);
  if (sample > timed_) {
    timers_.Skip(sample - timed_);
    timed_ = sample;
  }
  return timers_.Status();
}

void SoundCard::Write(uint64_t at_us, uint8_t reg, uint8_t value) {
  ReadStatus(at_us);  // the timers up to the write
  timers_.Write(reg, value);
  registers_[reg] = value;
  // A sink attached at the first write takes the samples from here on.
  const bool first = static_cast<bool>(first_write_);
  if (first) std::exchange(first_write_, nullptr)();
  pending_.push_back({SamplesBefore(at_us), reg, value});
  if (first || pending_.size() > kMostPending) RenderTo(at_us);
  for (RegisterSink* sink : register_sinks_) sink->Written(at_us, reg, value);
}

void SoundCard::RenderTo(uint64_t at_us) {
  const uint64_t target = SamplesBefore(at_us);
  std::size_t done = 0;
  for (; done < pending_.size() && pending_[done].sample <= target; ++done) {
    Make(pending_[done].sample);
    opl_.Write(pending_[done].reg, pending_[done].value);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
  Make(target);
}

bool SoundCard::Serve(uint64_t at_us) {
  auto asks = [](const SampleSink* s) { return s->Taking() && s->Wants(); };
  const bool asked = std::any_of(sinks_.begin(), sinks_.end(), asks) ||
                     std::any_of(chip_sinks_.begin(), chip_sinks_.end(), asks);
  // With nobody taking, the time passes unheard at once: a sink that starts taking later
  // takes the samples from then on, not a backlog.
  if (asked || !Taking()) RenderTo(at_us);
  return asked;
}

void SoundCard::Make(uint64_t target) {
  if (target <= made_) return;
  if (!Taking()) {
    opl_.Skip(target - made_);
    made_ = target;
    return;
  }
  std::array<int16_t, 1024> dac, out;
  while (made_ < target) {
    std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(dac.size(), target - made_));
    for (std::size_t i = 0; i < n; ++i) {
      dac[i] = output_stage::DacWord(opl_.Sample());
      out[i] = high_pass_.Filter(dac[i]);
    }
    for (SampleSink* sink : chip_sinks_) {
      if (sink->Taking()) sink->Take(dac.data(), n);
    }
    for (SampleSink* sink : sinks_) {
      if (sink->Taking()) sink->Take(out.data(), n);
    }
    made_ += n;
  }
}
