/*
 * Checks how output files are replaced, written in place and told apart, using real files and
 * links. The parameterised cases take a ReplacementFile through Create, Write and Commit, and also
 * drop one before Commit. The other tests go through WriteOutputFile and OutputFile, then compare
 * paths with FindOutputTarget and SameTarget, and end with the escaping done by ShownValue. Bare
 * names such as OUT land in the scratch folder, so a ScratchFolder has to be constructed before
 * the first file is made.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "files.h"
#include "output_file.h"
#include "replacement_file.h"
#include "scratch_folder.h"

namespace {

// Each case runs both ways a new file can be made: unnamed, and with a hidden name beside its
// target as on a filesystem without O_TMPFILE.
class ReplacementFiles : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ReplacementFile::AllowUnnamed(GetParam()); }
  // AllowUnnamed acts on the class, not on one object, so the choice would outlast the test; later
  // tests get the unnamed way back.
  void TearDown() override { ReplacementFile::AllowUnnamed(true); }
};

TEST_P(ReplacementFiles, TakeTheNameWholeOnlyWhenCommitted) {
  ScratchFolder dir;
  WriteFile("OUT", "old");
  std::string error;
  {
    ReplacementFile f;
    ASSERT_TRUE(f.Create("OUT", 0666, error)) << error;
    ASSERT_TRUE(f.Write("new", 3, error)) << error;
    // Written but not yet committed, so a reader of the target still sees the old bytes.
    EXPECT_EQ(ReadFile("OUT"), "old");
  }  // dropped unfinished
  EXPECT_EQ(dir.Names(), "OUT");
  EXPECT_EQ(ReadFile("OUT"), "old");
  for (const char* name : {"OUT", "NEW"}) {  // over a file, and at a free name
    ReplacementFile f;
    ASSERT_TRUE(f.Create(name, 0666, error)) << error;
    ASSERT_TRUE(f.Write("new", 3, error)) << error;
    ASSERT_TRUE(f.Commit(error)) << error;
    EXPECT_EQ(ReadFile(name), "new");
  }
  EXPECT_EQ(dir.Names(), "NEW OUT");
}

// The refusal has to come from Create, before a caller has spent work on writing contents.
TEST_P(ReplacementFiles, AMissingFolderIsRefused) {
  ScratchFolder dir;
  std::string error;
  ReplacementFile f;
  EXPECT_FALSE(f.Create(dir.At("missing/OUT"), 0666, error));
  EXPECT_NE(error, "");
}

INSTANTIATE_TEST_SUITE_P(Made, ReplacementFiles, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "unnamed" : "named"; });

TEST(OutputFiles, ARegularFileKeepsItsModeAndItsLinks) {
  ScratchFolder dir;
  WriteFile("real", "old");
  // 0640 differs from what 0666 gives under the common umask 022, which is 0644, so a mode made
  // afresh would show up below.
  chmod("real", 0640);
  std::filesystem::create_symlink("real", "link");
  std::string error;
  ASSERT_TRUE(WriteOutputFile("link", "new", 3, error)) << error;
  // Renaming a new file over "link" would turn it into a regular file and leave "real" with its
  // old text.
  EXPECT_TRUE(std::filesystem::is_symlink("link"));
  EXPECT_EQ(ReadFile("real"), "new");
  struct stat st;
  ASSERT_EQ(stat("real", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(OutputFiles, ADeviceIsWrittenInPlaceAndItsErrorKept) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full to write to";
  OutputFile f;
  std::string error;
  ASSERT_TRUE(f.Open("/dev/full", error)) << error;
  EXPECT_FALSE(f.CanOverwrite());
  // The result is not looked at here: a write error is kept and comes out of Finish.
  f.Write("x", 1);
  EXPECT_FALSE(f.Finish(error));
  // Linux answers a write to /dev/full with ENOSPC, whose text is "No space left on device".
  EXPECT_NE(error.find("space"), std::string::npos) << error;
  struct stat st;
  ASSERT_EQ(stat("/dev/full", &st), 0);
  // Still a character device, so no regular file was put in its place.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(OutputFiles, BadPathsAreFoundBeforeAnythingIsOpened) {
  ScratchFolder dir;
  std::filesystem::create_directory("folder");
  std::filesystem::create_symlink("nowhere", "dangling");
  const struct {
    const char* path;
    const char* reason;
  } kCases[] = {
      {"missing/out", "does not exist"},
      {"folder", "folder"},
      {"dangling", "link to nothing"},
      {"folder/..", "folder"},
  };
  for (const auto& c : kCases) {
    OutputTarget t;
    std::string error;
    EXPECT_FALSE(FindOutputTarget(c.path, t, error)) << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
  }
  // Only the two entries made above remain: looking for a target creates neither "missing" nor
  // "nowhere".
  EXPECT_EQ(dir.Names(), "dangling folder");
}

TEST(OutputFiles, OneFileThroughTwoNamesIsOneTarget) {
  ScratchFolder dir;
  WriteFile("a", "");
  std::filesystem::create_symlink("a", "b");
  std::filesystem::create_directory("sub");
  OutputTarget a, b, new1, new2, other;
  std::string error;
  ASSERT_TRUE(FindOutputTarget("a", a, error));
  ASSERT_TRUE(FindOutputTarget("b", b, error));
  ASSERT_TRUE(FindOutputTarget("new", new1, error));
  // Neither new1 nor new2 exists yet, so there is no inode to compare; sub/.. leads back to the
  // same folder, which makes them one target.
  ASSERT_TRUE(FindOutputTarget("sub/../new", new2, error));
  ASSERT_TRUE(FindOutputTarget("sub/new", other, error));
  EXPECT_TRUE(SameTarget(a, b));
  EXPECT_TRUE(SameTarget(new1, new2));
  EXPECT_FALSE(SameTarget(new1, other));
  EXPECT_FALSE(SameTarget(a, new1));
}

TEST(OutputFiles, ValuesWithControlBytesAreShownEscaped) {
  EXPECT_EQ(ShownValue("plain/path.txt"), "plain/path.txt");
  EXPECT_EQ(ShownValue("virtual\n"), "\"virtual\\x0A\"");
  // The quote (0x22) and the backslash (0x5C) are escaped as well, so neither can be mistaken for
  // the closing quote or the start of an escape.
  EXPECT_EQ(ShownValue("\x1b[2J\"\\"), "\"\\x1B[2J\\x22\\x5C\"");
  EXPECT_EQ(ShownValue("\xff"), "\"\\xFF\"");
}

}  // namespace
