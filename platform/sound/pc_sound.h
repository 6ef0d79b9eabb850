#pragma once
// The PC's sound as the settings ask for it: the FM card, recorded to DOSPC_WAV (what the
// speakers get), DOSPC_WAV_CHIP (the DAC's word, before the output stage) and DOSPC_VGM (the
// register stream) under any pacing, and played on the host's speakers under real pacing when
// SDL finds an audio device.
// The device is opened only once the PC uses the card, and not before the first frame has been
// shown: probing for a device takes a while on a host without a sound server. The samples
// made in between are held and played first.
#include <memory>
#include <string>

#include "audio_output.h"
#include "sound_card.h"
#include "speaker_feed.h"
#include "vgm_writer.h"
#include "wav_writer.h"

struct PcSound {
  explicit PcSound(SoundCard& fm) : card(fm) {}
  SoundCard& card;
  WavWriter recording;
  WavWriter chip_recording;
  VgmWriter registers;
  AudioOutput speakers;
  std::unique_ptr<SpeakerFeed> feed;
  std::string no_speakers;  // why there are none, under real pacing

  // Records into `wav` when it is given; under real pacing the speakers follow the card's
  // first use. Nothing here can fail: no speakers is no error.
  void Open(ByteSink* wav, bool real_pacing);
  // The DAC's word into `chip_wav`, the register stream into `vgm` with `title` and
  // `program` in its tag; either may be null.
  void Record(ByteSink* chip_wav, ByteSink* vgm, const std::string& title,
              const std::string& program);
  // Brings the card up to emulated time `at_us` (at a frame), which the host reaches at
  // `host_at`, if a recording or the speakers ask for the samples; opens the speakers a frame
  // after the card was first written.
  void CatchUp(uint64_t at_us, HostTime host_at);

  struct Held : SampleSink {
    explicit Held(const AudioDevice& speakers) : Speakers(&speakers) {}
    std::vector<int16_t> Samples;
    const AudioDevice* Speakers;
    void Take(const int16_t* samples, std::size_t count) override {
      Samples.insert(Samples.end(), samples, samples + count);
    }
    bool Taking() const override { return Speakers->Playing(); }
  };
  Held held{speakers};  // samples waiting for the speakers
  bool held_attached = false, tried_speakers = false;
  int frames_held = 0;
  // Whether the speakers or a recording take what the card makes (a WAV alone counts).
  bool Taken() const { return card.HasSinks(); }
  // Makes the samples up to the end of the run and ends the recording (its sink is finished
  // by whoever opened it).
  bool Finish(uint64_t end_us);
};
