// What converting a MIDI file costs mkintro: a 5-minute, 16-channel type 1 file (15 melodic
// channels with a note each eighth at 120 a minute, chords on some, drums on channel 10, a
// tempo change each bar, pitch bends and controllers), read and converted to CMF. The counters
// give the file's size, the CMF's, the notes converted and those dropped for lack of voices.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "../../tests/music/midi_builder.h"
#include "instrument_bank.h"
#include "midi_file.h"
#include "midi_to_cmf.h"

namespace {

constexpr uint16_t kDivision = 480;
constexpr int kBars = 150;  // 600 beats: 5 minutes at 120 a minute
constexpr uint32_t kEighth = kDivision / 2;

std::vector<uint8_t> FiveMinuteSong() {
  std::vector<MidiTrack> tracks(17);
  for (int bar = 0; bar < kBars; ++bar) {
    tracks[0].Tempo(bar % 2 ? 480000 : 520000).Delta(4 * kDivision);
  }
  tracks[0].End();
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) & 0x7FFF;
  };
  for (uint8_t c = 0; c < 16; ++c) {
    MidiTrack& t = tracks[c + 1];
    if (c != 9) t.Program(c, static_cast<uint8_t>(c * 8));
    for (int step = 0; step < kBars * 8; ++step) {
      uint8_t note =
          c == 9 ? static_cast<uint8_t>(35 + next() % 47) : static_cast<uint8_t>(36 + next() % 48);
      bool chord = c != 9 && next() % 4 == 0;
      t.On(c, note);
      if (chord) t.On(c, static_cast<uint8_t>(note + 4)).On(c, static_cast<uint8_t>(note + 7));
      if (next() % 8 == 0) t.Raw({static_cast<uint8_t>(0xE0 | c), 0, 0x48});
      if (next() % 16 == 0) t.Raw({static_cast<uint8_t>(0xB0 | c), 7, 100});
      t.Delta(kEighth - 10).Off(c, note);
      if (chord) t.Off(c, static_cast<uint8_t>(note + 4)).Off(c, static_cast<uint8_t>(note + 7));
      t.Delta(10);
    }
    t.End();
  }
  return MidiFile(1, kDivision, tracks);
}

void BM_ConvertFiveMinutesOf16Channels(benchmark::State& state) {
  const std::vector<uint8_t> midi = FiveMinuteSong();
  std::vector<uint8_t> cmf;
  std::string report, error;
  for (auto _ : state) {
    MidiSong song;
    if (!ReadMidi(midi, song, error) || !ConvertMidi(song, DefaultBank(), cmf, report, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(cmf.data());
  }
  MidiSong song;
  ReadMidi(midi, song, error);
  state.counters["midi_bytes"] = static_cast<double>(midi.size());
  state.counters["cmf_bytes"] = static_cast<double>(cmf.size());
  state.counters["midi_events"] = static_cast<double>(song.events.size());
  state.SetLabel(report.substr(0, report.find('\n')));
}
BENCHMARK(BM_ConvertFiveMinutesOf16Channels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
