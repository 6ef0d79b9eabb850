#include "sdl_keys.h"

#include <iconv.h>

#include <cstring>

uint8_t Set1Code(SDL_Scancode key) {
  static const uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                       0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                       0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) return kLetters[key - SDL_SCANCODE_A];
  if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0) {
    return static_cast<uint8_t>(0x02 + (key - SDL_SCANCODE_1));
  }
  if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) {
    return static_cast<uint8_t>(0x3B + (key - SDL_SCANCODE_F1));
  }
  switch (key) {
    case SDL_SCANCODE_ESCAPE:
      return 0x01;
    case SDL_SCANCODE_MINUS:
      return 0x0C;
    case SDL_SCANCODE_EQUALS:
      return 0x0D;
    case SDL_SCANCODE_BACKSPACE:
      return 0x0E;
    case SDL_SCANCODE_TAB:
      return 0x0F;
    case SDL_SCANCODE_LEFTBRACKET:
      return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET:
      return 0x1B;
    case SDL_SCANCODE_RETURN:
      return 0x1C;
    case SDL_SCANCODE_KP_ENTER:
      return 0x1C;
    case SDL_SCANCODE_LCTRL:
      return 0x1D;
    case SDL_SCANCODE_RCTRL:
      return 0x1D;
    case SDL_SCANCODE_SEMICOLON:
      return 0x27;
    case SDL_SCANCODE_APOSTROPHE:
      return 0x28;
    case SDL_SCANCODE_GRAVE:
      return 0x29;
    case SDL_SCANCODE_LSHIFT:
      return 0x2A;
    case SDL_SCANCODE_BACKSLASH:
      return 0x2B;
    case SDL_SCANCODE_NONUSHASH:
      return 0x2B;
    case SDL_SCANCODE_COMMA:
      return 0x33;
    case SDL_SCANCODE_PERIOD:
      return 0x34;
    case SDL_SCANCODE_SLASH:
      return 0x35;
    case SDL_SCANCODE_KP_DIVIDE:
      return 0x35;
    case SDL_SCANCODE_RSHIFT:
      return 0x36;
    case SDL_SCANCODE_KP_MULTIPLY:
      return 0x37;
    case SDL_SCANCODE_PRINTSCREEN:
      return 0x37;
    case SDL_SCANCODE_LALT:
      return 0x38;
    case SDL_SCANCODE_RALT:
      return 0x38;
    case SDL_SCANCODE_SPACE:
      return 0x39;
    case SDL_SCANCODE_CAPSLOCK:
      return 0x3A;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return 0x45;
    case SDL_SCANCODE_PAUSE:
      return 0x45;
    case SDL_SCANCODE_SCROLLLOCK:
      return 0x46;
    case SDL_SCANCODE_KP_7:
    case SDL_SCANCODE_HOME:
      return 0x47;
    case SDL_SCANCODE_KP_8:
    case SDL_SCANCODE_UP:
      return 0x48;
    case SDL_SCANCODE_KP_9:
    case SDL_SCANCODE_PAGEUP:
      return 0x49;
    case SDL_SCANCODE_KP_MINUS:
      return 0x4A;
    case SDL_SCANCODE_KP_4:
    case SDL_SCANCODE_LEFT:
      return 0x4B;
    case SDL_SCANCODE_KP_5:
      return 0x4C;
    case SDL_SCANCODE_KP_6:
    case SDL_SCANCODE_RIGHT:
      return 0x4D;
    case SDL_SCANCODE_KP_PLUS:
      return 0x4E;
    case SDL_SCANCODE_KP_1:
    case SDL_SCANCODE_END:
      return 0x4F;
    case SDL_SCANCODE_KP_2:
    case SDL_SCANCODE_DOWN:
      return 0x50;
    case SDL_SCANCODE_KP_3:
    case SDL_SCANCODE_PAGEDOWN:
      return 0x51;
    case SDL_SCANCODE_KP_0:
    case SDL_SCANCODE_INSERT:
      return 0x52;
    case SDL_SCANCODE_KP_PERIOD:
    case SDL_SCANCODE_DELETE:
      return 0x53;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return 0x56;
    case SDL_SCANCODE_F11:
      return 0x57;
    case SDL_SCANCODE_F12:
      return 0x58;
    case SDL_SCANCODE_LGUI:
      return 0x5B;
    case SDL_SCANCODE_RGUI:
      return 0x5C;
    case SDL_SCANCODE_APPLICATION:
      return 0x5D;
    default:
      return 0;
  }
}

uint8_t ControlCharacter(SDL_Scancode key, uint16_t modifiers) {
  if (modifiers & KMOD_LALT) return 0;
  const bool ctrl = modifiers & KMOD_CTRL;
  switch (key) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return ctrl ? 0x0A : 0x0D;
    case SDL_SCANCODE_BACKSPACE:
      return ctrl ? 0x7F : 0x08;
    case SDL_SCANCODE_TAB:
      return ctrl || (modifiers & KMOD_SHIFT) ? 0 : 0x09;
    case SDL_SCANCODE_ESCAPE:
      return 0x1B;
    default:
      break;
  }
  if (!ctrl) return 0;
  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) {
    return static_cast<uint8_t>(1 + (key - SDL_SCANCODE_A));
  }
  switch (key) {
    case SDL_SCANCODE_LEFTBRACKET:
      return 0x1B;
    case SDL_SCANCODE_BACKSLASH:
      return 0x1C;
    case SDL_SCANCODE_RIGHTBRACKET:
      return 0x1D;
    case SDL_SCANCODE_6:
      return 0x1E;
    case SDL_SCANCODE_MINUS:
      return 0x1F;
    default:
      return 0;
  }
}

bool MayTypeText(SDL_Keycode symbol, SDL_Scancode key, uint16_t modifiers) {
  if (modifiers & (KMOD_CTRL | KMOD_LALT)) return false;
  if (key >= SDL_SCANCODE_KP_DIVIDE && key <= SDL_SCANCODE_KP_PERIOD) {
    return key != SDL_SCANCODE_KP_ENTER;
  }
  return symbol >= 0x20 && symbol != 0x7F && (symbol & SDLK_SCANCODE_MASK) == 0;
}

std::string Cp437FromUtf8(const char* text) {
  std::string out;
  iconv_t cd = iconv_open("CP437", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  // One character at a time, so that one the code page lacks becomes '?' alone.
  const char* p = text;
  const char* end = text + std::strlen(text);
  while (p < end) {
    std::size_t length = 1;
    unsigned char lead = static_cast<unsigned char>(*p);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    if (length > static_cast<std::size_t>(end - p)) length = static_cast<std::size_t>(end - p);
    char in[4];
    std::memcpy(in, p, length);
    char converted[4];
    char* in_p = in;
    char* out_p = converted;
    std::size_t in_left = length, out_left = sizeof converted;
    if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<std::size_t>(-1) ||
        out_p == converted) {
      out += '?';
    } else {
      out.append(converted, static_cast<std::size_t>(out_p - converted));
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    p += length;
  }
  iconv_close(cd);
  return out;
}
