#pragma once
// The machine's one clock: emulated microseconds since power-on, the host time it is paced
// against, and when each of the machine's events is next due, kept in time order. Events due
// at the same microsecond run in the order of ClockEvent: a key's release, the timer's IRQ 0
// (the BIOS tick among its handlers), the frame.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

enum class Pacing { Virtual, Real };

enum class ClockEvent : uint8_t { KeyRelease, TimerFire, Frame };

class MachineClock {
 public:
  static constexpr uint64_t Never = UINT64_MAX;
  using HostTime = std::chrono::steady_clock::time_point;

  // Time 0, nothing due; the host's time starts now.
  void Reset();

  uint64_t Now() const { return now_; }
  void Spend(uint64_t us) { now_ += us; }
  void MoveTo(uint64_t t) { now_ = t; }

  // When `event` is next due; Never takes it off.
  void Schedule(ClockEvent event, uint64_t at);
  uint64_t DueAt(ClockEvent event) const { return at_[static_cast<std::size_t>(event)]; }
  // The earliest due time, Never when nothing is due.
  uint64_t Next() const { return due_.empty() ? Never : due_.begin()->first; }
  bool EventDue() const { return now_ >= Next(); }
  // The earliest event due by now, taken off the schedule.
  std::optional<ClockEvent> TakeDue();

  Pacing GetPacing() const { return pacing_; }
  // Real pacing keeps emulated time with the host's from now on.
  void SetPacing(Pacing pacing);
  // The host time at which emulated time `at` is due under real pacing.
  HostTime HostDeadline(uint64_t at) const { return host_start_ + std::chrono::microseconds(at); }

 private:
  uint64_t now_ = 0;
  Pacing pacing_ = Pacing::Virtual;
  HostTime host_start_;
  std::array<uint64_t, 4> at_{Never, Never, Never, Never};
  std::set<std::pair<uint64_t, ClockEvent>> due_;
};
