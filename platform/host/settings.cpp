#include "settings.h"

#include <algorithm>

#include "escaped_text.h"
#include "output_file.h"

bool ParseNumber(const std::string& text, int base, unsigned long max, unsigned long& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
    if (value > max) return false;
  }
  return true;
}

#ifdef QZX_VIDEO
#include "video_recording.h"
#endif

bool ParseSettings(const EnvironmentLookup& lookup, Settings& s, std::string& error) {
  auto get = [&](const char* name) -> std::optional<std::string> {
    const char* v = lookup(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
  auto bad = [&](const char* name, const std::string& value, const char* expected) {
    error = std::string(name) + "=" + ShownValue(value) + " is not " + expected;
    return false;
  };
  if (auto v = get("DOSPC_DISPLAY")) {
    if (*v == "auto")
      s.Display = DisplayKind::Auto;
    else if (*v == "terminal")
      s.Display = DisplayKind::Terminal;
    else if (*v == "window" && WindowBuilt())
      s.Display = DisplayKind::Window;
    else if (*v == "none")
      s.Display = DisplayKind::None;
    else
      return bad("DOSPC_DISPLAY", *v,
                 WindowBuilt() ? "one of auto, terminal, window, none"
                               : "one of auto, terminal, none (this build has no window)");
  }
  if (auto v = get("DOSPC_CLOCK")) {
    if (*v == "real")
      s.Clock = Pacing::Real;
    else if (*v == "virtual")
      s.Clock = Pacing::Virtual;
    else
      return bad("DOSPC_CLOCK", *v, "real or virtual");
  }
  if (auto v = get("DOSPC_TYPE_MS")) {
    unsigned long ms;
    if (!ParseNumber(*v, 10, 60000, ms)) {
      return bad("DOSPC_TYPE_MS", *v, "a whole number of milliseconds from 0 to 60000");
    }
    s.TypeMs = static_cast<uint32_t>(ms);
  }
  constexpr unsigned long kHourMs = 3600000;
  if (auto v = get("DOSPC_START_MS")) {
    unsigned long ms;
    if (!ParseNumber(*v, 10, kHourMs, ms)) {
      return bad("DOSPC_START_MS", *v, "a whole number of milliseconds from 0 to 3600000");
    }
    s.StartMs = static_cast<uint32_t>(ms);
  }
  auto path = [&](const char* name, std::string& into) {
    if (auto v = get(name)) {
      if (v->empty()) return bad(name, *v, "a file name");
      into = *v;
    }
    return true;
  };
  if (!path("DOSPC_TRACE", s.TracePath)) return false;
  if (!path("DOSPC_SCREEN", s.ScreenPath)) return false;
  if (!path("DOSPC_PNG", s.PngPath)) return false;
  if (auto v = get("DOSPC_PNG_AT")) {
    const char* expected = "a list of emulated milliseconds, 0 to 3600000, such as 500,2000";
    for (std::size_t from = 0;;) {
      std::size_t comma = v->find(',', from);
      unsigned long ms;
      if (!ParseNumber(v->substr(from, comma - from), 10, kHourMs, ms)) {
        return bad("DOSPC_PNG_AT", *v, expected);
      }
      s.PngAtMs.push_back(static_cast<uint32_t>(ms));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    std::sort(s.PngAtMs.begin(), s.PngAtMs.end());  // one picture per time
    s.PngAtMs.erase(std::unique(s.PngAtMs.begin(), s.PngAtMs.end()), s.PngAtMs.end());
    if (s.PngPath.empty()) {
      error = "DOSPC_PNG_AT needs DOSPC_PNG, whose name its pictures take";
      return false;
    }
  }
  if (!path("DOSPC_SNAPSHOTS", s.SnapshotsDir)) return false;
  if (!path("DOSPC_VIDEO", s.VideoPath)) return false;
  if (!s.VideoPath.empty()) {
#ifdef QZX_VIDEO
    if (!VideoRecording::FormatOf(s.VideoPath)) {
      return bad("DOSPC_VIDEO", s.VideoPath, "a .mp4, .webm, .gif or .png file name");
    }
#else
    error = "DOSPC_VIDEO=" + ShownValue(s.VideoPath) +
            " cannot be recorded: this build has no FFmpeg (QZX_VIDEO=OFF)";
    return false;
#endif
  }
  if (!path("DOSPC_WAV", s.WavPath)) return false;
  if (!path("DOSPC_WAV_CHIP", s.ChipWavPath)) return false;
  if (!path("DOSPC_VGM", s.VgmPath)) return false;
  if (auto v = get("DOSPC_FMDRIVER")) {
    if (*v != "none" && *v != "auto") {
      // VECTOR in hex, 80-8F, then optionally a colon and the signature's offset in decimal.
      const char* expected = "auto, none or VECTOR[:OFFSET] (VECTOR 80-8F in hex, OFFSET 0-65535)";
      std::size_t colon = v->find(':');
      unsigned long vector, offset = s.MusicDriverOffset;
      if (!ParseNumber(v->substr(0, colon), 16, 0xFF, vector) || vector < 0x80 || vector > 0x8F ||
          (colon != std::string::npos && !ParseNumber(v->substr(colon + 1), 10, 0xFFFF, offset))) {
        return bad("DOSPC_FMDRIVER", *v, expected);
      }
      s.MusicDriverOffset = static_cast<uint16_t>(offset);
      s.MusicDriverVector = static_cast<uint8_t>(vector);
    }
    s.MusicDriver = *v;
  }
  return true;
}
