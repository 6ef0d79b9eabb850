// Drawing one frame, as a share of the 14.27 ms a VGA frame lasts (the "frame_share" counter),
// and telling an unchanged picture, which a window does at every frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "live_picture.h"
#include "picture_scaler.h"
#include "render.h"
#include "video_timing.h"
#include "window_fixture.h"

namespace {

constexpr double kFrameSeconds = 449.0 * 800.0 / 25175000.0;

void Report(benchmark::State& state, double seconds) {
  state.counters["frame_share"] =
      benchmark::Counter(seconds / kFrameSeconds / static_cast<double>(state.iterations()));
}

void BM_RenderTextFrame(benchmark::State& state) {
  auto m = std::make_unique<Machine>();
  DrawKnownScreen(*m);
  m->Out(0x3D4, 0x09);
  m->Out(0x3D5, static_cast<uint8_t>(state.range(0)));
  auto frame = std::make_unique<Frame>();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    RenderFrame(*m, *frame);
    benchmark::DoNotOptimize(frame->Pixels.data());
  }
  Report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}
BENCHMARK(BM_RenderTextFrame)->Arg(15)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RenderMode13hFrame(benchmark::State& state) {
  auto m = std::make_unique<Machine>();
  m->bios.SetVideoMode(0x13);
  for (uint32_t i = 0; i < 64000; ++i)
    m->memory.Write(Memory::GraphicsBase + i, static_cast<uint8_t>(i));
  auto frame = std::make_unique<Frame>();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    RenderFrame(*m, *frame);
    benchmark::DoNotOptimize(frame->Pixels.data());
  }
  Report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}
BENCHMARK(BM_RenderMode13hFrame)->Unit(benchmark::kMicrosecond);

// A window's frame: the kept picture brought up to date after one frame's change and its
// bands scaled into a 720x540 surface. The change: none (a static picture), the intro's
// 33-character prompt moved by a column in a new colour, a step of a 256-entry fade.
void BM_WindowFrame(benchmark::State& state) {
  auto m = std::make_unique<Machine>();
  DrawKnownScreen(*m);
  m->bios.SetCursorShape(0x20, 0);
  auto live = std::make_unique<LivePicture>();
  live->Update(*m);
  PictureScaler scaler;
  scaler.Fit(live->Width(), live->Height(), FitPicture(720, 540));
  std::vector<uint32_t> surface(720 * 540);
  auto line = [&](int y) { return live->Numbers(y); };
  const char* prompt = "  Jump on [ENTER] to Continue... ";
  int column = 1, step = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (state.range(0) == 1) {
      column = column % 50 + 1;
      PutText(*m, column, 5, prompt, static_cast<uint8_t>(1 + step++ % 15));
    } else if (state.range(0) == 2) {
      const int level = step++ % 64;
      m->Out(0x3C8, 0);
      for (int i = 0; i < 768; ++i) m->Out(0x3C9, static_cast<uint8_t>((i * 7 % 64) * level / 63));
    }
    for (const LivePicture::Band& b : live->Update(*m)) {
      scaler.Draw(line, live->Colours().data(), live->ColourCount(), b.First, b.End, b.Left,
                  b.Right, reinterpret_cast<uint8_t*>(surface.data()), 720 * 4);
    }
    benchmark::DoNotOptimize(surface.data());
  }
  Report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}
BENCHMARK(BM_WindowFrame)
    ->ArgName("static_line_fade")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);

// A whole fade step scaled from the kept colour numbers into a 720x540 window surface; with
// argument 1 the caches are filled with other data first, as the emulation and the X server
// leave them between two frames.
void BM_ScalePaletteStep(benchmark::State& state) {
  auto m = std::make_unique<Machine>();
  DrawKnownScreen(*m);
  auto live = std::make_unique<LivePicture>();
  live->Update(*m);
  PictureScaler scaler;
  scaler.Fit(live->Width(), live->Height(), FitPicture(720, 540));
  std::vector<uint32_t> surface(720 * 540);
  std::vector<uint8_t> other(8 << 20);
  auto line = [&](int y) { return live->Numbers(y); };
  for (auto _ : state) {
    if (state.range(0) == 1) {
      state.PauseTiming();
      for (std::size_t i = 0; i < other.size(); i += 64) other[i]++;
      benchmark::ClobberMemory();
      state.ResumeTiming();
    }
    scaler.Draw(line, live->Colours().data(), live->ColourCount(), 0, live->Height(), 0,
                live->Width(), reinterpret_cast<uint8_t*>(surface.data()), 720 * 4);
    benchmark::DoNotOptimize(surface.data());
  }
}
BENCHMARK(BM_ScalePaletteStep)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
