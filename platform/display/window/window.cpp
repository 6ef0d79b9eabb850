#include "window.h"

#include <cstdlib>
#include <thread>

#include "machine.h"
#include "render.h"
#include "sdl_keys.h"

namespace {
// Under virtual pacing frames come far faster than a monitor shows them; one in this long
// reaches the window, and the latest is shown whenever the PC waits for the host.
constexpr auto kMinimumShowInterval = std::chrono::milliseconds(10);

SDL_Rect PictureRect(int width, int height) {
  SDL_Rect r;
  if (width * 3 > height * 4) {
    r.h = height;
    r.w = height * 4 / 3;
  } else {
    r.w = width;
    r.h = width * 3 / 4;
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

[[noreturn]] void SwitchOff() { throw ProgramExit{WindowClosedExitCode}; }
}  // namespace

bool DisplayServerReachable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

std::unique_ptr<WindowDisplay> WindowDisplay::Open(const std::string& program, std::string& error) {
  // Signals stay the platform's; nearest-neighbour scaling keeps the dots sharp.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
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
  std::string title = program + " - QZX";
  d->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                720 * scale, 540 * scale, SDL_WINDOW_RESIZABLE);
  if (d->window_) d->renderer_ = SDL_CreateRenderer(d->window_, -1, 0);
  if (!d->renderer_) {
    error = std::string("DOSPC_DISPLAY=window: no window can be opened (") + SDL_GetError() + ")";
    return nullptr;  // the destructor gives back what was made
  }
  SDL_StartTextInput();
  d->Draw();
  return d;
}

WindowDisplay::~WindowDisplay() { Release(); }

void WindowDisplay::Release() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  if (started_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();  // SDL's own state goes too
    started_ = false;
  }
}

void WindowDisplay::Present(const Machine& machine) {
  if (!renderer_ || closed_) return;
  if (HostTime now = std::chrono::steady_clock::now(); now - last_shown_ < kMinimumShowInterval) {
    stale_ = true;
    return;
  }
  Show(machine);
}

void WindowDisplay::Show(const Machine& machine) {
  last_shown_ = std::chrono::steady_clock::now();
  stale_ = false;
  CapturePictureState(machine, state_);
  if (shown_any_ && state_ == shown_state_) return;  // nothing to draw anew
  shown_state_ = state_;
  shown_any_ = true;
  RenderFrame(machine, frame_);
  if (!texture_ || texture_width_ != frame_.Width || texture_height_ != frame_.Height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 frame_.Width, frame_.Height);
    texture_width_ = frame_.Width;
    texture_height_ = frame_.Height;
  }
  if (texture_) {
    SDL_UpdateTexture(texture_, nullptr, frame_.Pixels.data(),
                      frame_.Width * static_cast<int>(sizeof(uint32_t)));
  }
  Draw();
}

void WindowDisplay::Draw() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (texture_) {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    SDL_Rect picture = PictureRect(width, height);
    SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
  }
  SDL_RenderPresent(renderer_);
}

void WindowDisplay::Poll(Machine& machine) {
  if (!renderer_ || closed_) return;
  Drain(machine);
}

void WindowDisplay::Drain(Machine& machine) {
  DeliverDeferredReleases(machine, false);
  SDL_Event event;
  while (SDL_PollEvent(&event)) Handle(machine, event);
  FlushPendingPress(machine);
}

void WindowDisplay::WaitUntil(Machine& machine, HostTime deadline) {
  if (!renderer_ || closed_) {
    std::this_thread::sleep_until(deadline);
    return;
  }
  if (stale_) Show(machine);
  for (;;) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(left.count()))) {
      Handle(machine, event);
      Drain(machine);
    }
  }
}

void WindowDisplay::Handle(Machine& machine, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      SwitchOff();
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        closed_ = true;
        SwitchOff();
      }
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        Draw();
      }
      break;
    case SDL_KEYDOWN:
      FlushPendingPress(machine);
      OnKeyDown(machine, event.key);
      break;
    case SDL_KEYUP:
      FlushPendingPress(machine);
      OnKeyUp(machine, event.key);
      break;
    case SDL_TEXTINPUT:
      OnText(machine, event.text.text);
      break;
    default:
      break;
  }
}

void WindowDisplay::OnKeyDown(Machine& machine, const SDL_KeyboardEvent& key) {
  const SDL_Scancode sc = key.keysym.scancode;
  const uint16_t mod = key.keysym.mod;
  if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT)) {
    if (!key.repeat) {
      bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
      SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    return;
  }
  const uint8_t scan = Set1Code(sc);
  if (scan == 0) return;
  DeliverDeferredReleases(machine, true);
  down_[sc] = true;
  pressed_in_frame_[sc] = machine.FrameNumber() + 1;
  KeyEvent event;
  event.Scan = scan;
  if ((mod & KMOD_CTRL) &&
      (sc == SDL_SCANCODE_PAUSE || sc == SDL_SCANCODE_SCROLLLOCK || sc == SDL_SCANCODE_C)) {
    event = CtrlBreakKey();
    if (sc == SDL_SCANCODE_C) event.Scan = scan;  // Ctrl-C: the C key at port 60h
  } else if (MayTypeText(key.keysym.sym, sc, mod)) {
    pending_ = PendingPress{sc, scan};
    return;
  } else {
    event.Char = ControlCharacter(sc, mod);
  }
  machine.HostKey(event);
}

void WindowDisplay::OnKeyUp(Machine& machine, const SDL_KeyboardEvent& key) {
  const SDL_Scancode sc = key.keysym.scancode;
  if (!down_[sc]) return;
  down_[sc] = false;
  if (pressed_in_frame_[sc] == machine.FrameNumber() + 1) {
    deferred_releases_.push_back(sc);
    return;
  }
  SendRelease(machine, sc);
}

void WindowDisplay::SendRelease(Machine& machine, SDL_Scancode key) {
  KeyEvent event;
  event.Scan = Set1Code(key);
  event.Release = true;
  machine.HostKey(event);
}

void WindowDisplay::DeliverDeferredReleases(Machine& machine, bool all) {
  std::vector<SDL_Scancode> keep;
  for (SDL_Scancode key : deferred_releases_) {
    if (all || pressed_in_frame_[key] != machine.FrameNumber() + 1) {
      SendRelease(machine, key);
    } else {
      keep.push_back(key);
    }
  }
  deferred_releases_.swap(keep);
}

void WindowDisplay::OnText(Machine& machine, const char* text) {
  for (char c : Cp437FromUtf8(text)) {
    KeyEvent event;
    event.Char = static_cast<uint8_t>(c);
    if (pending_) {
      event.Scan = pending_->scan;
      pending_.reset();
      machine.HostKey(event);
    } else {
      // Text without a key of its own (an input method, a compose sequence).
      event.Scan = ScanCodeFor(event.Char);
      machine.HostKeyPress(event);
    }
  }
}

// A key that may type text but brought none: a keypad key without Num Lock is a cursor key;
// any other (a dead key) reaches port 60h only, as it types nothing yet.
void WindowDisplay::FlushPendingPress(Machine& machine) {
  if (!pending_) return;
  PendingPress p = *pending_;
  pending_.reset();
  if (p.key >= SDL_SCANCODE_KP_DIVIDE && p.key <= SDL_SCANCODE_KP_PERIOD) {
    KeyEvent event;
    event.Scan = p.scan;
    machine.HostKey(event);
  } else {
    machine.keyboard.Receive(p.scan);
  }
}
