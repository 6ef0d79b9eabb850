// The speakers of a build without SDL2 audio: never open, so the card plays to no one.
#include "audio_output.h"

bool AudioOutput::Open(uint32_t, std::string& error) {
  error = "this build has no audio output";
  return false;
}

std::size_t AudioOutput::QueuedSamples() const { return 0; }

bool AudioOutput::Playing() const { return true; }

bool AudioOutput::Wanted() const { return true; }

std::size_t AudioOutput::PeriodSamples() const { return period_; }

void AudioOutput::Made(std::size_t) {}

void AudioOutput::Queue(const int16_t*, std::size_t) {}

void AudioOutput::Drain() {}

void AudioOutput::Close() {}
