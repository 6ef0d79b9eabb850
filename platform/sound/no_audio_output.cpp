// The speakers of a build without SDL2 audio: never open, so the card plays to no one.
#include "audio_output.h"

bool AudioOutput::Open(uint32_t, std::string& error) {
  error = "no sound: this build has no audio output";
  return false;
}

void AudioOutput::Take(const int16_t*, std::size_t) {}

uint32_t AudioOutput::QueuedBytes() const { return 0; }

void AudioOutput::Drain() {}

void AudioOutput::Close() {}
