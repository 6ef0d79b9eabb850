/*
 * Checks that a text file a program writes appears under its name complete or not at all. Text
 * passes through a small buffer in the TextFile and takes the file's name when CloseTextFile
 * succeeds. Failures are kept in Status and Reason instead of stopping the program, so the tests
 * read them after the whole create, write and close sequence. Each test works in a scratch folder,
 * made before the Machine.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "console.h"
#include "pc_fixture.h"

namespace {

// Each line is 12 bytes: ten digits, then CR LF. No call is checked on the way, so a failure has
// to survive in the file's Status until after the close.
void WriteSample(TextFile& f, int lines) {
  CreateTextFile(f, "OUT.TXT");
  for (int i = 0; i < lines; ++i) WriteLine(f, "0123456789");
  CloseTextFile(f);
}

TEST(TextFiles, WriteThroughTheBufferAndReplaceWhole) {
  ScratchFolder dir;
  Machine m(TestConfig());
  TextFile f;
  WriteSample(f, 100);  // 1200 bytes: several 128-byte buffers and a remainder
  EXPECT_EQ(f.Status, 0);
  EXPECT_EQ(ReadFile("OUT.TXT").size(), 1200u);
  WriteSample(f, 2);
  EXPECT_EQ(ReadFile("OUT.TXT"), "0123456789\r\n0123456789\r\n");
  for (const auto& e : std::filesystem::directory_iterator(dir.Path)) {
    EXPECT_EQ(e.path().filename(), "OUT.TXT");  // no temporary left beside it
  }
}

TEST(TextFiles, AFileIsNotThereUntilItIsClosed) {
  ScratchFolder dir;
  Machine m(TestConfig());
  { std::ofstream("OUT.TXT") << "old"; }
  TextFile f;
  CreateTextFile(f, "OUT.TXT");
  // 500 bytes go well past the 128-byte buffer, so some have already been flushed; they must not
  // have reached the file of that name.
  for (int i = 0; i < 50; ++i) WriteLine(f, "new line");
  EXPECT_EQ(ReadFile("OUT.TXT"), "old");  // a program ended here leaves the old file
}

TEST(TextFiles, AnUnfinishedFileLeavesNothingBehind) {
  ScratchFolder dir;
  {
    Machine m(TestConfig());
    RunProgramOn(m, [] {
      static TextFile f;
      CreateTextFile(f, "OUT.TXT");
      WriteLine(f, "half");
      ExitProgram(255);
    });
  }
  // Looked at after the Machine is gone, so its clean-up is covered too.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path));
}

TEST(TextFiles, FailuresStopNothingAndStayReadable) {
  ScratchFolder dir;
  Machine m(TestConfig());
  // A folder under the file's name can't be replaced by a file, which makes the write fail even
  // for root.
  std::filesystem::create_directory("OUT.TXT");
  TextFile f;
  WriteSample(f, 3);
  EXPECT_NE(f.Status, 0);
  EXPECT_STRNE(f.Reason, "");
  EXPECT_TRUE(std::filesystem::is_directory("OUT.TXT"));
}

TEST(TextFiles, AReadOnlyFileKeepsItsContents) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write anything";
  ScratchFolder dir;
  Machine m(TestConfig());
  { std::ofstream("OUT.TXT") << "keep"; }
  // Replacing a file by renaming needs write access to the folder alone, so a read-only file would
  // be lost unless its own permission is respected.
  chmod("OUT.TXT", 0444);
  TextFile f;
  WriteSample(f, 3);
  EXPECT_NE(f.Status, 0);
  EXPECT_EQ(ReadFile("OUT.TXT"), "keep");
}

TEST(TextFiles, TheTraceCountsTheBytes) {
  ScratchFolder dir;
  Machine m(TestConfig("t.trace"));
  TextFile f;
  WriteSample(f, 4);
  // The trace must be closed before it is read, or its last lines may still be buffered.
  m.trace.Close();
  std::string t = ReadFile("t.trace");
  EXPECT_NE(t.find("\tfile create OUT.TXT\n"), std::string::npos);
  EXPECT_NE(t.find("\tfile close OUT.TXT 48 ok\n"), std::string::npos);
}

}  // namespace
