#include "sequence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "cost.h"
#include "files.h"
#include "music_driver.h"
#include "payload.h"
#include "pc_run.h"
#include "shell.h"

namespace {
constexpr uint16_t kRow = 160;

// Each test changes the payload as a preparing tool would and gets the delivered one back.
class Sequence : public testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(&saved_texts_, &IntroTexts, sizeof IntroTexts);
    std::memcpy(&saved_block_, &PayloadBlock, sizeof PayloadBlock);
  }
  void TearDown() override {
    std::memcpy(&IntroTexts, &saved_texts_, sizeof IntroTexts);
    std::memcpy(&PayloadBlock, &saved_block_, sizeof PayloadBlock);
  }
  static void SetOptions(std::initializer_list<uint8_t> options) {
    std::copy(options.begin(), options.end(), PayloadBlock.Bytes + OptionsBlockOffset);
  }
  static void PutMusic() {
    uint8_t* cmf = PayloadBlock.Bytes + MusicAreaOffset;
    std::memset(cmf, 0, 64);
    std::memcpy(cmf, "CTMF", 4);
    cmf[6] = 0x28;  // instruments at 28h
    cmf[8] = 0x40;  // music at 40h
    cmf[12] = 96;   // ticks a second
    cmf[36] = 3;    // instruments
  }
  IntroTextsBytes saved_texts_;
  PayloadBlockBytes saved_block_;
};

// The DOS prompt the PC shows at power-on, as the intro finds it.
Page PowerOnPage() {
  MachineConfig config;
  config.ProgramName = "INTRO";
  Machine m(config);
  Page p;
  for (uint32_t i = 0; i < 4000; ++i) p[i] = m.memory.Text(i);
  return p;
}

Page LogoPage() {
  Page p;
  std::copy(PayloadBlock.Bytes, PayloadBlock.Bytes + 4000, p.begin());
  return p;
}

bool AllSpaces(const Page& p, uint8_t attribute) {
  for (uint32_t i = 0; i < 4000; i += 2) {
    if (p[i] != 0x20 || p[i + 1] != attribute) return false;
  }
  return true;
}

bool AllZero(const Page& p) {
  return std::all_of(p.begin(), p.end(), [](uint8_t b) { return b == 0; });
}

// The time at which the key stream's Enter went down.
uint64_t EnterTime(const PcRun& run) {
  for (const TraceEvent& e : run.Trace) {
    if (e.Kind == "key" && e.Args.size() == 2 && e.Args[1] == "1C") return e.Time;
  }
  ADD_FAILURE() << "no Enter";
  return 0;
}

// What the display showed when Enter was pressed.
Page ShownAtEnter(const PcRun& run) {
  uint64_t t = EnterTime(run);
  const FrameRecord* last = nullptr;
  for (const FrameRecord& f : run.Frames) {
    if (f.Time <= t) last = &f;
  }
  EXPECT_NE(last, nullptr);
  return last ? last->Text : Page{};
}

std::vector<TraceEvent> Between(const PcRun& run, uint64_t from, uint64_t to) {
  std::vector<TraceEvent> part;
  for (const TraceEvent& e : run.Trace) {
    if (e.Time >= from && e.Time < to) part.push_back(e);
  }
  return part;
}

// The BIOS mode set of ResetTextMode, where the closing message begins.
uint64_t ResetTime(const PcRun& run) {
  for (const TraceEvent& e : run.Trace) {
    if (e.Kind == "int" && e.Args[0] == "10" && Register(e, "AX") == 0x0013) return e.Time;
  }
  ADD_FAILURE() << "no mode 13h";
  return 0;
}

std::size_t Count(const std::vector<TraceEvent>& events, const std::string& line) {
  return static_cast<std::size_t>(std::count_if(
      events.begin(), events.end(), [&](const TraceEvent& e) { return e.Line == line; }));
}

PcRun RunIntroOnPc(PcSetup setup = {}) {
  return RunOnPc([] { RunIntro(); }, setup);
}

std::string Message() {
  String255 m;
  m.Assign(TextView(IntroTexts.Bytes + PromptTextSize + 1, IntroTexts.Bytes[PromptTextSize]));
  Descramble(m);
  return std::string(m.Str());
}

// The top row after the closing scroll: the message has moved out whole, nothing is left.
const std::string kClosedRow(80, ' ');
}  // namespace

TEST_F(Sequence, DeliveredOptionsFadeTheLogoInAndOutAndScrollTheMessage) {
  PcRun run = RunIntroOnPc();
  EXPECT_EQ(run.Code, 0);
  uint64_t enter = EnterTime(run), reset = ResetTime(run);
  // Before Enter: the saved palette, the fade to black and its restore, the fade-in under a
  // black palette; no font, no CRTC, no prompt.
  std::vector<TraceEvent> before = Between(run, 0, enter);
  EXPECT_EQ(PortWrites(before, 0x3C8).size(), 16384u + 1u + 256u + 16384u);
  EXPECT_EQ(PortWrites(before, 0x3D4).size(), 0u);
  EXPECT_EQ(Count(before, "con clear"), 1u);
  for (const TraceEvent& e : before) EXPECT_NE(e.Kind + " " + e.Args[0], "con write") << e.Line;
  Page shown = ShownAtEnter(run);
  EXPECT_EQ(shown, LogoPage());
  // After Enter: the fade out and clear, then the screen cleared again and the palette back.
  std::vector<TraceEvent> after = Between(run, enter, reset);
  EXPECT_EQ(PortWrites(after, 0x3C8).size(), 16384u + 1u + 1u);
  EXPECT_EQ(Count(after, "con clear"), 2u);
  // The closing message gone from the top row, which it left white; the rest blank.
  std::string top;
  for (int c = 0; c < 80; ++c) top += static_cast<char>(run.FinalText[2 * c]);
  EXPECT_EQ(top, kClosedRow);
  for (int c = 0; c < 80; ++c) EXPECT_EQ(run.FinalText[2 * c + 1], 0x0F) << c;
  for (uint32_t i = kRow; i < 4000; i += 2) ASSERT_EQ(run.FinalText[i], 0x20);
  // The keyboard line masked first and unmasked last, the other bits kept.
  std::vector<uint8_t> mask = PortWrites(run.Trace, 0x21);
  ASSERT_EQ(mask.size(), 2u);
  EXPECT_EQ(mask[0], 0xB8 | 0x02);
  EXPECT_EQ(mask[1], 0xB8);
  EXPECT_EQ(run.Trace.back().Line, "exit 0");
  // Start-up and shutdown in their order.
  std::vector<std::string> first, last;
  for (const TraceEvent& e : run.Trace) {
    if (e.Kind == "frame" || (e.Kind == "in" && e.Args[0] == "3DA")) continue;
    if (first.size() < 5) first.push_back(e.Line);
    last.push_back(e.Line);
  }
  last.erase(last.begin(), last.end() - 6);
  const std::string zero = " BX=0000 CX=0000 DX=0000 SI=0000 DI=0000 BP=0000 DS=0000 ES=0000";
  EXPECT_EQ(first, (std::vector<std::string>{"int 21 AX=3301" + zero, "con attr 0F",
                                             "int 21 AX=0C00" + zero, "in 21 B8", "out 21 BA"}));
  EXPECT_EQ(last,
            (std::vector<std::string>{
                "con attr 07", "in 21 BA", "out 21 B8",
                "int 10 AX=0100 BX=0000 CX=0607 DX=0000 SI=0000 DI=0000 BP=0000 DS=0000 ES=0000",
                "int 21 AX=4C00" + zero, "exit 0"}));
}

TEST_F(Sequence, NeverWritesThePayload) {
  SetOptions({6, 1, 6, 12, 1});
  PutMusic();
  std::vector<uint8_t> texts(IntroTexts.Bytes, IntroTexts.Bytes + sizeof IntroTexts);
  std::vector<uint8_t> block(PayloadBlock.Bytes, PayloadBlock.Bytes + sizeof PayloadBlock);
  static std::unique_ptr<MusicDriver> driver;
  PcSetup setup;
  setup.Prepare = [](Machine& m) { driver = InstallMusicDriver(m, 0x85); };
  RunIntroOnPc(setup);
  EXPECT_TRUE(std::equal(texts.begin(), texts.end(), IntroTexts.Bytes));
  EXPECT_TRUE(std::equal(block.begin(), block.end(), PayloadBlock.Bytes));
}

namespace {
enum class Shown { Logo, PowerOn, Spaces0F, Spaces07, Zero };
struct EffectCase {
  const char* Name;
  uint8_t IntroEffect, DisplayEffect;
  Shown AtEnter;
  std::size_t EntryWrites;    // 3C8h writes before Enter
  std::size_t HeightWrites;   // CRTC 09h writes before Enter
  std::size_t RowScanWrites;  // CRTC 08h writes before Enter
};

class StartEffects : public testing::TestWithParam<EffectCase> {
 protected:
  void SetUp() override { std::memcpy(&saved_, &PayloadBlock, sizeof PayloadBlock); }
  void TearDown() override { std::memcpy(&PayloadBlock, &saved_, sizeof PayloadBlock); }
  PayloadBlockBytes saved_;
};

const EffectCase kStartEffects[] = {
    {"Melt", 1, 0, Shown::Spaces07, 0, 0, 0},
    {"FadeOutAndClear", 2, 0, Shown::Spaces0F, 16385, 0, 0},
    {"ScrollOut", 3, 0, Shown::Zero, 0, 0, 433},
    {"PushDown", 4, 0, Shown::Zero, 0, 0, 0},
    {"Shrink", 5, 0, Shown::Spaces0F, 0, 16, 0},
    {"WhiteFadeInIgnoresTheDisplayEffect", 6, 3, Shown::Logo, 2 * 16384, 0, 0},
    {"NoIntroEffect0", 0, 0, Shown::PowerOn, 0, 0, 0},
    {"NoIntroEffect7", 7, 0, Shown::PowerOn, 0, 0, 0},
    {"NoIntroEffect255", 255, 0, Shown::PowerOn, 0, 0, 0},
    {"FadeIn", 0, 1, Shown::Logo, 256 + 16384, 0, 0},
    {"ScrollIn", 0, 2, Shown::Logo, 0, 0, 433},
    {"Grow", 0, 3, Shown::Logo, 0, 16, 0},
    {"NoDisplayEffect4", 0, 4, Shown::PowerOn, 0, 0, 0},
    {"NoDisplayEffect255", 0, 255, Shown::PowerOn, 0, 0, 0},
    {"ShrinkThenScrollIn", 5, 2, Shown::Logo, 0, 16, 433},
};
}  // namespace

TEST_P(StartEffects, OptionsPickTheIntroAndDisplayEffects) {
  const EffectCase& c = GetParam();
  std::copy_n(std::initializer_list<uint8_t>{c.IntroEffect, c.DisplayEffect, 0, 0, 0}.begin(), 5,
              PayloadBlock.Bytes + OptionsBlockOffset);
  PcSetup setup;
  setup.Keys = "a\r";  // Enter a while after the effects, so that frames show their end
  setup.TypeMs = 100;
  PcRun run = RunIntroOnPc(setup);
  EXPECT_EQ(run.Code, 0);
  Page shown = ShownAtEnter(run);
  switch (c.AtEnter) {
    case Shown::Logo:
      EXPECT_EQ(shown, LogoPage());
      break;
    case Shown::PowerOn:
      EXPECT_EQ(shown, PowerOnPage());
      break;
    case Shown::Spaces0F:
      EXPECT_TRUE(AllSpaces(shown, 0x0F));
      break;
    case Shown::Spaces07:
      EXPECT_TRUE(AllSpaces(shown, 0x07));
      break;
    case Shown::Zero:
      EXPECT_TRUE(AllZero(shown));
      break;
  }
  std::vector<TraceEvent> before = Between(run, 0, EnterTime(run));
  EXPECT_EQ(PortWrites(before, 0x3C8).size(), c.EntryWrites);
  EXPECT_EQ(CrtcWrites(before, 0x09).size(), c.HeightWrites);
  EXPECT_EQ(CrtcWrites(before, 0x08).size(), c.RowScanWrites);
}

INSTANTIATE_TEST_SUITE_P(Sequence, StartEffects, testing::ValuesIn(kStartEffects),
                         [](const auto& tp) { return std::string(tp.param.Name); });

namespace {
struct ExitCase {
  const char* Name;
  uint8_t ExitEffect;
  std::size_t EntryWrites;  // 3C8h writes from Enter to the closing message
  std::size_t Clears;
  std::size_t RowScanWrites, HeightWrites, RetraceWaits;
};

class ExitEffect : public testing::TestWithParam<ExitCase> {
 protected:
  void SetUp() override { std::memcpy(&saved_, &PayloadBlock, sizeof PayloadBlock); }
  void TearDown() override { std::memcpy(&PayloadBlock, &saved_, sizeof PayloadBlock); }
  PayloadBlockBytes saved_;
};

const ExitCase kExitEffects[] = {
    {"Melt", 1, 1, 1, 0, 0, 0},          {"FadeOutAndClear", 2, 16384 + 2, 2, 0, 0, 0},
    {"ScrollOut", 3, 1, 1, 433, 0, 384}, {"PushDown", 4, 1, 1, 0, 0, 26},
    {"Shrink", 5, 1, 2, 0, 16, 15},      {"WhiteFadeOut", 6, 2 * 16384 + 2, 2, 0, 0, 0},
    {"None0", 0, 1, 1, 0, 0, 0},         {"None7", 7, 1, 1, 0, 0, 0},
};
}  // namespace

TEST_P(ExitEffect, OptionsPickTheExitEffect) {
  const ExitCase& c = GetParam();
  std::copy_n(std::initializer_list<uint8_t>{0, 1, c.ExitEffect, 0, 0}.begin(), 5,
              PayloadBlock.Bytes + OptionsBlockOffset);
  PcRun run = RunIntroOnPc();
  EXPECT_EQ(run.Code, 0);
  std::vector<TraceEvent> after = Between(run, EnterTime(run), ResetTime(run));
  EXPECT_EQ(PortWrites(after, 0x3C8).size(), c.EntryWrites);
  EXPECT_EQ(Count(after, "con clear"), c.Clears);
  EXPECT_EQ(CrtcWrites(after, 0x08).size(), c.RowScanWrites);
  EXPECT_EQ(CrtcWrites(after, 0x09).size(), c.HeightWrites);
  EXPECT_EQ(RetraceEnds(after).size(), c.RetraceWaits);
  // The page as the exit effect left it, just before the sequence clears it.
  uint64_t clear = 0;
  for (const TraceEvent& e : after) {
    if (e.Line == "con clear") clear = e.Time;
  }
  const FrameRecord* last = nullptr;
  for (const FrameRecord& f : run.Frames) {
    if (f.Time > EnterTime(run) && f.Time <= clear) last = &f;
  }
  if (c.ExitEffect == 1) {
    // The melt makes as many passes over the 2000 characters as the logo's slowest cell needs.
    int passes = 0;
    for (int i = 0; i < 4000; i += 2) {
      uint8_t code = PayloadBlock.Bytes[i];
      int n = code == 0x20  ? 0
              : code < 0x20 ? 0x20 - code
              : code < 0x80 ? code - 0x20
                            : 0x120 - code;
      passes = std::max(passes, n + 1);
    }
    uint64_t melt = clear - EnterTime(run);
    EXPECT_GE(melt, passes * 2000u * cost::TextByteUs);
    EXPECT_LT(melt, passes * 4000u * cost::TextByteUs);
    ASSERT_NE(last, nullptr);
  }
  if (c.ExitEffect == 6) {
    // White after the first fade, black after the second.
    std::vector<uint8_t> data = PortWrites(after, 0x3C9);
    ASSERT_EQ(data.size(), 2u * 16384u * 3u + 2u * 768u);
    EXPECT_TRUE(std::all_of(data.begin() + 63 * 768, data.begin() + 64 * 768,
                            [](uint8_t v) { return v == 63; }));
    EXPECT_TRUE(std::all_of(data.begin() + 127 * 768, data.begin() + 128 * 768,
                            [](uint8_t v) { return v == 0; }));
  }
}

INSTANTIATE_TEST_SUITE_P(Sequence, ExitEffect, testing::ValuesIn(kExitEffects),
                         [](const auto& tp) { return std::string(tp.param.Name); });

namespace {
const std::string kPromptWrite = "con write \"  Jump on [ENTER] to Continue... \"";

struct Drawing {
  int Column, Row;
  uint8_t Attribute;
  uint64_t Time;
};

std::vector<Drawing> Drawings(const PcRun& run) {
  std::vector<Drawing> drawings;
  int column = 0, row = 0;
  uint8_t attribute = 0;
  for (const TraceEvent& e : run.Trace) {
    if (e.Kind == "con" && e.Args[0] == "move") {
      column = std::stoi(e.Args[1]);
      row = std::stoi(e.Args[2]);
    }
    if (e.Kind == "con" && e.Args[0] == "attr")
      attribute = static_cast<uint8_t>(std::stoul(e.Args[1], nullptr, 16));
    if (e.Line == kPromptWrite) drawings.push_back({column, row, attribute, e.Time});
  }
  return drawings;
}
}  // namespace

TEST_F(Sequence, PromptBouncesAndCyclesItsColours) {
  SetOptions({0, 1, 0, 10, 0});
  PcSetup setup;
  setup.Keys = "a\r";
  setup.TypeMs = 3000;  // about 210 drawings before Enter
  PcRun run = RunIntroOnPc(setup);
  std::vector<Drawing> drawings = Drawings(run);
  ASSERT_GE(drawings.size(), 200u);
  std::vector<int> columns;
  for (int column = 2, right = 1; columns.size() < 200;) {
    columns.push_back(column);
    if (column > 50 || column < 2) right = !right;
    column += right ? 1 : -1;
  }
  // First 5 white, 11 dark grey, then 5 light grey, 5 white, 5 light grey, 14 dark grey again
  // and again.
  std::vector<uint8_t> attributes(5, 0x0F);
  attributes.insert(attributes.end(), 11, 0x08);
  while (attributes.size() < 200) {
    for (uint8_t a : {0x07, 0x0F, 0x07}) attributes.insert(attributes.end(), 5, a);
    attributes.insert(attributes.end(), 14, 0x08);
  }
  std::vector<uint64_t> ends = RetraceEnds(run.Trace);
  for (std::size_t k = 0; k < 200; ++k) {
    EXPECT_EQ(drawings[k].Column, columns[k]) << "drawing " << k + 1;
    EXPECT_EQ(drawings[k].Row, 10) << "drawing " << k + 1;
    EXPECT_EQ(drawings[k].Attribute, attributes[k]) << "drawing " << k + 1;
    if (k > 0) {
      // One retrace wait between two drawings.
      auto waits = std::count_if(ends.begin(), ends.end(), [&](uint64_t t) {
        return t > drawings[k - 1].Time && t < drawings[k].Time;
      });
      EXPECT_EQ(waits, 1) << "drawing " << k + 1;
    }
  }
  // The drawing at column 51 ends its last three characters on the next row.
  const FrameRecord* f = FrameAfter(run, drawings[49].Time);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(drawings[49].Column, 51);
  EXPECT_EQ(
      std::string({static_cast<char>(f->Text[10 * kRow]), static_cast<char>(f->Text[10 * kRow + 2]),
                   static_cast<char>(f->Text[10 * kRow + 4])}),
      ".. ");
  EXPECT_EQ(f->Text[9 * kRow + 2 * 50], ' ');
}

namespace {
struct RowCase {
  uint8_t Row;
  bool Drawn;
};
class PromptRow : public testing::TestWithParam<RowCase> {
 protected:
  void SetUp() override { std::memcpy(&saved_, &PayloadBlock, sizeof PayloadBlock); }
  void TearDown() override { std::memcpy(&PayloadBlock, &saved_, sizeof PayloadBlock); }
  PayloadBlockBytes saved_;
};
}  // namespace

TEST_P(PromptRow, DrawsOnRowsOneToTwentyThreeOnly) {
  const RowCase& c = GetParam();
  std::copy_n(std::initializer_list<uint8_t>{0, 1, 0, c.Row, 0}.begin(), 5,
              PayloadBlock.Bytes + OptionsBlockOffset);
  PcSetup setup;
  setup.Keys = "a\r";
  setup.TypeMs = 800;  // past a drawing at column 51
  PcRun run = RunIntroOnPc(setup);
  std::vector<Drawing> drawings = Drawings(run);
  uint64_t hidden = 0;
  for (const TraceEvent& e : run.Trace) {
    if (e.Kind == "int" && e.Args[0] == "10" && Register(e, "CX") == 0x2020) hidden = e.Time;
  }
  std::vector<TraceEvent> loop = Between(run, hidden, EnterTime(run));
  if (!c.Drawn) {
    EXPECT_TRUE(drawings.empty());
    for (const TraceEvent& e : loop) {
      EXPECT_TRUE(e.Kind == "in" || e.Kind == "frame" || e.Kind == "key" || e.Kind == "int")
          << e.Line;
      if (e.Kind == "in") {
        EXPECT_EQ(e.Args[0], "60");
      }
    }
    return;
  }
  ASSERT_GE(drawings.size(), 50u);
  for (const Drawing& d : drawings) EXPECT_EQ(d.Row, c.Row);
  // The wrap at column 51 reaches the next row and never scrolls the screen.
  const FrameRecord* f = FrameAfter(run, drawings[49].Time);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Text[c.Row * kRow], '.');
  if (c.Row != 1) {
    EXPECT_TRUE(std::equal(f->Text.begin(), f->Text.begin() + kRow, PayloadBlock.Bytes));
  }
}

INSTANTIATE_TEST_SUITE_P(Sequence, PromptRow,
                         testing::Values(RowCase{1, true}, RowCase{23, true}, RowCase{0, false},
                                         RowCase{24, false}, RowCase{255, false}));

TEST_F(Sequence, OnlyTheEnterMakeCodeEndsThePrompt) {
  // A letter, Enter's release without its press cannot be typed; Escape then Enter.
  PcSetup setup;
  setup.Keys = "q\x1b\r";
  setup.TypeMs = 50;
  PcRun run = RunIntroOnPc(setup);
  std::vector<std::string> keys;
  for (const TraceEvent& e : run.Trace) {
    if (e.Kind == "key") keys.push_back(e.Args[1]);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"10", "01", "1C"}));
  // The closing message starts only after Enter.
  EXPECT_GT(ResetTime(run), EnterTime(run));
}

namespace {
const FrameRecord* FrameAtEnter(const PcRun& run) {
  const FrameRecord* last = nullptr;
  for (const FrameRecord& f : run.Frames) {
    if (f.Time <= EnterTime(run)) last = &f;
  }
  return last;
}
}  // namespace

TEST_F(Sequence, FontFlagOneLoadsTheFontAreaAndSetsFourteenLineCells) {
  SetOptions({2, 1, 0, 0, 1});
  for (int g = 0; g < 256; ++g)
    PayloadBlock.Bytes[FontAreaOffset + 16 * g + 3] = static_cast<uint8_t>(g);
  PcSetup setup;
  setup.Keys = "a\r";
  setup.TypeMs = 100;
  PcRun run = RunIntroOnPc(setup);
  std::vector<TraceEvent> bios = Interrupts(run.Trace, 0x10);
  std::size_t load = 0;
  for (std::size_t i = 0; i < bios.size(); ++i) {
    if (Register(bios[i], "AX") == 0x1110) load = i;
  }
  ASSERT_GE(load, 2u);
  EXPECT_EQ(Register(bios[load - 2], "AX"), 0x0500);
  EXPECT_EQ(Register(bios[load - 1], "AX"), 0x0003);
  EXPECT_EQ(Register(bios[load], "BX"), 0x1000);
  EXPECT_EQ(Register(bios[load], "CX"), 0x0100);
  EXPECT_EQ(Register(bios[load], "DX"), 0x0000);
  // After the intro effect's fade, before the display effect's black palette and fade.
  uint64_t at = bios[load].Time;
  EXPECT_EQ(CrtcWrites(Between(run, at, EnterTime(run)), 0x09), std::vector<uint8_t>{13});
  EXPECT_EQ(PortWrites(Between(run, 0, at), 0x3C8).size(), 16385u);
  EXPECT_EQ(PortWrites(Between(run, at, EnterTime(run)), 0x3C8).size(), 256u + 16384u);
  // While the prompt waits: the payload's font, 14-line cells, the logo.
  const FrameRecord* f = FrameAtEnter(run);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(std::equal(f->Font.begin(), f->Font.end(), PayloadBlock.Bytes + FontAreaOffset));
  EXPECT_EQ(f->MaxScanLine, 13);
  EXPECT_EQ(f->Text, LogoPage());
  // The closing message in the standard font and cells.
  EXPECT_EQ(run.Frames.back().MaxScanLine & 0x1F, 15);
  EXPECT_FALSE(std::equal(run.Frames.back().Font.begin(), run.Frames.back().Font.end(),
                          PayloadBlock.Bytes + FontAreaOffset));
}

TEST_F(Sequence, WhiteFadeInLoadsTheFontWhileTheDisplayIsWhite) {
  SetOptions({6, 2, 0, 0, 1});
  PcRun run = RunIntroOnPc();
  std::vector<TraceEvent> bios = Interrupts(run.Trace, 0x10);
  auto load = std::find_if(bios.begin(), bios.end(),
                           [](const TraceEvent& e) { return Register(e, "AX") == 0x1110; });
  ASSERT_NE(load, bios.end());
  uint64_t at = load->Time, enter = EnterTime(run);
  EXPECT_EQ(PortWrites(Between(run, 0, at), 0x3C8).size(), 16384u);
  std::vector<TraceEvent> after = Between(run, at, enter);
  EXPECT_EQ(CrtcWrites(after, 0x09), std::vector<uint8_t>{13});
  std::vector<uint8_t> data = PortWrites(after, 0x3C9);
  ASSERT_EQ(data.size(), 768u + 16384u * 3u);
  EXPECT_TRUE(std::all_of(data.begin(), data.begin() + 768, [](uint8_t v) { return v == 63; }));
  EXPECT_EQ(ShownAtEnter(run), LogoPage());
}

TEST_F(Sequence, FontFlagOtherThanOneLoadsNoFont) {
  for (uint8_t flag : {0, 2, 255}) {
    SetOptions({6, 1, 0, 0, flag});
    PcRun run = RunIntroOnPc();
    for (const TraceEvent& e : Interrupts(run.Trace, 0x10)) EXPECT_NE(Register(e, "AX"), 0x1110);
    EXPECT_EQ(CrtcWrites(run.Trace, 0x09).size(), 0u);
  }
}

namespace {
std::vector<uint16_t> DriverFunctions(const PcRun& run, uint8_t vector) {
  std::vector<uint16_t> functions;
  for (const TraceEvent& e : Interrupts(run.Trace, vector)) functions.push_back(Register(e, "BX"));
  return functions;
}
}  // namespace

TEST_F(Sequence, MusicPlaysThroughTheDriverFromStartToEnd) {
  PutMusic();
  static std::unique_ptr<MusicDriver> driver;
  PcSetup setup;
  setup.Prepare = [](Machine& m) { driver = InstallMusicDriver(m, 0x85, 510); };
  PcRun run = RunIntroOnPc(setup);
  EXPECT_EQ(DriverFunctions(run, 0x85), (std::vector<uint16_t>{8, 1, 2, 4, 6, 7}));
  std::vector<TraceEvent> calls = Interrupts(run.Trace, 0x85);
  EXPECT_EQ(Register(calls[2], "CX"), 3);
  EXPECT_EQ(Register(calls[3], "AX"), 12428);
  // Started before the palette is saved, stopped after the closing message.
  uint64_t first_read = 0, last_write = 0;
  for (const TraceEvent& e : run.Trace) {
    if (!first_read && e.Line == "out 3C7 0") first_read = e.Time;
    if (e.Kind == "con" && e.Args[0] == "write") last_write = e.Time;
  }
  EXPECT_LT(calls[4].Time, first_read);
  EXPECT_GT(calls[5].Time, last_write);
  EXPECT_FALSE(driver->Sequencer().Playing());
}

TEST_F(Sequence, NoDriverCallWithoutADriverOrWithoutMusic) {
  PutMusic();
  PcRun without_driver = RunIntroOnPc();
  for (int v = 0x80; v <= 0x8F; ++v)
    EXPECT_TRUE(DriverFunctions(without_driver, static_cast<uint8_t>(v)).empty());
  PayloadBlock.Bytes[MusicAreaOffset] = 'M';  // a CMF file further on does not count
  std::memcpy(PayloadBlock.Bytes + MusicAreaOffset + 100, "CTMF", 4);
  static std::unique_ptr<MusicDriver> driver;
  PcSetup setup;
  setup.Prepare = [](Machine& m) { driver = InstallMusicDriver(m, 0x85); };
  PcRun without_music = RunIntroOnPc(setup);
  EXPECT_TRUE(DriverFunctions(without_music, 0x85).empty());
  EXPECT_EQ(Interrupts(without_music.Trace, 0x21).size(),
            2u + 32u + 1u);  // 3301h, 0Ch, 2 scans, 4Ch
}

namespace {
std::string Escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void SetMessage(const std::string& text) {
  uint8_t* m = IntroTexts.Bytes + PromptTextSize;
  m[0] = static_cast<uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    m[1 + i] = static_cast<uint8_t>(text[i]) ^ ScrambleKey ^ static_cast<uint8_t>(text.size());
  }
}
}  // namespace

class ClosingScrollSteps : public Sequence, public testing::WithParamInterface<std::string> {};

TEST_P(ClosingScrollSteps, SlideTheMessageInAndOutInOneHundredSixtyFrames) {
  std::string message = GetParam();
  SetMessage(message);
  PcRun run = RunIntroOnPc();
  uint64_t reset = ResetTime(run);
  struct Step {
    std::string Move, Write;
    uint64_t Retraces;  // retraces seen to begin since the closing message started
  };
  std::vector<Step> steps;
  uint64_t retraces = 0;
  std::string move;
  for (const TraceEvent& e : Between(run, reset, UINT64_MAX)) {
    if (e.Line == "in 3DA 9") ++retraces;
    if (e.Kind == "con" && e.Args[0] == "move") move = e.Line;
    if (e.Kind == "con" && e.Args[0] == "write") steps.push_back({move, e.Line, retraces});
  }
  ASSERT_EQ(steps.size(), 160u);
  std::string previous;
  for (int k = 0; k < 160; ++k) {
    std::string slice;
    int column;
    if (k < 80) {
      int c = 80 - k;
      column = 1;
      slice = c <= static_cast<int>(message.size()) ? message.substr(c - 1, 80) : "";
    } else {  // one column further right, the column left blanked
      int c = k - 79;
      column = c > 1 ? c - 1 : 1;
      slice = message.substr(0, std::min<std::size_t>(80 - c, message.size()));
      if (c > 1) slice = " " + slice;
      if (c == 1) slice.resize(80, ' ');  // column 80 too, past the cut at 79
    }
    EXPECT_EQ(steps[k].Move, "con move " + std::to_string(column) + " 1") << k;
    EXPECT_EQ(steps[k].Write, "con write \"" + Escaped(slice) + "\\x0D\\x0A\"") << k;
    // Each step waits for the retrace bit to be set, not for a running retrace to end: after
    // a short write the next step still finds the same retrace.
    if (k > 0) {
      uint64_t gap = steps[k].Retraces - steps[k - 1].Retraces;
      EXPECT_LE(gap, 1u) << k;
      if (previous.size() >= 8) {  // its write outlasts the retrace
        EXPECT_EQ(gap, 1u) << k;
      }
    }
    previous = slice;
  }
  // Whole from column 1 after the first pass, then nothing left on the row.
  EXPECT_EQ(steps[79].Write, "con write \"" + Escaped(message.substr(0, 80)) + "\\x0D\\x0A\"");
  std::string top;
  for (int c = 0; c < 80; ++c) top += static_cast<char>(run.FinalText[2 * c]);
  EXPECT_EQ(top, kClosedRow);
}

INSTANTIATE_TEST_SUITE_P(
    Sequence, ClosingScrollSteps,
    testing::Values(
        std::string(), std::string("Hi \"there\" \\ \x01"), std::string(255, 'x'),
        std::string(
            "QZX wants coders, artists and sysops: dial our board and send in your APPLY!")));

namespace {
void Spill(const std::string& path, const void* bytes, std::size_t size) {
  std::ofstream(path, std::ios::binary)
      .write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

int RunProgramIn(const ScratchFolder& dir, const std::string& program, const std::string& env) {
  std::string command =
      "cd " + dir.Path.string() +
      " && printf '\\r' | env DOSPC_DISPLAY=none DOSPC_TRACE=" + dir.At("trace.txt") +
      " DOSPC_SCREEN=" + dir.At("screen.bin") + " " + env + " " + program;
  return Shell(command);
}

std::string TopRow(const Page& p) {
  std::string top;
  for (int c = 0; c < 80; ++c) top += static_cast<char>(p[2 * c]);
  return top;
}
}  // namespace

// The built program reads its payload from its sections: patched with objcopy, it shows the
// new message, bounces the prompt on the new row and plays the new music.
TEST_F(Sequence, BuiltProgramReadsThePatchedSections) {
  ScratchFolder dir(false);
  ASSERT_FALSE(dir.Path.empty());
  ASSERT_EQ(RunProgramIn(dir, INTRO_PROGRAM, ""), 0);
  std::vector<TraceEvent> delivered = ReadTrace(dir.At("trace.txt"));
  EXPECT_EQ(Count(delivered, "con write \"" + Escaped(Message()) + "\\x0D\\x0A\""), 1u);
  EXPECT_EQ(TopRow(ReadPage(dir.At("screen.bin"))), kClosedRow);

  SetOptions({0, 1, 0, 5, 0});
  PutMusic();
  SetMessage("A patched intro says hello");
  Spill(dir.At("payload.bin"), PayloadBlock.Bytes, sizeof PayloadBlock);
  Spill(dir.At("texts.bin"), IntroTexts.Bytes, sizeof IntroTexts);
  std::string patch = std::string(OBJCOPY) +
                      " --update-section .intro.payload=" + dir.At("payload.bin") +
                      " --update-section .intro.texts=" + dir.At("texts.bin") + " " +
                      INTRO_PROGRAM + " " + dir.At("patched");
  ASSERT_EQ(std::system(patch.c_str()), 0);
  ASSERT_EQ(RunProgramIn(dir, dir.At("patched"), "DOSPC_FMDRIVER=85:510"), 0);
  std::vector<TraceEvent> patched = ReadTrace(dir.At("trace.txt"));
  EXPECT_EQ(Count(patched, "con write \"A patched intro says hello\\x0D\\x0A\""), 1u);
  EXPECT_EQ(TopRow(ReadPage(dir.At("screen.bin"))), kClosedRow);
  EXPECT_EQ(Count(patched, "con move 2 5"), 1u);
  EXPECT_EQ(Count(delivered, "con move 2 5"), 0u);
  PcRun as_run;
  as_run.Trace = patched;
  EXPECT_EQ(DriverFunctions(as_run, 0x85), (std::vector<uint16_t>{8, 1, 2, 4, 6, 7}));
  EXPECT_EQ(ReadFile(INTRO_PROGRAM).size(), ReadFile(dir.At("patched")).size());
}

// A section replaced by one of another size moves what the program reads, so the intro stops
// before the PC is switched on: an editor's .BIN with its SAUCE record patched in, a short
// texts section or name, a section removed.
TEST(BuiltIntro, RefusesPayloadSectionsOfTheWrongSize) {
  ScratchFolder dir(false);
  ASSERT_FALSE(dir.Path.empty());
  std::string payload(PayloadBlockSize + 128, 'S');
  payload.replace(PayloadBlockSize, 5, "\x1aSAUC");
  WriteFile(dir.At("sauce.bin"), payload);
  WriteFile(dir.At("short.bin"), "hello");
  struct Case {
    const char* Objcopy;
    const char* Line;
  } cases[] = {
      {"--update-section .intro.payload=sauce.bin",
       "intro: the section .intro.payload is 38229 bytes, not 38101\n"},
      {"--update-section .intro.texts=short.bin",
       "intro: the section .intro.texts is 5 bytes, not 290\n"},
      {"--remove-section .intro.texts", "intro: the section .intro.texts is missing\n"},
      {"--update-section .intro.name=short.bin",
       "intro: the section .intro.name is 5 bytes, not 32\n"},
      {"--remove-section .intro.name", "intro: the section .intro.name is missing\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Objcopy);
    std::string patch = "cd " + Quote(dir.Path.string()) + " && " + GNU_OBJCOPY + " " + c.Objcopy +
                        " " + INTRO_PROGRAM + " bad 2>/dev/null";
    ASSERT_EQ(Shell(patch), 0);
    std::string run = "cd " + Quote(dir.Path.string()) +
                      " && printf '\\r' | DOSPC_DISPLAY=none DOSPC_SCREEN=screen.bin ./bad "
                      ">out 2>err";
    EXPECT_EQ(Shell(run), 2);
    EXPECT_EQ(ReadFile(dir.At("err")), c.Line);
    EXPECT_EQ(ReadFile(dir.At("out")), "");
    EXPECT_FALSE(std::filesystem::exists(dir.At("screen.bin")));
  }
}
