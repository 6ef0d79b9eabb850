#pragma once
// Under real pacing the emulated clock keeps to the host's, however slowly the host draws: a
// frame that comes up later than a frame's time after it was due is dropped, not drawn, so the
// clock catches up instead of waiting for the display. When every frame comes late (a host too
// slow for the PC itself) one is drawn once MaxGap has passed since the last drawing ended, so
// the picture still moves.
#include <chrono>
#include <cstdint>

#include "video_timing.h"

class FramePacer {
 public:
  using HostTime = std::chrono::steady_clock::time_point;
  static constexpr auto Lateness = std::chrono::microseconds(video_timing::FrameStart(1));
  static constexpr auto MaxGap = std::chrono::milliseconds(100);

  // The frame due on the host at `due` comes up at `now`: whether to draw it.
  bool Draw(HostTime due, HostTime now) {
    if (now - due > Lateness && drawn_any_ && now - drawn_ < MaxGap) {
      ++dropped_;
      return false;
    }
    drawn_any_ = true;
    drawn_ = now;
    return true;
  }
  // The drawing of the frame that Draw let through ended at `now`.
  void Drawn(HostTime now) { drawn_ = now; }
  uint64_t Dropped() const { return dropped_; }

 private:
  bool drawn_any_ = false;
  HostTime drawn_{};
  uint64_t dropped_ = 0;
};
