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

  // False with a reason when the WAV file cannot be written; no speakers is no error.
  bool Open(const std::string& wav_path, bool real_pacing, std::string& error);
  // Brings the card up to emulated time `at_us`, which the host reaches at `host_at`.
  void CatchUp(uint64_t at_us, HostTime host_at);
  // Whether anybody hears or keeps what the card makes.
  bool Heard() const { return card.Audible(); }
  // Makes the samples up to the end of the run and closes the file; false when it failed.
  bool Finish(uint64_t end_us);
};
