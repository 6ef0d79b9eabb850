// The built program, started as from the shell: headless, the keys on standard input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "expected_file.h"
#include "scratch_folder.h"
#include "shell.h"

namespace {
class ProgramTest : public ::testing::Test {
 protected:
  ScratchFolder folder;
  int Run(const std::string& keys) {
    folder.Write("keys", keys);
    std::string command = "DOSPC_DISPLAY=none DOSPC_SCREEN=screen.bin " +
                          std::string(APPLY_PROGRAM) + " <keys >out 2>err";
    return Shell(command);
  }
  std::string ScreenRow(int row) {
    std::string screen = folder.Read("screen.bin"), text;
    for (int c = 0; c < 80; ++c) text += screen[static_cast<std::size_t>(((row - 1) * 80 + c) * 2)];
    return text;
  }
};

const std::string DistroKeys =
    "x"
    "Zingar\rZGR\r\r\r\r\r\r\r\r\r\r"
    "62701\r"
    "d"
    "The Modem Cellar\r\r\r\r\r\r486\r\r\r\r\r\r\r\r";

ExpectedAnswers DistroAnswers() {
  ExpectedAnswers a;
  a.Choice = "d";
  a.Handle = "Zingar";
  a.Abbreviation = "ZGR";
  a.ZipCode = "62701";
  a.BoardName = "The Modem Cellar";
  a.Processor = "486";
  return a;
}

TEST_F(ProgramTest, WritesTheFileAndEndsWithTheCredits) {
  ASSERT_EQ(Run(DistroKeys), 0);
  EXPECT_EQ(folder.Read("QZX.APP"), ExpectedFile(DistroAnswers()));
  EXPECT_EQ(folder.Read("err"), "");
  EXPECT_EQ(ScreenRow(4).substr(0, 29), "SEND QZX.APP TO OUR BOARD AT ");
  EXPECT_EQ(folder.Names(), "QZX.APP err keys out screen.bin");
}

TEST_F(ProgramTest, SaysOnStderrThatTheFileCouldNotBeWritten) {
  std::filesystem::create_directory("QZX.APP");
  ASSERT_EQ(Run(DistroKeys), 1);
  EXPECT_EQ(folder.Read("err"), "apply: QZX.APP was not written: Is a directory\n");
  EXPECT_EQ(ScreenRow(1).substr(0, 58),
            "QZx^APPLY^V.^4.0^CoDeD^100%^By^KoRaXiNE^QZx`96^ProDuCTi0NS");
  EXPECT_TRUE(std::filesystem::is_directory("QZX.APP"));
  EXPECT_EQ(folder.Names(), "QZX.APP err keys out screen.bin");
}

TEST_F(ProgramTest, BreakAtTheChoiceWritesNothing) {
  folder.Write("QZX.APP", "old");
  EXPECT_EQ(Run("x\r\r\r\r\r\r\r\r\r\r\r\r\x03"), 255);
  EXPECT_EQ(folder.Read("QZX.APP"), "old");
  EXPECT_EQ(folder.Read("err"), "");
}
}  // namespace
