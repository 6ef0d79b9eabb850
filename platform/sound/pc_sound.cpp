#include "pc_sound.h"

void PcSound::Open(ByteSink* wav, bool real_pacing) {
  if (wav) {
    recording.Open(wav, Opl::SampleRate);
    card.Attach(&recording);
  }
  if (real_pacing) {
    card.OnFirstWrite([this] {
      card.Attach(&held);
      held_attached = true;
    });
  } else {
    no_speakers = "the clock is virtual";
  }
}

void PcSound::Record(ByteSink* chip_wav, ByteSink* vgm, const std::string& title,
                     const std::string& program) {
  if (chip_wav) {
    chip_recording.Open(chip_wav, Opl::SampleRate);
    card.AttachChip(&chip_recording);
  }
  if (vgm) {
    registers.Open(vgm, title, program);
    card.AttachRegisters(&registers);
  }
}

void PcSound::CatchUp(uint64_t at_us, HostTime host_at) {
  const bool made = card.Serve(at_us);
  if (held_attached && !tried_speakers && ++frames_held > 1) {
    tried_speakers = true;
    card.Detach(&held);
    held_attached = false;
    if (speakers.Open(Opl::SampleRate, no_speakers)) {
      feed = std::make_unique<SpeakerFeed>(speakers, Opl::SampleRate,
                                           [] { return std::chrono::steady_clock::now(); });
      feed->Take(held.Samples.data(), held.Samples.size());
      card.Attach(feed.get());
    }
    held.Samples = {};
  }
  if (feed && made) feed->CatchUp(host_at);
}

bool PcSound::Finish(uint64_t end_us) {
  card.RenderTo(end_us);
  speakers.Drain();
  speakers.Close();
  registers.Close(end_us);
  bool chip_ok = chip_recording.Close();
  return recording.Close() && chip_ok;
}
