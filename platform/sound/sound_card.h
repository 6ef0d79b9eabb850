#pragma once
// The PC's FM card, an AdLib: an OPL2 on ports 388h (index on write, status on read) and 389h
// (data), its samples following the emulated clock, and its output stage (output_stage.h).
// Sample n belongs to emulated time n / 49716 s; a register write at time t acts from the
// first sample at or after t, so what comes out depends only on when things happen on the
// clock, never on the host. The samples are made when somebody asks for them (RenderTo),
// the writes kept until the samples reach them; a status read at t sees the card's own
// timers as of the sample times before t, however far behind the samples are.
// Emulated: the index latch, register writes and status reads at their emulated time, the
// samples between them, the DAC's word and the output capacitor. Not emulated: the waits a
// real card needs between writes (3.3 us after an index write, 23 us after a data write): a
// write that comes sooner still takes effect; whoever drives the card counts them (the
// resident driver does, cost.h). Reads of 389h (a YM3812 answers only at A0 = 0).
// Sources: the AdLib programming guide (ports, waits, detection) and the YM3812 application
// manual (register map, timing of register writes).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "opl.h"
#include "output_stage.h"

// Where the card's samples go: 16-bit signed mono at Opl::SampleRate.
struct SampleSink {
  virtual ~SampleSink() = default;
  virtual void Take(const int16_t* samples, std::size_t count) = 0;
  // Whether the sink takes samples now: speakers nobody can hear yet (a page before its first
  // gesture) take none, and the card skips what would have gone to them.
  virtual bool Taking() const { return true; }
  // Whether the sink asks for its samples now: a recording at every frame, a page's player
  // when what it holds runs low.
  virtual bool Wants() const { return true; }
};

// Where the card's register writes go, each at its emulated microsecond.
struct RegisterSink {
  virtual ~RegisterSink() = default;
  virtual void Written(uint64_t at_us, uint8_t reg, uint8_t value) = 0;
};

class PortBus;

class SoundCard {
 public:
  // A card with no sink taking samples makes none (its registers follow the writes and its
  // timers run on; its samples resume at the time a sink takes them again); sinks are attached
  // before the program runs. Attach gives what the speakers get, after the output stage;
  // AttachChip the DAC's word before it.
  void Attach(SampleSink* sink) { sinks_.push_back(sink); }
  void Detach(SampleSink* sink) { std::erase(sinks_, sink); }
  void AttachChip(SampleSink* sink) { chip_sinks_.push_back(sink); }
  void AttachRegisters(RegisterSink* sink) { register_sinks_.push_back(sink); }
  // Whether any sink takes samples: the speakers' or a recording's.
  bool HasSinks() const { return !sinks_.empty() || !chip_sinks_.empty(); }
  // Called once, at the first register write, before the samples up to it are made: a sink
  // may be attached there that needs no samples from before the card was used.
  void OnFirstWrite(std::function<void()> first) { first_write_ = std::move(first); }

  // The ports 388h and 389h, installed on the bus; each as the bus gives it.
  void Install(PortBus& bus);
  void WriteIndex(uint8_t index) { index_ = index; }
  void WriteData(uint64_t at_us, uint8_t value) { Write(at_us, index_, value); }
  uint8_t ReadStatus(uint64_t at_us);

  void Write(uint64_t at_us, uint8_t reg, uint8_t value);
  // Makes every sample that belongs to a time before `at_us`; earlier times do nothing.
  void RenderTo(uint64_t at_us);
  // Makes them if a sink that takes samples asks for them now (whether one did); with no sink
  // taking, lets the time pass without them.
  bool Serve(uint64_t at_us);
  static uint64_t SamplesBefore(uint64_t at_us) {
    return (at_us * Opl::SampleRate + 999999) / 1000000;
  }
  // The last value written to a register, whether or not the samples have reached it.
  uint8_t Register(uint8_t reg) const { return registers_[reg]; }

 private:
  // Writes kept for the samples beyond this many are made without being asked for.
  static constexpr std::size_t kMostPending = 4096;
  struct PendingWrite {
    uint64_t sample;  // the first sample it acts on
    uint8_t reg, value;
  };
  void Make(uint64_t target);
  // Whether any sink takes samples now.
  bool Taking() const {
    auto taking = [](const SampleSink* s) { return s->Taking(); };
    return std::any_of(sinks_.begin(), sinks_.end(), taking) ||
           std::any_of(chip_sinks_.begin(), chip_sinks_.end(), taking);
  }
  Opl opl_;
  uint8_t index_ = 0;
  uint64_t made_ = 0;
  std::vector<PendingWrite> pending_;
  std::array<uint8_t, 256> registers_{};
  OplTimers timers_;    // the status's, ahead of the samples
  uint64_t timed_ = 0;  // sample times the timers have passed
  output_stage::HighPass high_pass_;
  std::vector<SampleSink*> sinks_;
  std::vector<SampleSink*> chip_sinks_;
  std::vector<RegisterSink*> register_sinks_;
  std::function<void()> first_write_;
};
