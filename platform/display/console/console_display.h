#pragma once
// The PC in the Windows console. The picture goes out as the terminal display's bytes
// (terminal_encoder.h) through the console's virtual-terminal mode; a console that does not
// honour that mode (Windows before 10, Wine's console in a Unix terminal, which would show the
// escape sequences as text) gets the changed cells of each row through WriteConsoleOutputW
// instead, in the 16 console colours. Keys are the console's key events, given to the PC's
// keyboard by their scan codes (win32_keys.h, physical_keyboard.h); Ctrl-C and Ctrl-Break,
// which the console may also send as control events, are Ctrl-Break for the PC.
//
// The console's modes and cursor are given back on the way out: the normal end, Ctrl-C or
// Ctrl-Break while the keys come from elsewhere, and the console closed.
#include <windows.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "display.h"
#include "physical_keyboard.h"
#include "terminal_encoder.h"
#include "terminal_picture.h"
#include "video_damage.h"
#include "win32_keys.h"

class ConsoleDisplay : public Display {
 public:
  // The console the program was started in, or nothing with a reason. With `live_keyboard`
  // its keys are the PC's keyboard; otherwise standard input is the key stream, and Ctrl-C
  // interrupts the program as it would without the PC.
  static std::unique_ptr<ConsoleDisplay> Open(bool live_keyboard, std::string& error);
  ~ConsoleDisplay() override;

  void Present(const Machine& machine) override;
  void PresentLast(const Machine& machine) override;
  void Poll(const Machine& machine, KeyInput& keys) override;
  void WaitUntil(const Machine& machine, KeyInput& keys, HostTime deadline) override;
  bool LiveKeyboard() const override { return live_; }
  void Bell() override { bell_ = true; }
  void Release() override;

  // Whether the console showed escape sequences as themselves, so that cells are written.
  bool WritesCells() const { return cells_; }

 private:
  ConsoleDisplay() = default;
  void Draw(const Machine& machine, bool last);
  void QuerySize();
  void Send(const std::string& utf8);
  void SendCells();
  void ReadKeys();  // the console's key events, into pending_

  HANDLE in_ = INVALID_HANDLE_VALUE, out_ = INVALID_HANDLE_VALUE;
  bool live_ = false;
  bool cells_ = false;
  bool released_ = false;
  bool fine_timer_ = false;  // the system timer is at 1 ms for us
  bool bell_ = false;
  int origin_row_ = 0, origin_column_ = 0;  // the console window's top left in its buffer
  TerminalScreen screen_;
  TerminalPicture picture_;
  bool have_picture_ = false;
  bool unsent_ = false;
  VideoDamage damage_;
  std::string update_;
  std::vector<CHAR_INFO> shown_;  // what the cells written show, row by row
  bool shown_valid_ = false;
  CONSOLE_CURSOR_INFO cursor_{};  // the cursor as last set
  COORD cursor_at_{};
  bool cursor_valid_ = false;
  int frames_since_size_ = 0;
  std::deque<ConsoleKey> pending_;  // read, not yet given to the PC
  PhysicalKeyboard keyboard_;
};
