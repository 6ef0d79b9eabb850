#include "terminal_keys.h"

#include <algorithm>

#include "cp437.h"

namespace {
using namespace scan_code;
constexpr std::size_t kLongestSequence = 32;

KeyEvent Key(uint8_t c, uint8_t scan) {
  KeyEvent k;
  k.Char = c;
  k.Scan = scan;
  return k;
}

KeyEvent Extended(uint8_t scan) { return Key(0, scan); }

// Control bytes: Ctrl+letter and the keys that send them.
KeyEvent ControlKey(uint8_t b) {
  switch (b) {
    case 0x00:
      return Extended(ScanCodeFor('2'));  // Ctrl+@ (Ctrl+2)
    case 0x03:
      return CtrlBreakKey();  // Ctrl-C is Ctrl-Break
    case 0x7F:
      return Key(0x08, Backspace);  // Backspace, whichever the terminal sends
    default:
      return Key(b, ScanCodeFor(b));
  }
}

// ESC [ n ~ (VT220 and xterm editing and function keys).
uint8_t TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return Home;
    case 2:
      return Insert;
    case 3:
      return Delete;
    case 4:
    case 8:
      return End;
    case 5:
      return PageUp;
    case 6:
      return PageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<uint8_t>(F1 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<uint8_t>(F1 + 5 + n - 17);
    case 23:
      return F11;
    case 24:
      return F12;
    default:
      return 0;
  }
}

// The final letter of ESC [ ... X or ESC O X. Modifiers are not told apart: Shift+Up is Up.
uint8_t LetterKey(char f) {
  switch (f) {
    case 'A':
      return Up;
    case 'B':
      return Down;
    case 'C':
      return Right;
    case 'D':
      return Left;
    case 'H':
      return Home;
    case 'F':
      return End;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<uint8_t>(F1 + f - 'P');
    default:
      return 0;
  }
}

enum class Parse { Incomplete, Done };

// One escape sequence from the start of `s` (which begins with ESC): its length and key.
// A CSI longer than kLongestSequence sets `discarding`: the rest of it is dropped up to its
// final byte, however the reads split it.
Parse ParseEscape(const std::string& s, std::size_t& length, std::deque<KeyEvent>& keys,
                  bool& discarding) {
  if (s.size() < 2) return Parse::Incomplete;
  char kind = s[1];
  if (kind == 'O') {
    if (s.size() < 3) return Parse::Incomplete;
    length = 3;
    if (uint8_t scan = LetterKey(s[2])) keys.push_back(Extended(scan));
    return Parse::Done;
  }
  if (kind != '[') {  // Esc, then a key of its own
    length = 1;
    keys.push_back(ControlKey(0x1B));
    return Parse::Done;
  }
  if (s.size() >= 3 && s[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A-E
    if (s.size() < 4) return Parse::Incomplete;
    length = 4;
    if (s[3] >= 'A' && s[3] <= 'E') keys.push_back(Extended(static_cast<uint8_t>(F1 + s[3] - 'A')));
    return Parse::Done;
  }
  // CSI: parameter bytes 30h-3Fh, intermediates 20h-2Fh, a final byte 40h-7Eh.
  std::size_t i = 2;
  int first = 0;
  bool in_first = true;
  for (; i < s.size(); ++i) {
    if (i >= kLongestSequence) {
      length = i;
      discarding = true;
      return Parse::Done;
    }
    auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x30 && b <= 0x3F) {
      if (b >= '0' && b <= '9' && in_first) {
        first = std::min(first * 10 + (b - '0'), 1000);  // no key has a larger number
      } else {
        in_first = false;
      }
      continue;
    }
    if (b >= 0x20 && b <= 0x2F) continue;
    if (b >= 0x40 && b <= 0x7E) break;
    length = i;  // not a sequence after all: drop what came, then take this byte anew
    return Parse::Done;
  }
  if (i == s.size()) return Parse::Incomplete;
  length = i + 1;
  char final = s[i];
  uint8_t scan = 0;
  if (final == '~')
    scan = TildeKey(first);
  else if (final == 'Z')
    keys.push_back(Extended(Tab));  // Shift+Tab
  else
    scan = LetterKey(final);
  if (scan) keys.push_back(Extended(scan));
  return Parse::Done;
}

// One UTF-8 character from the start of `s`; characters CP437 lacks give no key.
Parse ParseUtf8(const std::string& s, std::size_t& length, std::deque<KeyEvent>& keys) {
  Utf8Sequence c = DecodeUtf8(s.data(), s.size());
  if (c.Length == 0) return Parse::Incomplete;
  length = c.Length;
  int code = c.Code < 0 ? -1 : Cp437FromUnicode(static_cast<char32_t>(c.Code));
  if (code >= 0x80) keys.push_back(Key(static_cast<uint8_t>(code), 0));  // typed with Alt+keypad
  return Parse::Done;
}
}  // namespace

void DecodeKeys(KeyDecoder& d, const char* bytes, std::size_t size, std::deque<KeyEvent>& keys) {
  d.Pending.append(bytes, size);
  std::size_t pos = 0;
  while (pos < d.Pending.size()) {
    auto b = static_cast<unsigned char>(d.Pending[pos]);
    std::size_t length = 1;
    if (d.Discarding) {
      if (b >= 0x20 && b <= 0x7E) {  // the long sequence's parameters, then its final byte
        d.Discarding = b < 0x40;
        pos += 1;
        continue;
      }
      d.Discarding = false;  // not part of it after all: taken anew
    }
    if (b == 0x1B || b >= 0x80) {
      std::string rest = d.Pending.substr(pos);
      Parse p =
          b == 0x1B ? ParseEscape(rest, length, keys, d.Discarding) : ParseUtf8(rest, length, keys);
      if (p == Parse::Incomplete) break;
    } else if (b < 0x20 || b == 0x7F) {
      keys.push_back(ControlKey(b));
    } else {
      keys.push_back(Key(b, ScanCodeFor(b)));
    }
    pos += length;
  }
  d.Pending.erase(0, pos);
}

void ExpirePendingKeys(KeyDecoder& d, std::deque<KeyEvent>& keys) {
  d.Discarding = false;
  if (d.Pending.empty()) return;
  bool lone_escape = d.Pending == "\x1b";
  d.Pending.clear();
  if (lone_escape) keys.push_back(ControlKey(0x1B));
}
