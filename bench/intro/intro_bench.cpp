// Host time of the intro's heaviest work on the emulated PC: a fade, the melt of a full
// screen, and the whole delivered intro headless.
#include <benchmark/benchmark.h>

#include "effects.h"
#include "entry.h"
#include "machine.h"
#include "palette.h"
#include "sequence.h"

namespace {
void BM_FadeToBlack(benchmark::State& state) {
  for (auto _ : state) {
    Machine m;
    FadeToBlack();
    state.counters["emulated_ms"] = static_cast<double>(m.Now()) / 1000.0;
  }
}
BENCHMARK(BM_FadeToBlack)->Unit(benchmark::kMillisecond);

void BM_MeltOfBlocks(benchmark::State& state) {
  for (auto _ : state) {
    Machine m;
    for (uint32_t i = 0; i < 4000; i += 2) m.memory.Text(i) = 0xDB;
    uint64_t start = m.Now();
    PlayTransition(0);
    state.counters["emulated_ms"] = static_cast<double>(m.Now() - start) / 1000.0;
  }
}
BENCHMARK(BM_MeltOfBlocks)->Unit(benchmark::kMillisecond);

void BM_DeliveredIntro(benchmark::State& state) {
  for (auto _ : state) {
    Machine m;
    m.Keys().SetKeyStream(KeyStream::FromBytes("\r"));
    RunProgramOn(m, [] { RunIntro(); });
    state.counters["emulated_ms"] = static_cast<double>(m.Now()) / 1000.0;
  }
}
BENCHMARK(BM_DeliveredIntro)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
