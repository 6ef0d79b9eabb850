#include "video_module.h"

#include <dlfcn.h>

const char* VideoModulePath() { return QZX_VIDEO_MODULE; }

std::unique_ptr<VideoRecording> LoadVideoRecording(const std::string& path, std::string& error) {
  // Kept loaded to the end of the run: the recording's code lives in it.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    error = "cannot load the recording module: " + std::string(why ? why : path);
    return nullptr;
  }
  using Make = VideoRecording* (*)();
  auto make = reinterpret_cast<Make>(dlsym(module, "QzxNewVideoRecording"));
  if (!make) {
    error = path + " is not the recording module (it has no QzxNewVideoRecording)";
    dlclose(module);
    return nullptr;
  }
  return std::unique_ptr<VideoRecording>(make());
}
