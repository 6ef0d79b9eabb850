#include "audio_output.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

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
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("no sound: ") + SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(sample_rate);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts to the device
  if (device_ == 0) {
    error = std::string("no sound: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  cushion_bytes_ = sample_rate * CushionMs / 1000 * 2;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioOutput::Take(const int16_t* samples, std::size_t count) {
  if (device_ == 0) return;
  uint32_t bytes = static_cast<uint32_t>(count * 2);
  uint32_t queued = SDL_GetQueuedAudioSize(device_);
  if (queued == 0 || queued + bytes > 4 * cushion_bytes_) {
    SDL_ClearQueuedAudio(device_);
    if (bytes > cushion_bytes_) {  // only the newest samples still belong with the picture
      samples += (bytes - cushion_bytes_) / 2;
      bytes = cushion_bytes_;
    } else {
      std::vector<uint8_t> silence(cushion_bytes_ - bytes, 0);
      SDL_QueueAudio(device_, silence.data(), static_cast<uint32_t>(silence.size()));
    }
  }
  SDL_QueueAudio(device_, samples, bytes);
}

uint32_t AudioOutput::QueuedBytes() const { return device_ ? SDL_GetQueuedAudioSize(device_) : 0; }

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
