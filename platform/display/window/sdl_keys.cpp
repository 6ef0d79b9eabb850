#include "sdl_keys.h"

#include "scan_codes.h"

namespace {
// The character on each key of a US layout that types one; its code comes from that table.
char Legend(SDL_Scancode key) {
  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z)
    return static_cast<char>('a' + (key - SDL_SCANCODE_A));
  if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0) return "1234567890"[key - SDL_SCANCODE_1];
  switch (key) {
    case SDL_SCANCODE_MINUS:
      return '-';
    case SDL_SCANCODE_EQUALS:
      return '=';
    case SDL_SCANCODE_LEFTBRACKET:
      return '[';
    case SDL_SCANCODE_RIGHTBRACKET:
      return ']';
    case SDL_SCANCODE_SEMICOLON:
      return ';';
    case SDL_SCANCODE_APOSTROPHE:
      return '\'';
    case SDL_SCANCODE_GRAVE:
      return '`';
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
      return '\\';
    case SDL_SCANCODE_COMMA:
      return ',';
    case SDL_SCANCODE_PERIOD:
      return '.';
    case SDL_SCANCODE_SLASH:
    case SDL_SCANCODE_KP_DIVIDE:
      return '/';
    case SDL_SCANCODE_SPACE:
      return ' ';
    default:
      return 0;
  }
}
}  // namespace

uint8_t Set1Code(SDL_Scancode key) {
  using namespace scan_code;
  if (char c = Legend(key)) return ScanCodeFor(static_cast<uint8_t>(c));
  if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) {
    return static_cast<uint8_t>(F1 + (key - SDL_SCANCODE_F1));
  }
  switch (key) {
    case SDL_SCANCODE_ESCAPE:
      return Escape;
    case SDL_SCANCODE_BACKSPACE:
      return Backspace;
    case SDL_SCANCODE_TAB:
      return Tab;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return Enter;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return Ctrl;
    case SDL_SCANCODE_LSHIFT:
      return LeftShift;
    case SDL_SCANCODE_RSHIFT:
      return RightShift;
    case SDL_SCANCODE_KP_MULTIPLY:
    case SDL_SCANCODE_PRINTSCREEN:
      return KeypadStar;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return Alt;
    case SDL_SCANCODE_CAPSLOCK:
      return CapsLock;
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_PAUSE:
      return NumLock;
    case SDL_SCANCODE_SCROLLLOCK:
      return Break;
    case SDL_SCANCODE_KP_7:
    case SDL_SCANCODE_HOME:
      return Home;
    case SDL_SCANCODE_KP_8:
    case SDL_SCANCODE_UP:
      return Up;
    case SDL_SCANCODE_KP_9:
    case SDL_SCANCODE_PAGEUP:
      return PageUp;
    case SDL_SCANCODE_KP_MINUS:
      return KeypadMinus;
    case SDL_SCANCODE_KP_4:
    case SDL_SCANCODE_LEFT:
      return Left;
    case SDL_SCANCODE_KP_5:
      return KeypadCentre;
    case SDL_SCANCODE_KP_6:
    case SDL_SCANCODE_RIGHT:
      return Right;
    case SDL_SCANCODE_KP_PLUS:
      return KeypadPlus;
    case SDL_SCANCODE_KP_1:
    case SDL_SCANCODE_END:
      return End;
    case SDL_SCANCODE_KP_2:
    case SDL_SCANCODE_DOWN:
      return Down;
    case SDL_SCANCODE_KP_3:
    case SDL_SCANCODE_PAGEDOWN:
      return PageDown;
    case SDL_SCANCODE_KP_0:
    case SDL_SCANCODE_INSERT:
      return Insert;
    case SDL_SCANCODE_KP_PERIOD:
    case SDL_SCANCODE_DELETE:
      return Delete;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return ExtraBackslash;
    case SDL_SCANCODE_F11:
      return F11;
    case SDL_SCANCODE_F12:
      return F12;
    case SDL_SCANCODE_LGUI:
      return LeftWindows;
    case SDL_SCANCODE_RGUI:
      return RightWindows;
    case SDL_SCANCODE_APPLICATION:
      return Menu;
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
  return CtrlCharacter(Set1Code(key));
}

bool MayTypeText(SDL_Keycode symbol, SDL_Scancode key, uint16_t modifiers) {
  if (modifiers & (KMOD_CTRL | KMOD_LALT)) return false;
  if (key >= SDL_SCANCODE_KP_DIVIDE && key <= SDL_SCANCODE_KP_PERIOD) {
    return key != SDL_SCANCODE_KP_ENTER;
  }
  return symbol >= 0x20 && symbol != 0x7F && (symbol & SDLK_SCANCODE_MASK) == 0;
}
