#pragma once
// Where keys enter the PC, and the only way they do: a display's keys and the key stream
// (taken only while the program reads the keyboard). Each key is traced, then reaches port 60h
// and, while IRQ 1 is enabled, the BIOS buffer.
#include <cstdint>
#include <optional>
#include <utility>

#include "key_event.h"
#include "key_sink.h"
#include "key_stream.h"

class Machine;

class KeyInput : public KeySink {
 public:
  explicit KeyInput(Machine& machine) : machine_(machine) {}
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;

  void Press(const KeyEvent& key) override;
  void Tap(const KeyEvent& key) override;
  void Release(uint8_t scan) override;
  void PortOnly(uint8_t scan) override;

  void SetKeyStream(KeyStream stream) { stream_ = std::move(stream); }
  // Waits for the next key in a console read: a key in the BIOS buffer, the next key of the
  // stream, or host input at the coming frames. A stream that has ended is a failed read.
  KeyEvent WaitConsoleKey();
  // Port 60h as the program reads it.
  uint8_t ReadDataPort();
  // The end of a tapped key's hold: its break code at port 60h.
  void ReleaseHeld();

 private:
  void PressKey(const KeyEvent& key, bool auto_release);
  bool PressStreamKey();  // presses the next stream key if its time has come
  uint64_t StreamReadyTime() const;

  Machine& machine_;
  uint8_t held_scan_ = 0;
  std::optional<KeyStream> stream_;
  uint64_t last_stream_key_ = 0;
  bool stream_key_taken_ = false;
  std::optional<uint64_t> stream_ended_at_;
};
