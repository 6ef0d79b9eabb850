#pragma once
// The keyboard controller's data port (60h): the last set-1 scan code the keyboard sent.
#include <cstdint>

class KeyboardController {
 public:
  void Reset() { data_ = 0; }
  uint8_t Data() const { return data_; }
  void Receive(uint8_t code) { data_ = code; }

 private:
  uint8_t data_ = 0;
};
