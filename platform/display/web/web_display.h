#pragma once
// The PC in a web page (WebAssembly): the picture kept from frame to frame with the damage the
// window uses, its changed bands coloured here into the canvas's RGBA pixels and handed to the
// page, which puts only those bands when the PC next sleeps (a frame with no change costs
// the page nothing); the page's keys given to the physical keyboard (physical_keyboard.h) as
// the window's are; and the waits of real pacing given back to the
// browser (emscripten_sleep, under ASYNCIFY), so that the page stays live while emulated time
// runs at the VGA's rate.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display.h"
#include "key_input.h"
#include "live_picture.h"
#include "physical_keyboard.h"

// Whether the program runs in a page that shows it (the page's script says so).
bool PageAttached();
// The runtime starts with a mask that leaves new files no permissions at all; this takes the
// host's (node's process), or 022 in a page. Called first thing.
void UseHostFileModeMask();
// Tells the page that the program has ended, with its exit code (nothing under node).
void PageProgramEnded(int code);
// Tells the page why the payload it gave cannot be used; false where there is no page.
bool PageRefusedPayload(const std::string& reason);

// A key from the page, queued by the page's script until the PC takes it.
struct PageKey {
  uint16_t Usage = 0;  // the physical key (pc_keys.h)
  bool Down = false;
  bool Dead = false;  // a dead key: it types nothing yet
  uint16_t Modifiers = 0;
  std::string Text;  // UTF-8, what the key types
  // A character the page's text field took (an on-screen keyboard): typed by the key that
  // types it on a US keyboard, pressed and let go, one a frame.
  bool Typed = false;
};

// What bringing the page's picture up to date has cost so far, for its benchmarks: the PC's
// frames looked at, those with a change, the milliseconds spent on them, and the times the PC
// slept (gave the browser back its thread).
struct PageCosts {
  double Shows = 0, Changed = 0, Milliseconds = 0, Sleeps = 0;
};

class WebDisplay : public Display {
 public:
  static std::unique_ptr<WebDisplay> Open(std::string& error);
  ~WebDisplay() override;
  void Present(const Machine& machine) override;
  void PresentLast(const Machine& machine) override;
  void Poll(const Machine& machine, KeyInput& keys) override;
  void WaitUntil(const Machine& machine, KeyInput& keys, HostTime deadline) override;
  bool LiveKeyboard() const override { return true; }
  void Bell() override;
  const PageCosts& Costs() const { return costs_; }
  void Release() override;  // the page keeps the last picture, as its own copy

  // What the PC does with one key from the page.
  void Deliver(const Machine& machine, KeyInput& keys, const PageKey& key);

 private:
  WebDisplay() = default;
  void Show(const Machine& machine);
  void Draw(const Machine& machine);
  bool Blinks(const Machine& machine) const;

  std::unique_ptr<LivePicture> picture_ = std::make_unique<LivePicture>();
  PageCosts costs_;
  std::vector<uint32_t> pixels_;  // the canvas's: R, G, B, A bytes
  std::vector<int32_t> rects_;    // x, y, width, height of each band put
  bool stale_ = false;
  bool still_ = false;    // the last picture shown was the one before it
  int still_frames_ = 0;  // the frames it has stood still
  // The frames a PC whose picture stands still sleeps past the next one: at first, and after
  // it has stood still as long.
  static constexpr int kStillFrames = 3, kLongestStill = 16;
  HostTime slept_until_{};
  PhysicalKeyboard keyboard_;
  uint64_t typed_in_frame_ = 0;  // the frame after the one a character was last typed in
};
