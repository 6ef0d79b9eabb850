// The emulated PC's hot paths, and the host CPU a polling program costs under real pacing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "console.h"
#include "host_loop.h"
#include "machine.h"
#include "vga.h"

namespace {

void WaitRetrace() {
  while ((ReadPort(InputStatusPort) & VerticalRetraceBit) == 0) {
  }
  while ((ReadPort(InputStatusPort) & VerticalRetraceBit) != 0) {
  }
}

void BM_RetraceWait(benchmark::State& state) {
  Machine m;
  for (auto _ : state) WaitRetrace();
}
BENCHMARK(BM_RetraceWait);

// The one door's cost: a program that waits for 700 retraces, run on a machine without a host
// (its frames pass without stopping) and through the host's loop, which the machine leaves at
// each frame's end and comes back from. The counter is the host time per frame.
void BM_FramesThroughTheDoor(benchmark::State& state) {
  const bool door = state.range(0) == 1;
  constexpr int kFrames = 700;
  auto body = [] {
    for (int i = 0; i < kFrames; ++i) WaitRetrace();
  };
  for (auto _ : state) {
    Machine m;
    if (door) {
      RunProgramOn(m, body);
    } else {
      StartConsole();
      body();
    }
  }
  state.counters["frame"] = benchmark::Counter(
      kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(door ? "through the door" : "no host");
}
BENCHMARK(BM_FramesThroughTheDoor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WriteText1000x80(benchmark::State& state) {
  Machine m;
  StartConsole();
  std::string line(80, 'x');
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) WriteText(line);
  }
}
BENCHMARK(BM_WriteText1000x80)->Unit(benchmark::kMicrosecond);

void BM_DacWrites65536(benchmark::State& state) {
  Machine m;
  for (auto _ : state) {
    WritePort(DacWriteIndexPort, 0);
    for (int i = 0; i < 65536; ++i) WritePort(DacDataPort, static_cast<uint8_t>(i & 0x3F));
  }
}
BENCHMARK(BM_DacWrites65536)->Unit(benchmark::kMicrosecond);

double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A program that waits for the retrace for two emulated seconds under real pacing: the host
// sleeps between frames instead of spinning.
void BM_RealPacedPollingCpuShare(benchmark::State& state) {
  for (auto _ : state) {
    MachineConfig c;
    c.Pace = Pacing::Real;
    Machine m(c);
    double cpu = CpuSeconds();
    while (m.Now() < 2000000) WaitRetrace();
    state.counters["cpu_share_of_one_core"] = (CpuSeconds() - cpu) / 2.0;
  }
}
BENCHMARK(BM_RealPacedPollingCpuShare)->Iterations(1)->Unit(benchmark::kMillisecond);

// A key stream read from a file (standard input redirected): 1 MB of keys, read in blocks.
void BM_KeyStreamFromFile1MB(benchmark::State& state) {
  char path[] = "/tmp/qzx-keys-XXXXXX";
  int fd = mkstemp(path);
  std::string keys(1 << 20, 'a');
  if (fd < 0 || write(fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    state.SkipWithError("cannot write the key file");
    return;
  }
  for (auto _ : state) {
    lseek(fd, 0, SEEK_SET);
    KeyStream stream = KeyStream::FromDescriptor(fd);
    std::size_t n = 0;
    while (stream.Next()) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
  close(fd);
  unlink(path);
}
BENCHMARK(BM_KeyStreamFromFile1MB);

}  // namespace

BENCHMARK_MAIN();
