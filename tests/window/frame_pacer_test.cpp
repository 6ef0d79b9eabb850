// Real pacing against a slow display, on a simulated host clock: the machine's frame loop
// (wait for the frame's time, then present) with a presenter that takes a given time to draw.
// The emulated clock must keep to the host's by dropping frames, never by waiting.
#include "frame_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "video_timing.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using HostTime = FramePacer::HostTime;

struct Outcome {
  int drawn = 0, dropped = 0;
  microseconds worst_lag{0};  // how far the host got ahead of a frame's time
  int longest_gap = 0;        // the most frames in a row not drawn
};

// `frames` emulated frames; each costs `emulate` of host time to emulate and `draw` to present.
Outcome Simulate(int frames, microseconds emulate, microseconds draw) {
  FramePacer pacer;
  const HostTime start{};
  HostTime now = start;
  Outcome run;
  int gap = 0;
  for (int k = 1; k <= frames; ++k) {
    now += emulate;
    const HostTime due = start + microseconds(video_timing::FrameStart(k));
    now = std::max(now, due);  // the machine sleeps until the frame's time
    run.worst_lag = std::max(run.worst_lag, std::chrono::duration_cast<microseconds>(now - due));
    if (pacer.Draw(due, now)) {
      now += draw;
      pacer.Drawn(now);
      ++run.drawn;
      gap = 0;
    } else {
      ++run.dropped;
      run.longest_gap = std::max(run.longest_gap, ++gap);
    }
  }
  EXPECT_EQ(static_cast<uint64_t>(run.dropped), pacer.Dropped());
  return run;
}

struct SlowCase {
  const char* name;
  microseconds draw;
  bool drops;
};

class SlowPresenter : public testing::TestWithParam<SlowCase> {};

TEST_P(SlowPresenter, DropsFramesAndKeepsTheClock) {
  const SlowCase& c = GetParam();
  const microseconds frame(video_timing::FrameStart(1));
  // 70 s of frames, emulated at 1 ms of host time each.
  Outcome run = Simulate(5000, milliseconds(1), c.draw);
  EXPECT_EQ(run.dropped > 0, c.drops);
  // The clock is never further behind than one drawing and a frame: it does not drift.
  EXPECT_LE(run.worst_lag, c.draw + 2 * frame);
  // As many frames drawn as the presenter's speed allows, give or take a frame's worth.
  const double most = std::min(1.0, frame.count() / static_cast<double>(c.draw.count()));
  EXPECT_GE(run.drawn, static_cast<int>(5000 * most / 2)) << run.drawn;
}

INSTANTIATE_TEST_SUITE_P(FramePacer, SlowPresenter,
                         testing::Values(SlowCase{"Instant", microseconds(1), false},
                                         SlowCase{"HalfAFrame", microseconds(7000), false},
                                         SlowCase{"TwoFrames", microseconds(30000), true},
                                         SlowCase{"TenthOfASecond", milliseconds(100), true},
                                         SlowCase{"HalfASecond", milliseconds(500), true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A host too slow for the PC itself (every frame late): the picture still moves, one frame
// at least every MaxGap of host time not spent drawing.
TEST(FramePacer, AHostSlowerThanThePcStillShowsFrames) {
  const microseconds frame(video_timing::FrameStart(1));
  Outcome run = Simulate(2000, frame * 2, milliseconds(5));
  EXPECT_GT(run.dropped, 0);
  const int frames_per_gap =
      static_cast<int>(std::chrono::duration_cast<microseconds>(FramePacer::MaxGap) / (frame * 2));
  EXPECT_LE(run.longest_gap, frames_per_gap + 1);
}

}  // namespace
