// What one second of FM music costs the host: the driver's sequencer on the timer and the
// card's 49716 samples (argument 1), for a nine-voice tune with a note change on every tick. The
// counter host_per_emulated_second is the CPU time of one emulated second as a fraction of a
// second.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../../tests/music/cmf_builder.h"
#include "../../tests/music/simulated_device.h"
#include "host_loop.h"
#include "machine.h"
#include "music_driver.h"
#include "pc_sound.h"
#include "sound_card.h"
#include "speaker_feed.h"
#include "wav_writer.h"

namespace {

struct Discard : SampleSink {
  int64_t sum = 0;
  void Take(const int16_t* s, std::size_t n) override {
    for (std::size_t i = 0; i < n; ++i) sum += s[i];
  }
};

Bytes NineVoiceTune() {
  MusicBlock m;
  for (uint8_t v = 0; v < 9; ++v)
    m.Delta(0).Program(v, v).Delta(0).On(v, static_cast<uint8_t>(48 + 4 * v));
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
    SoundCard& card = machine.fm;
    if (state.range(0)) card.Attach(&sink);
    MusicDriver driver(machine);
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

// Starts the tune on the driver: reset, 64 Hz clock, play.
void StartTune(MusicDriver& driver, Machine& machine, const Bytes& tune) {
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
  driver.Call(r);
}

double ProcessCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One emulated second of the tune as a run makes it: under real pacing to the speakers (SDL's
// dummy device, which takes samples at the real rate; the machine sleeps between frames), or
// under virtual pacing into a DOSPC_WAV file. The counter host_cpu_per_emulated_second is the
// process's CPU time (every thread, SDL's too) for that second.
void BM_SecondOfMusic(benchmark::State& state) {
  const bool real = state.range(0) == 1;
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Bytes tune = NineVoiceTune();
  double cpu = 0;
  for (auto _ : state) {
    Machine machine;
    PcSound sound(machine.fm);
    WavWriter wav;
    SoundCatchUp catch_up;
    if (real) {
      machine.SetPacing(Pacing::Real);
      sound.Open(nullptr, true);
      catch_up = [&](uint64_t at_us, HostTime host_at) { sound.CatchUp(at_us, host_at); };
    } else {
      wav.Open("/tmp/music_bench.wav", Opl::SampleRate);
      sound.card.Attach(&wav);
    }
    MusicDriver driver(machine);
    double cpu0 = ProcessCpuSeconds();
    RunProgramOn(
        machine,
        [&] {
          StartTune(driver, machine, tune);
          machine.AdvanceTo(machine.Now() + 1000000);
        },
        nullptr, catch_up);
    sound.card.RenderTo(machine.Now());
    cpu += ProcessCpuSeconds() - cpu0;
    sound.speakers.Close();
    wav.Close();
  }
  std::remove("/tmp/music_bench.wav");
  state.counters["host_cpu_per_emulated_second"] = cpu / static_cast<double>(state.iterations());
  state.SetLabel(real ? "real pacing, speakers" : "virtual pacing, DOSPC_WAV");
}
BENCHMARK(BM_SecondOfMusic)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

// The speakers' delay over 30 s of a stream on a simulated host whose frames keep it busy up
// to 13 ms, its device 2% slow (-2), on the host's clock (0) or 2% fast (2): the lowest and
// highest delay from emulated time to what is heard, the largest step between two heard
// samples, the corrections per second and the longest gap.
void BM_SpeakerDelay(benchmark::State& state) {
  const double share = static_cast<double>(state.range(0)) / 100;
  FeedRun run;
  for (auto _ : state) run = RunFeed(share, 30, 13);
  double low = 1e9, high = -1e9, step = 0;
  for (std::size_t i = 0; i < run.delay_ms.size(); ++i) {
    low = std::min(low, run.delay_ms[i]);
    high = std::max(high, run.delay_ms[i]);
    if (i > 0) step = std::max(step, std::abs(run.delay_ms[i] - run.delay_ms[i - 1]));
  }
  state.counters["delay_low_ms"] = low;
  state.counters["delay_high_ms"] = high;
  state.counters["largest_step_ms"] = step;
  state.counters["corrections_per_s"] = static_cast<double>(run.dropped + run.repeated) / 30;
  state.counters["longest_gap_ms"] = run.longest_gap_ms;
}
BENCHMARK(BM_SpeakerDelay)->Arg(-2)->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
