#include "video_file.h"

extern "C" __attribute__((visibility("default"))) VideoRecording* QzxNewVideoRecording() {
  return new VideoFile;
}
