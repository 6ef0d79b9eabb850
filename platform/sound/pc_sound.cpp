#include "pc_sound.h"

bool PcSound::Open(ByteSink* wav, bool real_pacing, std::string& error) {
  (void)error;
  if (wav) {
    recording.Open(wav, Opl::SampleRate);
    card.Attach(&recording);
  }
  if (real_pacing) {
    if (speakers.Open(Opl::SampleRate, no_speakers)) {
      feed = std::make_unique<SpeakerFeed>(speakers, Opl::SampleRate,
                                           [] { return std::chrono::steady_clock::now(); });
      card.Attach(feed.get());
    }
  } else {
    no_speakers = "the clock is virtual";
  }
  return true;
}

void PcSound::CatchUp(uint64_t at_us, HostTime host_at) {
  card.RenderTo(at_us);
  if (feed) feed->CatchUp(host_at);
}

bool PcSound::Finish(uint64_t end_us) {
  card.RenderTo(end_us);
  speakers.Drain();
  speakers.Close();
  return recording.Close();
}
