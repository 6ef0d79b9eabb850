#pragma once
// The PC in a Win32 window: the picture scaled into a DIB section of the client area's size
// (a 4:3 picture with black bars, resizable), and only the bands of lines that changed put on
// the window with BitBlt; between frames the program sleeps until the next frame or the next
// message. Under real pacing a frame that comes late is dropped rather than slowing the
// emulated clock. Key messages go to the PC's keyboard (physical_keyboard.h) as USB usages
// (their scan codes through the PC key table), each press with the character its WM_CHAR
// brings. Alt+Enter switches full screen on and off; F12 saves a screenshot.
//
// Closing the window switches the PC off (Closed): the program ends at the frame's end with
// exit code WindowClosedExitCode, as on the other hosts.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "display.h"
#include "frame_pacer.h"
#include "live_picture.h"
#include "physical_keyboard.h"
#include "picture_scaler.h"

class WindowDisplay : public Display {
 public:
  // A window, or nothing with a reason; titled `title`, or "PROGRAM - QZX" when none is given.
  static std::unique_ptr<WindowDisplay> Open(const std::string& program, std::string& error,
                                             const std::string& title = {});
  ~WindowDisplay() override;

  void Present(const Machine& machine) override;
  void Poll(const Machine& machine, KeyInput& keys) override;
  void WaitUntil(const Machine& machine, KeyInput& keys, HostTime deadline) override;
  bool LiveKeyboard() const override { return true; }
  bool Closed() const override { return closed_; }
  void Release() override;

 private:
  WindowDisplay() = default;
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  bool TakeSurface();  // a DIB section of the client area's size; false without one
  void Show(const Machine& machine);
  void Send(const std::vector<LivePicture::Band>& bands);
  void Drain(const Machine& machine, KeyInput& keys);
  void OnKeyDown(WPARAM w, LPARAM l);
  void OnKeyUp(WPARAM w, LPARAM l);
  void OnCharacter(unsigned unit);
  void SwitchFullScreen();
  void SaveScreenshot();

  std::string program_;
  std::wstring title_;
  HWND window_ = nullptr;
  bool fine_timer_ = false;  // the system timer is at 1 ms for us
  HDC memory_ = nullptr;     // holds the DIB section
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  uint8_t* pixels_ = nullptr;
  int width_ = 0, height_ = 0;
  LivePicture picture_;
  PictureScaler scaler_;
  bool whole_ = false;  // the bars too: a new DIB section has not been put yet
  FramePacer pacer_;
  HostTime due_{};
  bool closed_ = false;
  bool stale_ = false;
  HostTime last_shown_{};
  // While messages are handled: the machine and its keys.
  const Machine* machine_ = nullptr;
  KeyInput* keys_ = nullptr;
  PhysicalKeyboard keyboard_;
  wchar_t high_surrogate_ = 0;
  WINDOWPLACEMENT placement_{};  // where the window was before full screen
};

// Windows always has a desktop to open a window on.
bool DisplayServerReachable();
