#include "settings.h"

#include <cerrno>
#include <cstdlib>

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
  if (auto v = get("DOSPC_TYPE_MS")) {
    char* end = nullptr;
    errno = 0;
    unsigned long ms = std::strtoul(v->c_str(), &end, 10);
    if (v->empty() || *end != '\0' || errno != 0 || ms > 60000 || (*v)[0] == '-') {
      return bad("DOSPC_TYPE_MS", *v, "a whole number of milliseconds from 0 to 60000");
    }
    s.TypeMs = static_cast<uint32_t>(ms);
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
  if (!path("DOSPC_SNAPSHOTS", s.SnapshotsDir)) return false;
  if (auto v = get("DOSPC_FMDRIVER")) {
    if (*v != "none") return bad("DOSPC_FMDRIVER", *v, "none (no FM driver is built yet)");
    s.FmDriver = *v;
  }
  return true;
}
