#include "bios.h"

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

void Bios::Int10(RegisterRecord& r) {
  uint8_t ah = Hi(r.AX), al = Lo(r.AX);
  r.Flags &= ~CarryFlag;
  if (ah == 0x00 && ((al & 0x7F) == 0x03 || (al & 0x7F) == 0x13)) {
    SetVideoMode(al & 0x7F);
    machine_.Spend(cost::ModeSetUs);
  } else if (ah == 0x01) {
    SetCursorShape(Hi(r.CX), Lo(r.CX));
  } else if (r.AX == 0x0500) {
    machine_.memory.Write(kActivePage, 0);
  } else if (r.AX == 0x1110) {
    LoadUserFont(r);
  } else {
    r.Flags |= CarryFlag;
  }
}

void Bios::SetVideoMode(uint8_t mode) {
  machine_.memory.Write(kMode, mode);
  machine_.memory.Write(kActivePage, 0);
  for (int page = 0; page < 8; ++page)
    machine_.memory.WriteWord(kCursorPos + static_cast<uint16_t>(2 * page), 0);
  machine_.crtc.Reset();
  machine_.dac.Reset();
  machine_.attributes.Reset();
  machine_.font.Load(BuiltinFont);
  user_font_ = false;
  if (mode == 0x13) {
    for (uint32_t i = 0; i < Memory::GraphicsSize; ++i)
      machine_.memory.Write(Memory::GraphicsBase + i, 0);
    machine_.dac.LoadDefaultGraphicsPalette();
    machine_.memory.Write(kColumns, 40);
    machine_.memory.Write(kRows, 24);
    machine_.memory.Write(kCharHeight, 8);
    static constexpr uint8_t kMode13[] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                          0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x0E,
                                          0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
    for (uint8_t i = 0; i < sizeof kMode13; ++i) machine_.crtc.SetReg(i, kMode13[i]);
  } else {
    for (uint32_t i = 0; i < Memory::TextSize; i += 2) {
      machine_.memory.Text(i) = 0x20;
      machine_.memory.Text(i + 1) = 0x07;
    }
    machine_.memory.Write(kColumns, 80);
    machine_.memory.Write(kRows, 24);
    machine_.memory.Write(kCharHeight, 16);
  }
  machine_.memory.WriteWord(
      kCursorShape, Word(machine_.crtc.Reg(Crtc::CursorStart), machine_.crtc.Reg(Crtc::CursorEnd)));
}

void Bios::SetCursorCell(uint16_t cell) {
  machine_.memory.Write(kCursorPos, static_cast<uint8_t>(cell % 80));
  machine_.memory.Write(kCursorPos + 1, static_cast<uint8_t>(cell / 80));
  machine_.crtc.SetCursorCell(cell);
}

uint16_t Bios::CursorCell() const {
  return static_cast<uint16_t>(machine_.memory.Read(kCursorPos + 1) * 80 +
                               machine_.memory.Read(kCursorPos));
}

// The VGA BIOS scales a CGA-style shape (lines 0-7) to the 16-line cell, keeping it at the
// bottom: CH=06h CL=07h becomes lines 13-14, the underline cursor.
void Bios::SetCursorShape(uint8_t start, uint8_t end) {
  machine_.memory.WriteWord(kCursorShape, Word(start, end));
  int height = machine_.memory.Read(kCharHeight);
  uint8_t s = start, e = end;
  if ((start & 0x20) == 0 && height > 8 && (start & 0x1F) < 8 && (end & 0x1F) < 8) {
    s = static_cast<uint8_t>((start & 0x1F) == 0 ? 0 : (start & 0x1F) * height / 8 + 1);
    e = static_cast<uint8_t>((end & 0x1F) * height / 8);
  }
  machine_.crtc.SetReg(Crtc::CursorStart, s);
  machine_.crtc.SetReg(Crtc::CursorEnd, e);
}

// AX=1110h: CX glyphs of BH bytes from ES:BP into block BL from code DX, and the character
// height follows the glyphs' height.
void Bios::LoadUserFont(const RegisterRecord& r) {
  uint8_t bytes = Hi(r.BX);
  if (Lo(r.BX) != 0 || bytes == 0 || bytes > 32) return;
  FarPointer table{r.ES, r.BP};
  for (uint32_t g = 0; g < r.CX; ++g) {
    uint32_t code = r.DX + g;
    for (uint32_t line = 0; line < bytes; ++line) {
      uint8_t v = machine_.memory.Read(table.Linear() + g * bytes + line);
      if (code < 256 && line < 16) machine_.font.Set(code * 16 + line, v);
    }
  }
  machine_.crtc.SetReg(
      Crtc::MaximumScanLine,
      static_cast<uint8_t>((machine_.crtc.Reg(Crtc::MaximumScanLine) & 0xE0) | (bytes - 1)));
  machine_.memory.Write(kCharHeight, bytes);
  machine_.memory.Write(kRows, static_cast<uint8_t>(400 / bytes - 1));
  user_font_ = true;
}

// INT 09h's work: the key into the buffer, or on Ctrl-Break the buffer emptied and the break
// flag raised.
void Bios::KeyboardInterrupt(const KeyEvent& key) {
  if (key.Break) {
    FlushKeyBuffer();
    machine_.memory.Write(kBreakFlag, 0x80);
    break_ = true;
    return;
  }
  if (IsShiftStateKey(key.Scan)) return;  // the shift state changes, not the buffer
  uint16_t tail = machine_.memory.ReadWord(kKbdTail);
  uint16_t next = static_cast<uint16_t>(tail + 2 == kBufferEnd ? kBufferStart : tail + 2);
  if (next == machine_.memory.ReadWord(kKbdHead)) {
    machine_.Beep();  // buffer full: the BIOS beeps and drops the key
    return;
  }
  machine_.memory.WriteWord({0x40, tail}, Word(key.Scan, key.Char));
  machine_.memory.WriteWord(kKbdTail, next);
}

std::optional<KeyEvent> Bios::TakeBufferedKey() {
  uint16_t head = machine_.memory.ReadWord(kKbdHead);
  if (head == machine_.memory.ReadWord(kKbdTail)) return std::nullopt;
  uint16_t word = machine_.memory.ReadWord({0x40, head});
  machine_.memory.WriteWord(
      kKbdHead, static_cast<uint16_t>(head + 2 == kBufferEnd ? kBufferStart : head + 2));
  KeyEvent k;
  k.Char = Lo(word);
  k.Scan = Hi(word);
  return k;
}

void Bios::FlushKeyBuffer() {
  machine_.memory.WriteWord(kKbdHead, machine_.memory.ReadWord(kKbdTail));
}

bool Bios::TakeBreak() {
  bool b = break_;
  break_ = false;
  return b;
}

void Bios::Tick() {
  uint32_t count = TickCount() + 1;
  if (count >= 0x1800B0) {  // midnight
    count = 0;
    machine_.memory.Write({0x40, 0x70}, 1);
  }
  machine_.memory.WriteWord({0x40, 0x6C}, count & 0xFFFF);
  machine_.memory.WriteWord({0x40, 0x6E}, count >> 16);
}

uint32_t Bios::TickCount() const {
  return machine_.memory.ReadWord({0x40, 0x6C}) |
         (static_cast<uint32_t>(machine_.memory.ReadWord({0x40, 0x6E})) << 16);
}

uint8_t Bios::VideoMode() const { return machine_.memory.Read(kMode); }
