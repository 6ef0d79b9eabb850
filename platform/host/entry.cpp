#include "entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "console.h"
#include "display_choice.h"
#include "frame_capture.h"
#include "music_driver.h"
#include "pc_sound.h"
#include "png_writer.h"
#include "render.h"
#include "settings.h"
#ifdef QZX_VIDEO
#include "video_file.h"
#endif

int RunProgramOn(Machine& machine, ProgramBody body) {
  machine.Activate();
  int code = 0;
  try {
    StartConsole();
    body();
  } catch (const ProgramExit& exit) {
    code = exit.Code;
  }
  machine.trace.Line(machine.Now(), "exit %d", code);
  return code;
}

bool WriteScreenFile(const Machine& machine, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  for (uint32_t i = 0; i < 4000; ++i) std::fputc(machine.memory.Text(i), f);
  return std::fclose(f) == 0;
}

bool WritePngFile(const Machine& machine, const std::string& path, std::string& error) {
  auto frame = std::make_unique<Frame>();
  RenderFrame(machine, *frame);
  return WritePng(*frame, path, error);
}

int RunProgram(const char* name, ProgramBody body) {
  std::string program = name;
  for (char& c : program) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Settings settings;
  std::string error;
  if (!ParseSettings([](const char* n) { return std::getenv(n); }, settings, error)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 2;
  }
  if (!settings.SnapshotsDir.empty()) {
    struct stat st;
    if (stat(settings.SnapshotsDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      std::fprintf(stderr, "%s: DOSPC_SNAPSHOTS=%s is not a folder\n", program.c_str(),
                   settings.SnapshotsDir.c_str());
      return 2;
    }
  }
  MachineConfig config;
  config.ProgramName = name;
  config.TypeMs = settings.TypeMs;
  config.StartMs = settings.StartMs;
  config.TracePath = settings.TracePath;
  config.SnapshotsDir = settings.SnapshotsDir;
  std::unique_ptr<Machine> machine;
  try {  // before the display takes the terminal, so that this error reaches it plainly
    machine = std::make_unique<Machine>(config);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
    return 2;
  }
  std::vector<FrameCapture::Picture> pictures;
  if (struct stat st; !settings.PngPath.empty() && stat(settings.PngPath.c_str(), &st) == 0 &&
                      S_ISDIR(st.st_mode)) {
    for (uint32_t ms : settings.PngAtMs)
      pictures.push_back({ms, PictureAtPath(settings.PngPath, true, program, ms)});
    settings.PngPath += (settings.PngPath.back() == '/' ? "" : "/") + program + ".png";
  } else {
    for (uint32_t ms : settings.PngAtMs)
      pictures.push_back({ms, PictureAtPath(settings.PngPath, false, program, ms)});
  }
#ifdef QZX_VIDEO
  VideoFile video;
  if (!settings.VideoPath.empty() && !video.Open(settings.VideoPath, error)) {
    std::fprintf(stderr, "%s: cannot write DOSPC_VIDEO=%s: %s\n", program.c_str(),
                 settings.VideoPath.c_str(), error.c_str());
    return 2;
  }
#endif
  std::unique_ptr<Display> shown = MakeDisplay(settings.Display, name, error);
  if (!shown) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 2;
  }
  // Only a run with frames to keep has anything between the machine and its front-end.
  std::unique_ptr<FrameCapture> capture;
  Display* display = shown.get();
  if (!settings.VideoPath.empty() || !pictures.empty()) {
    capture = std::make_unique<FrameCapture>(*shown);
    capture->TakePictures(std::move(pictures));
    display = capture.get();
  }
  config.Clock = settings.Clock.value_or(display->ShowsPicture() ? Pacing::Real : Pacing::Virtual);
  machine->SetPacing(config.Clock);
  if (!display->LiveKeyboard() || !isatty(STDIN_FILENO)) {
    machine->SetKeyStream(KeyStream::FromDescriptor(STDIN_FILENO));
  }
  machine->AttachDisplay(display);
  PcSound sound;
  if (!sound.Open(settings.WavPath, config.Clock == Pacing::Real, error)) {
    display->Release();
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 2;
  }
#ifdef QZX_VIDEO
  if (!settings.VideoPath.empty()) {
    if (video.HasSound()) sound.card.Attach(&video);
    capture->Record(&video, video.HasSound() ? &sound.card : nullptr);
  }
#endif
  if (capture) capture->Start(*machine);
  MusicDriver music_driver;
  if (settings.FmDriver == "auto" ? sound.Audible() : settings.FmDriver != "none") {
    InstallMusicDriver(*machine, music_driver, settings.FmDriverVector,
                       settings.FmDriverSignatureOffset, &sound.card);
  }
  int code;
  std::string failure;
  try {
    code = RunProgramOn(*machine, body);
  } catch (const std::exception& e) {  // a fault of the PC itself: give the host back first
    failure = e.what();
    code = 3;
  }
  bool sound_ok = sound.Finish(machine->Now());
  display->PresentLast(*machine);
  bool screen_ok = settings.ScreenPath.empty() || WriteScreenFile(*machine, settings.ScreenPath);
  std::string png_error;
  bool png_ok = settings.PngPath.empty() || WritePngFile(*machine, settings.PngPath, png_error);
#ifdef QZX_VIDEO
  std::string video_error;
  bool video_ok = settings.VideoPath.empty() || video.Finish(video_error);
#endif
  machine->trace.Close();
  display->Release();
  for (const std::string& line : machine->HostMessages())
    std::fprintf(stderr, "%s\n", line.c_str());
  if (!failure.empty())
    std::fprintf(stderr, "%s: the PC stopped: %s\n", program.c_str(), failure.c_str());
  if (!sound_ok) {
    std::fprintf(stderr, "%s: cannot write DOSPC_WAV=%s\n", program.c_str(),
                 settings.WavPath.c_str());
  }
  if (!screen_ok) {
    std::fprintf(stderr, "%s: cannot write DOSPC_SCREEN=%s\n", program.c_str(),
                 settings.ScreenPath.c_str());
  }
  if (!png_ok) {
    std::fprintf(stderr, "%s: cannot write DOSPC_PNG=%s: %s\n", program.c_str(),
                 settings.PngPath.c_str(), png_error.c_str());
  }
  bool outputs_ok = true;
#ifdef QZX_VIDEO
  if (!video_ok) {
    std::fprintf(stderr, "%s: cannot write DOSPC_VIDEO=%s: %s\n", program.c_str(),
                 settings.VideoPath.c_str(), video_error.c_str());
    outputs_ok = false;
  }
#endif
  if (capture) {
    for (const std::string& line : capture->Failures())
      std::fprintf(stderr, "%s: %s\n", program.c_str(), line.c_str());
    if (!capture->Failures().empty()) outputs_ok = false;
  }
  // A recording that failed is a failed run, even when the program itself ended well.
  if (!outputs_ok && code == 0) code = 1;
  return code;
}
