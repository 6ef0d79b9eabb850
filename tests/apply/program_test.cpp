// The built program, started as from the shell: headless, the keys on standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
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
// Whether new files here can be made unnamed, so that even SIGKILL leaves nothing.
bool UnnamedFilesHere() {
  int fd = open(".", O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// A signal in the middle of writing QZX.APP: the old file stays whole and no new one is left,
// unnamed or (where the filesystem has no O_TMPFILE) named and removed by the signal path.
TEST_F(ProgramTest, ASignalWhileTheFileIsWrittenLeavesNothingBehind) {
  const struct {
    const char* made;
    int signal;
  } kCases[] = {
      {"unnamed", SIGKILL}, {"unnamed", SIGTERM}, {"unnamed", SIGINT}, {"named", SIGTERM},
      {"named", SIGHUP},    {"named", SIGINT},    {"named", SIGQUIT},  {"named", SIGPIPE},
  };
  bool unnamed = UnnamedFilesHere();
  for (const auto& c : kCases) {
    if (std::strcmp(c.made, "unnamed") == 0 && !unnamed) continue;
    SCOPED_TRACE(std::string(c.made) + " " + strsignal(c.signal));
    folder.Write("QZX.APP", "old");
    folder.Write("keys", DistroKeys);
    int code = Shell("DOSPC_DISPLAY=none " + std::string(FORM_SIGNAL_CHILD) + " " + c.made + " " +
                     std::to_string(c.signal) + " <keys >out 2>err");
    EXPECT_TRUE(code == -1 || code == 128 + c.signal) << code;  // ended by the signal
    EXPECT_EQ(folder.Read("QZX.APP"), "old");
    EXPECT_EQ(folder.Names(), "QZX.APP err keys out");
  }
  if (!unnamed) GTEST_SKIP() << "no O_TMPFILE here: only the named cases ran";
}

// A file-size limit is a failed write like a full disk: a message, the old file kept, nothing
// left beside it.
TEST_F(ProgramTest, AFileSizeLimitIsAFailedWrite) {
  folder.Write("QZX.APP", "old");
  folder.Write("keys", DistroKeys);
  std::string err = ShellOutput("ulimit -f 0; DOSPC_DISPLAY=none " + std::string(APPLY_PROGRAM) +
                                " <keys 2>&1 >/dev/null; echo \"exit $?\"");
  EXPECT_EQ(err, "apply: QZX.APP was not written: File too large\nexit 1\n");
  EXPECT_EQ(folder.Read("QZX.APP"), "old");
  EXPECT_EQ(folder.Names(), "QZX.APP keys");
}
}  // namespace
