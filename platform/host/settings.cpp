#include "settings.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#ifdef QZX_VIDEO
#include "video_file.h"
#endif

bool ParseSettings(const EnvironmentLookup& lookup, Settings& s, std::string& error) {
  auto get = [&](const char* name) -> std::optional<std::string> {
    const char* v = lookup(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
  auto bad = [&](const char* name, const std::string& value, const char* expected) {
    error = std::string(name) + "=" + value + " is not " + expected;
    return false;
  };
  if (auto v = get("DOSPC_DISPLAY")) {
    if (*v == "auto")
      s.Display = DisplayKind::Auto;
    else if (*v == "terminal")
      s.Display = DisplayKind::Terminal;
    else if (*v == "window")
      s.Display = DisplayKind::Window;
    else if (*v == "none")
      s.Display = DisplayKind::None;
    else
      return bad("DOSPC_DISPLAY", *v, "one of auto, terminal, window, none");
  }
  if (auto v = get("DOSPC_CLOCK")) {
    if (*v == "real")
      s.Clock = Pacing::Real;
    else if (*v == "virtual")
      s.Clock = Pacing::Virtual;
    else
      return bad("DOSPC_CLOCK", *v, "real or virtual");
  }
  // A whole number of milliseconds from 0 to `most`, alone or ending at `end_at`.
  auto ms = [](const char* text, unsigned long most, char end_at, const char** next) {
    char* end = nullptr;
    errno = 0;
    unsigned long n = std::strtoul(text, &end, 10);
    if (!std::isdigit(static_cast<unsigned char>(*text)) || errno != 0 || n > most ||
        (*end != '\0' && *end != end_at)) {
      return std::optional<uint32_t>();
    }
    *next = end;
    return std::optional<uint32_t>(static_cast<uint32_t>(n));
  };
  const char* rest = nullptr;
  if (auto v = get("DOSPC_TYPE_MS")) {
    auto n = ms(v->c_str(), 60000, '\0', &rest);
    if (!n) return bad("DOSPC_TYPE_MS", *v, "a whole number of milliseconds from 0 to 60000");
    s.TypeMs = *n;
  }
  constexpr unsigned long kHourMs = 3600000;
  if (auto v = get("DOSPC_START_MS")) {
    auto n = ms(v->c_str(), kHourMs, '\0', &rest);
    if (!n) return bad("DOSPC_START_MS", *v, "a whole number of milliseconds from 0 to 3600000");
    s.StartMs = *n;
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
    for (const char* at = v->c_str();;) {
      auto n = ms(at, kHourMs, ',', &rest);
      if (!n) return bad("DOSPC_PNG_AT", *v, expected);
      s.PngAtMs.push_back(*n);
      if (*rest == '\0') break;
      at = rest + 1;
    }
    if (s.PngPath.empty()) {
      error = "DOSPC_PNG_AT needs DOSPC_PNG, a file name or a folder, for where its pictures go";
      return false;
    }
  }
  if (!path("DOSPC_SNAPSHOTS", s.SnapshotsDir)) return false;
  if (!path("DOSPC_VIDEO", s.VideoPath)) return false;
  if (!s.VideoPath.empty()) {
#ifdef QZX_VIDEO
    if (!VideoFile::FormatOf(s.VideoPath)) {
      return bad("DOSPC_VIDEO", s.VideoPath, "a .mp4, .webm, .gif or .png file name");
    }
#else
    error = "DOSPC_VIDEO=" + s.VideoPath +
            " cannot be recorded: this PC was built without FFmpeg (QZX_VIDEO=OFF)";
    return false;
#endif
  }
  if (!path("DOSPC_WAV", s.WavPath)) return false;
  if (auto v = get("DOSPC_FMDRIVER")) {
    if (*v != "none" && *v != "auto") {
      // VECTOR in hex, 80-8F, then optionally a colon and the signature's offset in decimal.
      const char* expected = "auto, none or VECTOR[:OFFSET] (VECTOR 80-8F in hex, OFFSET 0-65535)";
      char* end = nullptr;
      errno = 0;
      unsigned long vector = std::strtoul(v->c_str(), &end, 16);
      if (end == v->c_str() || !std::isxdigit(static_cast<unsigned char>((*v)[0])) ||
          vector < 0x80 || vector > 0x8F || (*end != '\0' && *end != ':')) {
        return bad("DOSPC_FMDRIVER", *v, expected);
      }
      if (*end == ':') {
        const char* digits = end + 1;
        unsigned long offset = std::strtoul(digits, &end, 10);
        if (!std::isdigit(static_cast<unsigned char>(*digits)) || *end != '\0' || errno != 0 ||
            offset > 0xFFFF) {
          return bad("DOSPC_FMDRIVER", *v, expected);
        }
        s.FmDriverSignatureOffset = static_cast<uint16_t>(offset);
      }
      s.FmDriverVector = static_cast<uint8_t>(vector);
    }
    s.FmDriver = *v;
  }
  return true;
}
