#include "escaped_text.h"

#include <cstring>

std::string EscapedText(const std::string& text, const char* also) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E || (c != 0 && std::strchr(also, ch) != nullptr)) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string ShownValue(const std::string& value) {
  if (EscapedText(value) == value) return value;
  return "\"" + EscapedText(value, "\"\\") + "\"";
}
