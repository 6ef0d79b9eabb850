#pragma once
// The PC in a terminal: the picture at each frame as 24-bit (or 16-colour) text cells, the
// keyboard in raw mode, the bell, and the terminal given back on every way out.
#include <deque>
#include <memory>
#include <string>

#include "display.h"
#include "terminal_encoder.h"
#include "terminal_keys.h"
#include "terminal_picture.h"
#include "video_damage.h"

class TerminalDisplay : public Display {
 public:
  // The controlling terminal, or nothing with a reason. With `live_keyboard` its keys are the
  // PC's keyboard; otherwise standard input is the key stream and the terminal only shows.
  static std::unique_ptr<TerminalDisplay> Open(bool live_keyboard, std::string& error);
  // The terminal device at `path` (tests use a pseudo-terminal).
  static std::unique_ptr<TerminalDisplay> OpenDevice(const char* path, bool live_keyboard,
                                                     std::string& error);
  ~TerminalDisplay() override;

  void Present(const Machine& machine) override;
  void PresentLast(const Machine& machine) override;
  void Poll(const Machine& machine, KeyInput& keys) override;
  void WaitUntil(const Machine& machine, KeyInput& keys, HostTime deadline) override;
  bool LiveKeyboard() const override { return live_; }
  void Bell() override { bell_ = true; }
  void Release() override;

 private:
  void Draw(const Machine& machine, bool last);
  TerminalDisplay(int fd, bool live, ColourDepth depth);
  void QuerySize();
  bool FlushBacklog();  // true once nothing is left to write
  void Send(const std::string& bytes);
  void ReadKeys();  // what the terminal sent, decoded into keys_

  int fd_;
  bool live_;
  bool released_ = false;
  bool output_dead_ = false;
  bool bell_ = false;
  TerminalScreen screen_;
  TerminalPicture picture_;
  bool have_picture_ = false;
  bool unsent_ = false;  // the picture has changed since it last went to the terminal
  VideoDamage damage_;   // what changed in the VGA since the picture was composed
  std::string update_, backlog_;
  KeyDecoder decoder_;
  HostTime pending_since_{};
  std::deque<KeyEvent> keys_;  // typed, not yet fed to the PC
};
