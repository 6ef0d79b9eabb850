// The ROM BIOS: video services (INT 10h), the keyboard interrupt's buffer and the tick count.
#include <algorithm>

#include "builtin_font.h"
#include "cost.h"
#include "machine.h"

namespace {
constexpr FarPointer kMode{0x40, 0x49}, kColumns{0x40, 0x4A}, kCursorPos{0x40, 0x50},
    kCursorShape{0x40, 0x60}, kActivePage{0x40, 0x62}, kRows{0x40, 0x84}, kCharHeight{0x40, 0x85},
    kBreakFlag{0x40, 0x71}, kKbdHead{0x40, 0x1A}, kKbdTail{0x40, 0x1C};
constexpr uint16_t kBufferStart = 0x1E, kBufferEnd = 0x3E;
}  // namespace

void Machine::Int10(RegisterRecord& r) {
  uint8_t ah = Hi(r.AX), al = Lo(r.AX);
  r.Flags &= ~CarryFlag;
  if (ah == 0x00 && ((al & 0x7F) == 0x03 || (al & 0x7F) == 0x13)) {
    SetVideoMode(al & 0x7F);
    Spend(cost::ModeSetUs);
  } else if (ah == 0x01) {
    SetCursorShape(Hi(r.CX), Lo(r.CX));
  } else if (r.AX == 0x0500) {
    memory.Write(kActivePage, 0);
  } else if (r.AX == 0x1110) {
    LoadUserFont(r);
  } else {
    r.Flags |= CarryFlag;
  }
}

void Machine::SetVideoMode(uint8_t mode) {
  memory.Write(kMode, mode);
  memory.Write(kActivePage, 0);
  for (int page = 0; page < 8; ++page)
    memory.WriteWord(kCursorPos + static_cast<uint16_t>(2 * page), 0);
  crtc.Reset();
  dac.Reset();
  attributes.Reset();
  font.Load(BuiltinFont);
  user_font_ = false;
  if (mode == 0x13) {
    for (uint32_t i = 0; i < Memory::GraphicsSize; ++i) memory.Write(Memory::GraphicsBase + i, 0);
    dac.LoadDefaultGraphicsPalette();
    memory.Write(kColumns, 40);
    memory.Write(kRows, 24);
    memory.Write(kCharHeight, 8);
    static constexpr uint8_t kMode13[] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                          0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x0E,
                                          0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
    for (uint8_t i = 0; i < sizeof kMode13; ++i) crtc.SetReg(i, kMode13[i]);
  } else {
    for (uint32_t i = 0; i < Memory::TextSize; i += 2) {
      memory.Text(i) = 0x20;
      memory.Text(i + 1) = 0x07;
    }
    memory.Write(kColumns, 80);
    memory.Write(kRows, 24);
    memory.Write(kCharHeight, 16);
  }
  memory.WriteWord(kCursorShape, Word(crtc.Reg(Crtc::CursorStart), crtc.Reg(Crtc::CursorEnd)));
}

void Machine::SetCursorCell(uint16_t cell) {
  memory.Write(kCursorPos, static_cast<uint8_t>(cell % 80));
  memory.Write(kCursorPos + 1, static_cast<uint8_t>(cell / 80));
  crtc.SetCursorCell(cell);
}

uint16_t Machine::CursorCell() const {
  return static_cast<uint16_t>(memory.Read(kCursorPos + 1) * 80 + memory.Read(kCursorPos));
}

// The VGA BIOS scales a CGA-style shape (lines 0-7) to the 16-line cell, keeping it at the
// bottom: CH=06h CL=07h becomes lines 13-14, the underline cursor.
void Machine::SetCursorShape(uint8_t start, uint8_t end) {
  memory.WriteWord(kCursorShape, Word(start, end));
  int height = memory.Read(kCharHeight);
  uint8_t s = start, e = end;
  if ((start & 0x20) == 0 && height > 8 && (start & 0x1F) < 8 && (end & 0x1F) < 8) {
    s = static_cast<uint8_t>((start & 0x1F) == 0 ? 0 : (start & 0x1F) * height / 8 + 1);
    e = static_cast<uint8_t>((end & 0x1F) * height / 8);
  }
  crtc.SetReg(Crtc::CursorStart, s);
  crtc.SetReg(Crtc::CursorEnd, e);
}

// AX=1110h: CX glyphs of BH bytes from ES:BP into block BL from code DX, and the character
// height follows the glyphs' height.
void Machine::LoadUserFont(const RegisterRecord& r) {
  uint8_t bytes = Hi(r.BX);
  if (Lo(r.BX) != 0 || bytes == 0 || bytes > 32) return;
  FarPointer table{r.ES, r.BP};
  for (uint32_t g = 0; g < r.CX; ++g) {
    uint32_t code = r.DX + g;
    for (uint32_t line = 0; line < bytes; ++line) {
      uint8_t v = memory.Read(table.Linear() + g * bytes + line);
      if (code < 256 && line < 16) font.Set(code * 16 + line, v);
    }
  }
  crtc.SetReg(Crtc::MaximumScanLine,
              static_cast<uint8_t>((crtc.Reg(Crtc::MaximumScanLine) & 0xE0) | (bytes - 1)));
  memory.Write(kCharHeight, bytes);
  memory.Write(kRows, static_cast<uint8_t>(400 / bytes - 1));
  user_font_ = true;
}

// The keyboard interrupt: the scan code reaches port 60h; while IRQ 1 is enabled the BIOS
// handler buffers the key, or on Ctrl-Break empties the buffer and raises the break flag.
void Machine::PressKey(const KeyEvent& key, bool auto_release) {
  trace.Line(Now(), "key %02X %02X", key.Char, key.Scan);
  if (clock_.DueAt(ClockEvent::KeyRelease) != MachineClock::Never) {
    keyboard.Receive(held_scan_ | 0x80);
    clock_.Schedule(ClockEvent::KeyRelease, MachineClock::Never);
  }
  keyboard.Receive(key.Scan);
  if (auto_release) {
    held_scan_ = key.Scan;
    clock_.Schedule(ClockEvent::KeyRelease, Now() + cost::KeyHoldUs);
  }
  ScheduleTimer();
  if (!pic.Enabled(1)) return;
  if (key.Break) {
    FlushKeyBuffer();
    memory.Write(kBreakFlag, 0x80);
    break_ = true;
    return;
  }
  if (IsShiftStateKey(key.Scan)) return;  // the shift state changes, not the buffer
  uint16_t tail = memory.ReadWord(kKbdTail);
  uint16_t next = static_cast<uint16_t>(tail + 2 == kBufferEnd ? kBufferStart : tail + 2);
  if (next == memory.ReadWord(kKbdHead)) {
    Beep();  // buffer full: the BIOS beeps and drops the key
    return;
  }
  memory.WriteWord({0x40, tail}, Word(key.Scan, key.Char));
  memory.WriteWord(kKbdTail, next);
}

std::optional<KeyEvent> Machine::TakeBufferedKey() {
  uint16_t head = memory.ReadWord(kKbdHead);
  if (head == memory.ReadWord(kKbdTail)) return std::nullopt;
  uint16_t word = memory.ReadWord({0x40, head});
  memory.WriteWord(kKbdHead,
                   static_cast<uint16_t>(head + 2 == kBufferEnd ? kBufferStart : head + 2));
  KeyEvent k;
  k.Char = Lo(word);
  k.Scan = Hi(word);
  return k;
}

void Machine::FlushKeyBuffer() { memory.WriteWord(kKbdHead, memory.ReadWord(kKbdTail)); }

bool Machine::TakeBreak() {
  bool b = break_;
  break_ = false;
  return b;
}
