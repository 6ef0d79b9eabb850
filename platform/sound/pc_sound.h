#pragma once
// The PC's sound as the settings ask for it: the FM card, recorded to DOSPC_WAV under any
// pacing and played on the host's speakers under real pacing when SDL finds an audio device.
#include <memory>
#include <string>

#include "audio_output.h"
#include "sound_card.h"
#include "speaker_feed.h"
#include "wav_writer.h"

struct PcSound {
  SoundCard card;
  WavWriter recording;
  AudioOutput speakers;
  std::unique_ptr<SpeakerFeed> feed;
  std::string no_speakers;  // why there are none, under real pacing

  // Records into `wav` when it is given; no speakers is no error.
  bool Open(ByteSink* wav, bool real_pacing, std::string& error);
  // Brings the card up to emulated time `at_us`, which the host reaches at `host_at`.
  void CatchUp(uint64_t at_us, HostTime host_at);
  // Whether anybody hears or keeps what the card makes.
  bool Heard() const { return card.Audible(); }
  // Makes the samples up to the end of the run and ends the recording (its sink is finished
  // by whoever opened it).
  bool Finish(uint64_t end_us);
};
