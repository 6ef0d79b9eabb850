#pragma once
// The PC's sound as the settings ask for it: the FM card, recorded to DOSPC_WAV under any
// pacing and played on the host's speakers under real pacing when SDL finds an audio device.
#include <string>

#include "audio_output.h"
#include "sound_card.h"
#include "wav_writer.h"

struct PcSound {
  SoundCard card;
  WavWriter recording;
  AudioOutput speakers;

  // False with a reason when the WAV file cannot be written; no speakers is no error.
  bool Open(const std::string& wav_path, bool real_pacing, std::string& error);
  // Whether the PC can make or record sound at all.
  bool Audible() const { return card.Audible(); }
  // Makes the samples up to the end of the run and closes the file; false when it failed.
  bool Finish(uint64_t end_us);
};
