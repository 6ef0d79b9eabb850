#pragma once
// The Yamaha YM3812 (OPL2) of an AdLib-compatible FM card: nine two-operator voices, or six and
// five percussion voices in rhythm mode. The synthesis is the Nuked OPL3 core of Debian's
// libadplug, which behaves as an OPL2 while register 105h (OPL3 mode) stays 0; only the
// 256 OPL2 registers are reachable here. One sample per call at the chip's own rate. A build
// without the core has a silent chip that still keeps its registers.
// Not emulated: the status register, its two timers and their IRQ, the OPL3 registers above
// 0FFh. Sources: the YM3812 application manual (register map); the synthesis is libadplug's.
#include <array>
#include <cstdint>
#include <memory>

struct _opl3_chip;

class Opl {
 public:
  static constexpr uint32_t SampleRate = 49716;  // 14.31818 MHz / 288, as on the card

  Opl();
  ~Opl();
  Opl(const Opl&) = delete;
  Opl& operator=(const Opl&) = delete;

  // Whether this build's chip makes sound at all.
  static bool Synthesizes();
  void Reset();
  void Write(uint8_t reg, uint8_t value);
  // The last value written to a register (the chip itself can only be read for its status).
  uint8_t Register(uint8_t reg) const { return registers_[reg]; }
  int16_t Sample();

 private:
  std::unique_ptr<_opl3_chip> chip_;
  std::array<uint8_t, 256> registers_{};
};
