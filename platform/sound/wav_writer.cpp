#include "wav_writer.h"

#include <array>
#include <cstdint>

namespace {
void PutLe(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

std::array<uint8_t, 44> Header(uint32_t sample_rate, uint64_t data_bytes) {
  // A file over 4 GiB (six hours), or a stream, keeps the largest sizes the header can hold.
  uint32_t data =
      data_bytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(data_bytes);
  std::array<uint8_t, 44> h{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  PutLe(&h[4], 36 + data, 4);
  PutLe(&h[16], 16, 4);  // fmt chunk size
  PutLe(&h[20], 1, 2);   // PCM
  PutLe(&h[22], 1, 2);   // mono
  PutLe(&h[24], sample_rate, 4);
  PutLe(&h[28], sample_rate * 2, 4);  // bytes per second
  PutLe(&h[32], 2, 2);                // bytes per frame
  PutLe(&h[34], 16, 2);               // bits per sample
  h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
  PutLe(&h[40], data, 4);
  return h;
}
}  // namespace

bool WavWriter::Open(const std::string& path, uint32_t sample_rate) {
  Close();
  auto file = std::make_unique<OutputFile>();
  std::string error;
  if (!file->Open(path, error)) return false;
  own_ = std::move(file);
  Open(own_.get(), sample_rate);
  return true;
}

void WavWriter::Open(ByteSink* sink, uint32_t sample_rate) {
  if (sink_ != sink) Close();
  sink_ = sink;
  sample_rate_ = sample_rate;
  data_bytes_ = 0;
  auto h = Header(sample_rate, sink->CanOverwrite() ? 0 : UINT64_MAX);
  sink_->Write(h.data(), h.size());
}

void WavWriter::Take(const int16_t* samples, std::size_t count) {
  if (!sink_) return;
  std::array<uint8_t, 2048> bytes;
  while (count > 0) {
    std::size_t n = count < bytes.size() / 2 ? count : bytes.size() / 2;
    for (std::size_t i = 0; i < n; ++i) PutLe(&bytes[2 * i], static_cast<uint16_t>(samples[i]), 2);
    sink_->Write(bytes.data(), 2 * n);
    data_bytes_ += 2 * n;
    samples += n;
    count -= n;
  }
}

bool WavWriter::Close() {
  if (!sink_) return true;
  if (sink_->CanOverwrite()) {
    auto h = Header(sample_rate_, data_bytes_);
    sink_->Overwrite(0, h.data(), h.size());
  }
  sink_ = nullptr;
  bool ok = true;
  if (own_) {
    std::string error;
    ok = own_->Finish(error);
    own_.reset();
  }
  return ok;
}
