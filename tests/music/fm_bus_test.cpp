// The FM card on the PC's bus, in every build: a program finds it at 388h/389h by its timers;
// the resident driver writes it through those ports with the card's waits, which the trace
// shows; DOSPC_VGM holds the same writes at the same times.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmf_builder.h"
#include "cost.h"
#include "files.h"
#include "music_fixture.h"
#include "opl.h"
#include "output_stage.h"
#include "ports.h"
#include "scratch_folder.h"
#include "shell.h"
#include "trace_events.h"
#include "tuned_intro.h"
#include "vgm_writer.h"

namespace {

void WriteFm(Machine& m, uint8_t reg, uint8_t value) {
  m.Out(FmIndexPort, reg);
  m.Out(FmDataPort, value);
}

// The AdLib programming guide's detection: both timers reset, timer 1 started from FFh, a
// wait of 100 status reads, and the status compared before and after; then a reset again.
TEST(FmCardOnTheBus, AProgramFindsItByItsTimersAndStatus) {
  struct Case {
    const char* name;
    uint8_t timer_register, count, control;
    int reads;         // about a microsecond each
    uint8_t expected;  // status & E0h after the reads
  };
  const Case cases[] = {
      {"timer 1 overflows within 80 us", 0x02, 0xFF, 0x21, 100, 0xC0},
      {"timer 1 masked", 0x02, 0xFF, 0x61, 100, 0x00},
      {"timer 1 not yet overflowed from FEh", 0x02, 0xFE, 0x21, 100, 0x00},
      {"timer 2 overflows within 320 us", 0x03, 0xFF, 0x42, 400, 0xA0},
      {"timer 2 not started", 0x03, 0xFF, 0x40, 400, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m(TestConfig());
    WriteFm(m, 0x04, 0x60);
    WriteFm(m, 0x04, 0x80);
    EXPECT_EQ(m.In(FmIndexPort) & 0xE0, 0x00);
    WriteFm(m, c.timer_register, c.count);
    WriteFm(m, 0x04, c.control);
    uint8_t status = 0;
    for (int i = 0; i < c.reads; ++i) status = m.In(FmIndexPort);
    EXPECT_EQ(status & 0xE0, c.expected);
    EXPECT_EQ(status & 0x1F, 0x06) << "the low bits of a YM3812's status";
    WriteFm(m, 0x04, 0x60);
    WriteFm(m, 0x04, 0x80);
    EXPECT_EQ(m.In(FmIndexPort) & 0xE0, 0x00) << "the reset clears the flags";
  }
  Machine m(TestConfig());
  EXPECT_EQ(m.In(FmDataPort), 0xFF) << "389h is written, never read";
  WriteFm(m, 0xA3, 0x41);
  EXPECT_EQ(m.fm.Register(0xA3), 0x41) << "389h writes the register 388h chose";
}

struct Write {
  uint64_t At;
  uint8_t Reg, Value;
};
struct WriteLog : RegisterSink {
  std::vector<Write> writes;
  void Written(uint64_t at, uint8_t reg, uint8_t value) override {
    writes.push_back({at, reg, value});
  }
};

constexpr uint64_t kPerRegister = 2 * cost::PortAccessUs + cost::FmIndexWaitUs + cost::FmDataWaitUs;

// The driver writes one register per 29 us. The reset at install runs beside the program; a
// call returns once its writes are on the card, and starts after the writes before it; a
// tick's writes start at the tick.
TEST(FmCardOnTheBus, TheDriverWritesOneRegisterPerWaitOfTheCard) {
  Machine m(TestConfig());
  m.AdvanceTo(100000);
  WriteLog log;
  m.fm.AttachRegisters(&log);
  MusicDriver driver(m);
  EXPECT_EQ(m.Now(), 100000u) << "the reset at install does not hold the program up";
  ASSERT_EQ(log.writes.size(), 120u);  // 01h, 08h, BDh and 13 registers a voice
  for (std::size_t i = 0; i < log.writes.size(); ++i) {
    ASSERT_EQ(log.writes[i].At, 100000 + i * kPerRegister + 5) << i;  // the data 5 us on
  }
  EXPECT_EQ(log.writes[0].Reg, 0x01);
  EXPECT_EQ(log.writes[0].Value, 0x20);
  RegisterRecord reset;
  reset.BX = 8;
  driver.Call(reset);
  ASSERT_EQ(log.writes.size(), 240u);
  EXPECT_EQ(log.writes[120].At, 100000 + 120 * kPerRegister + 5) << "after the install's";
  EXPECT_EQ(m.Now(), 100000 + 240 * kPerRegister) << "the call returns after its writes";

  MusicPc pc;
  WriteLog ticks;
  pc.card.AttachRegisters(&ticks);
  pc.Play(CmfFile({kSine}, MusicBlock().Delta(0).On(0, 69).Delta(10).On(1, 72).Delta(10).End()));
  std::size_t seen = ticks.writes.size();
  int bursts = 0;
  for (int step = 0; step < 3000; ++step) {
    pc.machine.AdvanceTo(pc.machine.Now() + 100);
    if (ticks.writes.size() == seen) continue;
    ++bursts;
    EXPECT_EQ(ticks.writes[seen].At, pc.machine.pit.LastFire() + 5);
    for (std::size_t i = seen + 1; i < ticks.writes.size(); ++i) {
      EXPECT_EQ(ticks.writes[i].At - ticks.writes[i - 1].At, kPerRegister) << i;
    }
    seen = ticks.writes.size();
  }
  EXPECT_EQ(bursts, 2) << "the second note's tick and the end of the track's";
}

// A chip reads the key bit once a sample: the driver's key-off before a key-on on the same
// voice, when it strikes a note again or steals the voice, must reach the card at least one
// sample before the key-on, or the chip never sees the key let go.
TEST(FmCardOnTheBus, AVoiceStruckAgainOrStolenIsSeenKeyedOffForASample) {
  struct Case {
    const char* name;
    MusicBlock music;
  };
  MusicBlock again, stolen;
  again.Delta(0).On(0, 60).Delta(10).On(0, 60).Delta(10).End();
  stolen.Delta(0);
  for (uint8_t n = 0; n < 9; ++n) stolen.On(0, static_cast<uint8_t>(60 + n)).Delta(1);
  stolen.On(0, 72).Delta(10).End();  // a tenth note on nine voices
  const Case cases[] = {{"struck again", again}, {"stolen", stolen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MusicPc pc;
    WriteLog log;
    pc.card.AttachRegisters(&log);
    pc.Play(CmfFile({kSine}, c.music));
    pc.RunFor(300000);
    int restruck = 0;
    std::array<long, 9> off{};  // when a sounding voice was keyed off
    std::array<bool, 9> on{};
    off.fill(-1);
    for (const Write& w : log.writes) {
      if (w.Reg < 0xB0 || w.Reg > 0xB8) continue;
      int voice = w.Reg - 0xB0;
      bool key = w.Value & 0x20;
      if (!key && on[voice]) off[voice] = static_cast<long>(w.At);
      on[voice] = key;
      if (!key) {
        continue;
      } else if (off[voice] >= 0 && w.At - static_cast<uint64_t>(off[voice]) < 10000) {
        ++restruck;
        EXPECT_GE(SoundCard::SamplesBefore(w.At),
                  SoundCard::SamplesBefore(static_cast<uint64_t>(off[voice])) + 1);
        off[voice] = -1;
      }
    }
    EXPECT_EQ(restruck, 1);
  }
}

struct VgmFile {
  std::string bytes;
  uint32_t Dword(std::size_t at) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
  }
  struct Command {
    uint64_t Sample;
    uint8_t Reg, Value;
  };
  std::vector<Command> writes;
  uint64_t waited = 0;
  std::vector<std::string> tags;  // the GD3 strings, as ASCII
  bool ended = false;

  explicit VgmFile(std::string b) : bytes(std::move(b)) {
    if (bytes.size() < 0x80) return;
    std::size_t at = 0x34 + Dword(0x34);
    while (at < bytes.size()) {
      uint8_t c = static_cast<uint8_t>(bytes[at]);
      if (c == 0x5A) {
        writes.push_back(
            {waited, static_cast<uint8_t>(bytes[at + 1]), static_cast<uint8_t>(bytes[at + 2])});
        at += 3;
      } else if (c == 0x61) {
        waited += static_cast<uint8_t>(bytes[at + 1]) | static_cast<uint8_t>(bytes[at + 2]) << 8;
        at += 3;
      } else if (c >= 0x70 && c <= 0x7F) {
        waited += c - 0x6F;
        at += 1;
      } else {
        ended = c == 0x66;
        break;
      }
    }
    std::size_t tag = 0x14 + Dword(0x14);
    if (tag + 12 > bytes.size() || bytes.compare(tag, 4, "Gd3 ") != 0) return;
    std::string text;
    for (std::size_t i = tag + 12; i + 1 < bytes.size(); i += 2) {
      char c = bytes[i];
      if (c == 0 && bytes[i + 1] == 0) {
        tags.push_back(text);
        text.clear();
      } else {
        text += c;
      }
    }
  }
};

// The writes as the card takes them: each data write to 389h with the index before it.
std::vector<Write> TracedWrites(const std::vector<TraceEvent>& trace) {
  std::vector<Write> writes;
  int index = -1;
  for (const TraceEvent& e : trace) {
    if (e.Kind != "out" || e.Args.size() != 2) continue;
    uint8_t value = static_cast<uint8_t>(std::stoul(e.Args[1], nullptr, 16));
    if (e.Args[0] == "388") index = value;
    if (e.Args[0] == "389" && index >= 0) {
      writes.push_back({e.Time, static_cast<uint8_t>(index), value});
    }
  }
  return writes;
}

// A small tune in rhythm mode played by the built intro, with DOSPC_TRACE and DOSPC_VGM: the
// trace and the VGM file hold the same register writes, each at its time (the VGM's at the
// 44100 Hz sample nearest to it), and the VGM's waits add up to the run.
TEST(FmCardOnTheBus, TraceAndVgmHoldTheDriversWritesAtTheirTimes) {
  ScratchFolder dir;
  MusicBlock tune;
  tune.Delta(0).Control(0, 0x67, 1).Delta(0).On(0, 60).Delta(0).On(11, 36);
  tune.Delta(24).Off(0, 60).Delta(0).Off(11, 36).Delta(24).End();
  MakeTunedIntro(CmfFile({kSine, kDrum}, tune));
  ASSERT_EQ(Shell("printf '\\r' | env -u DOSPC_FMDRIVER -u DOSPC_CLOCK DOSPC_DISPLAY=none "
                  "DOSPC_TRACE=trace.txt DOSPC_VGM=tune.vgm ./tuned"),
            0);
  std::vector<TraceEvent> trace = ReadTrace("trace.txt");
  ASSERT_FALSE(trace.empty());
  const uint64_t end = trace.back().Time;
  ASSERT_EQ(trace.back().Kind, "exit");
  std::vector<Write> traced = TracedWrites(trace);
  VgmFile vgm(ReadFile("tune.vgm"));

  EXPECT_EQ(vgm.bytes.compare(0, 4, "Vgm "), 0);
  EXPECT_EQ(vgm.Dword(0x04), vgm.bytes.size() - 4);
  EXPECT_EQ(vgm.Dword(0x08), 0x151u);
  EXPECT_EQ(vgm.Dword(0x50), 3579545u) << "a YM3812 at the card's clock";
  EXPECT_TRUE(vgm.ended);
  EXPECT_EQ(vgm.Dword(0x18), vgm.waited);
  EXPECT_NEAR(static_cast<double>(vgm.waited), end * 44100.0 / 1e6, 1.0) << "the run's length";
  ASSERT_GE(vgm.tags.size(), 11u);
  EXPECT_EQ(vgm.tags[0], "INTRO") << "the program's title";
  EXPECT_EQ(vgm.tags[2], "INTRO") << "the program";

  ASSERT_EQ(traced.size(), vgm.writes.size());
  for (std::size_t i = 0; i < traced.size(); ++i) {
    ASSERT_EQ(vgm.writes[i].Reg, traced[i].Reg) << i;
    ASSERT_EQ(vgm.writes[i].Value, traced[i].Value) << i;
    ASSERT_EQ(vgm.writes[i].Sample, VgmWriter::SampleAt(traced[i].At)) << i;
  }
  auto find = [&](uint8_t reg, uint8_t value) {
    for (std::size_t i = 0; i < traced.size(); ++i) {
      if (traced[i].Reg == reg && traced[i].Value == value) return static_cast<long>(i);
    }
    return -1L;
  };
  struct Row {
    const char* name;
    long at;  // the write's place in the stream
    uint8_t reg, value;
  };
  const Row rows[] = {
      {"the first write: waveform select, at install", 0, 0x01, 0x20},
      {"rhythm mode on", find(0xBD, 0x20), 0xBD, 0x20},
      {"the bass drum struck", find(0xBD, 0x30), 0xBD, 0x30},
      {"the last write: the drums silenced at the end", static_cast<long>(traced.size()) - 1, 0xBD,
       0x20},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_GE(r.at, 0);
    const Write& w = traced[static_cast<std::size_t>(r.at)];
    EXPECT_EQ(w.Reg, r.reg);
    EXPECT_EQ(w.Value, r.value);
    EXPECT_EQ(vgm.writes[static_cast<std::size_t>(r.at)].Sample, (w.At * 44100 + 500000) / 1000000);
  }
  EXPECT_EQ(traced[0].At, 5u) << "the index at 0, the data 5 us later";
  EXPECT_LT(find(0xBD, 0x20), find(0xBD, 0x30));
}

// DOSPC_WAV_CHIP is the DAC's word and DOSPC_WAV what the speakers get: the one is the other
// through the output capacitor, sample for sample, in the same format.
TEST(FmCardOnTheBus, TheChipsRecordingIsTheSpeakersBeforeTheCapacitor) {
  ScratchFolder dir;
  MusicBlock tune;
  tune.Delta(0).On(0, 60).Delta(24).On(1, 67).Delta(48).Off(0, 60).Delta(0).Off(1, 67).End();
  MakeTunedIntro(CmfFile({kSine, kDrum}, tune));
  ASSERT_EQ(Shell("printf '\\r' | env -u DOSPC_FMDRIVER -u DOSPC_CLOCK DOSPC_DISPLAY=none "
                  "DOSPC_WAV=speakers.wav DOSPC_WAV_CHIP=chip.wav ./tuned"),
            0);
  std::string speakers = ReadFile("speakers.wav"), chip = ReadFile("chip.wav");
  ASSERT_GT(chip.size(), 44u + 2 * 49716);
  EXPECT_EQ(chip.substr(0, 44), speakers.substr(0, 44)) << "the same header: mono, 49716 Hz";
  ASSERT_EQ(chip.size(), speakers.size());
  output_stage::HighPass capacitor;
  int loudest = 0;
  for (std::size_t at = 44; at + 1 < chip.size(); at += 2) {
    auto word = [&](const std::string& f) {
      return static_cast<int16_t>(static_cast<uint8_t>(f[at]) | static_cast<uint8_t>(f[at + 1])
                                                                    << 8);
    };
    loudest = std::max(loudest, std::abs(int{word(chip)}));
    ASSERT_EQ(capacitor.Filter(word(chip)), word(speakers)) << "sample " << (at - 44) / 2;
  }
  EXPECT_GT(loudest, 1000);
}

// Waits are counted from power-on, each write at its nearest sample, so they never drift;
// a pipe gets the same file as a regular one.
TEST(VgmRecording, WaitsRoundEachWriteToItsSampleWithoutDrift) {
  struct Sink : ByteSink {
    bool seekable;
    std::string bytes;
    explicit Sink(bool s) : seekable(s) {}
    void Write(const void* b, std::size_t n) override {
      bytes.append(static_cast<const char*>(b), n);
    }
    bool CanOverwrite() const override { return seekable; }
    void Overwrite(uint64_t at, const void* b, std::size_t n) override {
      bytes.replace(at, n, static_cast<const char*>(b), n);
    }
  };
  Sink file(true), pipe(false);
  VgmWriter a, b;
  a.Open(&file, "TEST \x82t\xEB", "TEST");  // code page 437: e acute, Greek small delta
  b.Open(&pipe, "TEST \x82t\xEB", "TEST");
  std::vector<uint64_t> times;
  for (uint64_t t = 0; t < 2000000; t += 29) times.push_back(t);  // 0.64 samples apart
  times.push_back(3000000);                                       // a wait over 65535 samples
  for (uint64_t t : times) {
    a.Written(t, 0xA0, static_cast<uint8_t>(t));
    b.Written(t, 0xA0, static_cast<uint8_t>(t));
  }
  a.Close(3000010);
  b.Close(3000010);
  EXPECT_EQ(file.bytes, pipe.bytes);
  VgmFile vgm(file.bytes);
  ASSERT_EQ(vgm.writes.size(), times.size());
  for (std::size_t i = 0; i < times.size(); ++i) {
    ASSERT_EQ(vgm.writes[i].Sample, (times[i] * 44100 + 500000) / 1000000) << times[i];
  }
  EXPECT_EQ(vgm.waited, 132300u);  // 3.00001 s
  EXPECT_EQ(vgm.Dword(0x18), 132300u);
  ASSERT_GE(vgm.tags.size(), 11u);
  EXPECT_EQ(vgm.tags[2], "TEST");
  std::size_t tag = 0x14 + vgm.Dword(0x14) + 12;  // the title's UTF-16LE
  EXPECT_EQ(vgm.bytes.substr(tag, 18), std::string("T\0E\0S\0T\0 \0\xE9\0t\0\xB4\x03\0\0", 18));
}

}  // namespace
