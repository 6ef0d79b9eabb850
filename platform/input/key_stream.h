#pragma once
// The keyboard as a byte stream in DOS console conventions, read when standard input is not a
// terminal (and in tests): each byte is a CP437 character with its usual scan code; 0Dh, LF and
// CR LF are Enter; 03h is Ctrl-Break; 00h then a byte is the key of that scan code alone.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "key_event.h"

class KeyStream {
 public:
  static KeyStream FromBytes(std::string bytes);
  static KeyStream FromDescriptor(int fd);

  // The next key, or nothing when the stream has ended.
  std::optional<KeyEvent> Next();
  bool Ended();

 private:
  int ReadByte();  // -1 at the end
  int PeekByte();
  static constexpr std::size_t kBlock = 64 * 1024;
  std::string bytes_;  // the whole stream, or the block read last from the descriptor
  std::size_t pos_ = 0, end_ = 0;
  int fd_ = -1;
  int peeked_ = -2;
};
