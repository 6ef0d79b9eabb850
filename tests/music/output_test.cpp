// The speakers under real pacing, on a host clock and a sound device of the tests' own: the
// delay from emulated time to what is heard stays at the target whatever the device's clock
// does, with no gap, corrected by single samples only.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <vector>

#include "display.h"
#include "host_loop.h"
#include "music_fixture.h"
#include "output_stage.h"
#include "pc_sound.h"
#include "simulated_device.h"
#include "speaker_feed.h"
#include "video_timing.h"

namespace {

// Speakers nobody hears yet (a page before its first gesture) take no samples: a card with no
// sink taking makes none, and its samples resume at the time a sink takes them again. A sink
// that always takes (a recording) gets every sample all the same.
TEST(SoundCard, MakesSamplesOnlyForSinksThatTakeThem) {
  struct Gated : Capture {
    bool open = false;
    bool Taking() const override { return open; }
  };
  for (bool recorded : {false, true}) {
    SCOPED_TRACE(recorded ? "with a recording" : "alone");
    SoundCard card;
    Gated speakers;
    Capture recording;
    card.Attach(&speakers);
    if (recorded) card.Attach(&recording);
    card.Write(0, 0x01, 0x20);
    card.RenderTo(1000000);
    EXPECT_TRUE(speakers.samples.empty());
    speakers.open = true;
    card.RenderTo(1500000);
    EXPECT_EQ(speakers.samples.size(),
              SoundCard::SamplesBefore(1500000) - SoundCard::SamplesBefore(1000000));
    EXPECT_EQ(recording.samples.size(), recorded ? SoundCard::SamplesBefore(1500000) : 0u);
  }
}

// The card keeps its writes until the samples reach them: made at every write, at every
// frame, in blocks at odd times or once at the end, the samples are the ones a chip written
// at each write's time makes, and every status read (the program's timer polling, whose
// answers decide its next writes) answers as that chip does.
TEST(SoundCard, SamplesMadeLateAreTheSamplesMadeAtEachWrite) {
  enum Schedule { EveryWrite, EveryFrame, OddBlocks, AtTheEnd };
  constexpr uint64_t kEnd = 600000;
  struct Write {
    uint64_t at;
    uint8_t reg, value;
  };
  // A note and a pitch change on channel 0, timer 1 polled every 3 ms and restarted when seen.
  const std::vector<Write> notes = {
      {0, 0x01, 0x20},      {0, 0x20, 0x01},     {0, 0x23, 0x01},      {0, 0x43, 0x00},
      {0, 0x63, 0xF4},      {0, 0x83, 0x26},     {0, 0x02, 0xC0},      {1000, 0x04, 0x01},
      {10003, 0xA0, 0x57},  {10003, 0xB0, 0x31}, {150001, 0xA0, 0x98}, {300000, 0xB0, 0x11},
      {450000, 0xA0, 0x00}, {450000, 0xB0, 0x00}};
  std::vector<int16_t> reference;
  std::vector<uint8_t> reference_status;
  for (Schedule schedule : {EveryWrite, EveryFrame, OddBlocks, AtTheEnd}) {
    SCOPED_TRACE(testing::Message() << "schedule " << schedule);
    Opl2 chip;
    uint64_t made = 0;
    SoundCard card;
    Capture dac;
    card.AttachChip(&dac);
    std::vector<uint8_t> status;
    uint64_t next_block = 7777;
    auto at_time = [&](uint64_t at) {  // the reference chip up to `at`
      for (uint64_t target = SoundCard::SamplesBefore(at); made < target; ++made) {
        if (schedule == EveryWrite) reference.push_back(output_stage::DacWord(chip.Sample()));
      }
      if (schedule == EveryFrame && at % 14286 == 0) card.RenderTo(at);
      if (schedule == OddBlocks && at >= next_block) {
        card.RenderTo(at);
        next_block += 7777 + (next_block % 3) * 5000;
      }
    };
    auto write = [&](uint64_t at, uint8_t reg, uint8_t value) {
      at_time(at);
      if (schedule == EveryWrite) chip.Write(reg, value);
      card.Write(at, reg, value);
      if (schedule == EveryWrite) card.RenderTo(at);
    };
    std::size_t next = 0;
    for (uint64_t at = 0; at < kEnd; ++at) {
      for (; next < notes.size() && notes[next].at == at; ++next)
        write(at, notes[next].reg, notes[next].value);
      if (at % 3000 == 1500) {
        at_time(at);
        uint8_t read = card.ReadStatus(at);
        if (schedule == EveryWrite) {
          EXPECT_EQ(read, chip.Status()) << "at " << at;
        }
        status.push_back(read);
        if (read & 0x40) {
          write(at, 0x04, 0x80);
          write(at, 0x04, 0x01);
        }
      } else if (at % 14286 == 0) {
        at_time(at);
      }
    }
    card.RenderTo(kEnd);
    at_time(kEnd);
    if (schedule == EveryWrite) reference_status = status;
    EXPECT_EQ(status, reference_status);
    ASSERT_EQ(dac.samples.size(), SoundCard::SamplesBefore(kEnd));
    EXPECT_EQ(dac.samples, reference);
    EXPECT_EQ(card.Register(0xA0), 0x00);
  }
  EXPECT_GT(std::count_if(reference_status.begin(), reference_status.end(),
                          [](uint8_t s) { return s & 0x40; }),
            20);
  EXPECT_GT(Loudest(reference), 1000);
}

constexpr double kRate = Opl::SampleRate;
constexpr std::size_t kPeriod = 512;  // what SDL's devices take at a time here, about 10 ms
constexpr int kQuiet = 64;  // the chip's floor after two voices' release is a few dozen units

TEST(Speakers, TheDelayStaysAtTheTargetWithNoGapWhateverTheDevicesClock) {
  struct Case {
    double share;  // of the device's clock over the host's
    double busy_ms;
  };
  const Case cases[] = {{0, 13}, {0.02, 13}, {-0.02, 13}, {0.02, 1}, {-0.02, 1}, {0.005, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "device " << c.share * 100 << "%, busy " << c.busy_ms);
    FeedRun run = RunFeed(c.share, 30, c.busy_ms);
    EXPECT_TRUE(run.whole_start);
    ASSERT_GT(run.index.size(), 28 * kRate);
    EXPECT_LE(run.longest_gap_ms, 2.0);
    EXPECT_EQ(run.refills, 0u);
    double low = 1e9, high = -1e9, step = 0;
    std::size_t last_correction = 0, closest = SIZE_MAX;
    for (std::size_t i = 0; i < run.index.size(); ++i) {
      low = std::min(low, run.delay_ms[i]);
      high = std::max(high, run.delay_ms[i]);
      if (i == 0) continue;
      step = std::max(step, std::abs(run.delay_ms[i] - run.delay_ms[i - 1]));
      uint64_t advance = run.index[i] - run.index[i - 1];
      ASSERT_LE(advance, 2u) << "more than one sample dropped at " << i;
      if (advance != 1) {  // a dropped or repeated sample, at least 1/MaxCorrection apart
        if (last_correction) closest = std::min(closest, i - last_correction);
        last_correction = i;
      }
    }
    EXPECT_GE(low, SpeakerFeed::TargetMs - 10);
    EXPECT_LE(high, SpeakerFeed::TargetMs + 10);
    EXPECT_LE(step, 5.0);
    if (closest != SIZE_MAX) {
      EXPECT_GE(closest, static_cast<std::size_t>(1 / SpeakerFeed::MaxCorrection) - 1);
    }
    if (c.share == 0) {  // a device on the host's clock hears the samples as they were made
      EXPECT_EQ(last_correction, 0u);
    } else {
      // Over 30 s the corrections take up the drift: 2% of the samples, less what sets the delay.
      EXPECT_NEAR(static_cast<double>(run.repeated) - static_cast<double>(run.dropped),
                  c.share * 30 * kRate, 0.02 * kRate);
    }
    std::printf(
        "device %+.1f%% busy %2.0f ms: delay %.1f-%.1f ms, largest step %.3f ms, "
        "%llu dropped, %llu repeated\n",
        c.share * 100, c.busy_ms, low, high, step, static_cast<unsigned long long>(run.dropped),
        static_cast<unsigned long long>(run.repeated));
  }
}

// A host that stops for longer than the delay leaves one gap; the queue is filled up again and
// the delay steered back to the target once the emulated clock has caught up.
TEST(Speakers, AfterAStallLongerThanTheDelayTheDelayIsSetAgain) {
  FeedRun run = RunFeed(0, 8, 5, 150);
  EXPECT_EQ(run.refills, 1u);
  EXPECT_GT(run.longest_gap_ms, 20.0);
  ASSERT_FALSE(run.delay_ms.empty());
  EXPECT_NEAR(run.delay_ms.front(), SpeakerFeed::TargetMs, 10);
  EXPECT_NEAR(run.delay_ms.back(), SpeakerFeed::TargetMs, 10);
}

// A held two-second note under a 125 ms metronome, on a real-paced PC whose card records and
// plays to the speakers: they hear every 15 ms of it, 60 +- 10 ms after emulated time, and
// what they hear is the recording sample for sample, whether the card makes the samples at
// every frame or in blocks when the speakers run low, as a page's player asks for them.
class HeldNote : public testing::TestWithParam<bool> {};

TEST_P(HeldNote, AHeldNoteAndAMetronomeReachTheSpeakersWholeAndOnTime) {
  const bool on_demand = GetParam();
  MusicBlock m;
  m.Delta(0).On(0, 57);
  for (int beat = 0; beat < 16; ++beat) m.Delta(beat ? 9 : 0).On(1, 81).Delta(3).Off(1, 81);
  m.Delta(9).Off(0, 57).Delta(48).End();
  MusicPc pc(nullptr, Tap::Speakers);
  HostTime clock = std::chrono::steady_clock::now();
  pc.machine.SetPacing(Pacing::Real);
  // A page's worklet takes 128 samples of a 48 kHz context at a time.
  SimulatedDevice device(clock, kRate, on_demand ? 133 : kPeriod);
  if (on_demand) device.wanted_below_ms = 36;
  pc.capture.wants = !on_demand;  // the recording takes what the speakers ask for
  SpeakerFeed feed(device, Opl::SampleRate, [&] { return clock; });
  pc.card.Attach(&feed);
  int frames = 0, served = 0;
  SimulatedHost host(clock);
  HostTime start;  // the host time of emulated time 0
  int behind = 0;  // sleeps before which the card had not made the samples up to their time
  host.before_sleep = [&](HostTime deadline) {
    auto at = std::chrono::duration_cast<std::chrono::microseconds>(deadline - start).count();
    if (pc.capture.samples.size() < SoundCard::SamplesBefore(static_cast<uint64_t>(at))) ++behind;
  };
  RunProgramOn(
      pc.machine,
      [&] {
        pc.RunFor(700000);  // the PC starts in silence
        pc.Play(CmfFile({kSine, kSine}, m));
        pc.RunFor(2800000);
      },
      &host,
      [&](uint64_t at_us, HostTime host_at) {
        ++frames;
        if (pc.card.Serve(at_us)) {
          ++served;
          feed.CatchUp(host_at);
        }
        start = host_at - std::chrono::microseconds(at_us);
      });
  pc.card.RenderTo(pc.machine.Now());
  clock += std::chrono::milliseconds(200);
  device.Play();

  const std::vector<int16_t>& recorded = pc.capture.samples;
  const std::vector<SimulatedDevice::Heard>& heard = device.HeardSamples();
  Extent note = Sounding(recorded, kQuiet);
  ASSERT_GT(note.first, 0);
  ASSERT_NEAR((note.last - note.first) / kRate, 2.0, 0.05);
  std::size_t first_heard = 0;
  while (first_heard < heard.size() && heard[first_heard].Value == 0) ++first_heard;
  ASSERT_GE(first_heard, static_cast<std::size_t>(note.first));
  const std::size_t offset = first_heard - static_cast<std::size_t>(note.first);
  ASSERT_GE(heard.size(), offset + recorded.size()) << "samples were dropped after the first";
  const double opened_ms =
      std::chrono::duration<double, std::milli>(device.Opened() - start).count();
  std::size_t differing = 0;
  double low = 1e9, high = -1e9;
  for (std::size_t i = static_cast<std::size_t>(note.first); i < recorded.size(); ++i) {
    if (heard[offset + i].Value != recorded[i]) ++differing;
    double delay = opened_ms + heard[offset + i].AtMs - static_cast<double>(i) * 1000 / kRate;
    low = std::min(low, delay);
    high = std::max(high, delay);
  }
  if (on_demand) {
    // A block every second or third frame, of 2 or 3 frames' samples.
    EXPECT_LT(served, frames * 6 / 10);
    EXPECT_GT(served, frames / 4);
  } else {
    EXPECT_EQ(behind, 0);
    EXPECT_EQ(served, frames);
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_GE(low, 50.0);
  EXPECT_LE(high, 70.0);
  // Every 15 ms from the first note to its end holds sound, and nothing is missing after it.
  const std::size_t window = static_cast<std::size_t>(0.015 * kRate);
  for (std::size_t at = offset + static_cast<std::size_t>(note.first);
       at + window <= offset + static_cast<std::size_t>(note.last); at += window) {
    std::vector<int16_t> part;
    for (std::size_t i = at; i < at + window; ++i) part.push_back(heard[i].Value);
    ASSERT_GT(Loudest(part), kQuiet) << "silence heard at " << heard[at].AtMs << " ms";
  }
  const double end_ms = heard[offset + recorded.size() - 1].AtMs;
  for (const SimulatedDevice::Gap& g : device.Gaps()) EXPECT_GT(g.AtMs, end_ms);
  std::printf(
      "heard %.1f-%.1f ms after emulated time, %llu dropped, %llu repeated, %d of %d frames made "
      "samples\n",
      low, high, static_cast<unsigned long long>(feed.Dropped()),
      static_cast<unsigned long long>(feed.Repeated()), served, frames);
}

INSTANTIATE_TEST_SUITE_P(Speakers, HeldNote, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) {
                           return p.param ? "InBlocksOnDemand" : "AtEveryFrame";
                         });

}  // namespace
