#pragma once
// The keyboard of a terminal in raw mode as PC keys: UTF-8 characters in CP437 with their scan
// codes, control keys, and the terminal's escape sequences for the cursor, editing and
// function keys as extended keys (no character, their scan code). Unknown sequences, and
// sequences longer than the decoder keeps, are dropped whole. A terminal sends no releases; the
// machine makes them.
#include <cstddef>
#include <deque>
#include <string>

#include "key_event.h"

struct KeyDecoder {
  std::string Pending;      // the start of a sequence or character still to come
  bool Discarding = false;  // inside a sequence too long to keep, dropped up to its final byte
};

// A lone Esc is told from the start of a sequence by waiting this long for more.
inline constexpr int kEscapeTimeoutMs = 50;

// Decodes what the terminal sent; an incomplete tail stays pending.
void DecodeKeys(KeyDecoder& decoder, const char* bytes, std::size_t size,
                std::deque<KeyEvent>& keys);
// Nothing more came in time: a pending Esc is the Esc key, anything else pending is dropped.
void ExpirePendingKeys(KeyDecoder& decoder, std::deque<KeyEvent>& keys);
