#include "video.h"

#include "registers.h"
#include "vga.h"

namespace {
constexpr uint8_t kVideoBios = 0x10;
constexpr uint8_t kMaximumScanLine = 0x09;
constexpr uint8_t kPresetRowScan = 0x08;

void WriteCrtc(uint8_t index, uint8_t value) {
  WritePort(CrtcIndexPort, index);
  WritePort(CrtcDataPort, value);
}

void SetCursorShape(uint8_t start, uint8_t end) {
  RegisterRecord r{};
  r.AX = 0x0100;
  r.CX = Word(start, end);
  CallInterrupt(kVideoBios, r);
}
}  // namespace

void SetVideoMode(uint8_t mode) {
  RegisterRecord r{};
  r.AX = Word(0x00, mode);
  CallInterrupt(kVideoBios, r);
}

void ResetTextMode() {
  SetVideoMode(0x13);
  SetVideoMode(0x03);
}

void LoadFont(FarPointer font) {
  RegisterRecord r{};
  r.AX = 0x0500;
  CallInterrupt(kVideoBios, r);
  r.AX = 0x0003;
  CallInterrupt(kVideoBios, r);
  r.AX = 0x1110;
  r.BX = 0x1000;
  r.CX = 0x0100;
  r.DX = 0x0000;
  r.ES = font.Segment;
  r.BP = font.Offset;
  CallInterrupt(kVideoBios, r);
}

void HideCursor() { SetCursorShape(0x20, 0x20); }
void ShowCursor() { SetCursorShape(0x06, 0x07); }

void SetCharHeight(uint8_t max_scan_line) { WriteCrtc(kMaximumScanLine, max_scan_line); }
void SetPresetRowScan(uint8_t preset) { WriteCrtc(kPresetRowScan, preset); }

void WaitRetrace() {
  while (!(ReadPort(InputStatusPort) & VerticalRetraceBit)) {
  }
  while (ReadPort(InputStatusPort) & VerticalRetraceBit) {
  }
}
