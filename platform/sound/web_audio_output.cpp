// The speakers of a web page: the page's WebAudio player (an AudioWorklet, or a
// ScriptProcessor where there is none) takes the card's samples. The cushion and the cut of a
// backlog are those of the native speakers; under node there is no player and no sound.
#include <emscripten.h>

#include <vector>

#include "audio_output.h"

EM_JS(int, qzx_audio_open, (int rate), {
  var page = Module['qzxPage'];
  return page && page.audio ? page.audio.open(rate) : 0;
});
EM_JS(void, qzx_audio_queue, (const int16_t* samples, int count),
      { Module['qzxPage'].audio.queue(HEAP16.subarray(samples >> 1, (samples >> 1) + count)); });
EM_JS(int, qzx_audio_queued, (), { return Module['qzxPage'].audio.queued(); });
EM_JS(void, qzx_audio_clear, (), { Module['qzxPage'].audio.clear(); });
EM_JS(void, qzx_audio_close, (), { Module['qzxPage'].audio.close(); });

bool AudioOutput::Open(uint32_t sample_rate, std::string& error) {
  Close();
  if (!qzx_audio_open(static_cast<int>(sample_rate))) {
    error = "no sound: the page has no audio player";
    return false;
  }
  device_ = 1;
  cushion_bytes_ = sample_rate * CushionMs / 1000 * 2;
  return true;
}

void AudioOutput::Take(const int16_t* samples, std::size_t count) {
  if (device_ == 0) return;
  uint32_t bytes = static_cast<uint32_t>(count * 2);
  uint32_t queued = QueuedBytes();
  if (queued == 0 || queued + bytes > 4 * cushion_bytes_) {
    qzx_audio_clear();
    if (bytes > cushion_bytes_) {  // only the newest samples still belong with the picture
      samples += (bytes - cushion_bytes_) / 2;
      bytes = cushion_bytes_;
    } else {
      std::vector<int16_t> silence((cushion_bytes_ - bytes) / 2, 0);
      qzx_audio_queue(silence.data(), static_cast<int>(silence.size()));
    }
  }
  qzx_audio_queue(samples, static_cast<int>(bytes / 2));
}

uint32_t AudioOutput::QueuedBytes() const {
  return device_ ? static_cast<uint32_t>(qzx_audio_queued()) * 2 : 0;
}

void AudioOutput::Drain() {}  // the page plays on after the program ends

void AudioOutput::Close() {
  if (device_ == 0) return;
  qzx_audio_close();
  device_ = 0;
}
