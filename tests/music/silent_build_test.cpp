// What every build's FM card does, with or without the synthesis compiled in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pc_sound.h"

namespace {

TEST(FmCardInAnyBuild, KeepsItsRegistersAndRecordsOnlyWhatItCanMake) {
  PcSound sound;
  std::filesystem::path wav =
      std::filesystem::path(testing::TempDir()) / ("card-" + std::to_string(getpid()) + ".wav");
  std::string error;
  bool opened = sound.Open(wav.string(), false, error);
  EXPECT_EQ(opened, Opl::Synthesizes()) << error;
  if (!opened) {
    EXPECT_NE(error.find("no FM synthesis"), std::string::npos) << error;
  }
  sound.card.Write(0, 0xA0, 0x41);
  sound.card.Write(10, 0xB0, 0x32);
  EXPECT_EQ(sound.card.Chip().Register(0xA0), 0x41);
  EXPECT_EQ(sound.card.Chip().Register(0xB0), 0x32);
  EXPECT_TRUE(sound.Finish(1000));
  EXPECT_EQ(std::filesystem::exists(wav), opened);
  std::filesystem::remove(wav);
}

}  // namespace
