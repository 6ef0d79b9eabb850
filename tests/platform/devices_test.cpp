#include <gtest/gtest.h>

#include <vector>

#include "clock.h"
#include "console.h"
#include "pc_fixture.h"
#include "vga.h"
#include "video_timing.h"

namespace {

TEST(Dac, PowerOnHoldsTheEgaColoursAndTheTextMap) {
  Machine m(TestConfig());
  EXPECT_EQ(m.dac.At(m.attributes.DacEntry(6)), (Dac::Entry{0x2A, 0x15, 0x00}));  // brown
  EXPECT_EQ(m.dac.At(m.attributes.DacEntry(7)), (Dac::Entry{0x2A, 0x2A, 0x2A}));
  EXPECT_EQ(m.dac.At(m.attributes.DacEntry(8)), (Dac::Entry{0x15, 0x15, 0x15}));
  EXPECT_EQ(m.dac.At(m.attributes.DacEntry(9)), (Dac::Entry{0x15, 0x15, 0x3F}));
  EXPECT_EQ(m.dac.At(m.attributes.DacEntry(15)), (Dac::Entry{0x3F, 0x3F, 0x3F}));
  const uint8_t expected_map[16] = {0,    1,    2,    3,    4,    5,    0x14, 7,
                                    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  for (int c = 0; c < 16; ++c)
    EXPECT_EQ(m.attributes.DacEntry(static_cast<uint8_t>(c)), expected_map[c]);
}

TEST(Dac, IndexRegistersAdvanceThroughAll768Components) {
  Machine m(TestConfig());
  WritePort(0x3C8, 0);
  for (int i = 0; i < 768; ++i) WritePort(0x3C9, static_cast<uint8_t>(i * 7));
  for (int e = 0; e < 256; ++e) {
    Dac::Entry want{static_cast<uint8_t>((e * 3 * 7) & 0x3F),
                    static_cast<uint8_t>(((e * 3 + 1) * 7) & 0x3F),
                    static_cast<uint8_t>(((e * 3 + 2) * 7) & 0x3F)};
    ASSERT_EQ(m.dac.At(static_cast<uint8_t>(e)), want) << e;
  }
  WritePort(0x3C7, 0);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(ReadPort(0x3C9), (i * 7) & 0x3F) << i;
  // After entry 255 the index wraps to entry 0.
  EXPECT_EQ(ReadPort(0x3C9), 0);
}

TEST(Dac, AnEntryChangesOnlyWhenItsThirdComponentArrives) {
  Machine m(TestConfig());
  Dac::Entry before = m.dac.At(5);
  WritePort(0x3C8, 5);
  WritePort(0x3C9, 1);
  WritePort(0x3C9, 2);
  EXPECT_EQ(m.dac.At(5), before);
  WritePort(0x3C9, 3);
  EXPECT_EQ(m.dac.At(5), (Dac::Entry{1, 2, 3}));
  EXPECT_EQ(ReadPort(0x3C8), 6);  // the write index moved on
  WritePort(0x3C7, 5);
  EXPECT_EQ(ReadPort(0x3C9), 1);
  WritePort(0x3C7, 5);  // a new read index starts again at red
  EXPECT_EQ(ReadPort(0x3C9), 1);
  EXPECT_EQ(ReadPort(0x3C9), 2);
  EXPECT_EQ(ReadPort(0x3C9), 3);
}

TEST(Crtc, IndexAndDataPair) {
  Machine m(TestConfig());
  WritePort(0x3D4, 0x09);
  EXPECT_EQ(ReadPort(0x3D5), 0x4F);  // 16-line cells in text mode 03h
  WritePort(0x3D5, 0x0D);
  EXPECT_EQ(m.crtc.CellHeight(), 14);
  WritePort(0x3D4, 0x08);
  WritePort(0x3D5, 0x05);
  EXPECT_EQ(m.crtc.RowScan(), 5);
  EXPECT_EQ(ReadPort(0x3D4), 0x08);
  WritePort(0x3D4, 0x13);
  EXPECT_EQ(ReadPort(0x3D5), 0x28);  // stored registers read back
  WritePort(0x3D4, 0x0E);
  WritePort(0x3D5, 0x01);
  EXPECT_EQ(m.crtc.CursorCell(), 0x0150);
}

void WaitRetrace() {
  while ((ReadPort(0x3DA) & 8) == 0) {
  }
  while ((ReadPort(0x3DA) & 8) != 0) {
  }
}

TEST(InputStatus, RetraceIsLines412To414OfEveryFrame) {
  using namespace video_timing;
  EXPECT_FALSE(InRetrace(LineStart(411)));
  EXPECT_TRUE(InRetrace(LineStart(412)));
  EXPECT_TRUE(InRetrace(LineStart(414) - 1));
  EXPECT_FALSE(InRetrace(LineStart(414)));
  EXPECT_NEAR(static_cast<double>(LineStart(414) - LineStart(412)), 64, 1);
  // 25.175 MHz / (800 x 449), over enough frames that whole microseconds do not matter.
  EXPECT_NEAR(1e11 / static_cast<double>(FrameStart(100000)), 70.0863, 0.0001);
}

TEST(InputStatus, ARetraceWaitReturnsAtTheEndOfTheRetrace) {
  using namespace video_timing;
  Machine m(TestConfig());
  WaitRetrace();
  EXPECT_EQ(LineAt(m.Now() - 1) % LinesPerFrame, RetraceEndLine);
  uint64_t first = m.Now();
  WaitRetrace();
  EXPECT_EQ(FrameAt(m.Now()), FrameAt(first) + 1);  // back to back: one frame apart
  EXPECT_NEAR(static_cast<double>(m.Now() - first), 14268, 2);
}

TEST(InputStatus, CalledDuringARetraceItReturnsWhenThatRetraceEnds) {
  using namespace video_timing;
  Machine m(TestConfig());
  m.AdvanceTo(LineStart(5 * LinesPerFrame + RetraceFirstLine) + 10);
  ASSERT_TRUE(InRetrace(m.Now()));
  WaitRetrace();
  EXPECT_EQ(FrameAt(m.Now()), 5u);
  EXPECT_LE(m.Now(), LineStart(5 * LinesPerFrame + RetraceEndLine) + 2);
}

// A wait for the retrace to begin, then at once a whole retrace wait: the second starts inside
// the retrace the first found and returns when that one ends, not a frame later.
TEST(InputStatus, AWaitRightAfterAnotherSeesTheSameRetrace) {
  using namespace video_timing;
  Machine m(TestConfig());
  while ((ReadPort(0x3DA) & 8) == 0) {
  }
  uint64_t frame = FrameAt(m.Now());
  WaitRetrace();
  EXPECT_EQ(FrameAt(m.Now()), frame);
  EXPECT_EQ(LineAt(m.Now() - 1) % LinesPerFrame, RetraceEndLine);
}

TEST(InputStatus, SingleReadsDoNotMoveTheClock) {
  Machine m(TestConfig());
  uint64_t t = m.Now();
  ReadPort(0x3DA);
  WriteText("x");  // anything between two reads makes them two separate looks
  ReadPort(0x3DA);
  EXPECT_LT(m.Now() - t, 100u);
}

// Three reads of 3DAh in a row are a polling loop and move the clock to the next change; any
// console service between them, even one that only sets or reads the console's own state,
// makes them separate looks.
TEST(InputStatus, AnyConsoleServiceBetweenReadsEndsAPollingLoop) {
  struct Case {
    const char* name;
    void (*between)();
    bool loop;
  };
  for (const Case& c : {
           Case{"nothing", [] {}, true},
           Case{"busy work", [] { SpendProcessorTime(1); }, true},
           Case{"write", [] { WriteText("x"); }, false},
           Case{"clear", [] { ClearScreen(); }, false},
           Case{"move", [] { MoveCursor(1, 1); }, false},
           Case{"foreground", [] { SetForeground(3); }, false},
           Case{"attribute", [] { CurrentAttribute = 0x17; }, false},
           Case{"cursor row", [] { static_cast<void>(CursorRow()); }, false},
           Case{"wait", [] { WaitMs(0); }, false},
       }) {
    Machine m(TestConfig());
    for (int i = 0; i < 3; ++i) {
      ReadPort(InputStatusPort);
      c.between();
    }
    EXPECT_EQ(m.Now() >= video_timing::LineStart(video_timing::RetraceFirstLine), c.loop) << c.name;
  }
}

// The clock hands out its events in time order, those due at the same microsecond in the
// order of ClockEvent; a moved event is due only at its new time, a cancelled one never.
TEST(MachineClock, EventsComeDueInTimeOrderThenInTheirOwnOrder) {
  using E = ClockEvent;
  MachineClock clock;
  clock.Reset();
  clock.Schedule(E::Frame, 100);
  clock.Schedule(E::TimerFire, 300);
  clock.Schedule(E::KeyRelease, 40);
  clock.Schedule(E::TimerFire, 100);   // moved earlier
  clock.Schedule(E::KeyRelease, 100);  // moved later
  EXPECT_EQ(clock.Next(), 100u);
  EXPECT_FALSE(clock.TakeDue());  // nothing is due at time 0
  clock.MoveTo(100);
  std::vector<E> order;
  while (auto e = clock.TakeDue()) order.push_back(*e);
  EXPECT_EQ(order, (std::vector<E>{E::KeyRelease, E::TimerFire, E::Frame}));
  clock.Schedule(E::KeyRelease, 200);
  clock.Schedule(E::KeyRelease, MachineClock::Never);  // cancelled
  EXPECT_EQ(clock.Next(), MachineClock::Never);
  EXPECT_EQ(clock.DueAt(E::Frame), MachineClock::Never);
}

TEST(Pic, MaskRegisterReadsBackAndGatesTheKeyboard) {
  Machine m(TestConfig());
  EXPECT_EQ(ReadPort(0x21), 0xB8);
  WritePort(0x21, 0xBA);
  EXPECT_FALSE(m.pic.Enabled(1));
  EXPECT_EQ(ReadPort(0x21), 0xBA);
  KeyEvent k;
  k.Char = 'a';
  k.Scan = 0x1E;
  m.Keys().Tap(k);
  EXPECT_FALSE(m.bios.TakeBufferedKey().has_value());  // no BIOS buffering while masked
  EXPECT_EQ(ReadPort(0x60), 0x1E);
  WritePort(0x21, 0xB8);
  m.Keys().Tap(k);
  EXPECT_TRUE(m.bios.TakeBufferedKey().has_value());
}

TEST(Interrupts, Int21GetVectorAndUnknownFunctions) {
  Machine m(TestConfig());
  m.SetVector(0x85, {0x1234, 0x5678});
  FarPointer v = GetInterruptVector(0x85);
  EXPECT_EQ(v, (FarPointer{0x1234, 0x5678}));
  for (int n = 0x80; n <= 0x8F; ++n) {
    if (n != 0x85) {
      EXPECT_EQ(GetInterruptVector(static_cast<uint8_t>(n)), (FarPointer{0, 0}));
    }
  }
  RegisterRecord r;
  r.AX = 0x3D00;  // open file: not offered
  r.BX = 0x4242;
  CallInterrupt(0x21, r);
  EXPECT_TRUE(r.Flags & CarryFlag);
  EXPECT_EQ(r.BX, 0x4242);
  RegisterRecord unset;
  CallInterrupt(0x80, unset);  // nothing behind an unset vector
  EXPECT_TRUE(unset.Flags & CarryFlag);
}

TEST(Interrupts, InstalledHandlersRunBehindTheirVector) {
  Machine m(TestConfig());
  m.InstallHandler({0x2000, 0x0100},
                   [](RegisterRecord& r) { r.AX = static_cast<uint16_t>(r.BX + 1); });
  m.SetVector(0x8A, {0x2000, 0x0100});
  RegisterRecord r;
  r.BX = 41;
  CallInterrupt(0x8A, r);
  EXPECT_EQ(r.AX, 42);
  EXPECT_FALSE(r.Flags & CarryFlag);
}

TEST(Bios, ModeSetsRestoreTheDefaults) {
  Machine m(TestConfig());
  WritePort(0x3D4, 0x09);
  WritePort(0x3D5, 0x01);
  WritePort(0x3C8, 1);
  for (int i = 0; i < 3; ++i) WritePort(0x3C9, 63);
  PokeByte(TextPage, 'Z');
  RegisterRecord r;
  r.AX = 0x0013;
  CallInterrupt(0x10, r);
  EXPECT_TRUE(m.bios.GraphicsMode());
  for (uint32_t i = 0; i < 64000; i += 997) EXPECT_EQ(m.memory.Read(0xA0000 + i), 0);
  r.AX = 0x0003;
  CallInterrupt(0x10, r);
  EXPECT_FALSE(m.bios.GraphicsMode());
  EXPECT_EQ(m.crtc.CellHeight(), 16);
  EXPECT_EQ(m.crtc.RowScan(), 0);
  EXPECT_EQ(m.dac.At(1), (Dac::Entry{0, 0, 0x2A}));
  EXPECT_EQ(m.memory.Text(0), ' ');
  EXPECT_EQ(m.memory.Text(1), 0x07);
  EXPECT_EQ(m.bios.CursorCell(), 0);
}

TEST(Bios, CursorShapes) {
  Machine m(TestConfig());
  RegisterRecord r;
  r.AX = 0x0100;
  r.CX = 0x2020;
  CallInterrupt(0x10, r);
  EXPECT_FALSE(m.crtc.CursorVisible());
  r = {};
  r.AX = 0x0100;
  r.CX = 0x0607;
  CallInterrupt(0x10, r);
  EXPECT_TRUE(m.crtc.CursorVisible());
  EXPECT_EQ(m.crtc.CursorFirstLine(), 13);  // the underline at the bottom of a 16-line cell
  EXPECT_EQ(m.crtc.CursorLastLine(), 14);
}

TEST(Bios, UserFontLoad) {
  Machine m(TestConfig());
  uint8_t glyphs[256 * 16];
  for (int i = 0; i < 256 * 16; ++i) glyphs[i] = static_cast<uint8_t>(i ^ 0x5A);
  FarPointer at = PlaceProgramData(glyphs, sizeof glyphs);
  RegisterRecord r;
  r.AX = 0x1110;
  r.BX = 0x1000;
  r.CX = 0x0100;
  r.DX = 0;
  r.ES = at.Segment;
  r.BP = at.Offset;
  CallInterrupt(0x10, r);
  EXPECT_TRUE(m.bios.UserFontLoaded());
  EXPECT_TRUE(std::equal(m.font.begin(), m.font.end(), glyphs));
  EXPECT_EQ(m.crtc.CellHeight(), 16);
  r = {};
  r.AX = 0x0003;
  CallInterrupt(0x10, r);
  EXPECT_FALSE(m.bios.UserFontLoaded());
  EXPECT_FALSE(std::equal(m.font.begin(), m.font.end(), glyphs));
}

TEST(Bios, UnknownVideoFunctionsSetCarryAndDoNothing) {
  Machine m(TestConfig());
  for (uint16_t ax : {0x0004, 0x0200, 0x0600, 0x0501, 0x1111}) {
    RegisterRecord r;
    r.AX = ax;
    CallInterrupt(0x10, r);
    EXPECT_TRUE(r.Flags & CarryFlag) << std::hex << ax;
  }
  EXPECT_EQ(m.bios.VideoMode(), 3);
}

TEST(Bios, TickCountRunsAt18Point2Hz) {
  Machine m(TestConfig());
  m.AdvanceTo(10 * 1000000);
  EXPECT_EQ(m.bios.TickCount(), 182u);  // 10 s x 18.2065
  EXPECT_EQ(PeekWord({0x40, 0x6C}), 182);
}

TEST(Memory, FarPointerOffsetsWrapInsideTheSegment) {
  Machine m(TestConfig());
  FarPointer p{0x3000, 0xFFFF};
  PokeByte(p, 0x11);
  PokeByte(p + 1, 0x22);  // wraps to 3000:0000, not 4000:0000
  EXPECT_EQ(m.memory.Read(0x30000), 0x22);
  EXPECT_EQ(m.memory.Read(0x40000), 0x00);
  EXPECT_EQ(PeekWord(p), 0x2211);
  EXPECT_EQ((FarPointer{0xFFFF, 0x0010}).Linear(), 0u);  // above 1 MiB wraps to 0
  PokeByte({0xFFFF, 0xFFFF}, 7);  // the highest address is still inside the array
  EXPECT_EQ(m.memory.Read(0x0FFEF), 7);
}

TEST(Memory, PowerOnShowsTheDosPrompt) {
  Machine m(TestConfig());
  EXPECT_EQ(Trimmed(Row(m, 1)), "C:\\>TEST");
  EXPECT_EQ(AttrAt(m, 1, 1), 0x07);
  EXPECT_EQ(m.bios.CursorCell(), 80);
}

TEST(Trace, TwoVirtualRunsGiveTheSameTrace) {
  ScratchFolder dir;
  auto run = [](const std::string& path) {
    Machine m(TestConfig(path));
    RunWithKeys(m, "hello\rx", [] {
      WriteText("name: ");
      ReadLine();
      WritePort(0x3C8, 3);
      WritePort(0x3C9, 9);
      WaitRetrace();
      GetKey();
      WaitMs(100);
    });
  };
  run("a.trace");
  run("b.trace");
  std::string a = ReadFile("a.trace");
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, ReadFile("b.trace"));
  EXPECT_NE(a.find("\tcon wait line 7 2 255\n"), std::string::npos);
  EXPECT_NE(a.find("\tout 3C8 3\n"), std::string::npos);
  EXPECT_NE(a.find("\tin 3DA 9\n"), std::string::npos);
  EXPECT_NE(a.find("\tkey 68 23\n"), std::string::npos);
  EXPECT_NE(a.find("\tframe 1\n"), std::string::npos);
  EXPECT_NE(a.find("\texit 0\n"), std::string::npos);
}

}  // namespace
