#include "audio_output.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include "sdl_library.h"

namespace {
// The host's sound libraries write their complaints about a missing card to stderr, which may
// be the terminal the display is drawing on; SDL's own error text says enough.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    int null = open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};
}  // namespace

bool AudioOutput::Open(uint32_t sample_rate, std::string& error) {
  Close();
  if (!SdlLoaded(error)) return false;
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(sample_rate);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;  // about 10 ms: the steps in which the device takes the queue
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts to the device
  if (device_ == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  period_ = have.freq > 0 ? static_cast<std::size_t>(static_cast<uint64_t>(have.samples) *
                                                     sample_rate / static_cast<uint32_t>(have.freq))
                          : have.samples;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

std::size_t AudioOutput::QueuedSamples() const {
  return device_ ? SDL_GetQueuedAudioSize(device_) / 2 : 0;
}

bool AudioOutput::Playing() const { return true; }

bool AudioOutput::Wanted() const { return true; }

std::size_t AudioOutput::PeriodSamples() const { return period_; }

void AudioOutput::Made(std::size_t) {}

void AudioOutput::Queue(const int16_t* samples, std::size_t count) {
  if (device_ == 0) return;
  SDL_QueueAudio(device_, samples, static_cast<uint32_t>(count * 2));
}

void AudioOutput::Drain() {
  for (int waited = 0; device_ != 0 && waited < 1000 && SDL_GetQueuedAudioSize(device_) > 0;
       waited += 10) {
    SDL_Delay(10);
  }
}

void AudioOutput::Close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
}
