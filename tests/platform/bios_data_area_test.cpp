// The BIOS data area and the timer's interrupt as the IBM technical reference gives them:
// the tick count at 0040:006C with the midnight flag at 0040:0070, the 16-word key buffer at
// 0040:001E (head 0040:001A, tail 0040:001C; one word stays free, so it holds 15 keys), the
// rows less one at 0040:0084 and the character height at 0040:0085 after a font load, and IRQ 0
// behind the interrupt controller's mask.
#include <gtest/gtest.h>

#include <vector>

#include "console.h"
#include "key_stream.h"
#include "music_driver.h"
#include "pc_fixture.h"
#include "pit.h"
#include "vga.h"

namespace {

uint32_t TickWord() { return PeekWord({0x40, 0x6C}) | (uint32_t{PeekWord({0x40, 0x6E})} << 16); }
void SetTicks(uint32_t n) {
  PokeByte({0x40, 0x6C}, n & 0xFF);
  PokeByte({0x40, 0x6D}, (n >> 8) & 0xFF);
  PokeByte({0x40, 0x6E}, (n >> 16) & 0xFF);
  PokeByte({0x40, 0x6F}, n >> 24);
}
constexpr uint64_t kTickUs = 54926;  // 65536 / 1193180 Hz, rounded up

// One tick after each count: the count goes on, and at 1800B0h (24 hours of 18.2065 Hz) it
// starts again at 0 with the midnight flag set.
TEST(BiosDataArea, TickCountAndMidnight) {
  struct Row {
    uint32_t before;
    uint32_t after;
    uint8_t midnight;
  };
  const Row rows[] = {
      {0x000000, 0x000001, 0},
      {0x00FFFF, 0x010000, 0},  // the carry into the high word
      {0x1800AE, 0x1800AF, 0},
      {0x1800AF, 0x000000, 1},  // the last tick of the day
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.before);
    Machine m(TestConfig());
    m.AdvanceTo(kTickUs - 100);
    SetTicks(r.before);
    PokeByte({0x40, 0x70}, 0);
    m.AdvanceTo(kTickUs + 1);
    EXPECT_EQ(TickWord(), r.after);
    EXPECT_EQ(PeekByte({0x40, 0x70}), r.midnight);
  }
}

// A full buffer beeps and drops the new key; the 15 it holds stay, in order.
TEST(BiosDataArea, AFullKeyBufferBeepsAndKeepsItsKeys) {
  Machine m(TestConfig());
  for (int i = 0; i < 17; ++i) {
    KeyEvent k;
    k.Char = static_cast<uint8_t>('a' + i);
    k.Scan = 0x1E;
    m.Keys().Tap(k);
  }
  EXPECT_EQ(m.TakeBells(), 2u);
  std::string kept;
  while (auto k = m.bios.TakeBufferedKey()) kept += static_cast<char>(k->Char);
  EXPECT_EQ(kept, "abcdefghijklmno");
  EXPECT_EQ(PeekWord({0x40, 0x1A}), PeekWord({0x40, 0x1C}));  // empty: head meets tail
}

// AX=1110h: the rows less one and the height follow the loaded glyphs' height.
TEST(BiosDataArea, RowsAndHeightAfterAFontLoad) {
  struct Row {
    uint8_t height;
    uint8_t rows_less_one;  // 400 scan lines / height, less one
  };
  const Row rows[] = {{16, 24}, {14, 27}, {8, 49}, {1, 143}};
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.height));
    Machine m(TestConfig());
    RegisterRecord regs;
    regs.AX = 0x1110;
    regs.BX = static_cast<uint16_t>(r.height << 8);
    regs.CX = 1;
    regs.DX = 0x41;
    regs.ES = 0x2000;
    regs.BP = 0;
    CallInterrupt(0x10, regs);
    EXPECT_EQ(PeekByte({0x40, 0x84}), r.rows_less_one);
    EXPECT_EQ(PeekByte({0x40, 0x85}), r.height);
  }
}

// Bit 0 of port 21h masks IRQ 0: neither the BIOS tick nor a driver's clock runs while it is
// set, and both go on when it is cleared.
TEST(BiosDataArea, MaskedIrq0StopsTheTicks) {
  Machine m(TestConfig());
  WritePort(0x21, 0xB9);
  m.AdvanceTo(1000000);
  EXPECT_EQ(TickWord(), 0u);
  WritePort(0x21, 0xB8);
  m.AdvanceTo(2000000);
  EXPECT_EQ(TickWord(), 18u);  // the ticks between 1 s and 2 s
}

// The time of day is the BIOS's handler behind vector 08h: a program's handler that takes the
// vector over without calling it on stops the count, while its own interrupts come at its rate
// and, like the BIOS's, only while IRQ 0 is enabled.
TEST(BiosDataArea, AHandlerThatTakesVector08hOverTakesTheTicks) {
  Machine m(TestConfig());
  int fires = 0;
  m.InstallHandler({0x08F0, 0}, [&](RegisterRecord&) { ++fires; });
  m.SetVector(0x08, {0x08F0, 0});
  WritePort(0x43, 0x36);  // counter 0 in mode 3 at 18643: 64 Hz
  WritePort(0x40, 18643 & 0xFF);
  WritePort(0x40, 18643 >> 8);
  WritePort(0x21, 0xB9);
  m.AdvanceTo(1000000);
  EXPECT_EQ(fires, 0);
  WritePort(0x21, 0xB8);
  m.AdvanceTo(2000000);
  EXPECT_EQ(fires, 64);
  EXPECT_EQ(TickWord(), 0u);
}

// The music driver runs counter 0 at its own rate and hands the BIOS one interrupt for every
// 65536 input clocks, so the time of day keeps 18.2 ticks a second while music plays.
TEST(BiosDataArea, TheMusicDriversClockKeepsTheTimeOfDay) {
  struct Row {
    uint16_t divisor;  // the driver's clock
    uint16_t ticks;    // BIOS ticks in 10 s: 10 x 1193180 / 65536 = 182.07
  };
  const Row rows[] = {{18643, 182}, {12428, 182}, {0, 182}, {1193, 182}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.divisor);
    Machine m(TestConfig());
    auto driver = InstallMusicDriver(m, 0x80);
    RegisterRecord regs;
    regs.BX = 4;  // the clock rate
    regs.AX = r.divisor;
    m.Interrupt(0x80, regs);
    // A note held for longer than the run, so that the driver's clock runs at its rate.
    const uint8_t music[] = {0x00, 0x90, 60, 100,  0x8F, 0xFF, 0xFF, 0x7F,
                             0x80, 60,   0,  0x00, 0xFF, 0x2F, 0x00};
    regs.BX = 6;
    FarPointer at = m.PlaceData(music, sizeof music);
    regs.DX = at.Segment;
    regs.AX = at.Offset;
    m.Interrupt(0x80, regs);
    const uint32_t before = TickWord();
    m.AdvanceTo(m.Now() + 10000000);
    EXPECT_NEAR(TickWord() - before, r.ticks, 1);
    EXPECT_TRUE(driver->Sequencer().Playing());
    const double period_us = (r.divisor ? r.divisor : 65536) * 1e6 / Pit::InputHz;
    EXPECT_NEAR(static_cast<double>(m.pit.NextFire() - m.pit.LastFire()), period_us, 1.0);
  }
}

// Channel 0's interrupts come at whole multiples of the divisor's period from the start,
// each rounded up to the next microsecond.
TEST(Timer, FireTimesRoundUp) {
  struct Row {
    uint32_t divisor;
    uint64_t first_us, second_us;
  };
  const Row rows[] = {
      {5965, 5000, 9999},     // 4999.2 and 9998.5 us
      {18643, 15625, 31250},  // 64 Hz: 15624.8 and 31249.7 us
      {0, 54926, 109851},     // 65536: 54925.4 and 109850.8 us
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.divisor);
    Pit t;
    t.WriteControl(0, 0x36);
    t.WriteCounter(0, 0, r.divisor & 0xFF);
    t.WriteCounter(0, 0, static_cast<uint8_t>(r.divisor >> 8));
    std::vector<uint64_t> at;
    for (int i = 0; i < 2; ++i) {
      at.push_back(t.NextFire());
      t.Fire();
      EXPECT_EQ(t.LastFire(), at.back());
    }
    EXPECT_EQ(at, (std::vector<uint64_t>{r.first_us, r.second_us}));
  }
}

// CR LF is one Enter, also when another line follows it.
TEST(KeyStream, CrLfIsOneEnter) {
  Machine m(TestConfig());
  std::string first, second;
  int code = RunWithKeys(m, "ab\r\ncd\r\n", [&] {
    first = ReadLine().Str();
    second = ReadLine().Str();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(first, "ab");
  EXPECT_EQ(second, "cd");
}

// AH=0Ch empties the buffer whatever AL asks for next; an input function after it is not
// done here, which the carry says.
TEST(Dos, FlushWithAndWithoutAFunctionAfterIt) {
  for (uint8_t al : {0x00, 0x01, 0x0A}) {
    SCOPED_TRACE(static_cast<int>(al));
    Machine m(TestConfig());
    KeyEvent k;
    k.Char = 'x';
    k.Scan = 0x2D;
    m.Keys().Tap(k);
    RegisterRecord r;
    r.AX = static_cast<uint16_t>(0x0C00 | al);
    CallInterrupt(0x21, r);
    EXPECT_FALSE(m.bios.TakeBufferedKey().has_value());
    EXPECT_EQ((r.Flags & CarryFlag) != 0, al != 0);
  }
}

}  // namespace
