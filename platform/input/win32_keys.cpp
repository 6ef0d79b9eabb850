#include "win32_keys.h"

#include "pc_keys.h"

namespace {
// The virtual keys the table reads (winuser.h), so that it builds on every host.
constexpr unsigned kVkCancel = 0x03, kVkPause = 0x13, kVkNumLock = 0x90;
// The console's control-key state (wincon.h).
constexpr uint32_t kRightAlt = 0x01, kLeftAlt = 0x02, kRightCtrl = 0x04, kLeftCtrl = 0x08,
                   kShift = 0x10, kEnhancedKey = 0x100;

// Set-1 make codes 00h-58h (no E0h prefix) as USB usages.
constexpr uint8_t kPlain[0x59] = {
    0,    0x29, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2D, 0x2E, 0x2A,
    0x2B, 0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18, 0x0C, 0x12, 0x13, 0x2F, 0x30, 0x28, 0xE0,
    0x04, 0x16, 0x07, 0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x33, 0x34, 0x35, 0xE1, 0x31, 0x1D,
    0x1B, 0x06, 0x19, 0x05, 0x11, 0x10, 0x36, 0x37, 0x38, 0xE5, 0x55, 0xE2, 0x2C, 0x39, 0x3A,
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x53, 0x47, 0x5F, 0x60, 0x61, 0x56,
    0x5C, 0x5D, 0x5E, 0x57, 0x59, 0x5A, 0x5B, 0x62, 0x63, 0,    0,    0x64, 0x44, 0x45};

// The grey keys (E0h prefix) as USB usages.
uint16_t ExtendedUsage(uint32_t scan) {
  switch (scan) {
    case 0x1C:
      return 0x58;  // keypad Enter
    case 0x1D:
      return 0xE4;  // right Ctrl
    case 0x35:
      return 0x54;  // keypad /
    case 0x37:
      return 0x46;  // Print Screen
    case 0x38:
      return 0xE6;  // right Alt
    case 0x47:
      return 0x4A;  // Home
    case 0x48:
      return 0x52;  // Up
    case 0x49:
      return 0x4B;  // Page Up
    case 0x4B:
      return 0x50;  // Left
    case 0x4D:
      return 0x4F;  // Right
    case 0x4F:
      return 0x4D;  // End
    case 0x50:
      return 0x51;  // Down
    case 0x51:
      return 0x4E;  // Page Down
    case 0x52:
      return 0x49;  // Insert
    case 0x53:
      return 0x4C;  // Delete
    case 0x5B:
      return 0xE3;  // left Windows key
    case 0x5C:
      return 0xE7;  // right Windows key
    case 0x5D:
      return 0x65;  // Menu
    default:
      return 0;
  }
}
}  // namespace

uint16_t UsageOfKeyMessage(unsigned virtual_key, uint32_t lparam) {
  // Windows gives Num Lock the scan code of Pause with the extended flag, and Pause (or,
  // with Ctrl, Break: VK_CANCEL) the code 45h without it.
  if (virtual_key == kVkPause || virtual_key == kVkCancel) return UsagePause;
  if (virtual_key == kVkNumLock) return 0x53;
  const uint32_t scan = lparam >> 16 & 0xFF;
  if (lparam & 1u << 24) return ExtendedUsage(scan);
  return scan < sizeof kPlain ? kPlain[scan] : 0;
}

uint16_t PcModifiers(bool shift, bool ctrl, bool left_alt, bool right_alt) {
  const bool alt_gr = ctrl && right_alt;
  return static_cast<uint16_t>((shift ? PcShift : 0) | (ctrl && !alt_gr ? PcCtrl : 0) |
                               (left_alt && !alt_gr ? PcLeftAlt : 0) |
                               (right_alt && !alt_gr ? PcRightAlt : 0));
}

bool MayTypeText(uint16_t usage, uint16_t modifiers, unsigned character) {
  if (modifiers & (PcCtrl | PcLeftAlt)) return false;
  if (usage >= UsageKeypadDivide && usage <= UsageKeypadPeriod) return usage != UsageKeypadEnter;
  return character >= 0x20 && character != 0x7F;
}

ConsoleKey ConsoleKeyOf(const ConsoleKeyRecord& record) {
  ConsoleKey key;
  const uint32_t state = record.ControlState;
  const uint32_t lparam =
      static_cast<uint32_t>(record.ScanCode & 0xFF) << 16 | (state & kEnhancedKey ? 1u << 24 : 0);
  key.Usage = UsageOfKeyMessage(record.VirtualKey, lparam);
  key.Modifiers = PcModifiers(state & kShift, state & (kLeftCtrl | kRightCtrl), state & kLeftAlt,
                              state & kRightAlt);
  key.Down = record.Down;
  // A control character is the key's own (pc_keys.h); a surrogate half types nothing, as code
  // page 437 has no character outside the first plane.
  const char16_t c = record.Character;
  if (!record.Down || c < 0x20 || c == 0x7F || (c >= 0xD800 && c < 0xE000) ||
      !MayTypeText(key.Usage, key.Modifiers, c)) {
    return key;
  }
  if (c < 0x80) {
    key.Text += static_cast<char>(c);
  } else if (c < 0x800) {
    key.Text += static_cast<char>(0xC0 | c >> 6);
    key.Text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    key.Text += static_cast<char>(0xE0 | c >> 12);
    key.Text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    key.Text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return key;
}
