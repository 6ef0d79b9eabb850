/*
 * Runs the text console on a fresh virtual PC and checks the text page, cursor and attribute it
 * leaves. The console functions take no machine argument, so each test builds its Machine first
 * and then calls StartConsole, before any other console call. Writing goes through the
 * table-driven cases, which compare trimmed rows and the final cursor. The remaining tests check
 * scrolling, colour arithmetic, start-up, cursor limits and waiting against the machine's own
 * memory, BIOS and clock.
 */
#include "console.h"

#include <gtest/gtest.h>

#include "pc_fixture.h"

namespace {

struct OutputCase {
  const char* name;
  int column, row;  // where writing starts
  std::string text;
  int end_column, end_row;
  std::vector<std::pair<int, std::string>> rows;  // row -> expected trimmed content
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class ConsoleOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(ConsoleOutput, PlacesTextAndCursor) {
  const OutputCase& c = GetParam();
  Machine m(TestConfig());
  StartConsole();
  ClearScreen();
  MoveCursor(static_cast<uint8_t>(c.column), static_cast<uint8_t>(c.row));
  WriteText(c.text);
  EXPECT_EQ(CursorColumn(), c.end_column);
  EXPECT_EQ(CursorRow(), c.end_row);
  for (const auto& [row, content] : c.rows)
    EXPECT_EQ(Trimmed(Row(m, row)), content) << "row " << row;
}

// With two more characters this makes a full row of 80. Started at column 3 it ends in column 80
// (3 + 78 - 1), so whatever follows lands on the next row.
const std::string k78(78, 'x');

// The cursor moves on as soon as column 80 is filled, not when the next character arrives: 80
// characters from column 1 of row 2 leave it at column 1 of row 3. In the last cell of the screen
// the same rule scrolls at once.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConsoleOutput,
    testing::Values(
        OutputCase{"plain", 5, 3, "abc", 8, 3, {{3, "    abc"}}},
        OutputCase{"backspace_moves_left", 5, 3, "ab\bc", 7, 3, {{3, "    ac"}}},
        OutputCase{"backspace_stops_at_column_1", 1, 3, "\b\bz", 2, 3, {{3, "z"}}},
        OutputCase{"carriage_return", 5, 3, "abc\rZ", 2, 3, {{3, "Z   abc"}}},
        OutputCase{
            "line_feed_keeps_column", 5, 3, "ab\ncd", 9, 4, {{3, "    ab"}, {4, "      cd"}}},
        OutputCase{"bell_shows_nothing", 1, 1, "a\ab", 3, 1, {{1, "ab"}}},
        OutputCase{"other_controls_show_as_glyphs",
                   1,
                   1,
                   std::string("\x01\x1b\x00z", 4),
                   5,
                   1,
                   {{1, std::string("\x01\x1b\x00z", 4)}}},
        OutputCase{"wrap_after_column_80", 3, 2, k78 + "yz", 3, 3, {{2, "  " + k78}, {3, "yz"}}},
        OutputCase{"exactly_80_moves_to_next_row", 1, 2, k78 + "ab", 1, 3, {{2, k78 + "ab"}}},
        OutputCase{"scroll_at_row_25", 1, 25, "last\n", 5, 25, {{24, "last"}, {25, ""}}},
        OutputCase{
            "wrap_in_last_cell_scrolls", 80, 25, "q", 1, 25, {{24, std::string(79, ' ') + "q"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Console, ScrollBlanksTheBottomRowInTheCurrentAttribute) {
  Machine m(TestConfig());
  StartConsole();
  MoveCursor(1, 2);
  WriteText("second");
  // The attribute changes after the text is written, so 0x1E on row 25 can come only from the row
  // the scroll blanked.
  CurrentAttribute = 0x1E;
  MoveCursor(1, 25);
  WriteLine("");
  EXPECT_EQ(Trimmed(Row(m, 1)), "second");  // the prompt's row scrolled away
  EXPECT_EQ(AttrAt(m, 1, 25), 0x1E);
  EXPECT_EQ(CharAt(m, 80, 25), ' ');
}

TEST(Console, AttributesFollowTheColourRules) {
  Machine m(TestConfig());
  StartConsole();
  EXPECT_EQ(CurrentAttribute, 0x07);  // the attribute under the prompt's cursor
  SetBackground(1);
  SetForeground(14);
  EXPECT_EQ(CurrentAttribute, 0x1E);
  SetForeground(31);  // above 15: the blink bit
  // 31 is 0x1F: the low four bits give foreground 15, bit 4 becomes the blink bit 0x80, and
  // background 1 stays, which makes 0x9F.
  EXPECT_EQ(CurrentAttribute, 0x9F);
  SetBackground(12);  // only three bits of background
  // 12 & 7 is 4, so the background nibble becomes 4 with blink kept: 0x80 + 0x40 + 0x0F.
  EXPECT_EQ(CurrentAttribute, 0xCF);
  SetForeground(9);
  // A foreground below 16 clears blink again.
  EXPECT_EQ(CurrentAttribute, 0x49);
}

TEST(Console, StartTakesTheAttributeUnderTheCursorWithoutBlink) {
  Machine m(TestConfig());
  m.memory.Text(m.bios.CursorCell() * 2 + 1) = 0x9C;
  StartConsole();
  EXPECT_EQ(CurrentAttribute, 0x1C);
}

TEST(Console, StartLeavesTextModeAndReplacesGraphics) {
  Machine m(TestConfig());
  m.bios.SetVideoMode(0x13);
  StartConsole();
  EXPECT_EQ(m.bios.VideoMode(), 0x03);
}

TEST(Console, ClearAndMove) {
  Machine m(TestConfig());
  StartConsole();
  CurrentAttribute = 0x2F;
  ClearScreen();
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(m.memory.Text(2 * i), ' ');
    ASSERT_EQ(m.memory.Text(2 * i + 1), 0x2F);
  }
  MoveCursor(80, 25);
  // Cells count from 0: (25 - 1) * 80 + (80 - 1) = 1999.
  EXPECT_EQ(m.bios.CursorCell(), 1999);
  EXPECT_EQ(m.crtc.CursorCell(), 1999);  // the hardware cursor follows
  // A move with either coordinate out of range is dropped whole and not clamped: clamping (81, 1)
  // would give cell 79.
  for (auto [c, r] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}, {255, 255}}) {
    MoveCursor(static_cast<uint8_t>(c), static_cast<uint8_t>(r));
    EXPECT_EQ(m.bios.CursorCell(), 1999) << c << "," << r;
  }
}

TEST(Console, WaitMsAdvancesTheClock) {
  Machine m(TestConfig());
  StartConsole();
  uint64_t t = m.Now();
  WaitMs(800);
  EXPECT_EQ(m.Now() - t, 800000u);
  uint32_t ticks = m.bios.TickCount();
  WaitMs(1000);
  // Ticks are whole, so the count over one second can be off by up to one depending on where in a
  // tick the wait starts.
  EXPECT_NEAR(m.bios.TickCount() - ticks, 18.2065, 1.0);
}

}  // namespace
