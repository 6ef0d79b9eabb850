#pragma once
// The settings of the emulated PC, read from DOSPC_... environment variables.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "display_choice.h"
#include "machine.h"
#include "music_driver.h"

struct Settings {
  DisplayKind Display = DisplayKind::Auto;
  std::optional<Pacing> Clock;  // unset: real with a display, virtual without
  uint32_t TypeMs = 0;
  uint32_t StartMs = 0;
  std::string TracePath;
  std::string ScreenPath;
  std::string PngPath;
  std::vector<uint32_t> PngAtMs;
  std::string VideoPath;
  std::string SnapshotsDir;
  std::string WavPath;
  std::string ChipWavPath;           // DOSPC_WAV_CHIP: the DAC's word, before the output stage
  std::string VgmPath;               // DOSPC_VGM: the FM card's register stream
  std::string MusicDriver = "auto";  // auto, none, or the VECTOR[:OFFSET] it was given as
  uint8_t MusicDriverVector = 0x80;
  uint16_t MusicDriverOffset = MusicDriverSignatureOffset;
};

using EnvironmentLookup = std::function<const char*(const char* name)>;

// The one rule for every number a setting takes: digits of `base` (10 or 16) only, no sign, no
// spaces, no prefix, at most `max`.
bool ParseNumber(const std::string& text, int base, unsigned long max, unsigned long& value);

// False with a one-line reason when a value is not one the setting takes.
bool ParseSettings(const EnvironmentLookup& lookup, Settings& settings, std::string& error);
