#include "payload.h"

void Descramble(String255& message) {
  uint8_t key = static_cast<uint8_t>(ScrambleKey ^ message.Length);
  for (int i = 0; i < message.Length; ++i) message.Chars[i] ^= key;
}
