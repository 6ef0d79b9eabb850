// DOSPC_VIDEO, DOSPC_PNG_AT and DOSPC_START_MS on the built form, as a user sets them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "files.h"
#include "scratch_folder.h"
#include "shell.h"
#include "trace_events.h"

namespace {

// The form with one key: with DOSPC_START_MS=300 the run lasts about 300 ms.
int RunForm(const std::string& settings, const std::string& err = "/dev/null") {
  return Shell("printf x | env DOSPC_DISPLAY=none " + settings + " " + APPLY_PATH +
               " >/dev/null 2>" + Quote(err));
}

// Two virtual runs, and a real-paced one, give the same file: the recording follows the
// emulated clock, not the host's.
TEST(VideoSetting, TwoRunsOfTheFormGiveTheSameFile) {
  ScratchFolder scratch;
  for (const char* run : {"1", "2", "real"}) {
    std::string clock = std::string(run) == "real" ? " DOSPC_CLOCK=real" : "";
    EXPECT_EQ(
        RunForm("DOSPC_START_MS=300 DOSPC_VIDEO=" + scratch.At(std::string(run) + ".mp4") + clock),
        100);
  }
  std::string one = ReadFile(scratch.At("1.mp4"));
  EXPECT_GT(one.size(), 10000u);
  EXPECT_TRUE(one == ReadFile(scratch.At("2.mp4")));
  EXPECT_TRUE(one == ReadFile(scratch.At("real.mp4")));
  EXPECT_EQ(scratch.Names(), "1.mp4 2.mp4 real.mp4");  // no temporary left beside them
}

// Settings refused before the program starts: exit 2, one line that names the setting, and
// no file made.
TEST(VideoSetting, BadValuesStopThePcAtStart) {
  struct Case {
    const char* settings;
    const char* named;
  } cases[] = {{"DOSPC_VIDEO=run.avi", "DOSPC_VIDEO"},
               {"DOSPC_VIDEO=run", "DOSPC_VIDEO"},
               {"DOSPC_VIDEO=missing/run.mp4", "DOSPC_VIDEO"},
               {"DOSPC_VIDEO=", "DOSPC_VIDEO"},
               {"DOSPC_PNG_AT=100", "DOSPC_PNG"},
               {"DOSPC_PNG=a.png DOSPC_PNG_AT=100,x", "DOSPC_PNG_AT"},
               {"DOSPC_PNG=a.png DOSPC_PNG_AT=", "DOSPC_PNG_AT"},
               {"DOSPC_START_MS=-5", "DOSPC_START_MS"},
               {"DOSPC_START_MS=3600001", "DOSPC_START_MS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    ScratchFolder scratch;
    EXPECT_EQ(RunForm(c.settings, scratch.At("err")), 2);
    std::string err = ReadFile(scratch.At("err"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(c.named), std::string::npos) << err;
    EXPECT_EQ(scratch.Names(), "err");
  }
}

// The first key waits for DOSPC_START_MS of emulated time; pictures at chosen times go beside
// DOSPC_PNG's, and a time the run never reaches is a reported failure.
TEST(StartSetting, DelaysTheFirstKey) {
  for (int start_ms : {0, 250}) {
    SCOPED_TRACE(start_ms);
    ScratchFolder scratch;
    EXPECT_EQ(RunForm("DOSPC_START_MS=" + std::to_string(start_ms) +
                          " DOSPC_TRACE=" + scratch.At("trace") +
                          " DOSPC_PNG=" + scratch.At("last.png") + " DOSPC_PNG_AT=100,200",
                      scratch.At("err")),
              100);
    uint64_t key_at = 0;
    for (const TraceEvent& e : ReadTrace(scratch.At("trace")))
      if (e.Kind == "key" && !key_at) key_at = e.Time;
    EXPECT_GE(key_at, start_ms * 1000u);
    EXPECT_LT(key_at, start_ms * 1000u + 20000);
    std::string err = ReadFile(scratch.At("err"));
    EXPECT_EQ(scratch.Names(),
              start_ms ? "err last-100.png last-200.png last.png trace" : "err last.png trace");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), start_ms ? 0 : 2) << err;
  }
}

}  // namespace
