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

  // Records into `wav` when it is given; no speakers is no error.
  bool Open(ByteSink* wav, bool real_pacing, std::string& error);
  // Whether the PC can make or record sound at all.
  bool Audible() const { return card.Audible(); }
  // Makes the samples up to the end of the run and ends the recording (its sink is finished
  // by whoever opened it).
  bool Finish(uint64_t end_us);
};
