// What every build's FM card does, with or without the synthesis compiled in.
#include <gtest/gtest.h>

#include <string>

#include "pc_sound.h"

namespace {

TEST(FmCardInAnyBuild, KeepsItsRegistersWithOrWithoutSynthesis) {
  PcSound sound;
  std::string error;
  ASSERT_TRUE(sound.Open(nullptr, false, error)) << error;
  sound.card.Write(0, 0xA0, 0x41);
  sound.card.Write(10, 0xB0, 0x32);
  EXPECT_EQ(sound.card.Chip().Register(0xA0), 0x41);
  EXPECT_EQ(sound.card.Chip().Register(0xB0), 0x32);
  EXPECT_TRUE(sound.Finish(1000));
}

}  // namespace
