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
#include "music_driver.h"
#include "output_files.h"
#include "pc_sound.h"
#include "png_writer.h"
#include "render.h"
#include "screen_file.h"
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

int RunProgram(const char* name, ProgramBody body, const std::vector<std::string>& own_files) {
  std::string program = name;
  for (char& c : program) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A file-size limit is a failed write like a full disk, not the end of the process.
  std::signal(SIGXFSZ, SIG_IGN);
  ReplacementFile::CatchSignals();
  Settings settings;
  std::string error;
  if (!ParseSettings([](const char* n) { return std::getenv(n); }, settings, error)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 2;
  }
  OutputFiles outputs;
  for (const std::string& file : own_files) outputs.KeepProgramFile(file);
  auto add = [&](const char* setting, const std::string& path) {
    return path.empty() ? nullptr : &outputs.AddFile(setting, path);
  };
  OutputFile* trace_file = add("DOSPC_TRACE", settings.TracePath);
  OutputFile* screen_file = add("DOSPC_SCREEN", settings.ScreenPath);
  OutputFile* png_file = add("DOSPC_PNG", settings.PngPath);
  OutputFile* wav_file = add("DOSPC_WAV", settings.WavPath);
  OutputFolder* snapshots = settings.SnapshotsDir.empty()
                                ? nullptr
                                : &outputs.AddFolder("DOSPC_SNAPSHOTS", settings.SnapshotsDir);
  if (!outputs.Open(error)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 2;
  }
  MachineConfig config;
  config.ProgramName = name;
  config.TypeMs = settings.TypeMs;
  config.TraceSink = trace_file;
  config.Snapshots = snapshots;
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
  if (!display->LiveKeyboard() || (!display->OnlyKeyboard() && !isatty(STDIN_FILENO))) {
    machine->SetKeyStream(KeyStream::FromDescriptor(STDIN_FILENO));
  }
  machine->AttachDisplay(display.get());
  PcSound sound;
  if (!sound.Open(wav_file, config.Clock == Pacing::Real, error)) {
    display->Release();
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 2;
  }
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
  sound.Finish(machine->Now());
  display->PresentLast(*machine);
  if (screen_file) {
    auto screen = ScreenFile(machine->memory);
    screen_file->Write(screen.data(), screen.size());
  }
  std::string png_error;
  if (png_file && !WritePngFile(*machine, *png_file, png_error)) png_file->Discard();
  machine->trace.Close();
  display->Release();
  std::vector<std::string> failed = outputs.Finish();
  if (!png_error.empty()) failed.push_back("cannot write DOSPC_PNG: " + png_error);
  for (const std::string& line : machine->HostMessages())
    std::fprintf(stderr, "%s\n", line.c_str());
  if (!failure.empty())
    std::fprintf(stderr, "%s: the PC stopped: %s\n", program.c_str(), failure.c_str());
  for (const std::string& line : failed)
    std::fprintf(stderr, "%s: %s\n", program.c_str(), line.c_str());
  if (!failed.empty() && code == 0) code = 3;
  return code;
}
