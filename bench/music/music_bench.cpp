// What one second of FM music costs the host: the driver's sequencer on the timer and the
// card's 49716 samples (argument 1), for a nine-voice tune with a note change on every tick. The
// counter host_per_emulated_second is the CPU time of one emulated second as a fraction of a
// second.
#include <benchmark/benchmark.h>

#include <vector>

#include "../../tests/music/cmf_builder.h"
#include "fm_driver.h"
#include "machine.h"
#include "sound_card.h"

namespace {

struct Discard : SampleSink {
  int64_t sum = 0;
  void Take(const int16_t* s, std::size_t n) override {
    for (std::size_t i = 0; i < n; ++i) sum += s[i];
  }
};

Bytes NineVoiceTune() {
  MusicBlock m;
  m.Delta(0);
  for (uint8_t v = 0; v < 9; ++v)
    m.Program(v, v).Delta(0).On(v, static_cast<uint8_t>(48 + 4 * v)).Delta(0);
  for (int bar = 0; bar < 100; ++bar) {
    for (uint8_t v = 0; v < 9; ++v) {
      uint8_t old_note = static_cast<uint8_t>(48 + 4 * v + (bar % 2) * 2);
      m.Delta(1)
          .Off(v, old_note)
          .Delta(0)
          .On(v, static_cast<uint8_t>(48 + 4 * v + ((bar + 1) % 2) * 2));
    }
  }
  m.Delta(0).End();
  return CmfFile({}, m, 64);
}

void BM_MusicSecond(benchmark::State& state) {
  Bytes tune = NineVoiceTune();
  for (auto _ : state) {
    state.PauseTiming();
    Machine machine;
    Discard sink;
    SoundCard card;
    if (state.range(0)) card.Attach(&sink);
    FmDriver driver(machine, card);
    FarPointer file = machine.PlaceData(tune.data(), tune.size());
    RegisterRecord r;
    r.BX = 8;
    driver.Call(r);
    r.BX = 4;
    r.AX = 1193180 / 64;
    driver.Call(r);
    r.BX = 6;
    r.DX = file.Segment;
    r.AX = static_cast<uint16_t>(file.Offset + kHeaderBytes);
    state.ResumeTiming();
    driver.Call(r);
    machine.AdvanceTo(machine.Now() + 1000000);
    card.RenderTo(machine.Now());
    benchmark::DoNotOptimize(sink.sum);
  }
  state.counters["host_per_emulated_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Argument 1: the card makes its samples; 0: no sink, so only the sequencer and the register
// writes run (a driver installed on a PC that neither plays nor records sound).
BENCHMARK(BM_MusicSecond)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
