#pragma once
// The Windows keyboard as the PC key table reads it: a key message's or a console key event's
// scan code (with its extended flag) as the key's USB usage, and the modifiers held. Plain
// numbers only, so that the table builds and is tested on every host.
#include <cstdint>
#include <string>

// The usage of the key of a WM_KEYDOWN/WM_KEYUP message (its virtual key and lParam); 0 for a
// key the table lacks.
uint16_t UsageOfKeyMessage(unsigned virtual_key, uint32_t lparam);
// The PC modifiers (pc_keys.h) of the keys held; Ctrl held with the right Alt is AltGr, which
// types characters, and counts as neither.
uint16_t PcModifiers(bool shift, bool ctrl, bool left_alt, bool right_alt);
// Whether a key press may bring a character (WM_CHAR) that is its text.
bool MayTypeText(uint16_t usage, uint16_t modifiers, unsigned character);

// A key event of the Windows console (KEY_EVENT_RECORD) as plain numbers.
struct ConsoleKeyRecord {
  bool Down = false;
  uint16_t VirtualKey = 0;
  uint16_t ScanCode = 0;
  char16_t Character = 0;     // UTF-16
  uint32_t ControlState = 0;  // the console's flags: Alt, Ctrl, Shift, the grey keys
};
// What the PC's keyboard takes of it (physical_keyboard.h).
struct ConsoleKey {
  uint16_t Usage = 0;  // 0 for a key the table lacks
  uint16_t Modifiers = 0;
  bool Down = false;
  std::string Text;  // UTF-8: the character a press types; empty for none
};
ConsoleKey ConsoleKeyOf(const ConsoleKeyRecord& record);
