#include "entry.h"

#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "console.h"
#include "display_choice.h"
#include "frame_capture.h"
#include "host_start.h"
#include "music_driver.h"
#include "output_files.h"
#include "pc_sound.h"
#include "png_writer.h"
#include "render.h"
#include "screen_file.h"
#include "settings.h"
#include "stop_request.h"
#ifdef QZX_VIDEO
#include "video_module.h"
#endif

bool WritePngFile(const Machine& machine, ByteSink& sink, std::string& error) {
  auto frame = std::make_unique<Frame>();
  RenderFrame(machine, *frame);
  std::vector<uint8_t> png;
  if (!EncodePng(*frame, png, error)) return false;
  sink.Write(png.data(), png.size());
  return true;
}

bool WritePngFile(const Machine& machine, const std::string& path, std::string& error) {
  auto frame = std::make_unique<Frame>();
  RenderFrame(machine, *frame);
  return WritePng(*frame, path, error);
}

int RunProgram(const char* name, ProgramBody body, const std::vector<std::string>& own_files,
               const std::string& shown_name) {
  const std::string shown_as = shown_name.empty() ? std::string(name) : shown_name;
  std::string program = shown_as;
  for (char& c : program) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  StartHost();
  Settings settings;
  std::string error;
  if (!ParseSettings([](const char* n) { return std::getenv(n); }, settings, error)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 2;
  }
  std::vector<FrameCapture::Picture> pictures;
  for (uint32_t ms : settings.PngAtMs)
    pictures.push_back({ms, PictureAtPath(settings.PngPath, ms)});
  OutputFiles outputs;
  for (const std::string& file : own_files) outputs.KeepProgramFile(file);
  auto add = [&](const char* setting, const std::string& path) {
    return path.empty() ? nullptr : &outputs.AddFile(setting, path);
  };
  OutputFile* trace_file = add("DOSPC_TRACE", settings.TracePath);
  OutputFile* screen_file = add("DOSPC_SCREEN", settings.ScreenPath);
  OutputFile* png_file = add("DOSPC_PNG", settings.PngPath);
  for (const FrameCapture::Picture& p : pictures)
    outputs.AddLaterFile("DOSPC_PNG_AT's " + ShownValue(p.Path), p.Path);
  OutputFile* wav_file = add("DOSPC_WAV", settings.WavPath);
  OutputFile* chip_wav_file = add("DOSPC_WAV_CHIP", settings.ChipWavPath);
  OutputFile* vgm_file = add("DOSPC_VGM", settings.VgmPath);
  OutputFile* video_file = add("DOSPC_VIDEO", settings.VideoPath);
  OutputFolder* snapshots = settings.SnapshotsDir.empty()
                                ? nullptr
                                : &outputs.AddFolder("DOSPC_SNAPSHOTS", settings.SnapshotsDir);
  if (!outputs.Open(error)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 2;
  }
  MachineConfig config;
  config.ProgramName = shown_as;
  config.TypeMs = settings.TypeMs;
  config.StartMs = settings.StartMs;
  config.TraceSink = trace_file;
  config.Snapshots = snapshots;
  std::unique_ptr<Machine> machine;
  try {  // before the display takes the terminal, so that this error reaches it plainly
    machine = std::make_unique<Machine>(config);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
    return 2;
  }
#ifdef QZX_VIDEO
  std::unique_ptr<VideoRecording> video;
  if (video_file) {
    video = LoadCarriedVideoRecording(error);
    if (!video || !video->Open(settings.VideoPath, *video_file, error)) {
      std::fprintf(stderr, "%s: cannot record DOSPC_VIDEO=%s: %s\n", program.c_str(),
                   ShownValue(settings.VideoPath).c_str(), error.c_str());
      return 2;
    }
  }
#endif
  std::unique_ptr<Display> shown = MakeDisplay(settings.Display, name, error, shown_name);
  if (!shown) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 2;
  }
  if (settings.Display == DisplayKind::Auto && !shown->ShowsPicture()) {
    std::string notice = NothingShownNotice(shown_as, StandardInputKind(), isatty(STDOUT_FILENO));
    if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
  }
  // Only a run with frames to keep has anything between the machine and its display.
  std::unique_ptr<FrameCapture> capture;
  Display* display = shown.get();
  if (video_file || !pictures.empty()) {
    capture = std::make_unique<FrameCapture>(*shown);
    capture->TakePictures(std::move(pictures));
    display = capture.get();
  }
  config.Pace = settings.Clock.value_or(display->ShowsPicture() ? Pacing::Real : Pacing::Virtual);
  machine->SetPacing(config.Pace);
  // A display without a keyboard reads the stream in any case: input with no keys ends it.
  if (!display->LiveKeyboard() || StandardInputKind() == InputKind::Stream) {
    machine->Keys().SetKeyStream(KeyStream::FromDescriptor(STDIN_FILENO));
  }
  // The screen at power-on, shown without waiting for the first frame (and not recorded).
  shown->Present(*machine);
  PcSound sound(machine->fm);
  sound.Open(wav_file, config.Pace == Pacing::Real);
  sound.Record(chip_wav_file, vgm_file, shown_as, name);
#ifdef QZX_VIDEO
  if (video) {
    if (video->HasSound()) sound.card.Attach(video.get());
    capture->Record(video.get(), video->HasSound() ? &sound.card : nullptr);
  }
#endif
  if (capture) capture->Start(*machine);
  // SIGINT or SIGTERM finishes a recording up to its last whole frame, as closing the window
  // does, rather than dropping it.
  ClearStopRequest();
  if (video_file) CatchStopSignals();
  std::unique_ptr<MusicDriver> music_driver;  // the same driver on every host, heard or not
  if (settings.MusicDriver != "none") {
    music_driver =
        InstallMusicDriver(*machine, settings.MusicDriverVector, settings.MusicDriverOffset);
  }
  int code;
  std::string failure;
  try {
    code = RunProgramOn(*machine, body, display, [&sound](uint64_t at_us, HostTime host_at) {
      sound.CatchUp(at_us, host_at);
    });
  } catch (const std::exception& e) {  // a fault of the PC itself: give the host back first
    failure = e.what();
    code = 3;
  }
  sound.Finish(machine->Now());
  display->PresentLast(*machine);
  if (screen_file) {
    auto screen = ScreenFile(machine->memory);
    screen_file->Write(screen.data(), screen.size());
  }
  std::string png_error;
  if (png_file && !WritePngFile(*machine, *png_file, png_error)) png_file->Discard();
  std::string video_error;
#ifdef QZX_VIDEO
  if (video && !video->Finish(video_error)) video_file->Discard();
#endif
  machine->trace.Close();
  ReleaseStopSignals();
  display->Release();
  std::vector<std::string> failed = outputs.Finish();
  if (!png_error.empty()) failed.push_back("cannot write DOSPC_PNG: " + png_error);
  if (!video_error.empty()) failed.push_back("cannot record DOSPC_VIDEO: " + video_error);
  if (capture) failed.insert(failed.end(), capture->Failures().begin(), capture->Failures().end());
  for (const std::string& line : machine->HostMessages())
    std::fprintf(stderr, "%s\n", line.c_str());
  if (config.Pace == Pacing::Real && !sound.Taken() && music_driver &&
      music_driver->PlayedMusic()) {
    std::fprintf(stderr, "%s: no sound device: the music was not heard\n", program.c_str());
  }
  if (!failure.empty())
    std::fprintf(stderr, "%s: the PC stopped: %s\n", program.c_str(), failure.c_str());
  for (const std::string& line : failed)
    std::fprintf(stderr, "%s: %s\n", program.c_str(), line.c_str());
  if (!failed.empty() && code == 0) code = 3;
  if (int sig = StopSignal()) {
    if (video_file && video_error.empty()) {
      std::fprintf(stderr, "%s: %s at %.1f s: DOSPC_VIDEO=%s holds the run up to then\n",
                   program.c_str(), sig == SIGINT ? "interrupted" : "terminated",
                   static_cast<double>(machine->Now()) / 1e6,
                   ShownValue(settings.VideoPath).c_str());
    }
    // Ended by the signal after all, so that a shell's loop around the PC stops too.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return 128 + sig;
  }
  return code;
}
