// The speakers of a web page: the page's WebAudio player (an AudioWorklet, or a
// ScriptProcessor where there is none) plays the queue; the speaker feed keeps it at its delay
// as with the native speakers. Until a gesture starts the player the card makes no samples for
// it; then, for a worklet, only when it runs low. Under node there is no player and no sound.
#include <emscripten.h>

#include "audio_output.h"

EM_JS(int, qzx_audio_open, (int rate), {
  var page = Module['qzxPage'];
  return page && page.audio ? page.audio.open(rate) : 0;
});
EM_JS(void, qzx_audio_queue, (const int16_t* samples, int count),
      { Module['qzxPage'].audio.queue(HEAP16.subarray(samples >> 1, (samples >> 1) + count)); });
EM_JS(int, qzx_audio_queued, (), { return Module['qzxPage'].audio.queued(); });
EM_JS(int, qzx_audio_period, (), { return Module['qzxPage'].audio.period(); });
EM_JS(void, qzx_audio_made, (int count), { Module['qzxPage'].audio.made += count; });
EM_JS(int, qzx_audio_playing, (), {
  var page = Module['qzxPage'];
  return page && page.audio && page.audio.playing() ? 1 : 0;
});
EM_JS(int, qzx_audio_wanted, (), { return Module['qzxPage'].audio.wanted() ? 1 : 0; });
EM_JS(void, qzx_audio_close, (), { Module['qzxPage'].audio.close(); });

bool AudioOutput::Open(uint32_t sample_rate, std::string& error) {
  Close();
  if (!qzx_audio_open(static_cast<int>(sample_rate))) {
    error = "the page has no audio player";
    return false;
  }
  device_ = 1;
  period_ = static_cast<std::size_t>(qzx_audio_period());
  return true;
}

std::size_t AudioOutput::QueuedSamples() const {
  return device_ ? static_cast<std::size_t>(qzx_audio_queued()) : 0;
}

// Until a gesture has started the page's player, nothing the card would make is heard.
bool AudioOutput::Playing() const { return qzx_audio_playing() != 0; }

// A worklet takes 128 of the context's samples at a time, a ScriptProcessor 2048: which one
// plays is known only once the worklet has loaded, after the player opened.
std::size_t AudioOutput::PeriodSamples() const {
  return device_ ? static_cast<std::size_t>(qzx_audio_period()) : period_;
}

// The worklet's samples are made in blocks, when what it holds runs low.
bool AudioOutput::Wanted() const { return device_ != 0 && qzx_audio_wanted() != 0; }

void AudioOutput::Made(std::size_t count) {
  if (device_ != 0) qzx_audio_made(static_cast<int>(count));
}

void AudioOutput::Queue(const int16_t* samples, std::size_t count) {
  if (device_ != 0) qzx_audio_queue(samples, static_cast<int>(count));
}

void AudioOutput::Drain() {}  // the page plays on after the program ends

void AudioOutput::Close() {
  if (device_ == 0) return;
  qzx_audio_close();
  device_ = 0;
}
