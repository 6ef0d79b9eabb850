#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "cmf_sequencer.h"
#include "music_fixture.h"
#include "wav_writer.h"

namespace {

constexpr uint8_t kA4 = 69;
constexpr double kRate = Opl::SampleRate;
constexpr int kQuiet = 16;  // the chip's floor after a release is a few units

// The inner casts matter where char is signed: a byte of FFh would widen to -1 and fill the high
// byte with ones.
uint16_t Word(const std::string& s, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
uint32_t Dword(const std::string& s, std::size_t at) {
  return Word(s, at) | static_cast<uint32_t>(Word(s, at + 2)) << 16;
}

TEST(MusicDriverSound, OneSecondOfA4IsAWavOf440HzLastingOneSecond) {
  ScratchFolder dir;
  WavWriter wav;
  ASSERT_TRUE(wav.Open("a4.wav", Opl::SampleRate));
  MusicPc pc(&wav);
  pc.RunFor(100000);
  pc.Play(CmfFile({kSine}, MusicBlock().Delta(0).On(0, kA4).Delta(96).Off(0, kA4).Delta(10).End()));
  uint64_t played_at = pc.machine.Now();  // after the reset's and the note's writes
  pc.RunFor(2000000);
  ASSERT_TRUE(wav.Close());

  std::string f = ReadFile("a4.wav");
  ASSERT_GE(f.size(), 44u);
  EXPECT_EQ(f.substr(0, 4), "RIFF");
  EXPECT_EQ(f.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Dword(f, 4), f.size() - 8);
  EXPECT_EQ(Word(f, 20), 1);  // PCM
  EXPECT_EQ(Word(f, 22), 1);  // mono
  EXPECT_EQ(Dword(f, 24), Opl::SampleRate);
  EXPECT_EQ(Word(f, 34), 16);  // bits
  EXPECT_EQ(f.substr(36, 4), "data");
  ASSERT_EQ(Dword(f, 40), f.size() - 44);
  std::vector<int16_t> s((f.size() - 44) / 2);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(Word(f, 44 + 2 * i));
  EXPECT_EQ(s.size(), SampleAt(pc.machine.Now()));

  double tick = 12428.0 / 1193180;  // 96 ticks a second
  Extent e = Sounding(s, kQuiet);
  ASSERT_GE(e.first, 0);
  EXPECT_NEAR(e.first / kRate, played_at / 1e6, 0.002);
  EXPECT_NEAR((e.last - e.first + 1) / kRate, 1.0, tick);
  std::vector<int16_t> note(s.begin() + e.first, s.begin() + e.last + 1);
  EXPECT_NEAR(StrongestFrequency(note, kRate), 440.0, 2.0);
}

TEST(MusicDriverSound, StopSilencesARingingNote) {
  MusicPc pc;
  pc.Play(CmfFile({kRinging}, MusicBlock().Delta(0).On(0, kA4).Delta(960).End()));
  pc.RunFor(500000);
  EXPECT_EQ(pc.Status(), 0xFF);
  std::size_t stop = pc.capture.samples.size();
  pc.Call(7);
  EXPECT_EQ(pc.Status(), 0);
  pc.RunFor(500000);
  EXPECT_GT(Loudest(pc.capture.samples, stop - 1000, stop), 500);
  EXPECT_LE(Loudest(pc.capture.samples, stop + SampleAt(5000)), kQuiet);
}

TEST(MusicDriverSound, ALetGoNoteKeepsRingingWithoutStop) {
  MusicPc pc;
  pc.Play(
      CmfFile({kRinging}, MusicBlock().Delta(0).On(0, kA4).Delta(48).Off(0, kA4).Delta(960).End()));
  pc.RunFor(1000000);
  EXPECT_GT(Loudest(pc.capture.samples, SampleAt(900000)), 100);
}

TEST(MusicDriverSound, TheEndOfTheTrackStopsAndClearsTheStatusByte) {
  MusicPc pc;
  pc.Play(CmfFile({kRinging}, MusicBlock().Delta(0).On(0, kA4).Delta(48).End().Delta(0).On(1, 60)));
  pc.RunFor(700000);
  EXPECT_EQ(pc.Status(), 0);
  EXPECT_FALSE(pc.driver.Sequencer().Playing());
  EXPECT_LE(Loudest(pc.capture.samples, SampleAt(510000)), kQuiet);
  EXPECT_EQ(pc.Register(0xB1) & 0x20, 0);  // the event after the end is never played
}

// Markers set the status byte when their tick comes; the end of the track clears it.
TEST(MusicDriverSound, MarkersSetTheStatusByteOnTheirTicks) {
  MusicPc pc;
  pc.Play(CmfFile({kSine}, MusicBlock()
                               .Delta(0)
                               .Control(0, 0x66, 5)
                               .Delta(10)
                               .Control(3, 0x66, 0x7F)
                               .Delta(10)
                               .Control(0, 0x66, 0)
                               .Delta(10)
                               .End()));
  const double tick_us = 12428 * 1e6 / 1193180;
  struct Check {
    double ticks;
    uint8_t status;
  };
  const Check checks[] = {{0, 5}, {9.5, 5}, {10.5, 0x7F}, {19.5, 0x7F}, {20.5, 0}, {29.5, 0}};
  uint64_t start = pc.machine.Now();
  for (const Check& c : checks) {
    pc.machine.AdvanceTo(start + static_cast<uint64_t>(c.ticks * tick_us));
    EXPECT_EQ(pc.Status(), c.status) << "after " << c.ticks << " ticks";
    EXPECT_TRUE(pc.driver.Sequencer().Playing());
  }
  pc.machine.AdvanceTo(start + static_cast<uint64_t>(30.5 * tick_us));
  EXPECT_FALSE(pc.driver.Sequencer().Playing());
}

TEST(MusicDriverSound, RhythmModeSoundsEachDrumOnItsChannel) {
  struct Case {
    uint8_t channel;
    uint8_t bit;
    const char* drum;
  };
  const Case cases[] = {{11, 0x10, "bass drum"},
                        {12, 0x08, "snare"},
                        {13, 0x04, "tom-tom"},
                        {14, 0x02, "top cymbal"},
                        {15, 0x01, "hi-hat"}};
  for (const Case& c : cases) {
    MusicPc pc;
    pc.Play(CmfFile({kDrum}, MusicBlock()
                                 .Delta(0)
                                 .Control(0, 0x67, 1)
                                 .Delta(0)
                                 .On(c.channel, 48)
                                 .Delta(48)
                                 .Off(c.channel, 48)
                                 .Delta(48)
                                 .End()));
    EXPECT_TRUE(pc.driver.Sequencer().RhythmMode()) << c.drum;
    EXPECT_EQ(pc.Register(0xBD), 0x20 | c.bit) << c.drum;
    pc.RunFor(200000);
    EXPECT_GT(Loudest(pc.capture.samples), 300) << c.drum;
    pc.RunFor(400000);
    EXPECT_EQ(pc.Register(0xBD), 0x20) << c.drum;
  }
}

TEST(MusicDriverSound, WithoutRhythmModeChannel12IsMelodic) {
  MusicPc pc;
  pc.Play(CmfFile({kSine}, MusicBlock().Delta(0).On(11, kA4).Delta(48).End()));
  EXPECT_EQ(pc.Register(0xBD), 0);
  EXPECT_EQ(pc.Register(0xB0), 0x20 | 4 << 2 | 580 >> 8);
  EXPECT_EQ(pc.Register(0xA0), 580 & 0xFF);
}

// In rhythm mode six voices are left for melodies; the seventh note takes the oldest.
TEST(MusicDriverSound, RhythmModeLeavesSixMelodicVoices) {
  MusicBlock m;
  m.Delta(0).Control(0, 0x67, 1);
  for (int i = 0; i < 7; ++i) m.Delta(1).On(static_cast<uint8_t>(i), static_cast<uint8_t>(60 + i));
  m.Delta(10).End();
  MusicPc pc;
  pc.Play(CmfFile({kSine}, m));
  pc.RunFor(100000);
  for (int v = 6; v < 9; ++v) EXPECT_EQ(pc.Register(static_cast<uint8_t>(0xB0 + v)) & 0x20, 0) << v;
  for (int v = 0; v < 6; ++v) EXPECT_NE(pc.Register(static_cast<uint8_t>(0xB0 + v)) & 0x20, 0) << v;
  int fnum = pc.Register(0xA0) | (pc.Register(0xB0) & 3) << 8;
  EXPECT_EQ(fnum, 488);  // note 66 (F sharp, 370 Hz) in place of note 60
  EXPECT_EQ(pc.Register(0xB0) & 0x1C, 4 << 2);
}

TEST(MusicDriverSound, ProgramsTakeTheInstrumentNumberModuloTheCount) {
  const std::vector<InstrumentRecord> table = {
      {0x20, 0x21, 0x3F, 0x01}, {0x20, 0x22, 0x3F, 0x02}, {0x20, 0x23, 0x3F, 0x03}};
  struct Case {
    uint8_t program;
    uint8_t carrier_level;
  };
  const Case cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {7, 2}, {127, 2}};
  for (const Case& c : cases) {
    MusicPc pc;
    pc.Play(CmfFile(
        table, MusicBlock().Delta(0).Program(0, c.program).Delta(0).On(0, kA4).Delta(9).End()));
    EXPECT_EQ(pc.Register(0x43), c.carrier_level) << int(c.program);
  }
}

TEST(MusicDriverSound, AnEmptyInstrumentTablePlaysTheDriversOwn) {
  MusicPc pc;
  pc.Play(CmfFile({}, MusicBlock().Delta(0).Program(0, 200).Delta(0).On(0, kA4).Delta(96).End()));
  pc.RunFor(200000);
  EXPECT_GT(Loudest(pc.capture.samples), 500);
}

TEST(MusicDriverSound, ChannelNStartsWithInstrumentN) {
  const std::vector<InstrumentRecord> table = {{0x20, 0x21, 0x3F, 0x01}, {0x20, 0x22, 0x3F, 0x02}};
  MusicPc pc;
  pc.Play(CmfFile(table, MusicBlock().Delta(0).On(3, kA4).Delta(9).End()));
  EXPECT_EQ(pc.Register(0x43), 2);  // channel 3, instrument 3 modulo 2
}

// Every MIDI note as the sequencer writes it, against equal temperament at A4 = 440 Hz: the
// block is the note's octave with the F-number in 345-651, within 3 cents wherever the chip's
// F-numbers are fine enough (from C0 up) and high enough (up to F sharp 8).
TEST(MusicDriverSound, EveryNoteIsInItsOctavesBlockWithin3CentsOfEqualTemperament) {
  std::array<uint8_t, 256> regs{};
  Memory memory;
  CmfSequencer sequencer(memory, [&](uint8_t reg, uint8_t value) { regs[reg] = value; });
  sequencer.Reset();
  MusicBlock m;
  m.Delta(0);
  for (int note = 0; note < 128; ++note)
    m.On(0, static_cast<uint8_t>(note)).Delta(1).Off(0, static_cast<uint8_t>(note)).Delta(0);
  m.End();
  for (std::size_t i = 0; i < m.Data().size(); ++i)
    memory.Write(0x20000 + static_cast<uint32_t>(i), m.Data()[i]);
  sequencer.Play({0x2000, 0});
  for (int note = 0; note < 128; ++note) {
    int v = 0;
    while (v < 9 && !(regs[0xB0 + v] & 0x20)) ++v;  // the voice that sounds the note
    ASSERT_LT(v, 9) << note;
    int block = regs[0xB0 + v] >> 2 & 7;
    int fnum = regs[0xA0 + v] | (regs[0xB0 + v] & 3) << 8;
    double hz = fnum * kRate / (1 << (20 - block));
    double want = 440.0 * std::exp2((note - 69) / 12.0);
    double cents = 1200 * std::log2(hz / want);
    if (note >= 12 && note < 108) {
      EXPECT_EQ(block, note / 12 - 1) << note;
      EXPECT_GE(fnum, 345) << note;
      EXPECT_LE(fnum, 651) << note;
    }
    if (note >= 12 && note <= 114) {
      EXPECT_LE(std::abs(cents), 3.0) << note << ": " << hz << " Hz";
    }
    if (note < 12) {
      EXPECT_EQ(block, 0) << note;
    }
    if (note > 114) {
      EXPECT_EQ(fnum | block << 10, 1023 | 7 << 10) << note;  // the chip's top
    }
    sequencer.Tick();
  }
}

TEST(MusicDriverSound, FinePitchRaisesAndLowersTheSoundingNote) {
  struct Case {
    uint8_t controller, value;
    int fnum;
  };
  const Case cases[] = {{0x68, 0, 580}, {0x68, 64, 597}, {0x69, 64, 563}};
  for (const Case& c : cases) {
    MusicPc pc;
    pc.Play(CmfFile({kSine}, MusicBlock()
                                 .Delta(0)
                                 .On(0, kA4)
                                 .Delta(2)
                                 .Control(0, c.controller, c.value)
                                 .Delta(9)
                                 .End()));
    pc.RunFor(50000);
    int fnum = pc.Register(0xA0) | (pc.Register(0xB0) & 3) << 8;
    EXPECT_EQ(fnum, c.fnum) << std::hex << int(c.controller) << " " << std::dec << int(c.value);
    EXPECT_EQ(pc.Register(0xB0) & 0x3C, 0x20 | 4 << 2);
  }
}

TEST(MusicDriverSound, VelocityZeroLetsTheNoteGo) {
  MusicPc pc;
  pc.Play(
      CmfFile({kSine}, MusicBlock().Delta(0).On(0, kA4).Delta(5).On(0, kA4, 0).Delta(90).End()));
  EXPECT_NE(pc.Register(0xB0) & 0x20, 0);
  pc.RunFor(100000);
  EXPECT_EQ(pc.Register(0xB0) & 0x20, 0);
  EXPECT_EQ(pc.Status(), 0xFF);
}

TEST(MusicDriverSound, RunningStatusPlaysTheFollowingNotes) {
  MusicPc pc;
  pc.Play(CmfFile({kSine}, MusicBlock()
                               .Delta(0)
                               .On(0, 60)
                               .Delta(0)
                               .Raw({64, 0x7F})
                               .Delta(0)
                               .Raw({67, 0x7F})
                               .Delta(9)
                               .End()));
  for (int v = 0; v < 3; ++v) EXPECT_NE(pc.Register(static_cast<uint8_t>(0xB0 + v)) & 0x20, 0) << v;
}

// The samples depend on the emulated clock only: one long wait or many short steps, and a
// card rendered at every millisecond or once at the end, give the same bytes.
TEST(MusicDriverSound, SamplesAreTheSameHoweverTheClockIsStepped) {
  Bytes cmf = CmfFile({kSine, kRinging}, MusicBlock()
                                             .Delta(0)
                                             .On(0, kA4)
                                             .On(1, 64)
                                             .Delta(7)
                                             .Off(0, kA4)
                                             .Program(2, 1)
                                             .On(2, 48)
                                             .Delta(30)
                                             .Off(1, 64)
                                             .Control(0, 0x67, 1)
                                             .On(11, 36)
                                             .Delta(20)
                                             .End());
  MusicPc once, stepped;
  once.Play(cmf);
  once.RunFor(800000);
  stepped.Play(cmf);
  for (int i = 0; i < 800; ++i) stepped.RunFor(1000);
  ASSERT_EQ(once.machine.Now(), stepped.machine.Now());
  ASSERT_GT(Loudest(once.capture.samples), 500);
  EXPECT_EQ(once.capture.samples, stepped.capture.samples);
}

TEST(MusicDriverFunctions, ResultsOfTheCalls) {
  MusicPc pc;
  pc.machine.memory.Write(pc.status, 0x55);
  EXPECT_EQ(pc.Call(8), 0);
  EXPECT_EQ(pc.Status(), 0x55);  // no status byte yet
  pc.Call(1, pc.status);
  EXPECT_EQ(pc.Status(), 0);
  EXPECT_EQ(pc.driver.Divisor(), 18643);
  EXPECT_EQ(pc.Call(0), 0x0102);
  for (uint16_t unknown : {3, 5, 9, 10, 11, 0x100, 0xFFFF}) {
    EXPECT_EQ(pc.Call(unknown), 0xFFFF) << unknown;
  }
}

TEST(MusicDriverFunctions, ResetStopsTheMusicAndGoesBackTo64Hz) {
  MusicPc pc;
  pc.Play(CmfFile({kRinging}, MusicBlock().Delta(0).On(0, kA4).Delta(960).End()));
  EXPECT_EQ(pc.driver.Divisor(), 12428);
  pc.RunFor(100000);
  std::size_t reset = pc.capture.samples.size();
  EXPECT_EQ(pc.Call(8), 0);
  EXPECT_EQ(pc.Status(), 0);
  EXPECT_FALSE(pc.driver.Sequencer().Playing());
  EXPECT_EQ(pc.machine.pit.Divisor(0), 65536u);  // counter 0 back at the BIOS's rate
  EXPECT_EQ(pc.driver.Divisor(), 18643);
  pc.RunFor(100000);
  EXPECT_LE(Loudest(pc.capture.samples, reset + SampleAt(5000)), kQuiet);
}

// The clock rate decides when events come: 10 ticks at the divisor that function 4 set.
TEST(MusicDriverFunctions, TheClockRateSetsTheTickLength) {
  for (uint16_t divisor : {1193, 11932, 0}) {
    MusicPc pc;
    FarPointer file = pc.machine.PlaceData(nullptr, 0);
    Bytes cmf =
        CmfFile({kSine}, MusicBlock().Delta(0).On(0, kA4).Delta(10).Off(0, kA4).Delta(10).End());
    file = pc.machine.PlaceData(cmf.data(), cmf.size());
    pc.Call(8);
    pc.Call(2, file + kHeaderBytes, 1);
    pc.SetDivisor(divisor);
    uint64_t start = pc.machine.Now();
    pc.Call(6, file + kHeaderBytes + 16);
    double ten_ticks = 10.0 * (divisor ? divisor : 65536) * 1e6 / 1193180;
    pc.machine.AdvanceTo(start + static_cast<uint64_t>(ten_ticks) - 100);
    EXPECT_NE(pc.Register(0xB0) & 0x20, 0) << divisor;
    pc.machine.AdvanceTo(start + static_cast<uint64_t>(ten_ticks) + 100);
    EXPECT_EQ(pc.Register(0xB0) & 0x20, 0) << divisor;
  }
}

// Play while music plays, and stop without music, are refused with 1 and change nothing.
TEST(MusicDriverFunctions, PlayWhilePlayingAndStopWhileStoppedAreRefused) {
  MusicPc pc;
  EXPECT_EQ(pc.Call(7), 1);
  pc.Play(CmfFile({kSine}, MusicBlock().Delta(0).On(0, 60).Delta(960).End()));
  Bytes second = CmfFile({kSine}, MusicBlock().Delta(0).Control(0, 0x66, 9).Delta(960).End());
  FarPointer file = pc.machine.PlaceData(second.data(), second.size());
  EXPECT_EQ(pc.Call(6, file + kHeaderBytes + 16), 1);
  EXPECT_EQ(pc.Status(), 0xFF);
  EXPECT_NE(pc.Register(0xB0) & 0x20, 0);
  EXPECT_EQ(pc.Call(7), 0);
  EXPECT_EQ(pc.Call(7), 1);
  EXPECT_EQ(pc.Call(6, file + kHeaderBytes + 16), 0);
  EXPECT_EQ(pc.Status(), 9);
}

// Whatever the music block holds, playing it returns and the ticks go on: reads wrap inside
// the segment and the 1 MiB, and each tick stops after EventsPerTick events.
TEST(MusicDriverRobustness, HostileMusicBlocksNeitherHangNorEscape) {
  struct Case {
    const char* what;
    FarPointer at;
    std::vector<uint8_t> pattern;
  };
  const Case cases[] = {
      {"zero bytes: empty deltas and stray data", {0x2000, 0}, {0x00}},
      {"FFh bytes: endless meta events", {0x2000, 0}, {0xFF}},
      {"endless running status", {0x2000, 0}, {0x00, 0x40, 0x40}},
      {"status bytes without data", {0x2000, 0}, {0x90}},
      {"huge system exclusive lengths", {0x2000, 0}, {0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"long deltas", {0x2000, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0x90, 0x40}},
      {"at the end of a segment", {0x2000, 0xFFFE}, {0x00, 0x90, 0x40}},
      {"at the top of memory", {0xFFFF, 0xFFF8}, {0x00, 0x90}},
  };
  for (const Case& c : cases) {
    MusicPc pc;
    for (uint32_t i = 0; i < 0x10000; ++i) {
      pc.machine.memory.Write(FarPointer{c.at.Segment, static_cast<uint16_t>(c.at.Offset + i)},
                              c.pattern[i % c.pattern.size()]);
    }
    pc.Call(8);
    pc.Call(1, pc.status);
    pc.Call(2, {0x2000, 0x8000}, 0xFFFF);
    pc.SetDivisor(1193);  // 1000 ticks a second
    pc.Call(6, c.at);
    pc.RunFor(2000000);
    EXPECT_GE(pc.machine.Now(), 2000000u) << c.what;
  }
}

// A note that decays to silence while its key is held, struck again on the same voice: the
// driver's key-off and key-on reach the card 12 registers apart (0.35 ms, 17 samples), so the
// chip sees the key let go and attacks anew. Written in the same microsecond, the chip read
// the key once for both, never saw it off, and the note stayed silent.
TEST(MusicDriverSound, ANoteStruckAgainAttacksAgain) {
  // Carrier: held (EG type), attack 15, decay 9 to sustain level 15 (93 dB), release 1.
  constexpr InstrumentRecord kFading = {0x20, 0x21, 0x3F, 0x00, 0xF0, 0xF9,
                                        0x0F, 0xF1, 0x00, 0x00, 0x01};
  MusicPc pc;
  pc.Play(
      CmfFile({kFading}, MusicBlock().Delta(0).On(0, kA4).Delta(48).On(0, kA4).Delta(48).End()));
  pc.RunFor(800000);
  const std::vector<int16_t>& s = pc.capture.samples;
  Extent first = Sounding(s, 1000);
  ASSERT_GE(first.first, 0);
  std::size_t again = static_cast<std::size_t>(first.first) + SampleAt(500000);
  EXPECT_LE(Loudest(s, again - SampleAt(50000), again - SampleAt(20000)), 100)
      << "the first strike has faded by more than 30 dB";
  EXPECT_GT(Loudest(s, again - SampleAt(20000), again + SampleAt(20000)), 1000)
      << "the second strike sounds";
}

// What the speakers get: a held note and the silence after it sit at 0 once the card's output
// capacitor has settled, whatever offset the chip's word has (its negative half is one unit
// lower, and the DAC drops bits toward minus infinity).
TEST(MusicDriverSound, AHeldNoteAndSilenceHaveNoOffsetAtTheSpeakers) {
  Capture chip;
  MusicPc pc(nullptr, Tap::Speakers);
  pc.card.AttachChip(&chip);
  pc.Play(CmfFile({kSine}, MusicBlock().Delta(0).On(0, kA4).Delta(192).Off(0, kA4).Delta(0).End()));
  pc.RunFor(3000000);
  const std::vector<int16_t>& out = pc.capture.samples;
  Extent note = Sounding(chip.samples, kQuiet);
  ASSERT_GE(note.first, 0);
  auto mean = [](const std::vector<int16_t>& s, std::size_t from, std::size_t n) {
    double sum = 0;
    for (std::size_t i = from; i < from + n; ++i) sum += s[i];
    return sum / static_cast<double>(n);
  };
  // A second of the note's middle, half a second after its start (the capacitor has long
  // settled) and before its release.
  std::size_t held = static_cast<std::size_t>(note.first) + SampleAt(500000);
  std::size_t second = SampleAt(1000000);  // 440 whole periods
  EXPECT_LT(std::abs(mean(chip.samples, held, second)), 10.0);
  EXPECT_GT(std::abs(mean(chip.samples, held, second)), 0.5) << "the chip's word has an offset";
  EXPECT_LT(std::abs(mean(out, held, second)), 0.1);
  EXPECT_GT(Loudest(out, held, held + second), 2000);
  std::size_t settled = static_cast<std::size_t>(note.last) + SampleAt(500000);
  ASSERT_LT(settled, out.size());
  // The chip's floor after a release swings between -2 and 0 (a silent operator's negative half
  // is -1); at the speakers that is a swing of one unit about 0.
  EXPECT_LT(mean(chip.samples, settled, out.size() - settled), -0.5);
  EXPECT_LT(std::abs(mean(out, settled, out.size() - settled)), 0.05);
  EXPECT_LE(Loudest(out, settled), 1);
}

}  // namespace
