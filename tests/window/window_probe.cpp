// A small program for the window's end-to-end test. It draws a screen with a loaded user font,
// 14-line cells (so rows after the 25th show), a changed DAC entry and no cursor; reads a line;
// once all keys are up, follows port 60h through one press and release of Enter; then polls port
// 60h until the PC is switched off. It reports each step on standard output, and at "done" writes
// the renderer's frame to the PNG named by PROBE_PNG.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console.h"
#include "entry.h"
#include "vga.h"

namespace {
void Say(const std::string& line) {
  std::string text = line + "\n";
  (void)!write(STDOUT_FILENO, text.data(), text.size());
}

std::array<uint8_t, 4096> probe_font;

void DrawScreen() {
  Machine& m = Machine::Active();
  // The built-in glyphs, with the letters turned upside down.
  for (int i = 0; i < 4096; ++i) probe_font[i] = m.font[i];
  for (int g = 'A'; g <= 'Z'; ++g) {
    for (int line = 0; line < 16; ++line) probe_font[g * 16 + line] = m.font[g * 16 + 15 - line];
  }
  FarPointer at = PlaceProgramData(probe_font.data(), probe_font.size());
  RegisterRecord r;
  r.AX = 0x1110;
  r.BX = 0x1000;
  r.CX = 0x0100;
  r.ES = at.Segment;
  r.BP = at.Offset;
  CallInterrupt(0x10, r);
  RegisterRecord hide;
  hide.AX = 0x0100;
  hide.CX = 0x2020;
  CallInterrupt(0x10, hide);
  WritePort(CrtcIndexPort, 0x09);
  WritePort(CrtcDataPort, 13);
  WritePort(DacWriteIndexPort, 0x01);
  for (uint8_t v : {20, 40, 63}) WritePort(DacDataPort, v);
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      uint16_t cell = static_cast<uint16_t>((row * 80 + column) * 2);
      PokeByte(TextPage + cell, static_cast<uint8_t>(row * 80 + column));
      PokeByte(TextPage + static_cast<uint16_t>(cell + 1),
               static_cast<uint8_t>(((row + column) % 8) << 4 | (column % 16)));
    }
  }
  // Rows 26-29 lie after page 0.
  const char* below = "rows below the page: \xC4\xC4\xC5\xC4\xC4 QZX";
  for (int row = 25; row < 29; ++row) {
    for (int i = 0; below[i]; ++i) {
      uint16_t cell = static_cast<uint16_t>((row * 80 + i) * 2);
      PokeByte(TextPage + cell, static_cast<uint8_t>(below[i]));
      PokeByte(TextPage + static_cast<uint16_t>(cell + 1), static_cast<uint8_t>(0x1E + row - 25));
    }
  }
  CurrentAttribute = 0x1F;
  MoveCursor(1, 24);
  WriteText("Type: ");
}

void Probe() {
  DrawScreen();
  Say("ready");
  String255 line = ReadLine(40);
  Say("line " + std::string(line.Str()));
  WritePort(InterruptMaskPort, ReadPort(InterruptMaskPort) | 0x02);
  // All keys up first: the Enter that ended the line may still be down.
  uint8_t last;
  while (((last = ReadPort(KeyboardDataPort)) & 0x80) == 0) {
  }
  Say("keys up");
  bool pressed = false;
  for (;;) {
    uint8_t v = ReadPort(KeyboardDataPort);
    if (v == last) continue;
    last = v;
    char text[16];
    std::snprintf(text, sizeof text, "port %02X", v);
    Say(text);
    if (v == 0x1C) pressed = true;
    if (v == 0x9C && pressed) break;
  }
  if (const char* png = std::getenv("PROBE_PNG")) {
    std::string error;
    if (!WritePngFile(Machine::Active(), png, error)) Say("png failed " + error);
  }
  Say("done");
  for (;;) ReadPort(KeyboardDataPort);
}
}  // namespace

int main() { return RunProgram("PROBE", Probe); }
