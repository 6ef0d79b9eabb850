#pragma once
// DOSPC_VIDEO: every frame of a run, and the PC's sound, encoded with FFmpeg's libraries. The
// name's extension picks the container and codecs: .mp4 H.264 and AAC, .webm VP9 and Opus,
// .gif and .png (animated PNG) lossless pictures without sound.
//
// Frame k shows the picture at the start of the VGA's frame k, 1796/125875 s after the one
// before (25.175 MHz / (800 x 449)); its timestamp is exactly k x 1796 in a 1/125875 time
// base wherever the container keeps one (MP4), rounded once to the container's clock
// elsewhere, so the error never adds up. The canvas is the text mode's 720x400, twice as large
// for H.264 and VP9 so that their half-resolution colour keeps 9-dot text sharp; a frame of
// another size (mode 13h) fills it by nearest neighbour. Its pixels are 20:27, which makes
// the 4:3 picture of the monitor. Encoders run single-threaded with bit-exact flags: two runs
// that give the same frames and samples give the same file.
//
// The bytes go to a sink (output_file.h: a new file that takes the name when complete); MP4
// needs one that can overwrite, as it fills in its sizes at the end.
#include <cstdint>
#include <memory>
#include <string>

#include "video_recording.h"

namespace video_clock {
inline constexpr int64_t TicksPerSecond = 125875;
inline constexpr int64_t TicksPerFrame = 1796;
}  // namespace video_clock

class VideoFile : public VideoRecording {
 public:
  VideoFile();
  ~VideoFile() override;
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  bool Open(const std::string& path, ByteSink& sink, std::string& error) override;
  bool HasSound() const override;
  // Frame `number` of the run; numbers rise one at a time from 0. A frame that does not come
  // leaves the one before it on show.
  void AddFrame(const Frame& frame, uint64_t number) override;
  // The card's samples (16-bit mono at the card's rate), from time 0 on.
  void Take(const int16_t* samples, std::size_t count) override;
  bool Finish(std::string& error) override;

 private:
  struct Encoder;
  std::unique_ptr<Encoder> encoder_;
};
