#pragma once
// The PC in a window (SDL2): the renderer's frame scaled to a 4:3 picture with black bars,
// resizable, Alt+Enter for full screen. The picture is drawn by our own nearest-neighbour
// scaling, never through a GPU path: on X into memory shared with the server and put through
// the window's own connection (XPicture), elsewhere into SDL's window surface; only the bands
// of lines that changed are sent to the display server, and between frames the window sleeps
// until the next frame or the next event from the server. Under real pacing a
// frame that comes late is dropped rather than slowing the emulated clock. SDL's key and text
// events go to the physical keyboard (physical_keyboard.h) as key usages with the text they
// bring; Alt+Enter and F12 stay with the window.
//
// Closing the window switches the PC off (Closed): the program ends at the frame's end with
// exit code WindowClosedExitCode.
#include <SDL.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display.h"
#include "frame_pacer.h"
#include "live_picture.h"
#include "physical_keyboard.h"
#include "picture_scaler.h"
#include "x_picture.h"

class WindowDisplay : public Display {
 public:
  // A window on the display server, or nothing with a reason; titled `title`, or
  // "PROGRAM - QZX" when none is given.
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
  void Show(const Machine& machine);
  bool TakeSurface();  // the window's surface, got again after a resize; false without one
  void Repaint();      // the whole window from the kept picture
  void Send(const std::vector<LivePicture::Band>& bands);
  // Scales the bands into 0x00RRGGBB dots and keeps the rectangles they cover in rects_.
  void Draw(const std::vector<LivePicture::Band>& bands, uint8_t* pixels, int pitch, int width,
            int height);
  void PutWhole();  // the whole window to the display server again
  void Handle(const Machine& machine, KeyInput& keys, const SDL_Event& event);
  void OnKeyDown(const Machine& machine, KeyInput& keys, const SDL_KeyboardEvent& key);
  void SaveScreenshot(const Machine& machine);
  void Drain(const Machine& machine, KeyInput& keys);

  bool started_ = false;  // the SDL video subsystem is ours to give back
  std::string program_;
  std::string title_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<XPicture> x_;     // the window's pixels shared with its X server, if on X
  SDL_Surface* surface_ = nullptr;  // otherwise SDL's, valid until the window changes size
  HostTime pumped_{};               // when SDL last read the display server's events
  bool pump_again_ = false;         // events may wait in Xlib that the connection hides
  bool just_looked_ = false;        // the last look at the connection found nothing
  LivePicture picture_;
  PictureScaler scaler_;
  std::vector<SDL_Rect> rects_;
  bool whole_ = false;  // the bars too: a new surface has not been sent yet
  FramePacer pacer_;
  HostTime due_{};  // when the frame about to be shown is due on the host, under real pacing
  bool closed_ = false;
  bool stale_ = false;  // a frame was skipped because the last one went out moments ago
  HostTime last_shown_{};
  PhysicalKeyboard keyboard_;  // the keys as usages, with the text SDL says they type
};

// Whether a display server answers (for DOSPC_DISPLAY=auto).
bool DisplayServerReachable();
