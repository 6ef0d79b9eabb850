#include "window.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "machine.h"
#include "png_writer.h"
#include "render.h"
#include "sdl_keys.h"
#include "sdl_library.h"

namespace {
// Under virtual pacing frames come far faster than a monitor shows them; one in this long
// reaches the window, and the latest is shown whenever the PC waits for the host.
constexpr auto kMinimumShowInterval = std::chrono::milliseconds(10);
// SDL's event pump also does housekeeping of its own (it tells the screen saver every 30 s
// that the window is in use); while frames go by it runs this often even when the X
// connection is quiet. A wait between frames is not cut short for it: the X server keeps its
// screen saver off for an SDL window anyway.
constexpr auto kQuietPumpInterval = std::chrono::seconds(1);

}  // namespace

bool DisplayServerReachable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

std::unique_ptr<WindowDisplay> WindowDisplay::Open(const std::string& program, std::string& error,
                                                   const std::string& title) {
  // Signals stay the platform's. The window's surface is the server's shared memory, never
  // a texture of a GL context that a machine without a GPU renders in software.
  if (!SdlLoaded(error)) {
    error = "DOSPC_DISPLAY=window: no window without SDL2 (" + error + ")";
    return nullptr;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!DisplayServerReachable() && !std::getenv("SDL_VIDEODRIVER")) {
    error = "DOSPC_DISPLAY=window: no display server to open a window on (DISPLAY is not set)";
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("DOSPC_DISPLAY=window: no window can be opened (") + SDL_GetError() + ")";
    return nullptr;
  }
  std::unique_ptr<WindowDisplay> d(new WindowDisplay());
  d->started_ = true;
  // Without a display server SDL falls back to drivers that show nothing; only asked for
  // by name are they a window.
  const std::string driver = SDL_GetCurrentVideoDriver();
  if ((driver == "offscreen" || driver == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
    const char* display = std::getenv("DISPLAY");
    error = std::string("DOSPC_DISPLAY=window: no display server answers at DISPLAY=") +
            (display ? display : "");
    return nullptr;
  }
  // The largest whole multiple of 720x540 that leaves room on the desktop.
  int scale = 1;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    while (720 * (scale + 1) <= usable.w * 9 / 10 && 540 * (scale + 1) <= usable.h * 9 / 10) {
      ++scale;
    }
  }
  d->program_ = program;
  d->title_ = title.empty() ? program + " - QZX" : title;
  d->window_ = SDL_CreateWindow(d->title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                720 * scale, 540 * scale, SDL_WINDOW_RESIZABLE);
  if (d->window_) d->x_ = XPicture::Open(d->window_);
  if (!d->window_ || !d->TakeSurface()) {
    error = std::string("DOSPC_DISPLAY=window: no window can be opened (") + SDL_GetError() + ")";
    return nullptr;  // the destructor gives back what was made
  }
  SDL_StartTextInput();
  return d;
}

WindowDisplay::~WindowDisplay() { Release(); }

void WindowDisplay::Release() {
  x_.reset();
  if (window_) SDL_DestroyWindow(window_);
  surface_ = nullptr;
  window_ = nullptr;
  if (started_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();  // SDL's own state goes too
    started_ = false;
  }
}

void WindowDisplay::Present(const Machine& machine) {
  if (!window_ || closed_) return;
  const HostTime now = std::chrono::steady_clock::now();
  const bool late = machine.Config().Pace == Pacing::Real
                        ? !pacer_.Draw(due_, now)
                        : now - last_shown_ < kMinimumShowInterval;
  if (late) {
    stale_ = true;
    return;
  }
  Show(machine);
  pacer_.Drawn(std::chrono::steady_clock::now());
}

bool WindowDisplay::TakeSurface() {
  picture_.Invalidate();
  whole_ = true;
  pump_again_ = true;  // a new segment is a round trip to the server
  if (x_) {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (x_->Resize(width, height)) return true;
    x_.reset();  // no segment of this size: SDL's surface from now on
  }
  surface_ = SDL_GetWindowSurface(window_);
  if (!surface_) return false;
  SDL_FillRect(surface_, nullptr, 0);
  return true;
}

void WindowDisplay::Show(const Machine& machine) {
  last_shown_ = std::chrono::steady_clock::now();
  stale_ = false;
  if (!x_ && !surface_ && !TakeSurface()) return;
  Send(picture_.Update(machine));
}

void WindowDisplay::Send(const std::vector<LivePicture::Band>& bands) {
  if (bands.empty()) return;
  if (x_) {
    Draw(bands, x_->Pixels(), x_->Pitch(), x_->Width(), x_->Height());
    if (whole_ || !rects_.empty()) {
      x_->Put(rects_.data(), whole_ ? 0 : static_cast<int>(rects_.size()));
    }
    whole_ = false;
    return;
  }
  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return;
  const SDL_PixelFormat& format = *surface_->format;
  auto* pixels = static_cast<uint8_t*>(surface_->pixels);
  const int width = surface_->w, height = surface_->h;
  if (format.BytesPerPixel == 4 && format.Rmask == 0xFF0000 && format.Gmask == 0x00FF00 &&
      format.Bmask == 0x0000FF) {
    Draw(bands, pixels, surface_->pitch, width, height);
  } else {
    // Another pixel format: scaled into 0x00RRGGBB rows first, then converted.
    std::vector<uint32_t> rows(static_cast<std::size_t>(width) * height);
    Draw(bands, reinterpret_cast<uint8_t*>(rows.data()), width * 4, width, height);
    for (const SDL_Rect& r : rects_) {
      SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_RGB888, rows.data() + r.y * width + r.x,
                        width * 4, format.format,
                        pixels + r.y * surface_->pitch + r.x * format.BytesPerPixel,
                        surface_->pitch);
    }
  }
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  if (whole_) {
    SDL_UpdateWindowSurface(window_);
  } else if (!rects_.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  }
  whole_ = false;
}

void WindowDisplay::Draw(const std::vector<LivePicture::Band>& bands, uint8_t* pixels, int pitch,
                         int width, int height) {
  scaler_.Fit(picture_.Width(), picture_.Height(), FitPicture(width, height));
  auto line = [this](int y) { return picture_.Numbers(y); };
  rects_.clear();
  for (const LivePicture::Band& band : bands) {
    const PictureArea r = scaler_.Draw(line, picture_.Colours().data(), picture_.ColourCount(),
                                       band.First, band.End, band.Left, band.Right, pixels, pitch);
    if (r.Width > 0 && r.Height > 0) rects_.push_back({r.X, r.Y, r.Width, r.Height});
  }
}

void WindowDisplay::Repaint() {
  if (!TakeSurface()) return;
  if (picture_.Height() > 0) Send({{0, picture_.Height(), 0, picture_.Width()}});
  if (whole_) PutWhole();
}

void WindowDisplay::PutWhole() {
  if (x_) {
    x_->Put(nullptr, 0);
  } else if (surface_) {
    SDL_UpdateWindowSurface(window_);
  }
  whole_ = false;
}

void WindowDisplay::Poll(const Machine& machine, KeyInput& keys) {
  if (!window_ || closed_) return;
  Drain(machine, keys);
}

void WindowDisplay::Drain(const Machine& machine, KeyInput& keys) {
  keyboard_.NextFrame(keys, machine.FrameNumber());
  const HostTime now = std::chrono::steady_clock::now();
  const bool looked = just_looked_;  // and found nothing, a moment ago at the end of a wait
  just_looked_ = false;
  if (!x_ || pump_again_ || now - pumped_ >= kQuietPumpInterval ||
      (!looked && x_->WaitForEvents(0))) {
    SDL_PumpEvents();
    pumped_ = now;
  }
  pump_again_ = false;
  SDL_Event event;
  bool handled = false;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    handled = true;
    Handle(machine, keys, event);
  }
  // Handling may ask the server for answers, and events that come in with them wait in Xlib
  // where the connection no longer shows them: after events, pump once more.
  if (handled && x_) {
    x_->FlushRequests();
    pump_again_ = true;
  }
  keyboard_.EndOfText(keys);
}

void WindowDisplay::WaitUntil(const Machine& machine, KeyInput& keys, HostTime deadline) {
  if (!window_ || closed_) {
    std::this_thread::sleep_until(deadline);
    return;
  }
  // Under real pacing this is the wait for the next frame, which is then drawn or dropped;
  // otherwise the PC waits for a person, and the picture it left is shown meanwhile.
  if (machine.Config().Pace == Pacing::Real) {
    due_ = deadline;
  } else if (stale_) {
    Show(machine);
  }
  while (!closed_) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (x_) {
      const auto wait =
          std::min<std::chrono::milliseconds::rep>(left.count(), std::numeric_limits<int>::max());
      if (x_->WaitForEvents(static_cast<int>(wait))) {
        Drain(machine, keys);
      } else {
        just_looked_ = true;
      }
      continue;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(left.count()))) {
      Handle(machine, keys, event);
      Drain(machine, keys);
    }
  }
}

void WindowDisplay::Handle(const Machine& machine, KeyInput& keys, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Repaint();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) PutWhole();
      break;
    case SDL_KEYDOWN:
      OnKeyDown(machine, keys, event.key);
      break;
    case SDL_KEYUP:
      keyboard_.Release(keys, machine.FrameNumber(), event.key.keysym.scancode);
      break;
    case SDL_TEXTINPUT:
      keyboard_.Type(keys, event.text.text);
      break;
    default:
      break;
  }
}

// SDL's scan codes are the keys' usages.
void WindowDisplay::OnKeyDown(const Machine& machine, KeyInput& keys,
                              const SDL_KeyboardEvent& key) {
  keyboard_.EndOfText(keys);
  const auto usage = static_cast<uint16_t>(key.keysym.scancode);
  const uint16_t mod = PcModifiers(key.keysym.mod);
  switch (WindowKeyOf(usage, mod)) {
    case WindowKey::FullScreen:
      if (!key.repeat) {
        bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      }
      return;
    case WindowKey::Screenshot:
      if (!key.repeat) SaveScreenshot(machine);
      return;
    case WindowKey::None:
      break;
  }
  if (MayTypeText(key.keysym.sym, key.keysym.scancode, key.keysym.mod)) {
    keyboard_.PressBeforeText(keys, machine.FrameNumber(), usage, mod);
  } else {
    keyboard_.Press(keys, machine.FrameNumber(), usage, mod, "");
  }
}

// F12: the picture of this moment as PROGRAM-MS.png (MS the emulated milliseconds) in the
// current folder, never over a file that is there; the title bar says where it went.
void WindowDisplay::SaveScreenshot(const Machine& machine) {
  std::string stem;
  for (char c : program_) stem += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  stem += "-" + std::to_string(machine.Now() / 1000);
  std::string name = stem + ".png";
  for (int n = 2; access(name.c_str(), F_OK) == 0; ++n) {
    name = stem + "-" + std::to_string(n) + ".png";
  }
  auto shot = std::make_unique<Frame>();
  RenderFrame(machine, *shot);
  std::string error;
  std::string notice =
      WritePng(*shot, name, error) ? "screenshot saved to " + name : "no screenshot: " + error;
  SDL_SetWindowTitle(window_, (title_ + " - " + notice).c_str());
}
