#pragma once
// A real terminal emulator (libvterm) that a display's bytes are fed into, read back cell by
// cell, and a check that those bytes hold no control byte outside escape sequences.
#include <vterm.h>

#include <string>

#include "terminal_picture.h"

class VirtualTerminal {
 public:
  VirtualTerminal(int rows, int columns);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void Feed(const std::string& bytes);
  void Resize(int rows, int columns);
  // The colours of a cell that names none (SGR 0, 39, 49).
  void SetDefaultColours(Rgb fore, Rgb back);
  char32_t Glyph(int row, int column) const;
  Rgb Fore(int row, int column) const;
  Rgb Back(int row, int column) const;
  int CursorRow() const;
  int CursorColumn() const;
  bool CursorVisible() const { return cursor_visible_; }
  int CursorShape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_...
  int Bells() const { return bells_; }
  // Everything fed so far.
  const std::string& Bytes() const { return bytes_; }

 private:
  static int OnTermProp(VTermProp prop, VTermValue* value, void* user);
  static int OnBell(void* user);
  VTermScreenCell Cell(int row, int column) const;
  VTerm* vt_;
  VTermScreen* screen_;
  bool cursor_visible_ = true;
  int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  int bells_ = 0;
  std::string bytes_;
};

// Empty when every byte below 20h (and 7Fh, and every C1 control) in `bytes` belongs to a CSI
// escape sequence or is one of `allowed`; otherwise where the first stray one is.
std::string StrayControls(const std::string& bytes, const std::string& allowed = "");
