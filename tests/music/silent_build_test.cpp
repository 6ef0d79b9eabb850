// What every build's FM card does, with or without speakers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "pc_sound.h"

namespace {

TEST(FmCardInAnyBuild, KeepsItsRegistersWithOrWithoutSpeakers) {
  SoundCard card;
  PcSound sound(card);
  sound.Open(nullptr, false);
  sound.card.Write(0, 0xA0, 0x41);
  sound.card.Write(10, 0xB0, 0x32);
  EXPECT_EQ(sound.card.Register(0xA0), 0x41);
  EXPECT_EQ(sound.card.Register(0xB0), 0x32);
  EXPECT_TRUE(sound.Finish(1000));
}

// Probing for a sound device takes long on a host without a sound server: under real pacing it
// waits until the PC first uses the card, and then until a frame has gone by.
TEST(FmCardInAnyBuild, UnderRealPacingTheSpeakersWaitForTheCardsFirstUse) {
  SoundCard card;
  PcSound sound(card);
  sound.Open(nullptr, true);
  const auto host = std::chrono::steady_clock::now();
  for (uint64_t frame = 1; frame <= 5; ++frame) sound.CatchUp(frame * 14268, host);
  EXPECT_FALSE(sound.tried_speakers);
  EXPECT_FALSE(sound.card.HasSinks()) << "samples are made for nobody";
  sound.card.Write(5 * 14268 + 100, 0xB0, 0x32);
  EXPECT_TRUE(sound.card.HasSinks()) << "the samples from the first write on are held";
  sound.CatchUp(6 * 14268, host);
  EXPECT_FALSE(sound.tried_speakers) << "not before the next frame";
  EXPECT_FALSE(sound.held.Samples.empty());
  sound.CatchUp(7 * 14268, host);
  EXPECT_TRUE(sound.tried_speakers);
  EXPECT_TRUE(sound.held.Samples.empty());
  EXPECT_EQ(sound.card.HasSinks(), sound.feed != nullptr);
  EXPECT_TRUE(sound.Finish(8 * 14268));
}

}  // namespace
