#pragma once
// The window's pixels in memory shared with its X server (MIT-SHM), put on the window straight
// through the window's own X connection. SDL's window surface waits for the server after every
// put (a round trip each frame) and its event pump reads the connection several times a frame;
// here a put is sent and not waited for, and the connection is read only when it has
// something. The server copies each put before it reads a later request, so a dot written for
// the next frame can show early but never stays wrong.
//
// Only for a local X server with a 24-bit true- or direct-colour window whose dots are
// 0x00RRGGBB words; elsewhere (Wayland, a remote display, another visual) Open gives nothing
// and the window draws through SDL's surface.
#include <SDL.h>

#include <cstdint>
#include <memory>

class XPicture {
 public:
  // Without a picture yet: Resize makes the first.
  static std::unique_ptr<XPicture> Open(SDL_Window* window);
  ~XPicture();
  XPicture(const XPicture&) = delete;
  XPicture& operator=(const XPicture&) = delete;

  // A black picture of the window's size; false when no segment could be had.
  bool Resize(int width, int height);
  int Width() const;
  int Height() const;
  int Pitch() const;
  uint8_t* Pixels();
  // Sends these rectangles of the picture (none: the whole) and flushes, without waiting.
  void Put(const SDL_Rect* rects, int count);
  // Sends what SDL asked of the server outside its event pump (a title, a full-screen switch).
  void FlushRequests();
  // Whether an event from the server may be waiting, in Xlib's queue or on the connection;
  // when none is, sleeps until the connection has something to read or `milliseconds` pass.
  bool WaitForEvents(int milliseconds) const;

 private:
  struct State;
  explicit XPicture(std::unique_ptr<State> state);
  void Drop();
  std::unique_ptr<State> s_;
};
