#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "audio_output.h"
#include "opl.h"

namespace {

// SDL's dummy device plays nothing but takes samples at the real rate, as a sound card does.
class Speakers : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(out.Open(Opl::SampleRate, error)) << error;
  }
  void TearDown() override {
    out.Close();
    unsetenv("SDL_AUDIODRIVER");
  }
  AudioOutput out;
};

// The queue only ever shrinks by itself, so these upper bounds hold however the host runs.
TEST_F(Speakers, ADryQueueGetsACushionAndABacklogIsCutToIt) {
  const uint32_t cushion = out.CushionBytes();
  EXPECT_EQ(cushion, Opl::SampleRate * AudioOutput::CushionMs / 1000 * 2);
  std::vector<int16_t> tick(777, 1000);
  out.Take(tick.data(), tick.size());
  EXPECT_LE(out.QueuedBytes(), cushion);
  std::vector<int16_t> long_silence(10 * Opl::SampleRate, 0);  // ten seconds behind at once
  out.Take(long_silence.data(), long_silence.size());
  EXPECT_LE(out.QueuedBytes(), cushion);
  for (int i = 0; i < 3; ++i) out.Take(tick.data(), tick.size());
  EXPECT_LE(out.QueuedBytes(), cushion + 3 * 2 * tick.size());
}

}  // namespace
