#pragma once
// What the host sees of a DOSPC_VIDEO recording. The encoder behind it (video_file.h) lives in
// a module of its own, loaded only by a run that records, so that a run without DOSPC_VIDEO
// never loads FFmpeg and the libraries it pulls in.
#include <optional>
#include <string>

#include "byte_sink.h"
#include "frame.h"
#include "sound_card.h"

class VideoRecording : public SampleSink, public FrameSink {
 public:
  enum class Format { Mp4, Webm, Gif, Png };
  // The format a name asks for, by its extension (any case); nothing for an unknown one.
  static std::optional<Format> FormatOf(const std::string& path);

  // Sets up the encoders for the kind `path` names and writes the header into `sink`; false
  // with a reason.
  virtual bool Open(const std::string& path, ByteSink& sink, std::string& error) = 0;
  virtual bool HasSound() const = 0;
  // Flushes the encoders and the container's end into the sink; false with the first failure
  // of an encoder (the sink keeps its own write errors).
  virtual bool Finish(std::string& error) = 0;
};

// The module's one entry point: a new recording, deleted through its virtual destructor.
extern "C" VideoRecording* QzxNewVideoRecording();
