// The showcase's tune: its score made a MIDI file by score2mid at build time, converted by the
// kit in full (no note dropped), 30-60 s long, with drums in rhythm mode and a tempo change;
// and the score's mistakes refused with their line.
#include <gtest/gtest.h>

#include "cmf_file.h"
#include "files.h"
#include "midi_builder.h"
#include "music_input.h"
#include "scratch_folder.h"
#include "shell.h"

namespace {

TEST(ShowcaseTune, ConvertsWholeIntoRhythmModeAndLastsHalfAMinuteToAMinute) {
  // The ASSERT checks stop the test at once, since an unconverted file or an empty message list
  // would leave nothing to take back() of below.
  std::vector<uint8_t> cmf;
  std::string error, report;
  ASSERT_TRUE(LoadMusic(SHOWCASE_TUNE, cmf, error, report)) << error;
  // A conversion can succeed and still lose notes, which shows only as the word "dropped" in the
  // report.
  EXPECT_EQ(report.find("dropped"), std::string::npos) << report;
  EXPECT_NE(report.find("1 tempo change"), std::string::npos) << report;
  EXPECT_NE(report.find("with rhythm mode"), std::string::npos) << report;
  std::vector<CmfMessage> m = CmfMessages(cmf);
  ASSERT_FALSE(m.empty());
  // The header word at offset 12 is the ticks per second, so one division gives the length: a last
  // tick of 4800 at 96 per second is 50 s.
  double seconds = static_cast<double>(m.back().tick) / CmfWord(cmf, 12);
  EXPECT_GE(seconds, 30.0);
  EXPECT_LE(seconds, 60.0);
  int drums[5] = {}, melodic = 0;
  for (const CmfMessage& x : m) {
    if (!x.NoteOn()) continue;
    // Channels count from 0 and the five rhythm drums sit on 11 to 15, so channel 11 counts in
    // drums[0] and channel 15 in drums[4].
    if (x.Channel() >= 11) {
      ++drums[x.Channel() - 11];
    } else {
      ++melodic;
    }
  }
  for (int d = 0; d < 5; ++d) EXPECT_GT(drums[d], 0) << "rhythm drum " << d;
  EXPECT_GT(melodic, 100);
}

TEST(ShowcaseTune, ScoreMistakesAreRefusedWithTheirLine) {
  const std::string head = "channel 1 program 0 lead\nchannel 10 drums drums\n";
  // An empty error marks a score that must convert; otherwise it is a part of the message, enough
  // to find anywhere in it.
  const struct {
    std::string score, error;
  } cases[] = {
      {head + "section a\n lead: C4 - D4 -\n drums: bd . sd .\nend\nplay a a\n", ""},
      {head + "volume 3\n", "score.txt:3: unknown statement \"volume\""},
      {head + "section a\n lead: C4 D4\n drums: bd\nend\nplay a\n", "section a differ in length"},
      {head + "section a\n lead: H4\nend\nplay a\n", "no note \"H4\""},
      {head + "section a\n drums: kick\nend\nplay a\n", "no note \"kick\""},
      {head + "section a\n bass: C4\nend\nplay a\n", "score.txt:4: no channel \"bass:\""},
      {head + "section a\n lead: C4\nend\nplay b\n", "no section \"b\" to play"},
      {head + "section a\n lead: C4\nend\nplay a tempo\n", "play ... tempo N"},
      {head + "section a\n lead: C4\n", "a section has no end"},
      {"channel 3 drums d\n", "the drums play on channel 10"},
      {head, "nothing to play"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    // A new folder for each case keeps an earlier tune.mid out of the file lists compared below.
    ScratchFolder dir;
    WriteFile("score.txt", c.score);
    // The redirection creates err.txt even when nothing is printed, so both lists hold it.
    int code = Shell(std::string(SCORE2MID) + " score.txt tune.mid 2>err.txt");
    if (c.error.empty()) {
      EXPECT_EQ(code, 0) << ReadFile("err.txt");
      EXPECT_EQ(dir.Names(), "err.txt score.txt tune.mid");
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_NE(ReadFile("err.txt").find(c.error), std::string::npos) << ReadFile("err.txt");
      EXPECT_EQ(dir.Names(), "err.txt score.txt");  // no MIDI file, whole or part
    }
  }
}

}  // namespace
