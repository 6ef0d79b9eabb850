// The Windows console's key events as the PC's keys: each KEY_EVENT_RECORD (virtual key, scan
// code, character, control-key state) as the console of Windows sends it, or Wine's console
// makes it from a Unix terminal's bytes, through the PC key table and the physical keyboard to
// the words the BIOS buffers and Ctrl-Break.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine.h"
#include "pc_fixture.h"
#include "pc_keys.h"
#include "physical_keyboard.h"
#include "scratch_folder.h"
#include "win32_keys.h"

namespace {

// The console's control-key state (wincon.h).
enum : uint32_t {
  RightAlt = 0x01,
  LeftAlt = 0x02,
  LeftCtrl = 0x08,
  Shift = 0x10,
  NumLockOn = 0x20,
  Enhanced = 0x100,
};

ConsoleKeyRecord Down(uint16_t vk, uint16_t scan, char16_t c, uint32_t state = 0) {
  return {true, vk, scan, c, state};
}
ConsoleKeyRecord Up(uint16_t vk, uint16_t scan, uint32_t state = 0) {
  return {false, vk, scan, 0, state};
}

struct RecordCase {
  const char* name;
  std::vector<ConsoleKeyRecord> records;
  std::vector<uint16_t> buffer;  // scan code high, character low
  bool brk = false;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class ConsoleKeys : public testing::TestWithParam<RecordCase> {};

TEST_P(ConsoleKeys, ReachTheBiosBuffer) {
  const RecordCase& c = GetParam();
  ScratchFolder dir(false);
  Machine m(TestConfig(dir.At("trace.txt")));
  PhysicalKeyboard keyboard;
  for (const ConsoleKeyRecord& record : c.records) {
    const ConsoleKey key = ConsoleKeyOf(record);
    if (key.Down) {
      keyboard.Press(m.Keys(), 0, key.Usage, key.Modifiers, key.Text);
    } else {
      keyboard.Release(m.Keys(), 1, key.Usage);
    }
  }
  std::vector<uint16_t> buffer;
  while (auto k = m.bios.TakeBufferedKey()) buffer.push_back(uint16_t(k->Scan << 8 | k->Char));
  EXPECT_EQ(buffer, c.buffer);
  EXPECT_EQ(m.bios.TakeBreak(), c.brk);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ConsoleKeys,
    testing::Values(
        RecordCase{"letter", {Down(0x41, 0x1E, u'a'), Up(0x41, 0x1E)}, {0x1E61}},
        RecordCase{"shifted_letter",
                   {Down(0x10, 0x2A, 0, Shift), Down(0x41, 0x1E, u'A', Shift), Up(0x41, 0x1E),
                    Up(0x10, 0x2A)},
                   {0x1E41}},
        RecordCase{"layout_character", {Down(0x32, 0x03, u'\u00E9')}, {0x0382}},
        RecordCase{
            "altgr_types_its_character", {Down(0x51, 0x10, u'@', RightAlt | LeftCtrl)}, {0x1040}},
        RecordCase{"enter", {Down(0x0D, 0x1C, u'\r')}, {0x1C0D}},
        RecordCase{"grey_enter", {Down(0x0D, 0x1C, u'\r', Enhanced)}, {0x1C0D}},
        RecordCase{"backspace_as_wine_makes_it", {Down(0x08, 0x0E, u'\b')}, {0x0E08}},
        RecordCase{"escape", {Down(0x1B, 0x01, 0x1B)}, {0x011B}},
        RecordCase{"grey_arrow", {Down(0x26, 0x48, 0, Enhanced)}, {0x4800}},
        // Wine's console names the arrows of a Unix terminal by their virtual key alone.
        RecordCase{"arrow_as_wine_makes_it", {Down(0x26, 0x48, 0)}, {0x4800}},
        RecordCase{"keypad_with_num_lock", {Down(0x68, 0x48, u'8', NumLockOn)}, {0x4838}},
        RecordCase{"grey_divide", {Down(0x6F, 0x35, u'/', Enhanced)}, {0x352F}},
        RecordCase{"function_key", {Down(0x7B, 0x58, 0)}, {0x5800}},
        RecordCase{"ctrl_letter",
                   {Down(0x11, 0x1D, 0, LeftCtrl), Down(0x42, 0x30, 0x02, LeftCtrl)},
                   {0x3002}},
        RecordCase{"alt_letter",
                   {Down(0x12, 0x38, 0, LeftAlt), Down(0x41, 0x1E, u'a', LeftAlt)},
                   {0x1E00}},
        RecordCase{"ctrl_c_is_break",
                   {Down(0x11, 0x1D, 0, LeftCtrl), Down(0x43, 0x2E, 0x03, LeftCtrl)},
                   {},
                   true},
        // Ctrl+Pause comes as VK_CANCEL; Windows gives it the scan code of Scroll Lock's
        // place, 46h, with the extended flag.
        RecordCase{"ctrl_break_is_break",
                   {Down(0x41, 0x1E, u'a'), Down(0x11, 0x1D, 0, LeftCtrl),
                    Down(0x03, 0x46, 0, LeftCtrl | Enhanced)},
                   {},
                   true},
        RecordCase{"repeats_are_presses",
                   {Down(0x41, 0x1E, u'a'), Down(0x41, 0x1E, u'a')},
                   {0x1E61, 0x1E61}},
        RecordCase{"surrogate_halves_type_nothing", {Down(0x41, 0x1E, 0xD83D)}, {0x1E00}},
        RecordCase{"release_types_nothing", {Up(0x41, 0x1E)}, {}}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// The grey keys are told from the keypad's by the extended flag alone, as in key messages.
TEST(ConsoleKeyUsages, TheExtendedFlagNamesTheGreyKeys) {
  struct Case {
    ConsoleKeyRecord record;
    uint16_t usage, modifiers;
  } cases[] = {
      {Down(0x26, 0x48, 0, Enhanced), 0x52, 0},                // Up
      {Down(0x68, 0x48, u'8'), 0x60, 0},                       // keypad 8
      {Down(0x11, 0x1D, 0, LeftCtrl), 0xE0, PcCtrl},           // left Ctrl
      {Down(0x11, 0x1D, 0, Enhanced | 0x04), 0xE4, PcCtrl},    // right Ctrl
      {Down(0x90, 0x45, 0, Enhanced), 0x53, 0},                // Num Lock
      {Down(0x13, 0x45, 0), UsagePause, 0},                    // Pause
      {Down(0x2D, 0x52, 0, Enhanced | Shift), 0x49, PcShift},  // Insert
      {Down(0x12, 0x38, 0, RightAlt | Enhanced), 0xE6, PcRightAlt},
  };
  for (const Case& c : cases) {
    const ConsoleKey key = ConsoleKeyOf(c.record);
    EXPECT_EQ(key.Usage, c.usage) << std::hex << c.record.VirtualKey;
    EXPECT_EQ(key.Modifiers, c.modifiers) << std::hex << c.record.VirtualKey;
  }
}

}  // namespace
