// The fade of dos/fade.asm on our PC, for the side-by-side benchmark: a screen of text in all
// colours, then all 256 DAC entries faded out and in again in 64 steps, one step a retrace,
// until Enter reaches port 60h.
#include <array>
#include <cstdint>

#include "console.h"
#include "entry.h"
#include "vga.h"

namespace {
std::array<uint8_t, 768> Base;

void WaitRetraceStart() {
  while (ReadPort(InputStatusPort) & VerticalRetraceBit) {
  }
  while (!(ReadPort(InputStatusPort) & VerticalRetraceBit)) {
  }
}

void Fade() {
  RegisterRecord r;
  r.AX = 0x0003;
  CallInterrupt(0x10, r);
  for (uint16_t i = 0; i < 2000; ++i) {
    PokeByte(TextPage + static_cast<uint16_t>(2 * i), static_cast<uint8_t>(i));
    PokeByte(TextPage + static_cast<uint16_t>(2 * i + 1), static_cast<uint8_t>(i));
  }
  WritePort(DacReadIndexPort, 0);
  for (uint8_t& v : Base) v = ReadPort(DacDataPort);
  int level = 63, direction = -1;
  for (;;) {
    WaitRetraceStart();
    WritePort(DacWriteIndexPort, 0);
    for (uint8_t v : Base) WritePort(DacDataPort, static_cast<uint8_t>(v * level / 63));
    level += direction;
    if (level == 0 || level == 63) direction = -direction;
    if (ReadPort(KeyboardDataPort) == 0x1C) return;
  }
}
}  // namespace

int main() { return RunProgram("FADE", Fade); }
