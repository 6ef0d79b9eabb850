#include "key_stream.h"

#include <unistd.h>

#include <cerrno>

KeyStream KeyStream::FromBytes(std::string bytes) {
  KeyStream s;
  s.bytes_ = std::move(bytes);
  return s;
}

KeyStream KeyStream::FromDescriptor(int fd) {
  KeyStream s;
  s.fd_ = fd;
  return s;
}

int KeyStream::ReadByte() {
  if (peeked_ != -2) {
    int b = peeked_;
    peeked_ = -2;
    return b;
  }
  if (pos_ < bytes_.size()) return static_cast<uint8_t>(bytes_[pos_++]);
  if (fd_ < 0) return -1;
  // Read in blocks: whatever the descriptor has ready, up to a block, in one call.
  bytes_.resize(kBlock);
  pos_ = 0;
  for (;;) {
    ssize_t n = read(fd_, bytes_.data(), kBlock);
    if (n < 0 && errno == EINTR) continue;
    bytes_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return n > 0 ? static_cast<uint8_t>(bytes_[pos_++]) : -1;
  }
}

int KeyStream::PeekByte() {
  if (peeked_ == -2) peeked_ = ReadByte();
  return peeked_;
}

bool KeyStream::Ended() { return PeekByte() < 0; }

std::optional<KeyEvent> KeyStream::Next() {
  int b = ReadByte();
  if (b < 0) return std::nullopt;
  KeyEvent k;
  if (b == 0x0D || b == 0x0A) {
    if (b == 0x0D && PeekByte() == 0x0A) ReadByte();
    k.Char = 0x0D;
    k.Scan = 0x1C;
  } else if (b == 0x03) {
    k.Char = 0x03;
    k.Scan = 0x46;  // the Break key's make code
    k.Break = true;
  } else if (b == 0x00) {
    int scan = ReadByte();
    k.Char = 0;
    k.Scan = scan < 0 ? 0 : static_cast<uint8_t>(scan);
  } else {
    k.Char = static_cast<uint8_t>(b);
    k.Scan = ScanCodeFor(k.Char);
  }
  return k;
}

uint8_t ScanCodeFor(uint8_t c) {
  // Scan codes of the US layout in the order of the keys; shifted characters share them.
  static const struct {
    uint8_t scan;
    const char* keys;
  } kRows[] = {
      {0x02, "1!"},  {0x03, "2@"}, {0x04, "3#"}, {0x05, "4$"}, {0x06, "5%"},  {0x07, "6^"},
      {0x08, "7&"},  {0x09, "8*"}, {0x0A, "9("}, {0x0B, "0)"}, {0x0C, "-_"},  {0x0D, "=+"},
      {0x10, "qQ"},  {0x11, "wW"}, {0x12, "eE"}, {0x13, "rR"}, {0x14, "tT"},  {0x15, "yY"},
      {0x16, "uU"},  {0x17, "iI"}, {0x18, "oO"}, {0x19, "pP"}, {0x1A, "[{"},  {0x1B, "]}"},
      {0x1E, "aA"},  {0x1F, "sS"}, {0x20, "dD"}, {0x21, "fF"}, {0x22, "gG"},  {0x23, "hH"},
      {0x24, "jJ"},  {0x25, "kK"}, {0x26, "lL"}, {0x27, ";:"}, {0x28, "'\""}, {0x29, "`~"},
      {0x2B, "\\|"}, {0x2C, "zZ"}, {0x2D, "xX"}, {0x2E, "cC"}, {0x2F, "vV"},  {0x30, "bB"},
      {0x31, "nN"},  {0x32, "mM"}, {0x33, ",<"}, {0x34, ".>"}, {0x35, "/?"},  {0x39, " "},
  };
  if (c == 0x08) return 0x0E;
  if (c == 0x09) return 0x0F;
  if (c == 0x0D) return 0x1C;
  if (c == 0x1B) return 0x01;
  if (c >= 0x01 && c <= 0x1A) return ScanCodeFor(static_cast<uint8_t>('a' + c - 1));  // Ctrl+letter
  for (const auto& row : kRows) {
    for (const char* k = row.keys; *k; ++k) {
      if (static_cast<uint8_t>(*k) == c) return row.scan;
    }
  }
  return 0;  // typed with Alt and the keypad
}
