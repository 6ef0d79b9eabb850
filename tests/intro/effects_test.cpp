/*
 * Plays the screen transitions and the ways of putting a screen up on a simulated PC, and checks
 * them by what reaches the hardware. PcSetup's Prepare sets up memory or registers, RunOnPc runs
 * the effect, and Inspect copies out machine state for the checks. The rest comes from the PcRun:
 * its trace of port writes, its final page, and the frame that follows a chosen retrace. The
 * effect bodies are lambdas without captures, which can reach only static variables, so the
 * screens and times they share with a test are static.
 */
#include "effects.h"

#include <gtest/gtest.h>

#include "console.h"
#include "cost.h"
#include "palette.h"
#include "pc_run.h"

namespace {
constexpr uint16_t kRow = 160;

// Row r holds character 'A' + r in attribute r + 1, so every row can be told apart.
TextScreen RowScreen(uint8_t first = 'A') {
  TextScreen s;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      s.Bytes[r * kRow + 2 * c] = static_cast<uint8_t>(first + r);
      // Neither byte of a cell is ever 0, so no row of this screen can pass for a cleared one in
      // RowIsZero.
      s.Bytes[r * kRow + 2 * c + 1] = static_cast<uint8_t>(r + 1);
    }
  }
  return s;
}

void LoadPage(Machine& m, const uint8_t* bytes) {
  for (uint32_t i = 0; i < 4000; ++i) m.memory.Text(i) = bytes[i];
}

bool RowEquals(const Page& page, int row, const uint8_t* bytes) {
  return std::equal(bytes, bytes + kRow, page.begin() + row * kRow);
}

bool RowIsZero(const Page& page, int row) {
  return std::all_of(page.begin() + row * kRow, page.begin() + (row + 1) * kRow,
                     [](uint8_t b) { return b == 0; });
}

// The counts follow from moving the code one step a pass towards 20h, taken as a signed byte. 41h
// falls 65 - 32 = 33 steps and 7Fh falls 95. DBh is negative, so it rises: 37 steps to 00h and 32
// more, 69 in all. 80h is the longest way, 128 + 32 = 160.
struct MeltCase {
  uint8_t Code;
  int Changes;  // passes that change the cell; one more pass finds nothing
};

class Melt : public testing::TestWithParam<MeltCase> {};
}  // namespace

// A single cell of the code among spaces: the melt's time tells its passes, each a read of the
// 2000 character bytes, plus one write per change.
TEST_P(Melt, CountsTheCellToTheSpaceInItsNumberOfPasses) {
  static uint64_t start, end;
  uint8_t code = GetParam().Code;
  Page after;
  PcSetup setup;
  setup.Prepare = [&](Machine& m) {
    for (uint32_t i = 0; i < 4000; i += 2) m.memory.Text(i) = 0x20, m.memory.Text(i + 1) = 0x1E;
    m.memory.Text(2 * 1234) = code;
  };
  setup.Inspect = [&](Machine& m) {
    for (uint32_t i = 0; i < 4000; ++i) after[i] = m.memory.Text(i);
  };
  RunOnPc(
      [] {
        start = Machine::Active().Now();
        PlayTransition(0);
        end = Machine::Active().Now();
      },
      setup);
  uint64_t changes = GetParam().Changes;
  // For 41h this is 34 passes of 2000 reads plus 33 writes, 68033 byte accesses. A cell that is
  // already 20h still costs one full pass, the one that finds nothing to do.
  EXPECT_EQ(end - start, (changes + 1) * 2000 * cost::TextByteUs + changes * cost::TextByteUs);
  for (uint32_t i = 0; i < 4000; i += 2) {
    ASSERT_EQ(after[i], 0x20);
    ASSERT_EQ(after[i + 1], 0x1E);
  }
}

INSTANTIATE_TEST_SUITE_P(Effects, Melt,
                         testing::Values(MeltCase{0x41, 33}, MeltCase{0x00, 32}, MeltCase{0xDB, 69},
                                         MeltCase{0x80, 160}, MeltCase{0x20, 0}, MeltCase{0xFF, 33},
                                         MeltCase{0x7F, 95}, MeltCase{0x1F, 1}, MeltCase{0x21, 1}));

TEST(Effects, MeltOfAScreenFullOfBlocksTakesAboutHalfASecond) {
  static uint64_t start, end;
  PcSetup setup;
  setup.Prepare = [](Machine& m) {
    for (uint32_t i = 0; i < 4000; i += 2) m.memory.Text(i) = 0xDB, m.memory.Text(i + 1) = 0x4E;
  };
  Page after;
  setup.Inspect = [&](Machine& m) {
    for (uint32_t i = 0; i < 4000; ++i) after[i] = m.memory.Text(i);
  };
  RunOnPc(
      [] {
        start = Machine::Active().Now();
        PlayTransition(0);
        end = Machine::Active().Now();
      },
      setup);
  // Each DBh needs 69 changes, so 70 passes of 2000 reads and 69 of 2000 writes make 278000 byte
  // accesses. The bounds are in microseconds.
  EXPECT_GT(end - start, 450000u);
  EXPECT_LT(end - start, 600000u);
  for (uint32_t i = 0; i < 4000; i += 2) ASSERT_EQ(after[i + 1], 0x4E);
}

TEST(Effects, PushDownClearsBeforeItMovesAndEndsWithAZeroPage) {
  static TextScreen screen = RowScreen();
  PcSetup setup;
  setup.Prepare = [](Machine& m) { LoadPage(m, screen.Bytes); };
  PcRun run = RunOnPc([] { PlayTransition(3); }, setup);
  std::vector<uint64_t> ends = RetraceEnds(run.Trace);
  ASSERT_EQ(ends.size(), 26u);
  for (int i = 0; i < 26; ++i) {
    const FrameRecord* f = FrameAfter(run, ends[i]);
    ASSERT_NE(f, nullptr);
    // After step i: rows 0 to i + 1 are zero, rows i + 2 to 24 show the old rows 1 to 23 - i.
    for (int r = 0; r < 25; ++r) {
      // Row 0 is cleared before the rows move, so the first step already copies a zero row to row
      // 1. If the move came first, old row 0 would show up there.
      if (r <= i + 1) {
        EXPECT_TRUE(RowIsZero(f->Text, r)) << "step " << i << " row " << r;
      } else {
        // At step 0, row 24 shows old row 24 - 0 - 1 = 23; from step 23 on no old row is left.
        EXPECT_TRUE(RowEquals(f->Text, r, screen.Bytes + (r - i - 1) * kRow))
            << "step " << i << " row " << r;
      }
    }
  }
  EXPECT_TRUE(
      std::all_of(run.FinalText.begin(), run.FinalText.end(), [](uint8_t b) { return b == 0; }));
  // 26 retrace waits and 10 ms after each.
  EXPECT_GE(run.EndTime, 26u * 10000u);
}

TEST(Effects, ScrollOutMovesByScanLinesAndEndsWithAZeroPage) {
  static TextScreen screen = RowScreen();
  uint16_t cursor = 0;
  PcSetup setup;
  setup.Prepare = [](Machine& m) { LoadPage(m, screen.Bytes); };
  setup.Inspect = [&](Machine& m) { cursor = m.bios.CursorCell(); };
  PcRun run = RunOnPc([] { PlayTransition(2); }, setup);
  std::vector<uint8_t> expected;
  for (int i = 0; i < 24; ++i) {
    // Register 08h shifts the picture up by scan lines: 0 to 15 for one text row, then 0 and 15
    // around the change to the next row. That is 18 writes a row for 24 rows, and a last 0 that
    // leaves the picture unshifted.
    for (uint8_t j = 0; j < 16; ++j) expected.push_back(j);
    expected.push_back(0);
    expected.push_back(15);
  }
  expected.push_back(0);
  EXPECT_EQ(CrtcWrites(run.Trace, 0x08), expected);
  // One retrace wait for each scan line: 24 rows of 16.
  EXPECT_EQ(RetraceEnds(run.Trace).size(), 384u);
  EXPECT_TRUE(
      std::all_of(run.FinalText.begin(), run.FinalText.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(cursor, 24 * 80);
  // After the first row's frames the old row 1 is on top and the zero row sits above the blank.
  const FrameRecord* f = FrameAfter(run, RetraceEnds(run.Trace)[16]);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(RowEquals(f->Text, 0, screen.Bytes + kRow));
  EXPECT_TRUE(RowIsZero(f->Text, 23));
  EXPECT_EQ(f->Text[24 * kRow], 0x20);
}

TEST(Effects, ScrollInEndsWithThePageEqualToTheScreen) {
  static TextScreen screen = RowScreen('a');
  uint16_t cursor = 0;
  PcSetup setup;
  setup.Inspect = [&](Machine& m) { cursor = m.bios.CursorCell(); };
  PcRun run = RunOnPc([] { ShowScreen(1, screen); }, setup);
  EXPECT_TRUE(std::equal(run.FinalText.begin(), run.FinalText.end(), screen.Bytes));
  std::vector<uint8_t> row_scan = CrtcWrites(run.Trace, 0x08);
  // The same count as scrolling out: 24 rows of 18 writes and the closing 0.
  ASSERT_EQ(row_scan.size(), 24u * 18u + 1u);
  EXPECT_EQ(row_scan.back(), 0);
  EXPECT_EQ(RetraceEnds(run.Trace).size(), 384u);
  EXPECT_EQ(cursor, 24 * 80);
  // Halfway the screen's first twelve rows have risen to rows 13 to 24.
  const FrameRecord* f = FrameAfter(run, RetraceEnds(run.Trace)[12 * 16]);
  ASSERT_NE(f, nullptr);
  for (int r = 0; r < 12; ++r)
    EXPECT_TRUE(RowEquals(f->Text, 12 + r, screen.Bytes + r * kRow)) << r;
}

TEST(Effects, ShrinkStepsTheCellDownThenClearsAtSixteenLines) {
  static TextScreen screen = RowScreen();
  // Starts at 1 so that the 0 checked at the end must come from the run.
  uint16_t cursor = 1;
  PcSetup setup;
  setup.Prepare = [](Machine& m) { LoadPage(m, screen.Bytes); };
  setup.Inspect = [&](Machine& m) { cursor = m.bios.CursorCell(); };
  PcRun run = RunOnPc(
      [] {
        // The clear at the end fills the page with spaces in this attribute, so 1Fh must turn up
        // in each cell.
        CurrentAttribute = 0x1F;
        PlayTransition(4);
      },
      setup);
  EXPECT_EQ(CrtcWrites(run.Trace, 0x09),
            (std::vector<uint8_t>{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 15}));
  std::vector<uint64_t> ends = RetraceEnds(run.Trace);
  ASSERT_EQ(ends.size(), 15u);
  EXPECT_EQ(FrameAfter(run, ends[14])->MaxScanLine, 1);
  for (uint32_t i = 0; i < 4000; i += 2) {
    ASSERT_EQ(run.FinalText[i], 0x20);
    ASSERT_EQ(run.FinalText[i + 1], 0x1F);
  }
  EXPECT_EQ(cursor, 0);
}

TEST(Effects, GrowPutsTheScreenUpAtTwoLinesAndEndsAtSixteen) {
  static TextScreen screen = RowScreen();
  uint8_t height = 0;
  PcSetup setup;
  // Starts from cells of 8 lines, so the height of 16 at the end shows that the effect sets it and
  // does not just put back what it found.
  setup.Prepare = [](Machine& m) { m.crtc.SetReg(Crtc::MaximumScanLine, 7); };
  setup.Inspect = [&](Machine& m) { height = static_cast<uint8_t>(m.crtc.CellHeight()); };
  PcRun run = RunOnPc([] { ShowScreen(2, screen); }, setup);
  EXPECT_EQ(CrtcWrites(run.Trace, 0x09),
            (std::vector<uint8_t>{1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  std::vector<uint64_t> ends = RetraceEnds(run.Trace);
  ASSERT_EQ(ends.size(), 30u);
  const FrameRecord* first = FrameAfter(run, ends[0]);
  EXPECT_EQ(first->MaxScanLine, 1);
  EXPECT_TRUE(std::equal(first->Text.begin(), first->Text.end(), screen.Bytes));
  EXPECT_EQ(height, 16);
  EXPECT_TRUE(std::equal(run.FinalText.begin(), run.FinalText.end(), screen.Bytes));
}

TEST(Effects, FadeOutAndClearLeavesTheColoursAsTheyWere) {
  static TextScreen screen = RowScreen();
  Dac::Entry before[256], after[256];
  PcSetup setup;
  setup.Prepare = [&](Machine& m) {
    LoadPage(m, screen.Bytes);
    for (int k = 0; k < 256; ++k) before[k] = m.dac.At(static_cast<uint8_t>(k));
  };
  setup.Inspect = [&](Machine& m) {
    for (int k = 0; k < 256; ++k) after[k] = m.dac.At(static_cast<uint8_t>(k));
  };
  PcRun run = RunOnPc(
      [] {
        CurrentAttribute = 0x07;
        PlayTransition(1);
      },
      setup);
  EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(after)));
  // The fade sets the index before each entry: 16384 is 64 rounds of 256 entries, with three data
  // bytes each. The restore writes index 0 once and sends 256 * 3 = 768 bytes, as the DAC moves to
  // the next entry by itself.
  EXPECT_EQ(PortWrites(run.Trace, 0x3C8).size(), 16384u + 1u);
  EXPECT_EQ(PortWrites(run.Trace, 0x3C9).size(), 16384u * 3u + 768u);
  for (uint32_t i = 0; i < 4000; i += 2) ASSERT_EQ(run.FinalText[i], 0x20);
  // The clear comes between the fade and the restore.
  std::size_t clear = 0, restore = 0, n = 0;
  for (const TraceEvent& e : run.Trace) {
    ++n;
    // Both positions keep the last match. That matters for index 0, which the fade also writes in
    // its rounds; the last one belongs to the restore. Counting from 1 leaves 0 for "not found".
    if (e.Line == "con clear") clear = n;
    if (e.Line == "out 3C8 0") restore = n;
  }
  EXPECT_GT(clear, 0u);
  EXPECT_GT(restore, clear);
}

TEST(Effects, FadeInPutsTheScreenUpUnderBlackAndEndsAtTheColoursInForce) {
  static TextScreen screen = RowScreen();
  Dac::Entry before[256], after[256];
  PcSetup setup;
  setup.Prepare = [&](Machine& m) {
    for (int k = 0; k < 256; ++k) before[k] = m.dac.At(static_cast<uint8_t>(k));
  };
  setup.Inspect = [&](Machine& m) {
    for (int k = 0; k < 256; ++k) after[k] = m.dac.At(static_cast<uint8_t>(k));
  };
  PcRun run = RunOnPc([] { ShowScreen(0, screen); }, setup);
  EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(after)));
  std::vector<uint8_t> indexes = PortWrites(run.Trace, 0x3C8);
  ASSERT_EQ(indexes.size(), 256u + 16384u);  // the black palette, then the fade
  std::vector<uint8_t> data = PortWrites(run.Trace, 0x3C9);
  // The first 256 entries of three bytes are zero, so all colours are black before the fade
  // starts.
  EXPECT_TRUE(std::all_of(data.begin(), data.begin() + 768, [](uint8_t v) { return v == 0; }));
  EXPECT_TRUE(std::equal(run.FinalText.begin(), run.FinalText.end(), screen.Bytes));
}

// Transitions 0 to 4 and ways of showing 0 to 2 exist, so 5 and 3 are the first kinds past the
// ends, and 255 is the largest byte. The other screen differs from the loaded one, so a copy of it
// would show in the final page.
TEST(Effects, KindsOutsideTheTablesDoNothing) {
  static TextScreen screen = RowScreen();
  static TextScreen other = RowScreen('a');
  PcSetup setup;
  setup.Prepare = [](Machine& m) { LoadPage(m, screen.Bytes); };
  PcRun run = RunOnPc(
      [] {
        PlayTransition(5);
        PlayTransition(255);
        ShowScreen(3, other);
        ShowScreen(255, other);
      },
      setup);
  for (const TraceEvent& e : run.Trace) {
    EXPECT_TRUE(e.Kind != "out" && e.Kind != "con" && e.Kind != "int") << e.Line;
  }
  EXPECT_TRUE(std::equal(run.FinalText.begin(), run.FinalText.end(), screen.Bytes));
}
