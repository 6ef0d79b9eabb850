#include "music.h"

#include <gtest/gtest.h>

#include "music_driver.h"
#include "pc_run.h"
#include "settings.h"
#include "vga.h"

namespace {
struct Signature {
  uint8_t Vector;
  uint16_t HandlerOffset;
  uint16_t Distance;  // from the handler's entry
  const char* Text;
};

struct DetectCase {
  const char* Name;
  std::vector<Signature> Signatures;
  bool Found;
  uint8_t Vector;
};

void PlaceSignature(Machine& m, const Signature& s) {
  FarPointer handler{static_cast<uint16_t>(0x7000 + s.Vector), s.HandlerOffset};
  m.SetVector(s.Vector, handler);
  for (int i = 0; s.Text[i]; ++i) {
    m.memory.Write(handler + static_cast<uint16_t>(s.Distance + i),
                   static_cast<uint8_t>(s.Text[i]));
  }
}

class Detect : public testing::TestWithParam<DetectCase> {};

const DetectCase kDetectCases[] = {
    {"At277Behind85", {{0x85, 0x0100, 277, "Sound"}}, true, 0x85},
    {"At510Behind85", {{0x85, 0x0100, 510, "Sound"}}, true, 0x85},
    {"Behind81And8C", {{0x81, 0x0100, 277, "Sound"}, {0x8C, 0x0200, 510, "Sound"}}, true, 0x8C},
    {"NoneAtAll", {}, false, 0x80},
    {"CaseAndNearMisses",
     {{0x85, 0x0100, 277, "sound"}, {0x86, 0x0100, 276, "Sound"}, {0x87, 0x0100, 510, "Soun"}},
     false,
     0x80},
    {"OffsetWrapsInTheSegment", {{0x8F, 0xFF00, 277, "Sound"}}, true, 0x8F},
    {"OutsideTheRange", {{0x90, 0x0100, 277, "Sound"}, {0x7F, 0x0100, 277, "Sound"}}, false, 0x80},
};
}  // namespace

TEST_P(Detect, ScansAllSixteenVectorsAndKeepsTheLastMatch) {
  static bool found;
  const DetectCase& c = GetParam();
  PcSetup setup;
  setup.Prepare = [&](Machine& m) {
    for (const Signature& s : c.Signatures) PlaceSignature(m, s);
  };
  PcRun run = RunOnPc(
      [] {
        StartMusicInterface();
        found = DetectMusicDriver();
      },
      setup);
  EXPECT_EQ(found, c.Found);
  EXPECT_EQ(DriverVector, c.Vector);
  std::vector<TraceEvent> reads = Interrupts(run.Trace, 0x21);
  ASSERT_EQ(reads.size(), 16u);
  for (int v = 0; v < 16; ++v) EXPECT_EQ(Register(reads[v], "AX"), 0x3580 + v);
  for (const TraceEvent& e : run.Trace) EXPECT_TRUE(e.Kind != "int" || e.Args[0] == "21") << e.Line;
}

INSTANTIATE_TEST_SUITE_P(Music, Detect, testing::ValuesIn(kDetectCases),
                         [](const auto& tp) { return std::string(tp.param.Name); });

namespace {
// A CMF header: instruments at +40h, music at +120h, 7 instruments, the given tick rate.
uint8_t g_cmf[0x140];
void MakeCmf(uint16_t ticks) {
  std::fill(std::begin(g_cmf), std::end(g_cmf), uint8_t{0});
  std::memcpy(g_cmf, "CTMF", 4);
  auto word = [](int at, uint16_t v) {
    g_cmf[at] = v & 0xFF;
    g_cmf[at + 1] = v >> 8;
  };
  word(6, 0x40);
  word(8, 0x120);
  word(12, ticks);
  word(36, 7);
}

struct ClockCase {
  uint16_t Ticks;
  uint16_t Divisor;
};
class Clock : public testing::TestWithParam<ClockCase> {};
}  // namespace

TEST_P(Clock, DivisorIsTheLowWordOfTheSignedDivision) {
  static std::unique_ptr<MusicDriver> driver;
  MakeCmf(GetParam().Ticks);
  PcSetup setup;
  setup.Prepare = [](Machine& m) { driver = InstallMusicDriver(m, 0x85); };
  PcRun run = RunOnPc(
      [] {
        StartMusicInterface();
        ASSERT_TRUE(DetectMusicDriver());
        FarPointer at = PlaceProgramData(g_cmf, sizeof g_cmf);
        LoadMusic(at);
      },
      setup);
  EXPECT_EQ(ClockDivisor, GetParam().Divisor);
  std::vector<TraceEvent> calls = Interrupts(run.Trace, 0x85);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(Register(calls[0], "BX"), 2);
  EXPECT_EQ(Register(calls[1], "BX"), 4);
  EXPECT_EQ(Register(calls[1], "AX"), GetParam().Divisor);
  EXPECT_EQ(driver->Divisor(), GetParam().Divisor);
}

// 0 ticks a second gives divisor 0, which the PC's timer counts as 65536 (18.2 Hz).
INSTANTIATE_TEST_SUITE_P(Music, Clock,
                         testing::Values(ClockCase{96, 12428}, ClockCase{18, 751}, ClockCase{0, 0},
                                         ClockCase{0xFFA0, 0xCF74}, ClockCase{1, 0x34DC},
                                         ClockCase{0x8000, 0xFFDC}));

TEST(Music, DriverCallsCarryTheirRegistersInOrder) {
  static std::unique_ptr<MusicDriver> driver;
  static FarPointer music, status;
  static uint16_t reset_result, play_result;
  MakeCmf(96);
  uint8_t status_playing = 0, status_stopped = 1;
  PcSetup setup;
  setup.Prepare = [](Machine& m) { driver = InstallMusicDriver(m, 0x8A, 510); };
  PcRun run = RunOnPc(
      [&] {
        StartMusicInterface();
        music = PlaceProgramData(g_cmf, sizeof g_cmf);
        ASSERT_TRUE(DetectMusicDriver());
        reset_result = ResetMusicDriver();
        LoadMusic(music);
        play_result = PlayMusic();
        status = driver->Sequencer().StatusByte();
        status_playing = PeekByte(status);
        StopMusic();
        status_stopped = PeekByte(status);
      },
      setup);
  std::vector<TraceEvent> calls = Interrupts(run.Trace, 0x8A);
  ASSERT_EQ(calls.size(), 6u);
  std::vector<uint16_t> functions;
  for (const TraceEvent& e : calls) functions.push_back(Register(e, "BX"));
  EXPECT_EQ(functions, (std::vector<uint16_t>{8, 1, 2, 4, 6, 7}));
  EXPECT_GE(calls[1].Time - calls[0].Time, 5000u);
  FarPointer status_at{Register(calls[1], "DX"), Register(calls[1], "AX")};
  EXPECT_EQ(status_at, status);
  EXPECT_EQ(Register(calls[2], "CX"), 7);
  EXPECT_EQ(Register(calls[2], "DX"), music.Segment);
  EXPECT_EQ(Register(calls[2], "AX"), music.Offset + 0x40);
  EXPECT_EQ(Register(calls[3], "AX"), 12428);
  EXPECT_EQ(Register(calls[4], "DX"), music.Segment);
  EXPECT_EQ(Register(calls[4], "AX"), music.Offset + 0x120);
  EXPECT_EQ(reset_result, 0);
  EXPECT_EQ(play_result, 0);
  EXPECT_EQ(status_playing, 0xFF);
  EXPECT_EQ(status_stopped, 0);
  EXPECT_EQ(driver->Sequencer().InstrumentCount(), 7);
  EXPECT_FALSE(driver->Sequencer().Playing());
}

TEST(MusicDriver, AnswersAsThePublishedInterfaceSays) {
  Machine m;
  auto driver = InstallMusicDriver(m, 0x85);
  EXPECT_EQ(m.Vector(0x85), MusicDriverEntry);
  const char* sound = "Sound";
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(m.memory.Read(MusicDriverEntry + static_cast<uint16_t>(277 + i)), sound[i]);
  struct Call {
    uint16_t Function;
    uint16_t Result;
  };
  // Stop without music, reset, play, play again, reset while playing (it stops), stop without
  // music, play, stop, stop again, version, a function the driver does not have.
  const Call calls[] = {{7, 1}, {8, 0}, {6, 0}, {6, 1},      {8, 0},     {7, 1},
                        {6, 0}, {7, 0}, {7, 1}, {0, 0x0102}, {3, 0xFFFF}};
  for (const Call& c : calls) {
    RegisterRecord r;
    r.BX = c.Function;
    r.AX = 0xAAAA;
    m.Interrupt(0x85, r);
    EXPECT_EQ(r.AX, c.Result) << "function " << c.Function;
  }
}

namespace {
struct SettingCase {
  const char* Value;
  bool Ok;
  uint8_t Vector;
  uint16_t Offset;
};
class MusicDriverSetting : public testing::TestWithParam<SettingCase> {};
}  // namespace

TEST_P(MusicDriverSetting, TakesVectorAndOptionalOffset) {
  const SettingCase& c = GetParam();
  Settings s;
  std::string error;
  bool ok = ParseSettings(
      [&](const char* name) { return std::string(name) == "DOSPC_FMDRIVER" ? c.Value : nullptr; },
      s, error);
  EXPECT_EQ(ok, c.Ok) << c.Value;
  if (ok && std::string(c.Value) != "none") {
    EXPECT_EQ(s.MusicDriverVector, c.Vector);
    EXPECT_EQ(s.MusicDriverOffset, c.Offset);
  }
  if (!ok) {
    EXPECT_NE(error.find("DOSPC_FMDRIVER"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Music, MusicDriverSetting,
    testing::Values(SettingCase{"none", true, 0, 277}, SettingCase{"auto", true, 0x80, 277},
                    SettingCase{"85", true, 0x85, 277}, SettingCase{"85:510", true, 0x85, 510},
                    SettingCase{"8f:0", true, 0x8F, 0}, SettingCase{"80:65535", true, 0x80, 65535},
                    SettingCase{"7F", false, 0, 0}, SettingCase{"90", false, 0, 0},
                    SettingCase{"85:", false, 0, 0}, SettingCase{"85:65536", false, 0, 0},
                    SettingCase{"", false, 0, 0}, SettingCase{"85:-1", false, 0, 0},
                    SettingCase{"85:5x", false, 0, 0}, SettingCase{"yes", false, 0, 0}));
