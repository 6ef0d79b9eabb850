// DOSPC_PNG end to end, headless.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "png_reader.h"
#include "scratch_folder.h"
#include "xvfb.h"

namespace {

// DOSPC_PNG with no display at all: the probe's keys come on standard input, and the picture
// written at exit (when the keys have run out) is the frame the probe saw at "done".
TEST(PngSetting, WritesTheLastFrameWithoutADisplay) {
  ScratchFolder scratch(false);
  const std::filesystem::path& dir = scratch.Path;
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  pid_t probe = fork();
  if (probe == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[1]);
    close(out[0]);
    setenv("DOSPC_DISPLAY", "none", 1);
    setenv("DOSPC_TYPE_MS", "200", 1);  // each key let go before the next comes
    setenv("DOSPC_PNG", (dir / "exit.png").c_str(), 1);
    setenv("PROBE_PNG", (dir / "done.png").c_str(), 1);
    execl(PROBE_PATH, PROBE_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  const char keys[] = "Ab1\r\r";  // the line, then Enter for port 60h
  ASSERT_EQ(write(in[1], keys, sizeof keys - 1), static_cast<ssize_t>(sizeof keys - 1));
  close(in[1]);
  LineReader reader(out[0]);
  std::vector<std::string> lines;
  EXPECT_TRUE(reader.WaitFor("done", &lines));
  int status = 0;
  ASSERT_EQ(waitpid(probe, &status, 0), probe);
  close(out[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 100);  // the port 60h poll outlived the keys
  EXPECT_NE(std::find(lines.begin(), lines.end(), "line Ab1"), lines.end());
  int w = 0, h = 0, ew = 0, eh = 0;
  std::vector<uint32_t> done, at_exit;
  ASSERT_TRUE(ReadPng((dir / "done.png").string(), w, h, done));
  ASSERT_TRUE(ReadPng((dir / "exit.png").string(), ew, eh, at_exit));
  EXPECT_EQ(ew, 720);
  EXPECT_EQ(eh, 400);
  EXPECT_EQ(at_exit, done);
}

}  // namespace
