#include "video.h"

#include <gtest/gtest.h>

#include "pc_run.h"
#include "vga.h"
#include "video_timing.h"

TEST(Video, LoadFontMakesThreeBiosCallsWithTheFontAtEsBp) {
  static uint8_t font[4096];
  for (int i = 0; i < 4096; ++i) font[i] = static_cast<uint8_t>(i * 13 + 1);
  bool same = false, user = false;
  uint8_t mode = 0;
  int height = 0;
  PcSetup setup;
  setup.Inspect = [&](Machine& m) {
    same = std::equal(m.font.begin(), m.font.end(), font);
    user = m.bios.UserFontLoaded();
    mode = m.bios.VideoMode();
    height = m.crtc.CellHeight();
  };
  static FarPointer at;
  PcRun run = RunOnPc(
      [] {
        at = PlaceProgramData(font, sizeof font);
        LoadFont(at);
      },
      setup);
  std::vector<TraceEvent> calls = Interrupts(run.Trace, 0x10);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(Register(calls[0], "AX"), 0x0500);
  EXPECT_EQ(Register(calls[1], "AX"), 0x0003);
  EXPECT_EQ(Register(calls[2], "AX"), 0x1110);
  EXPECT_EQ(Register(calls[2], "BX"), 0x1000);
  EXPECT_EQ(Register(calls[2], "CX"), 0x0100);
  EXPECT_EQ(Register(calls[2], "DX"), 0x0000);
  EXPECT_EQ(Register(calls[2], "ES"), at.Segment);
  EXPECT_EQ(Register(calls[2], "BP"), at.Offset);
  EXPECT_TRUE(same);
  EXPECT_TRUE(user);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(height, 16);
  for (uint32_t i = 0; i < 4000; i += 2) ASSERT_EQ(run.FinalText[i], 0x20);
}

TEST(Video, CursorCallsZeroEveryOtherRegister) {
  bool visible = false;
  int first = 0, last = 0;
  PcSetup setup;
  setup.Inspect = [&](Machine& m) {
    visible = m.crtc.CursorVisible();
    first = m.crtc.CursorFirstLine();
    last = m.crtc.CursorLastLine();
  };
  PcRun run = RunOnPc(
      [] {
        HideCursor();
        ShowCursor();
      },
      setup);
  std::vector<TraceEvent> calls = Interrupts(run.Trace, 0x10);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Line.substr(7),
            "AX=0100 BX=0000 CX=2020 DX=0000 SI=0000 DI=0000 BP=0000 DS=0000 ES=0000");
  EXPECT_EQ(calls[1].Line.substr(7),
            "AX=0100 BX=0000 CX=0607 DX=0000 SI=0000 DI=0000 BP=0000 DS=0000 ES=0000");
  EXPECT_TRUE(visible);  // the BIOS puts the underline at the bottom of the 16-line cell
  EXPECT_GT(first, 6);
  EXPECT_GE(last, first);
}

TEST(Video, ResetTextModeGoesThroughModeThirteenToThree) {
  uint8_t mode = 0;
  int height = 0, scan = 1;
  PcSetup setup;
  setup.Prepare = [](Machine& m) {
    m.crtc.SetReg(Crtc::MaximumScanLine, 13);
    m.crtc.SetReg(Crtc::PresetRowScan, 5);
  };
  setup.Inspect = [&](Machine& m) {
    mode = m.bios.VideoMode();
    height = m.crtc.CellHeight();
    scan = m.crtc.RowScan();
  };
  PcRun run = RunOnPc([] { ResetTextMode(); }, setup);
  std::vector<TraceEvent> calls = Interrupts(run.Trace, 0x10);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(Register(calls[0], "AX"), 0x0013);
  EXPECT_EQ(Register(calls[1], "AX"), 0x0003);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(height, 16);
  EXPECT_EQ(scan, 0);
}

TEST(Video, ScanRegistersAreWrittenWhole) {
  int height = 0, scan = 0;
  PcSetup setup;
  setup.Inspect = [&](Machine& m) {
    height = m.crtc.CellHeight();
    scan = m.crtc.RowScan();
  };
  PcRun run = RunOnPc(
      [] {
        SetCharHeight(13);
        SetPresetRowScan(7);
      },
      setup);
  EXPECT_EQ(PortWrites(run.Trace, 0x3D4), (std::vector<uint8_t>{0x09, 0x08}));
  EXPECT_EQ(PortWrites(run.Trace, 0x3D5), (std::vector<uint8_t>{13, 7}));
  EXPECT_EQ(height, 14);
  EXPECT_EQ(scan, 7);
}

// Called in a retrace, the wait ends with that retrace; a second wait is a frame later.
TEST(Video, WaitRetraceReturnsAtTheEndOfARetrace) {
  static uint64_t seen, first, second;
  PcRun run = RunOnPc([] {
    while (!(ReadPort(InputStatusPort) & VerticalRetraceBit)) {
    }
    seen = Machine::Active().Now();
    WaitRetrace();
    first = Machine::Active().Now();
    WaitRetrace();
    second = Machine::Active().Now();
  });
  EXPECT_FALSE(video_timing::InRetrace(first));
  EXPECT_TRUE(video_timing::InRetrace(first - 2));
  EXPECT_LT(first - seen, 70u);
  EXPECT_NEAR(static_cast<double>(second - first), 14268.0, 2.0);
}
