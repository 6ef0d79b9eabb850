#include "pc_sound.h"

bool PcSound::Open(const std::string& wav_path, bool real_pacing, std::string& error) {
  if (!wav_path.empty()) {
    if (!Opl::Synthesizes()) {
      error = "DOSPC_WAV=" + wav_path + " cannot be recorded: this build has no FM synthesis";
      return false;
    }
    if (!recording.Open(wav_path, Opl::SampleRate)) {
      error = "cannot write DOSPC_WAV=" + wav_path;
      return false;
    }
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
