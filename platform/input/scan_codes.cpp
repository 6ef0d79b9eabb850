#include "scan_codes.h"

namespace {
// The US layout's keys in the order of their codes; a shifted character shares its key.
constexpr struct {
  uint8_t scan;
  const char* characters;
} kLegends[] = {
    {0x02, "1!"},  {0x03, "2@"}, {0x04, "3#"}, {0x05, "4$"}, {0x06, "5%"},  {0x07, "6^"},
    {0x08, "7&"},  {0x09, "8*"}, {0x0A, "9("}, {0x0B, "0)"}, {0x0C, "-_"},  {0x0D, "=+"},
    {0x10, "qQ"},  {0x11, "wW"}, {0x12, "eE"}, {0x13, "rR"}, {0x14, "tT"},  {0x15, "yY"},
    {0x16, "uU"},  {0x17, "iI"}, {0x18, "oO"}, {0x19, "pP"}, {0x1A, "[{"},  {0x1B, "]}"},
    {0x1E, "aA"},  {0x1F, "sS"}, {0x20, "dD"}, {0x21, "fF"}, {0x22, "gG"},  {0x23, "hH"},
    {0x24, "jJ"},  {0x25, "kK"}, {0x26, "lL"}, {0x27, ";:"}, {0x28, "'\""}, {0x29, "`~"},
    {0x2B, "\\|"}, {0x2C, "zZ"}, {0x2D, "xX"}, {0x2E, "cC"}, {0x2F, "vV"},  {0x30, "bB"},
    {0x31, "nN"},  {0x32, "mM"}, {0x33, ",<"}, {0x34, ".>"}, {0x35, "/?"},  {0x39, " "},
};

// The Ctrl characters past the letters, and the key that types each with Ctrl.
constexpr struct {
  uint8_t character;
  char key;
} kCtrlPunctuation[] = {{0x1B, '['}, {0x1C, '\\'}, {0x1D, ']'}, {0x1E, '6'}, {0x1F, '-'}};

uint8_t LegendKey(uint8_t c) {
  for (const auto& key : kLegends) {
    for (const char* k = key.characters; *k; ++k) {
      if (static_cast<uint8_t>(*k) == c) return key.scan;
    }
  }
  return 0;
}
}  // namespace

uint8_t ScanCodeFor(uint8_t c) {
  switch (c) {
    case 0x08:
      return scan_code::Backspace;
    case 0x09:
      return scan_code::Tab;
    case 0x0D:
      return scan_code::Enter;
    case 0x1B:
      return scan_code::Escape;  // the Esc key types it, not Ctrl+[
    default:
      break;
  }
  if (c >= 0x01 && c <= 0x1A) return LegendKey(static_cast<uint8_t>('a' + c - 1));
  for (const auto& p : kCtrlPunctuation) {
    if (p.character == c) return LegendKey(static_cast<uint8_t>(p.key));
  }
  return LegendKey(c);  // 0: typed with Alt and the keypad
}

uint8_t CtrlCharacter(uint8_t scan) {
  if (scan == 0) return 0;
  for (uint8_t letter = 'a'; letter <= 'z'; ++letter) {
    if (LegendKey(letter) == scan) return static_cast<uint8_t>(letter - 'a' + 1);
  }
  for (const auto& p : kCtrlPunctuation) {
    if (LegendKey(static_cast<uint8_t>(p.key)) == scan) return p.character;
  }
  return 0;
}

bool IsShiftStateKey(uint8_t scan) {
  using namespace scan_code;
  return scan == Ctrl || scan == LeftShift || scan == RightShift || scan == Alt ||
         scan == CapsLock || scan == NumLock || scan == Break;
}
