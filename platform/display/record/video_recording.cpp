#include "video_recording.h"

#include <cctype>

std::optional<VideoRecording::Format> VideoRecording::FormatOf(const std::string& path) {
  std::size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return std::nullopt;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "mp4") return Format::Mp4;
  if (ext == "webm") return Format::Webm;
  if (ext == "gif") return Format::Gif;
  if (ext == "png") return Format::Png;
  return std::nullopt;
}
