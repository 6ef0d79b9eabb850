#include "pc_sound.h"

bool PcSound::Open(ByteSink* wav, bool real_pacing, std::string& error) {
  (void)error;
  if (wav) {
    recording.Open(wav, Opl::SampleRate);
    card.Attach(&recording);
  }
  std::string no_speakers;
  if (real_pacing && speakers.Open(Opl::SampleRate, no_speakers)) card.Attach(&speakers);
  return true;
}

bool PcSound::Finish(uint64_t end_us) {
  card.RenderTo(end_us);
  speakers.Drain();
  speakers.Close();
  return recording.Close();
}
