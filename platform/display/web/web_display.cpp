#include "web_display.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>

#include "frame.h"
#include "machine.h"
#include "pc_keys.h"
#include "render.h"
#include "video_timing.h"

namespace {
// The page's keys wait here between the PC's frames. The page has one PC.
std::deque<PageKey>& PageKeys() {
  static std::deque<PageKey> keys;
  return keys;
}
// The display the page shows, for its benchmarks' look at the costs.
WebDisplay*& ShownDisplay() {
  static WebDisplay* shown = nullptr;
  return shown;
}
}  // namespace

EM_JS(int, qzx_page_attached, (), { return Module['qzxPage'] ? 1 : 0; });
EM_JS(void, qzx_page_frame,
      (const uint32_t* pixels, int width, int height, const int32_t* rects, int count), {
        var bands = [];
        for (var i = 0; i < count * 4; ++i) bands.push(HEAP32[(rects >> 2) + i]);
        Module['qzxPage'].frame(pixels, width, height, bands);
      });
EM_JS(void, qzx_page_keep_frame, (), { Module['qzxPage'].keepFrame(); });
EM_JS(void, qzx_page_ended, (int code), {
  if (Module['qzxPage']) Module['qzxPage'].ended(code);
});
EM_JS(int, qzx_page_refused, (const char* reason), {
  if (!Module['qzxPage']) return 0;
  Module['qzxPage'].refused(UTF8ToString(reason));
  return 1;
});
// A real-pacing sleep given back to the browser, ended early by a key the page takes. The
// bands that changed are put first: while the picture moves, no more often than the browser
// shows pictures.
EM_ASYNC_JS(void, qzx_page_sleep, (int ms, int moving), {
  var page = Module['qzxPage'];
  page.draw(moving);
  await new Promise(function(resolve) {
    var timer = setTimeout(woken, ms);
    function woken() {
      clearTimeout(timer);
      page.wake = null;
      resolve();
    }
    page.wake = woken;
  });
});
EM_JS(int, qzx_page_sound_playing, (), {
  var audio = Module['qzxPage'].audio;
  return audio && audio.playing() ? 1 : 0;
});
EM_JS(void, qzx_page_bell, (), {
  if (Module['qzxPage'].bell) Module['qzxPage'].bell();
});

// Called by the page's script for every key event it takes.
extern "C" EMSCRIPTEN_KEEPALIVE void qzx_page_key(const char* name, int down, int dead,
                                                  int modifiers, const char* text) {
  PageKey key;
  key.Usage = UsageOfKeyName(name);
  key.Down = down != 0;
  key.Dead = dead != 0;
  key.Modifiers = static_cast<uint16_t>(modifiers);
  key.Text = text;
  if (key.Usage != 0) PageKeys().push_back(key);
}

// For the page's tests: the renderer's frame of the PC's present state (its width and height,
// then its 0x00RRGGBB dots), to hold the canvas against, and the frame number it is for.
static_assert(offsetof(Frame, Height) == 4 && offsetof(Frame, Pixels) == 8);
extern "C" EMSCRIPTEN_KEEPALIVE const Frame* qzx_page_rendered() {
  static Frame frame;
  RenderFrame(Machine::Active(), frame);
  return &frame;
}
// For the page's benchmarks: the display's costs so far (all zero before it is open).
extern "C" EMSCRIPTEN_KEEPALIVE const PageCosts* qzx_page_costs() {
  static const PageCosts none;
  return ShownDisplay() ? &ShownDisplay()->Costs() : &none;
}
extern "C" EMSCRIPTEN_KEEPALIVE int qzx_page_frame_number() {
  return static_cast<int>(Machine::Active().FrameNumber());
}

// Called by the page's script with what its text field took, as UTF-8.
extern "C" EMSCRIPTEN_KEEPALIVE void qzx_page_text(const char* text) {
  const std::string all = text;
  for (std::size_t i = 0; i < all.size();) {
    std::size_t n = 1;  // the bytes of one character
    while (i + n < all.size() && (static_cast<uint8_t>(all[i + n]) & 0xC0) == 0x80) ++n;
    PageKey key;
    key.Typed = true;
    key.Down = true;
    key.Text = all.substr(i, n);
    PageKeys().push_back(key);
    i += n;
  }
}

EM_JS(int, qzx_host_umask, (), {
  return typeof process == 'object' && process.umask ? process.umask() : 18;  // 022 in a page
});

bool PageAttached() { return qzx_page_attached() != 0; }

void UseHostFileModeMask() { umask(static_cast<mode_t>(qzx_host_umask())); }

void PageProgramEnded(int code) { qzx_page_ended(code); }

bool PageRefusedPayload(const std::string& reason) { return qzx_page_refused(reason.c_str()) != 0; }

std::unique_ptr<WebDisplay> WebDisplay::Open(std::string& error) {
  if (!PageAttached()) {
    error = "no page to show the PC in";
    return nullptr;
  }
  PageKeys().clear();
  auto display = std::unique_ptr<WebDisplay>(new WebDisplay());
  ShownDisplay() = display.get();
  return display;
}

WebDisplay::~WebDisplay() {
  if (ShownDisplay() == this) ShownDisplay() = nullptr;
}

void WebDisplay::Present(const Machine& machine) {
  (void)machine;
  stale_ = true;  // drawn when the PC next waits, so a burst of frames costs one picture
}

void WebDisplay::PresentLast(const Machine& machine) { Show(machine); }

void WebDisplay::Show(const Machine& machine) {
  stale_ = false;
  const double started = emscripten_get_now();
  ++costs_.Shows;
  Draw(machine);
  costs_.Milliseconds += emscripten_get_now() - started;
}

void WebDisplay::Draw(const Machine& machine) {
  const std::vector<LivePicture::Band>& bands = picture_->Update(machine);
  still_ = bands.empty();
  if (still_) return;
  ++costs_.Changed;
  const int width = picture_->Width(), height = picture_->Height();
  pixels_.resize(static_cast<std::size_t>(width) * height);
  // The colours as the canvas's words (little-endian R, G, B, A), then only the changed dots.
  std::array<uint32_t, 256> words;
  const std::array<uint32_t, 256>& colours = picture_->Colours();
  for (int c = 0; c < picture_->ColourCount(); ++c) {
    const uint32_t rgb = colours[static_cast<std::size_t>(c)];
    words[static_cast<std::size_t>(c)] =
        0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
  }
  rects_.clear();
  for (const LivePicture::Band& band : bands) {
    for (int y = band.First; y < band.End; ++y) {
      const uint8_t* numbers = picture_->Numbers(y);
      uint32_t* out = &pixels_[static_cast<std::size_t>(y) * width];
      for (int x = band.Left; x < band.Right; ++x) out[x] = words[numbers[x]];
    }
    rects_.insert(rects_.end(),
                  {band.Left, band.First, band.Right - band.Left, band.End - band.First});
  }
  qzx_page_frame(pixels_.data(), width, height, rects_.data(), static_cast<int>(bands.size()));
}

void WebDisplay::Bell() { qzx_page_bell(); }

void WebDisplay::Release() { qzx_page_keep_frame(); }

void WebDisplay::Poll(const Machine& machine, KeyInput& keys) {
  keyboard_.NextFrame(keys, machine.FrameNumber());
  while (!PageKeys().empty()) {
    PageKey key = PageKeys().front();
    // Typed characters come one a frame, as keys do, so that a line typed at once fits the
    // BIOS's buffer.
    if (key.Typed && typed_in_frame_ == machine.FrameNumber() + 1) break;
    PageKeys().pop_front();
    Deliver(machine, keys, key);
  }
}

// Whether the picture shown changes with the blink and cursor phases: a text mode with the
// cursor on or a cell whose attribute blinks.
bool WebDisplay::Blinks(const Machine& machine) const {
  if (picture_->ColourCount() != 16) return false;
  if (machine.crtc.CursorVisible()) return true;
  for (int cell = 0; cell < 80 * 50; ++cell) {  // the most rows a picture shows
    if (machine.memory.Text(static_cast<uint32_t>(cell * 2 + 1)) & 0x80) return true;
  }
  return false;
}

void WebDisplay::WaitUntil(const Machine& machine, KeyInput& keys, HostTime deadline) {
  if (stale_) Show(machine);
  still_frames_ = still_ ? still_frames_ + 1 : 0;
  // Frames the PC catches up on after a longer sleep (below) are run without a sleep.
  if (deadline <= slept_until_) {
    Poll(machine, keys);
    return;
  }
  // While the picture stands still and nothing is heard, the PC wakes every few frames, and
  // the longer it stands the fewer: a key wakes it at once, and the frames in between are run
  // when it wakes.
  HostTime until = deadline;
  const bool still = still_frames_ > 0 && PageKeys().empty() && !qzx_page_sound_playing();
  if (still) {
    int frames = std::clamp(still_frames_, kStillFrames, kLongestStill);
    // The cursor and blinking text change phase on every 8th frame: the PC wakes for it, so
    // that a blink comes on time.
    if (Blinks(machine)) {
      frames = std::min(frames, 8 - static_cast<int>(machine.FrameNumber() % 8));
    }
    until += std::chrono::microseconds(video_timing::FrameStart(frames));
  }
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  // The browser runs the page (its animation frames, its key events) while the PC sleeps.
  ++costs_.Sleeps;
  qzx_page_sleep(left.count() > 0 ? static_cast<int>(left.count()) : 0, still ? 0 : 1);
  slept_until_ = std::min(until, std::chrono::steady_clock::now());
  Poll(machine, keys);
}

void WebDisplay::Deliver(const Machine& machine, KeyInput& keys, const PageKey& key) {
  if (key.Typed) {
    typed_in_frame_ = machine.FrameNumber() + 1;
    keyboard_.Type(keys, key.Text);
  } else if (!key.Down) {
    keyboard_.Release(keys, machine.FrameNumber(), key.Usage);
  } else if (key.Dead) {
    keyboard_.PressDead(keys, machine.FrameNumber(), key.Usage, key.Modifiers);
  } else {
    keyboard_.Press(keys, machine.FrameNumber(), key.Usage, key.Modifiers, key.Text);
  }
}
