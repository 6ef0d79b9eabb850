#include "clock.h"

void MachineClock::Reset() {
  now_ = 0;
  host_start_ = std::chrono::steady_clock::now();
  due_.clear();
  at_.fill(Never);
}

void MachineClock::Schedule(ClockEvent event, uint64_t at) {
  uint64_t& slot = at_[static_cast<std::size_t>(event)];
  if (slot == at) return;
  if (slot != Never) due_.erase({slot, event});
  slot = at;
  if (at != Never) due_.insert({at, event});
}

std::optional<ClockEvent> MachineClock::TakeDue() {
  if (!EventDue()) return std::nullopt;
  ClockEvent event = due_.begin()->second;
  Schedule(event, Never);
  return event;
}

void MachineClock::SetPacing(Pacing pacing) {
  pacing_ = pacing;
  host_start_ = std::chrono::steady_clock::now() - std::chrono::microseconds(now_);
}
