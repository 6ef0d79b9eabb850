#pragma once
// Where a keyboard's keys go: the PC's key input (machine/key_input) takes them, traces each and
// puts it at port 60h and into the BIOS buffer.
#include <cstdint>

#include "key_event.h"

class KeySink {
 public:
  virtual ~KeySink() = default;
  // A key down now, whose release comes later.
  virtual void Press(const KeyEvent& key) = 0;
  // A key down now from a keyboard that has no releases: it is let go after a key's hold.
  virtual void Tap(const KeyEvent& key) = 0;
  // The key let go: its break code at port 60h.
  virtual void Release(uint8_t scan) = 0;
  // A key that types nothing yet (a dead key): its make code at port 60h, no more.
  virtual void PortOnly(uint8_t scan) = 0;
};
