// Windows: the speakers through waveOut, 16-bit mono at the card's rate (the system converts
// to the device's format). The queue is a ring of blocks of about 10 ms each, written to the
// device as each fills; a block the device has played is free again.
#include <windows.h>

#include <algorithm>
#include <array>
#include <vector>

#include "audio_output.h"

struct AudioOutput::WaveOut {
  static constexpr std::size_t kBlocks = 64;  // room for 640 ms, ten times the feed's delay
  HWAVEOUT device = nullptr;
  std::size_t block_samples = 0;
  std::array<WAVEHDR, kBlocks> headers{};
  std::array<std::vector<int16_t>, kBlocks> blocks;
  std::array<bool, kBlocks> written{};  // given to the device and not yet given back
  std::vector<int16_t> filling;         // the samples of the next block

  // The blocks the device has played are prepared for writing again.
  void Reclaim() {
    for (std::size_t i = 0; i < kBlocks; ++i) {
      if (written[i] && (headers[i].dwFlags & WHDR_DONE)) {
        waveOutUnprepareHeader(device, &headers[i], sizeof headers[i]);
        written[i] = false;
      }
    }
  }
  std::size_t Playing() {
    Reclaim();
    std::size_t samples = 0;
    for (std::size_t i = 0; i < kBlocks; ++i) {
      if (written[i]) samples += headers[i].dwBufferLength / 2;
    }
    return samples;
  }
  // Gives the filled block to the device; false when every block is still playing.
  bool Write() {
    Reclaim();
    for (std::size_t i = 0; i < kBlocks; ++i) {
      if (written[i]) continue;
      blocks[i].assign(filling.begin(), filling.end());
      WAVEHDR& h = headers[i];
      h = WAVEHDR{};
      h.lpData = reinterpret_cast<LPSTR>(blocks[i].data());
      h.dwBufferLength = static_cast<DWORD>(blocks[i].size() * 2);
      if (waveOutPrepareHeader(device, &h, sizeof h) != MMSYSERR_NOERROR) return false;
      if (waveOutWrite(device, &h, sizeof h) != MMSYSERR_NOERROR) {
        waveOutUnprepareHeader(device, &h, sizeof h);
        return false;
      }
      written[i] = true;
      filling.clear();
      return true;
    }
    return false;
  }
};

bool AudioOutput::Open(uint32_t sample_rate, std::string& error) {
  Close();
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = sample_rate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = sample_rate * 2;
  HWAVEOUT device = nullptr;
  const MMRESULT r = waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
  if (r != MMSYSERR_NOERROR) {
    char text[MAXERRORLENGTH] = "";
    waveOutGetErrorTextA(r, text, sizeof text);
    error = text[0] ? text : "waveOut error " + std::to_string(r);
    return false;
  }
  wave_ = new WaveOut();
  wave_->device = device;
  wave_->block_samples = std::max<std::size_t>(sample_rate / 100, 1);
  period_ = wave_->block_samples;
  return true;
}

std::size_t AudioOutput::QueuedSamples() const {
  return wave_ ? wave_->Playing() + wave_->filling.size() : 0;
}

bool AudioOutput::Playing() const { return true; }

bool AudioOutput::Wanted() const { return true; }

std::size_t AudioOutput::PeriodSamples() const { return period_; }

void AudioOutput::Made(std::size_t) {}

void AudioOutput::Queue(const int16_t* samples, std::size_t count) {
  if (!wave_) return;
  while (count > 0) {
    const std::size_t n = std::min(count, wave_->block_samples - wave_->filling.size());
    wave_->filling.insert(wave_->filling.end(), samples, samples + n);
    samples += n;
    count -= n;
    // A full ring drops the block: the feed keeps the queue far shorter than the ring.
    if (wave_->filling.size() == wave_->block_samples && !wave_->Write()) wave_->filling.clear();
  }
}

void AudioOutput::Drain() {
  if (!wave_) return;
  if (!wave_->filling.empty()) wave_->Write();
  for (int waited = 0; waited < 1000 && wave_->Playing() > 0; waited += 10) Sleep(10);
}

void AudioOutput::Close() {
  if (!wave_) return;
  waveOutReset(wave_->device);  // every block given back, played or not
  wave_->Reclaim();
  waveOutClose(wave_->device);
  delete wave_;
  wave_ = nullptr;
}
