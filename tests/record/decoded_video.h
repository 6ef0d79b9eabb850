#pragma once
// A recording read back with FFmpeg's own demuxers and decoders, as a player reads it.
#include <cstdint>
#include <string>
#include <vector>

struct DecodedVideo {
  std::string VideoCodec, AudioCodec, Format;
  int Width = 0, Height = 0;
  int AspectNum = 0, AspectDen = 1;           // the sample aspect ratio, as the container says
  int TimeBaseNum = 0, TimeBaseDen = 1;       // of the video stream
  std::vector<int64_t> Pts;                   // of each video frame, in that time base
  std::vector<std::vector<uint32_t>> Frames;  // 0x00RRGGBB, Width x Height
  int SampleRate = 0;
  std::vector<float> Samples;  // the first channel
};

// False with a reason when the file cannot be read whole.
bool DecodeVideo(const std::string& path, DecodedVideo& out, std::string& error);
