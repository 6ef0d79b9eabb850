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
#include "music_driver.h"
#include "pc_sound.h"
#include "png_writer.h"
#include "render.h"
#include "settings.h"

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
  config.TracePath = settings.TracePath;
  config.SnapshotsDir = settings.SnapshotsDir;
  std::unique_ptr<Machine> machine;
  try {  // before the display takes the terminal, so that this error reaches it plainly
    machine = std::make_unique<Machine>(config);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
    return 2;
  }
  std::unique_ptr<Display> display = MakeDisplay(settings.Display, name, error);
  if (!display) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 2;
  }
  config.Clock = settings.Clock.value_or(display->ShowsPicture() ? Pacing::Real : Pacing::Virtual);
  machine->SetPacing(config.Clock);
  // A display without a keyboard reads the stream in any case: input with no keys ends it.
  if (!display->LiveKeyboard() || StandardInputKind() == InputKind::Stream) {
    machine->SetKeyStream(KeyStream::FromDescriptor(STDIN_FILENO));
  }
  machine->AttachDisplay(display.get());
  PcSound sound;
  if (!sound.Open(settings.WavPath, config.Clock == Pacing::Real, error)) {
    display->Release();
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 2;
  }
  machine->SetSoundCatchUp(
      [&sound](uint64_t at_us, HostTime host_at) { sound.CatchUp(at_us, host_at); });
  MusicDriver music_driver;  // the same driver on every host, heard or not
  if (settings.FmDriver != "none") {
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
  machine->trace.Close();
  display->Release();
  for (const std::string& line : machine->HostMessages())
    std::fprintf(stderr, "%s\n", line.c_str());
  if (config.Clock == Pacing::Real && !sound.Heard() && music_driver.Engine &&
      music_driver.Engine->PlayedMusic()) {
    std::fprintf(stderr, "%s: no sound device: the music was not heard\n", program.c_str());
  }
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
  return code;
}
