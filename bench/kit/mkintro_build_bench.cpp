// What `mkintro build` of the showcase costs: the source intro read and its sections found,
// the ANSI logo interpreted, the glyph source read, the tune's MIDI file converted, and the new
// intro written whole, as the build does it. The counter intro_bytes is the file written.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "intro_file.h"
#include "kit.h"

namespace {
void BM_BuildShowcase(benchmark::State& state) {
  std::string sources = SHOWCASE_SOURCES;
  KitInputs inputs;
  inputs.Logo = sources + "/logo.ans";
  inputs.Font = sources + "/font.glyphs";
  inputs.Music = SHOWCASE_TUNE;
  inputs.MessageFile = sources + "/message.txt";
  inputs.IntroEffect = 6;
  inputs.ExitEffect = 6;
  inputs.PromptRow = 22;
  inputs.Prompt = "  Hit [ENTER] and join us... ";
  char folder[] = "/tmp/mkintro-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no scratch folder");
    return;
  }
  std::string out = std::string(folder) + "/showcase";
  std::size_t bytes = 0;
  for (auto _ : state) {
    IntroFile intro;
    std::string error, report;
    bool ok = ReadIntroFile(INTRO_PROGRAM, intro, error);
    IntroPayload payload = intro.Payload;
    if (!ok || !ApplyInputs(inputs, payload, error, report)) {
      state.SkipWithError(error.c_str());
      break;
    }
    std::vector<uint8_t> file = WithPayload(intro, payload);
    if (!WriteFileWhole(out, file, intro.Mode, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    bytes = file.size();
  }
  state.counters["intro_bytes"] = static_cast<double>(bytes);
  std::remove(out.c_str());
  std::remove(folder);
}
BENCHMARK(BM_BuildShowcase)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
