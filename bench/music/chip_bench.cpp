// The FM chip alone: host CPU per emulated second of a tune's register stream through the
// card's YM3812, for the showcase intro's music (nine voices and rhythm mode busy) and for a
// nine-voice tune with a note change on every tick (the delivered intro's MusicArea holds
// placeholder bytes, no music). The stream is taken once from the music driver playing the CMF on
// the clock, then replayed into a fresh chip sample by sample. The Nuked OPL3 core that the
// chip replaced cost 12.9 and 11.9 ms per emulated second on the same streams, ours 6.1 and
// 4.4 (one run on the build machine, RelWithDebInfo). The silent stream is the driver's reset
// alone, as in an intro without music: the chip repeats its sample, 0.18 ms per emulated second
// against 3.3 ms the long way (one run on the build machine). Nine notes released with their
// F-numbers kept leave the phases running, and the silent sines' signs (0 or -1 each) change:
// that chip is made the long way, 3.4 ms.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../tests/music/cmf_builder.h"
#include "machine.h"
#include "music_driver.h"
#include "opl2.h"
#include "sound_card.h"

namespace {

constexpr uint64_t kSeconds = 30;
constexpr std::size_t kMusicArea = 8101;

struct Write {
  uint64_t sample;
  uint8_t reg, value;
};

// The card's register writes, each at the sample it acts from.
struct StreamTaker : RegisterSink {
  std::vector<Write> writes;
  void Written(uint64_t at_us, uint8_t reg, uint8_t value) override {
    writes.push_back({SoundCard::SamplesBefore(at_us), reg, value});
  }
};

Bytes NineVoiceTune() {
  MusicBlock m;
  for (uint8_t v = 0; v < 9; ++v)
    m.Delta(0).Program(v, v).Delta(0).On(v, static_cast<uint8_t>(48 + 4 * v));
  for (int bar = 0; bar < 250; ++bar) {  // 35 s at 64 Hz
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

Bytes SilentTune() {
  MusicBlock m;
  m.Delta(0).End();
  return CmfFile({}, m, 64);
}

// Nine notes struck and let go at once: the chip released, its phases running on.
Bytes ReleasedTune() {
  MusicBlock m;
  for (uint8_t v = 0; v < 9; ++v)
    m.Delta(0).Program(v, v).Delta(0).On(v, static_cast<uint8_t>(48 + 4 * v));
  for (uint8_t v = 0; v < 9; ++v) m.Delta(v ? 0 : 8).Off(v, static_cast<uint8_t>(48 + 4 * v));
  m.Delta(0).End();
  return CmfFile({}, m, 64);
}

Bytes ShowcaseTune() {
  std::ifstream in(SHOWCASE_PAYLOAD, std::ios::binary);
  std::vector<uint8_t> payload((std::istreambuf_iterator<char>(in)), {});
  return Bytes(payload.begin() + kMusicArea, payload.end());
}

std::vector<Write> StreamOf(const Bytes& cmf) {
  auto word = [&](int at) { return static_cast<uint16_t>(cmf[at] | cmf[at + 1] << 8); };
  Machine machine;
  SoundCard& card = machine.fm;
  StreamTaker taker;
  card.AttachRegisters(&taker);
  MusicDriver driver(machine);
  FarPointer file = machine.PlaceData(cmf.data(), cmf.size());
  auto call = [&](uint16_t bx, FarPointer p, uint16_t cx = 0) {
    RegisterRecord r;
    r.BX = bx;
    r.DX = p.Segment;
    r.AX = p.Offset;
    r.CX = cx;
    driver.Call(r);
  };
  call(8, {});
  if (word(36)) call(2, file + word(6), word(36));
  RegisterRecord r;
  r.BX = 4;
  r.AX = static_cast<uint16_t>(1193180 / word(12));
  driver.Call(r);
  call(6, file + word(8));
  machine.AdvanceTo(machine.Now() + kSeconds * 1000000);
  card.RenderTo(machine.Now());
  return taker.writes;
}

int64_t Replay(const std::vector<Write>& writes, bool steady) {
  Opl2 chip(steady);
  int64_t sum = 0;
  std::size_t next = 0;
  for (uint64_t s = 0; s < kSeconds * Opl::SampleRate; ++s) {
    for (; next < writes.size() && writes[next].sample <= s; ++next)
      chip.Write(writes[next].reg, writes[next].value);
    sum += chip.Sample();
  }
  return sum;
}

enum Tune { NineVoices, Showcase, Silent, Released };

void BM_ChipSecond(benchmark::State& state, Tune tune, bool steady) {
  static std::vector<Write> streams[4];
  std::vector<Write>& writes = streams[tune];
  if (writes.empty()) {
    writes = StreamOf(tune == Showcase   ? ShowcaseTune()
                      : tune == Silent   ? SilentTune()
                      : tune == Released ? ReleasedTune()
                                         : NineVoiceTune());
  }
  for (auto _ : state) benchmark::DoNotOptimize(Replay(writes, steady));
  state.counters["host_per_emulated_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kSeconds),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["writes_per_second"] = static_cast<double>(writes.size()) / kSeconds;
}
BENCHMARK_CAPTURE(BM_ChipSecond, nine_voices, NineVoices, true)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_ChipSecond, showcase, Showcase, true)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_ChipSecond, silent, Silent, true)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_ChipSecond, silent_long_way, Silent, false)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_ChipSecond, released, Released, true)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
BENCHMARK_MAIN();
