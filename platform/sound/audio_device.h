#pragma once
// A host sound device as the speaker feed sees it: a queue of samples at the card's rate that
// the device plays from at its own pace, taking a period of samples at a time.
#include <chrono>
#include <cstddef>
#include <cstdint>

using HostTime = std::chrono::steady_clock::time_point;

struct AudioDevice {
  virtual ~AudioDevice() = default;
  // Samples queued and not yet taken by the device.
  virtual std::size_t QueuedSamples() const = 0;
  virtual void Queue(const int16_t* samples, std::size_t count) = 0;
  // How many samples the device takes at a time into its own buffer, beyond the queue.
  virtual std::size_t PeriodSamples() const = 0;
  // Whether what is queued is heard: a page's player is silent until a gesture starts it.
  virtual bool Playing() const { return true; }
  // Whether the device asks for samples now: a page's player when what it holds runs low (the
  // card makes them in blocks then), any other at every frame.
  virtual bool Wanted() const { return true; }
  // The card made this many samples for the device (the page counts them for its tests).
  virtual void Made(std::size_t count) { (void)count; }
};
