// libFuzzer harness over the CMF sequencer: any music block and instrument table, anywhere in
// the 1 MiB, played for a few hundred ticks. The sequencer must neither read outside the PC's
// memory (AddressSanitizer) nor do unbounded work in one tick.
//
// Input: music segment and offset (2 words), instrument table offset in the same segment and
// instrument count (2 words), then the bytes laid down from the music block's address on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cmf_sequencer.h"

namespace {
// The most register writes one event can make (fine pitch on nine voices, or the silence at
// the end), times the events of a tick, and a silence on top.
constexpr uint64_t kMostWritesPerTick = (CmfSequencer::EventsPerTick + 1) * 28;
constexpr int kTicks = 400;

Memory memory;
uint64_t writes = 0;

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  FarPointer music{Word(data), Word(data + 2)};
  FarPointer table{music.Segment, Word(data + 4)};
  uint16_t count = Word(data + 6);
  for (std::size_t i = 8; i < size; ++i) {
    memory.Write(music + static_cast<uint16_t>(i - 8), data[i]);
  }
  CmfSequencer sequencer(memory, [](uint8_t, uint8_t) { ++writes; });
  sequencer.Reset();
  sequencer.SetStatusByte({0x0050, 0});
  sequencer.SetInstruments(table, count);
  writes = 0;
  sequencer.Play(music);
  if (writes > kMostWritesPerTick) std::abort();
  for (int t = 0; t < kTicks && sequencer.Playing(); ++t) {
    writes = 0;
    sequencer.Tick();
    if (writes > kMostWritesPerTick) std::abort();
  }
  sequencer.Stop();
  for (std::size_t i = 8; i < size; ++i) memory.Write(music + static_cast<uint16_t>(i - 8), 0);
  memory.Write(FarPointer{0x0050, 0}, 0);
  return 0;
}
