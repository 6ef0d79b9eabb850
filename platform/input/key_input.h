#pragma once
// Where the keys of a front-end enter the PC, and the only way they do: each one is traced,
// then reaches port 60h and, while IRQ 1 is enabled, the BIOS buffer.
#include <cstdint>

#include "key_event.h"

class Machine;

class KeyInput {
 public:
  explicit KeyInput(Machine& machine) : machine_(machine) {}
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;

  // A key down now, whose release the front-end gives later.
  void Press(const KeyEvent& key);
  // A key down now from a keyboard that has no releases: it is let go after a key's hold.
  void Tap(const KeyEvent& key);
  // The key let go: its break code at port 60h.
  void Release(uint8_t scan);
  // A key that types nothing yet (a dead key): its make code at port 60h, no more.
  void PortOnly(uint8_t scan);

 private:
  Machine& machine_;
};
