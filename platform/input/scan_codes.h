#pragma once
// The PC keyboard's set-1 make codes (a key's release is its make code with bit 7 set), and
// the US layout's characters on them: the one table behind the key stream, the terminal's
// keyboard and the window's.
#include <cstdint>

namespace scan_code {
inline constexpr uint8_t Escape = 0x01;
inline constexpr uint8_t Backspace = 0x0E;
inline constexpr uint8_t Tab = 0x0F;
inline constexpr uint8_t Enter = 0x1C;
inline constexpr uint8_t Ctrl = 0x1D;
inline constexpr uint8_t LeftShift = 0x2A;
inline constexpr uint8_t RightShift = 0x36;
inline constexpr uint8_t KeypadStar = 0x37;  // also Print Screen
inline constexpr uint8_t Alt = 0x38;
inline constexpr uint8_t Space = 0x39;
inline constexpr uint8_t CapsLock = 0x3A;
inline constexpr uint8_t F1 = 0x3B;       // F1-F10 follow one another
inline constexpr uint8_t NumLock = 0x45;  // also Pause
// Scroll Lock; with Ctrl it is Break, and this is the code port 60h shows for Ctrl-Break.
inline constexpr uint8_t Break = 0x46;
inline constexpr uint8_t Home = 0x47;  // the keypad's 7 and the grey key alike
inline constexpr uint8_t Up = 0x48;
inline constexpr uint8_t PageUp = 0x49;
inline constexpr uint8_t KeypadMinus = 0x4A;
inline constexpr uint8_t Left = 0x4B;
inline constexpr uint8_t KeypadCentre = 0x4C;
inline constexpr uint8_t Right = 0x4D;
inline constexpr uint8_t KeypadPlus = 0x4E;
inline constexpr uint8_t End = 0x4F;
inline constexpr uint8_t Down = 0x50;
inline constexpr uint8_t PageDown = 0x51;
inline constexpr uint8_t Insert = 0x52;
inline constexpr uint8_t Delete = 0x53;
inline constexpr uint8_t ExtraBackslash = 0x56;  // the 102-key board's key beside left Shift
inline constexpr uint8_t F11 = 0x57;
inline constexpr uint8_t F12 = 0x58;
inline constexpr uint8_t LeftWindows = 0x5B;
inline constexpr uint8_t RightWindows = 0x5C;
inline constexpr uint8_t Menu = 0x5D;
inline constexpr uint8_t ReleaseBit = 0x80;
}  // namespace scan_code

// The make code of the key that types this character on a US keyboard, shifted or not:
// printable ASCII, Backspace, Tab, Enter, Esc, and the Ctrl characters 01h-1Ah (Ctrl+letter)
// and 1Ch-1Fh (Ctrl with \ ] 6 -). 0 for a character no key types alone.
uint8_t ScanCodeFor(uint8_t character);

// The character that Ctrl with this key types (Ctrl+A is 01h, Ctrl+[ is 1Bh, Ctrl+- is 1Fh),
// or 0 when Ctrl makes nothing of it.
uint8_t CtrlCharacter(uint8_t scan);

// Whether the key only changes the shift state (Ctrl, the Shifts, Alt, the three locks).
bool IsShiftStateKey(uint8_t scan);
