#pragma once
// A key as it reaches the PC: the character the BIOS buffers with its set-1 scan code.
#include <cstdint>

#include "scan_codes.h"

struct KeyEvent {
  uint8_t Char = 0;  // character code, 0 for keys without one
  uint8_t Scan = 0;  // set-1 make code
  bool Release = false;
  bool Break = false;  // Ctrl-Break (or Ctrl-C, which the console treats alike)
};

// Ctrl-Break as the console sees it: character 03h on the Break key.
inline KeyEvent CtrlBreakKey() {
  KeyEvent k;
  k.Char = 0x03;
  k.Scan = scan_code::Break;
  k.Break = true;
  return k;
}
