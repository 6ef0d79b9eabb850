// The window's keyboard tables against the key stream's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <string>

#include "key_stream.h"
#include "pc_keys.h"
#include "sdl_keys.h"

namespace {

// On a US layout the physical key of every printable ASCII character has the scan code that
// the key stream gives the character, so both keyboards buffer the same keys.
TEST(WindowKeys, PhysicalKeysAgreeWithTheKeyStreamOnAUsLayout) {
  const std::string keys = "abcdefghijklmnopqrstuvwxyz0123456789-=[];'`\\,./ ";
  for (char c : keys) {
    // SDL names its scan codes after the US keys' legends.
    std::string name = c == ' ' ? "Space" : std::string(1, static_cast<char>(std::toupper(c)));
    SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());
    ASSERT_NE(sc, SDL_SCANCODE_UNKNOWN) << c;
    EXPECT_EQ(Set1Code(sc), ScanCodeFor(static_cast<uint8_t>(c))) << c;
  }
  EXPECT_EQ(Set1Code(SDL_SCANCODE_RETURN), ScanCodeFor(0x0D));
  EXPECT_EQ(Set1Code(SDL_SCANCODE_BACKSPACE), ScanCodeFor(0x08));
}

TEST(WindowKeys, KeysWithoutTextGiveTheBiosCharacters) {
  struct Case {
    SDL_Scancode key;
    uint16_t mod;
    uint8_t expected;
  };
  for (const Case& c :
       {Case{SDL_SCANCODE_RETURN, KMOD_NONE, 0x0D},
        Case{SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0x0D},
        Case{SDL_SCANCODE_BACKSPACE, KMOD_NONE, 0x08},
        Case{SDL_SCANCODE_TAB, KMOD_NONE, 0x09},
        Case{SDL_SCANCODE_TAB, KMOD_LSHIFT, 0x00},
        Case{SDL_SCANCODE_ESCAPE, KMOD_NONE, 0x1B},
        Case{SDL_SCANCODE_A, KMOD_LCTRL, 0x01},
        Case{SDL_SCANCODE_Z, KMOD_RCTRL, 0x1A},
        Case{SDL_SCANCODE_A, KMOD_LALT, 0x00},
        Case{SDL_SCANCODE_F1, KMOD_NONE, 0x00},
        Case{SDL_SCANCODE_UP, KMOD_NONE, 0x00},
        Case{SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL, 0x1B},
        Case{SDL_SCANCODE_BACKSLASH, KMOD_LCTRL, 0x1C},
        Case{SDL_SCANCODE_NONUSHASH, KMOD_LCTRL, 0x1C},  // the ISO key on the backslash's code
        Case{SDL_SCANCODE_RIGHTBRACKET, KMOD_LCTRL, 0x1D},
        Case{SDL_SCANCODE_6, KMOD_LCTRL, 0x1E},
        Case{SDL_SCANCODE_MINUS, KMOD_LCTRL, 0x1F},
        Case{SDL_SCANCODE_1, KMOD_LCTRL, 0x00},
        Case{SDL_SCANCODE_KP_DIVIDE, KMOD_LCTRL, 0x00},
        Case{SDL_SCANCODE_KP_7, KMOD_LCTRL, 0x00}}) {
    EXPECT_EQ(ControlCharacter(c.key, c.mod), c.expected) << SDL_GetScancodeName(c.key);
  }
  EXPECT_EQ(Set1Code(SDL_SCANCODE_F1), 0x3B);
  EXPECT_EQ(Set1Code(SDL_SCANCODE_F12), 0x58);
  EXPECT_EQ(Set1Code(SDL_SCANCODE_UP), 0x48);
  EXPECT_EQ(Set1Code(SDL_SCANCODE_KP_8), 0x48);
}

TEST(WindowKeys, TextInputBecomesCodePage437) {
  EXPECT_EQ(Cp437FromUtf8("a"), "a");
  EXPECT_EQ(Cp437FromUtf8("\xC3\xA9"), "\x82");              // é
  EXPECT_EQ(Cp437FromUtf8("\xC3\xBC\xC3\x9F"), "\x81\xE1");  // üß
  EXPECT_EQ(Cp437FromUtf8("\xE2\x94\x80"), "\xC4");          // ─
  EXPECT_EQ(Cp437FromUtf8("x\xE2\x82\xAC"
                          "y"),
            "x?y");  // € is not in the code page
}

// The page reads its keys through the PC key table by USB usage, which is SDL's scan code:
// every key and every modifier combination gives the window's code and character.
TEST(WindowKeys, ThePagesKeyTableIsTheWindows) {
  struct Modifiers {
    uint16_t Sdl, Pc;
  } combinations[] = {{0, 0},
                      {KMOD_LSHIFT, PcShift},
                      {KMOD_LCTRL, PcCtrl},
                      {KMOD_RCTRL | KMOD_LSHIFT, PcCtrl | PcShift},
                      {KMOD_LALT, PcLeftAlt}};
  for (int usage = 0; usage < 256; ++usage) {
    SDL_Scancode sc = static_cast<SDL_Scancode>(usage);
    EXPECT_EQ(Set1CodeOfUsage(static_cast<uint16_t>(usage)), Set1Code(sc)) << usage;
    for (const Modifiers& m : combinations) {
      EXPECT_EQ(ControlCharacterOfUsage(static_cast<uint16_t>(usage), m.Pc),
                ControlCharacter(sc, m.Sdl))
          << usage << " with " << m.Pc;
    }
  }
  struct Named {
    const char* Name;
    SDL_Scancode Key;
  } names[] = {{"KeyA", SDL_SCANCODE_A},
               {"Digit0", SDL_SCANCODE_0},
               {"Enter", SDL_SCANCODE_RETURN},
               {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
               {"ArrowUp", SDL_SCANCODE_UP},
               {"Numpad8", SDL_SCANCODE_KP_8},
               {"Pause", SDL_SCANCODE_PAUSE},
               {"ScrollLock", SDL_SCANCODE_SCROLLLOCK},
               {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH},
               {"AltRight", SDL_SCANCODE_RALT},
               {"F12", SDL_SCANCODE_F12}};
  for (const Named& n : names) EXPECT_EQ(UsageOfKeyName(n.Name), n.Key) << n.Name;
  EXPECT_EQ(UsageOfKeyName("Fn"), 0);
  EXPECT_EQ(UsageOfKeyName(""), 0);
}

}  // namespace
