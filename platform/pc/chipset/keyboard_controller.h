#pragma once
// The keyboard controller's data port (60h): the last set-1 scan code the keyboard sent.
#include <cstdint>

struct KeyEvent {
  uint8_t Char = 0;  // character code, 0 for keys without one
  uint8_t Scan = 0;  // set-1 make code
  bool Release = false;
  bool Break = false;  // Ctrl-Break (or Ctrl-C, which the console treats alike)
};

class KeyboardController {
 public:
  void Reset() { data_ = 0; }
  uint8_t Data() const { return data_; }
  void Receive(uint8_t code) { data_ = code; }

 private:
  uint8_t data_ = 0;
};
