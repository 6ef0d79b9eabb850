// DOSPC_VIDEO's files read back with FFmpeg's decoders and held against the renderer's frames
// and the card's samples of the same run.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>

#include "decoded_video.h"
#include "files.h"
#include "frame_capture.h"
#include "machine.h"
#include "none.h"
#include "output_file.h"
#include "pc_fixture.h"
#include "shell.h"
#include "vga.h"
#include "video_file.h"
#include "video_timing.h"

namespace {

constexpr int kSteps = 30;     // of 10 ms: a run of about 300 ms
constexpr int kToneStep = 10;  // the tone starts at about 100 ms
constexpr double kToneHz = 440.0;
uint64_t g_tone_at_us = 0;  // when the last run started its tone

// Everything the run gave its outputs: the renderer's frame of each number (the last one drawn
// again at the end), and the card's samples, as DOSPC_WAV has them.
struct RunOutputs : FrameSink, SampleSink {
  FrameSink* video = nullptr;
  std::map<uint64_t, std::unique_ptr<Frame>> frames;
  std::vector<int16_t> samples;
  uint64_t end_us = 0;
  bool finished = false;
  std::string error;

  void AddFrame(const Frame& frame, uint64_t number) override {
    frames[number] = std::make_unique<Frame>(frame);
    if (video) video->AddFrame(frame, number);
  }
  void Take(const int16_t* s, std::size_t count) override {
    samples.insert(samples.end(), s, s + count);
  }
};

void ToneOn(SoundCard& card, uint64_t at) {
  // One sine on channel 0: a silent modulator, a loud carrier that holds, 440 Hz in block 4.
  const int fnum = static_cast<int>(std::lround(kToneHz * 65536 / Opl::SampleRate));
  for (auto [reg, value] :
       std::vector<std::pair<int, int>>{{0x20, 0x21},
                                        {0x23, 0x21},
                                        {0x40, 0x3F},
                                        {0x43, 0x00},
                                        {0x60, 0xF0},
                                        {0x63, 0xF0},
                                        {0x80, 0x0F},
                                        {0x83, 0x0F},
                                        {0xC0, 0x00},
                                        {0xA0, fnum & 0xFF},
                                        {0xB0, 0x20 | (4 << 2) | (fnum >> 8)}}) {
    card.Write(at, static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
  }
}

// A program whose picture changes at every step: a row of letters and colours that moves, a
// DAC entry fading from blue to red, and the tone from step kToneStep on.
void MovingPicture(SoundCard& card) {
  for (int step = 0; step < kSteps; ++step) {
    for (int col = 0; col < 80; ++col) {
      FarPointer cell{TextPage.Segment, static_cast<uint16_t>((10 * 80 + col) * 2)};
      PokeByte(cell, static_cast<uint8_t>('A' + (col + step) % 26));
      PokeByte({cell.Segment, static_cast<uint16_t>(cell.Offset + 1)},
               static_cast<uint8_t>(((col + step) % 15 + 1) | ((step % 8) << 4)));
    }
    WritePort(DacWriteIndexPort, 1);
    WritePort(DacDataPort, static_cast<uint8_t>(step * 2));
    WritePort(DacDataPort, 0);
    WritePort(DacDataPort, static_cast<uint8_t>(63 - step * 2));
    if (step == kToneStep) {
      g_tone_at_us = Machine::Active().Now();
      ToneOn(card, g_tone_at_us);
    }
    SpendProcessorTime(10000);
  }
}

RunOutputs Record(const std::string& path, std::vector<FrameCapture::Picture> pictures = {}) {
  RunOutputs run;
  OutputFile file;
  VideoFile video;
  bool opened = file.Open(path, run.error) && video.Open(path, file, run.error);
  EXPECT_TRUE(opened) << run.error;
  if (opened) run.video = &video;
  Machine m(TestConfig());
  NoDisplay none;
  FrameCapture capture(none);
  SoundCard card;
  if (video.HasSound()) card.Attach(&video);
  card.Attach(&run);
  capture.Record(&run, &card);
  capture.TakePictures(std::move(pictures));
  capture.Start(m);
  RunProgramOn(
      m, [&] { MovingPicture(card); }, &capture);
  card.RenderTo(m.Now());
  capture.PresentLast(m);
  run.end_us = m.Now();
  if (opened) run.finished = video.Finish(run.error) && file.Finish(run.error);
  return run;
}

struct FormatCase {
  const char* name;
  const char* video_codec;
  const char* audio_codec;  // empty: no sound
  int width, height;
  bool exact;
  double ticks_per_second;  // of the timestamps the container keeps
  double most_drift_s;      // how far a frame's time may be from the emulated one
  double step_s;            // the time between two of its frames; 0: the VGA's, every frame
};

void PrintTo(const FormatCase& f, std::ostream* os) { *os << f.name; }

const FormatCase kFormats[] = {
    {"run.mp4", "h264", "aac", 1440, 800, false, 125875, 0, 0},
    {"run.webm", "vp9", "opus", 1440, 800, false, 1000, 0.0005, 0},
    {"run.gif", "gif", "", 720, 400, true, 100, 0, 0.02},  // players show no delay under 2/100
    {"run.png", "apng", "", 720, 400, true, 100000, 0.0005, 0},
};

class Recorded : public testing::TestWithParam<FormatCase> {};

// Frame count, timestamps, shape and every picture, against the renderer's frames.
TEST_P(Recorded, EveryFrameAtItsTimeAsTheRendererDrewIt) {
  const FormatCase& f = GetParam();
  ScratchFolder scratch;
  RunOutputs run = Record(scratch.At(f.name));
  ASSERT_TRUE(run.finished) << run.error;
  DecodedVideo decoded;
  std::string error;
  ASSERT_TRUE(DecodeVideo(scratch.At(f.name), decoded, error)) << error;
  EXPECT_EQ(decoded.VideoCodec, f.video_codec);
  EXPECT_EQ(decoded.AudioCodec, f.audio_codec);
  EXPECT_EQ(decoded.Width, f.width);
  EXPECT_EQ(decoded.Height, f.height);
  EXPECT_NEAR(double(decoded.AspectNum) / decoded.AspectDen, 20.0 / 27, 0.01 * 20 / 27)
      << decoded.AspectNum << ":" << decoded.AspectDen;

  const double frame_s = 1796.0 / 125875;
  EXPECT_EQ(decoded.TimeBaseDen / double(decoded.TimeBaseNum), f.ticks_per_second);
  // Which of the PC's frames each of the file's shows: all of them in order, or at a slower
  // rate each the frame showing in the middle of its step (the last one: the final picture).
  std::vector<uint64_t> shows;
  if (f.step_s == 0) {
    ASSERT_EQ(decoded.Frames.size(), run.frames.size());
    EXPECT_NEAR(double(decoded.Frames.size()), run.end_us / 1e6 / frame_s, 1.0);
    for (std::size_t k = 0; k < decoded.Pts.size(); ++k) {
      double at =
          double(decoded.Pts[k] - decoded.Pts[0]) * decoded.TimeBaseNum / decoded.TimeBaseDen;
      if (f.most_drift_s == 0) {
        EXPECT_EQ(decoded.Pts[k], int64_t(k) * 1796) << "frame " << k;
      } else {
        EXPECT_NEAR(at, k * frame_s, f.most_drift_s) << "frame " << k;
      }
      shows.push_back(k);
    }
  } else {
    EXPECT_NEAR(double(decoded.Frames.size()), run.end_us / 1e6 / f.step_s, 1.0);
    int64_t step = int64_t(std::lround(f.step_s * f.ticks_per_second));
    for (std::size_t k = 0; k < decoded.Pts.size(); ++k) {
      ASSERT_EQ(decoded.Pts[k] % step, 0) << "frame " << k;
      int64_t slot = decoded.Pts[k] / step;
      if (k > 0) {
        EXPECT_GT(slot, decoded.Pts[k - 1] / step) << "frame " << k;
      }
      uint64_t n = 0;
      while ((n + 1) * frame_s < (double(slot) + 0.5) * f.step_s) ++n;
      shows.push_back(k + 1 == decoded.Pts.size() ? run.frames.rbegin()->first : n);
    }
    // No slot is left out: a frame for every step up to the last.
    EXPECT_EQ(decoded.Pts.back() / step + 1, int64_t(decoded.Pts.size()));
  }

  for (std::size_t k = 0; k < shows.size(); ++k) {
    ASSERT_TRUE(run.frames.count(shows[k])) << "frame " << k;
    const Frame* frame = run.frames.at(shows[k]).get();
    const std::vector<uint32_t>& got = decoded.Frames[k];
    int off = 0;
    for (int y = 0; y < decoded.Height; ++y) {
      for (int x = 0; x < decoded.Width; ++x) {
        uint32_t want =
            frame->At(x * frame->Width / decoded.Width, y * frame->Height / decoded.Height);
        uint32_t have = got[static_cast<std::size_t>(y) * decoded.Width + x];
        bool far = false;
        for (int shift : {0, 8, 16}) {
          int d = int((want >> shift) & 0xFF) - int((have >> shift) & 0xFF);
          far = far || (f.exact ? d != 0 : std::abs(d) > 32);
        }
        off += far;
      }
    }
    if (f.exact) {
      EXPECT_EQ(off, 0) << "frame " << k;
    } else {
      EXPECT_LE(off, decoded.Width * decoded.Height / 1000) << "frame " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, Recorded, testing::ValuesIn(kFormats), [](const auto& info) {
  std::string n = info.param.name;
  return n.substr(n.find('.') + 1);
});

// The delay of each image of a GIF, in hundredths, read block by block as GIF89a lays them out:
// the screen descriptor and its colour table, then extensions (the graphic control extension,
// 21h F9h, holds the delay) and images, each followed by its sub-blocks, up to the trailer 3Bh.
std::vector<int> GifDelays(const std::string& gif) {
  auto byte = [&](std::size_t at) { return at < gif.size() ? uint8_t(gif[at]) : 0x3B; };
  auto table = [](uint8_t flags) { return flags & 0x80 ? 3u << ((flags & 7) + 1) : 0u; };
  auto skip_blocks = [&](std::size_t at) {
    while (at < gif.size() && byte(at) != 0) at += byte(at) + 1u;
    return at + 1;
  };
  std::vector<int> delays;
  std::size_t at = 13 + table(byte(10));
  while (byte(at) != 0x3B) {
    if (byte(at) == 0x21) {
      if (byte(at + 1) == 0xF9) delays.push_back(byte(at + 4) | byte(at + 5) << 8);
      at = skip_blocks(at + 2);
    } else if (byte(at) == 0x2C) {
      at = skip_blocks(at + 10 + table(byte(at + 9)) + 1);
    } else {
      ADD_FAILURE() << "not a GIF block at " << at;
      break;
    }
  }
  return delays;
}

// Players show a delay under 2/100 s as 10/100: the GIF's are all 2 or more, and they add up
// to the run as the other formats count it (a frame of the VGA's for every frame) within one
// of its frames, without drift.
TEST(RecordedGif, HasNoDelayUnderTwoHundredthsAndLastsAsLongAsTheRun) {
  ScratchFolder scratch;
  RunOutputs run = Record(scratch.At("run.gif"));
  ASSERT_TRUE(run.finished) << run.error;
  std::vector<int> delays = GifDelays(ReadFile(scratch.At("run.gif")));
  ASSERT_FALSE(delays.empty());
  int total = 0;
  for (std::size_t k = 0; k < delays.size(); ++k) {
    EXPECT_GE(delays[k], 2) << "frame " << k;
    total += delays[k];
  }
  double run_s = double(run.frames.rbegin()->first + 1) * 1796 / 125875;
  EXPECT_NEAR(total / 100.0, run_s, 0.02);
  EXPECT_NEAR(double(delays.size()), run_s * 50, 1.0);
}

// The first sample at a quarter of the loudest, in seconds, and the frequency over the 100 ms
// after it, from the zero crossings.
template <typename Sample>
std::pair<double, double> Tone(const std::vector<Sample>& s, double rate) {
  double loudest = 0;
  for (Sample v : s) loudest = std::max(loudest, std::abs(double(v)));
  std::size_t onset = 0;
  while (onset < s.size() && std::abs(double(s[onset])) < loudest / 4) ++onset;
  std::size_t from = onset + std::size_t(rate * 0.02), to = from + std::size_t(rate * 0.1);
  // A crossing counts once the signal is clear of the other side by a sixteenth of its peak,
  // so that a lossy codec's noise about 0 does not add crossings of its own.
  int crossings = 0, side = 0;
  for (std::size_t i = from; i < to && i < s.size(); ++i) {
    double v = double(s[i]);
    int now = v > loudest / 16 ? 1 : v < -loudest / 16 ? -1 : side;
    if (side != 0 && now != side) ++crossings;
    side = now;
  }
  return {onset / rate, crossings / 2.0 / 0.1};
}

// The sound of the recording is the card's: the same tone, starting at the same time.
TEST(RecordedSound, IsTheCardsToneAtItsTime) {
  for (const char* name : {"run.mp4", "run.webm"}) {
    SCOPED_TRACE(name);
    ScratchFolder scratch;
    RunOutputs run = Record(scratch.At(name));
    ASSERT_TRUE(run.finished) << run.error;
    DecodedVideo decoded;
    std::string error;
    ASSERT_TRUE(DecodeVideo(scratch.At(name), decoded, error)) << error;
    auto [card_onset, card_hz] = Tone(run.samples, Opl::SampleRate);
    auto [onset, hz] = Tone(decoded.Samples, decoded.SampleRate);
    EXPECT_NEAR(card_onset, g_tone_at_us / 1e6, 0.002);
    EXPECT_NEAR(card_hz, kToneHz, 5);
    EXPECT_NEAR(onset, card_onset, 0.002);
    EXPECT_NEAR(hz, card_hz, 5);
    EXPECT_NEAR(decoded.Samples.size() / double(decoded.SampleRate), run.end_us / 1e6, 0.03);
  }
}

// The showcase intro with its music, DOSPC_WAV and DOSPC_VIDEO in one run: the recording's
// sound is the WAV's, the first note at the same time and the same pitch, as long.
TEST(RecordedSound, IsTheWavOfTheSameRun) {
  ScratchFolder scratch;
  ASSERT_EQ(Shell("printf '\\r' | DOSPC_DISPLAY=none DOSPC_WAV=run.wav DOSPC_VIDEO=run.mp4 " +
                  std::string(SHOWCASE_PATH) + " >/dev/null 2>&1"),
            0);
  std::string wav = ReadFile(scratch.At("run.wav"));
  ASSERT_GT(wav.size(), 44u);
  std::vector<int16_t> samples((wav.size() - 44) / 2);
  std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
  DecodedVideo decoded;
  std::string error;
  ASSERT_TRUE(DecodeVideo(scratch.At("run.mp4"), decoded, error)) << error;
  auto [wav_onset, wav_hz] = Tone(samples, Opl::SampleRate);
  auto [onset, hz] = Tone(decoded.Samples, decoded.SampleRate);
  EXPECT_GT(wav_onset, 0.0);
  EXPECT_NEAR(onset, wav_onset, 0.002);
  EXPECT_NEAR(hz, wav_hz, wav_hz * 0.05);
  EXPECT_NEAR(decoded.Samples.size() / double(decoded.SampleRate),
              samples.size() / double(Opl::SampleRate), 0.03);
}

// Two runs of the same program: the same file, byte for byte.
TEST(Recording, TwoRunsGiveTheSameBytes) {
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    ScratchFolder scratch;
    ASSERT_TRUE(Record(scratch.At(std::string("1") + f.name)).finished);
    ASSERT_TRUE(Record(scratch.At(std::string("2") + f.name)).finished);
    std::string one = ReadFile(scratch.At(std::string("1") + f.name));
    EXPECT_GT(one.size(), 1000u);
    EXPECT_TRUE(one == ReadFile(scratch.At(std::string("2") + f.name)));
  }
}

// A name of no known kind is refused before anything is written; a recording that cannot be
// finished (a size limit, as a full disk) is reported and leaves nothing behind, no half file
// and no temporary one.
TEST(Recording, FailuresLeaveNoFile) {
  ScratchFolder scratch;
  {
    OutputFile file;
    VideoFile video;
    std::string error;
    ASSERT_TRUE(file.Open(scratch.At("run.avi"), error));
    EXPECT_FALSE(video.Open(scratch.At("run.avi"), file, error));
    EXPECT_NE(error.find(".mp4"), std::string::npos) << error;
  }
  EXPECT_EQ(scratch.Names(), "");

  for (const char* name : {"run.mp4", "run.gif"}) {
    SCOPED_TRACE(name);
    pid_t child = fork();
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{20000, 20000};
      setrlimit(RLIMIT_FSIZE, &limit);
      RunOutputs run = Record(scratch.At(name));
      _exit(run.finished ? 0 : run.error.empty() ? 11 : 10);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 10);
    EXPECT_EQ(scratch.Names(), "");
  }
}

// DOSPC_PNG_AT's pictures are the renderer's frames at those times; a time after the end is
// reported, not written.
TEST(PicturesAt, AreTheFramesShowingThen) {
  ScratchFolder scratch;
  std::vector<FrameCapture::Picture> pictures;
  for (uint32_t ms : {0u, 15u, 150u, 299u, 5000u})
    pictures.push_back({ms, PictureAtPath(scratch.At("shot.png"), ms)});
  Machine m(TestConfig());
  NoDisplay none;
  FrameCapture capture(none);
  RunOutputs run;
  SoundCard card;
  capture.Record(&run, nullptr);
  capture.TakePictures(pictures);
  capture.Start(m);
  RunProgramOn(
      m, [&] { MovingPicture(card); }, &capture);
  capture.PresentLast(m);
  EXPECT_EQ(scratch.Names(), "shot-0.png shot-15.png shot-150.png shot-299.png");
  ASSERT_EQ(capture.Failures().size(), 1u);
  EXPECT_NE(capture.Failures()[0].find("5000 ms"), std::string::npos) << capture.Failures()[0];
  for (uint32_t ms : {0u, 15u, 150u, 299u}) {
    SCOPED_TRACE(ms);
    DecodedVideo picture;
    std::string error;
    ASSERT_TRUE(DecodeVideo(scratch.At("shot-" + std::to_string(ms) + ".png"), picture, error));
    uint64_t number = video_timing::FrameAt(ms * 1000ull);
    const Frame& want = *run.frames.at(number);
    ASSERT_EQ(picture.Frames.size(), 1u);
    EXPECT_TRUE(
        std::equal(picture.Frames[0].begin(), picture.Frames[0].end(), want.Pixels.begin()));
  }
}

TEST(PicturesAt, NamesBesideTheSetting) {
  struct Case {
    const char* setting;
    const char* want;
  } cases[] = {{"out/shot.png", "out/shot-250.png"},
               {"shot", "shot-250.png"},
               {"a.b/shot", "a.b/shot-250.png"},
               {"shot.PNG", "shot-250.png"}};
  for (const Case& c : cases) EXPECT_EQ(PictureAtPath(c.setting, 250), c.want);
}

}  // namespace
