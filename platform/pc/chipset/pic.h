#pragma once
// The primary interrupt controller's mask register (port 21h): bit n set masks IRQ n.
#include <cstdint>

class Pic {
 public:
  void Reset() { mask_ = 0xB8; }  // timer, keyboard, cascade and floppy enabled, as DOS leaves it
  uint8_t Mask() const { return mask_; }
  void WriteMask(uint8_t v) { mask_ = v; }
  bool Enabled(int irq) const { return (mask_ & (1u << irq)) == 0; }

 private:
  uint8_t mask_ = 0xB8;
};
