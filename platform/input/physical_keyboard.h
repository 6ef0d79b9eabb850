#pragma once
// The PC's keyboard as a host's physical keys. A display names each key by its USB usage (the
// PC key table's identity of a physical key, pc_keys.h) with the text the host's layout types,
// and this unit does what the PC's keyboard and its BIOS handler would: the set-1 make code at
// port 60h when a key goes down and its break code (+80h) when it is let go, the key's scan code
// with the character in the BIOS buffer (or the control character of a key without text: Enter
// 0Dh, Ctrl+letter 01h-1Ah, others 0), Ctrl+C, Ctrl+Pause and Ctrl+Scroll Lock as Ctrl-Break.
// Shift, Ctrl, Alt and the lock keys reach port 60h only (the BIOS handler keeps them out of
// the buffer). Grey keys give their code without the E0h prefix.
//
// A key let go in the frame it went down is released at the next frame, so that a program
// polling port 60h once a frame sees the make code of a quick tap.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "key_sink.h"

// The keys a window keeps for itself: Alt+Enter switches full screen, F12 saves a screenshot.
enum class WindowKey { None, FullScreen, Screenshot };
WindowKey WindowKeyOf(uint16_t usage, uint16_t modifiers);

class PhysicalKeyboard {
 public:
  // `frame` is always the frame the PC is in (Machine::FrameNumber()).

  // A key went down, typing `text` (UTF-8; "" when it types none).
  void Press(KeySink& keys, uint64_t frame, uint16_t usage, uint16_t modifiers,
             std::string_view text);
  // A key went down whose text, if it types any, the host sends after it (to Type); when none
  // came by the next key or the end of the host's events (EndOfText), it typed nothing.
  void PressBeforeText(KeySink& keys, uint64_t frame, uint16_t usage, uint16_t modifiers);
  // A dead key went down: it types nothing yet.
  void PressDead(KeySink& keys, uint64_t frame, uint16_t usage, uint16_t modifiers);
  void Release(KeySink& keys, uint64_t frame, uint16_t usage);
  // Text from the host: the waiting key's character, or text without a key of its own (an
  // input method, a compose sequence, a text field), each character pressed and let go by the
  // key that types it on a US keyboard. A line break is Enter.
  void Type(KeySink& keys, std::string_view utf8);
  // The host's events so far are handled: a key that waited for text and got none is a keypad
  // key without Num Lock (a cursor key) or a dead key (port 60h only).
  void EndOfText(KeySink& keys);
  // The releases put off from an earlier frame.
  void NextFrame(KeySink& keys, uint64_t frame);

 private:
  enum class Typing { Given, Follows, Dead };
  void Down(KeySink& keys, uint64_t frame, uint16_t usage, uint16_t modifiers, Typing typing,
            std::string_view text);
  void ReleaseDeferred(KeySink& keys, uint64_t frame, bool all);

  struct WaitingKey {
    uint16_t Usage;
    uint8_t Scan;
  };
  std::optional<WaitingKey> waiting_;  // a key press waiting for its text
  std::array<bool, 256> down_{};
  std::array<uint64_t, 256> pressed_in_frame_{};  // the frame + 1; 0 for never
  std::vector<uint16_t> deferred_releases_;
};
