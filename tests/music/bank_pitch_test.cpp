// The bank's General MIDI programs sound at the note they are given: A4 (MIDI 69) converted
// and played by the driver has its fundamental at 440 Hz, nothing an octave or two below, for
// programs whose operators multiply the frequency by 1/2, 1 and 3.
#include <gtest/gtest.h>

#include "midi_builder.h"
#include "music_fixture.h"
#include "music_input.h"

namespace {

TEST(BankPitch, ProgramsSoundAtTheNoteTheyAreGiven) {
  const struct {
    uint8_t program;
    const char* name;
  } cases[] = {{0, "piano"},  {24, "nylon guitar"}, {38, "synth bass"}, {40, "violin"},
               {73, "flute"}, {80, "square lead"},  {89, "warm pad"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTrack t;
    t.Program(0, c.program).On(0, 69).Delta(480).Off(0, 69).End();
    std::vector<uint8_t> cmf;
    std::string error, report;
    ASSERT_TRUE(MusicFromBytes("a4.mid", MidiFile(0, 480, {t}), DefaultBank(), cmf, error, report))
        << error;
    MusicPc pc;
    pc.Play(cmf);
    pc.RunFor(450000);
    const std::vector<int16_t>& s = pc.capture.samples;
    std::size_t from = SampleAt(50000), n = SampleAt(400000);
    ASSERT_GE(s.size(), from + n);
    double strongest = 0;
    for (double hz : {440.0, 880.0, 1320.0, 1760.0}) {
      strongest = std::max(strongest, ToneAmplitude(s, from, n, hz));
    }
    EXPECT_GT(ToneAmplitude(s, from, n, 440), 0.2 * strongest);
    for (double below : {110.0, 220.0, 330.0}) {
      EXPECT_LT(ToneAmplitude(s, from, n, below), 0.05 * strongest) << below << " Hz";
    }
  }
}

}  // namespace
