#pragma once
// DOSPC_VIDEO's encoder is a module beside the programs (it alone links FFmpeg), loaded by
// the path the build gave it, never one from the environment, and only by a run that records.
#include <memory>
#include <string>

#include "video_recording.h"

// Where the build put the module.
const char* VideoModulePath();
// A new recording from the module at `path`; nothing, with the reason, if it cannot be loaded.
std::unique_ptr<VideoRecording> LoadVideoRecording(const std::string& path, std::string& error);
