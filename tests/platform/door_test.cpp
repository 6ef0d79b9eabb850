// The one door between the PC and the host: the program runs on its own stack, the machine
// returns to the host at each frame's end, and the host's loop shows, paces and hands keys in.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "console.h"
#include "display.h"
#include "host_loop.h"
#include "pc_fixture.h"
#include "video_timing.h"

namespace {

// Lets `n` frame boundaries pass, as a program's waits for the retrace do.
void PassFrames(int n) {
  Machine& m = Machine::Active();
  const uint64_t until = m.FrameNumber() + static_cast<uint64_t>(n);
  while (m.FrameNumber() < until) m.AdvanceTo(m.NextEvent());
}

// Counts itself out when the program's stack unwinds.
struct Unwound {
  bool& flag;
  ~Unwound() { flag = true; }
};

// A display that writes down what the host's loop asks of it, and can press a key or close.
struct Recorder : Display {
  std::string calls;
  std::vector<uint64_t> frames;  // the PC's frame at each Present
  std::vector<uint32_t> idle_ms;
  int close_at_present = -1;  // closes itself at this Present
  int key_at_poll = -1;       // presses Enter at this Poll
  int polls = 0;
  bool live = false;

  void Present(const Machine& m) override {
    calls += 'P';
    frames.push_back(m.FrameNumber());
    idle_ms.push_back(m.LastFrame().IdleMs);
  }
  void Poll(const Machine&, KeyInput& keys) override {
    calls += 'K';
    if (polls++ == key_at_poll) keys.Tap(KeyEvent{0x0D, 0x1C});
  }
  void WaitUntil(const Machine&, KeyInput&, HostTime) override { calls += 'W'; }
  void Bell() override { calls += 'B'; }
  bool Closed() const override {
    return close_at_present >= 0 && static_cast<int>(frames.size()) > close_at_present;
  }
  bool LiveKeyboard() const override { return live; }
};

TEST(Door, TheMachineReturnsAtEachFramesEndInOrder) {
  Machine m(TestConfig());
  bool ended = false;
  m.Start([&] {
    StartConsole();
    PassFrames(5);
    ended = true;
  });
  std::vector<uint64_t> frames, starts;
  while (m.RunFrame()) {
    frames.push_back(m.FrameNumber());
    starts.push_back(m.LastFrame().At);
    EXPECT_FALSE(ended) << "the program ran on past a frame's end";
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(m.ExitCode(), 0);
  ASSERT_EQ(frames.size(), 5u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i], i + 1);
    EXPECT_EQ(starts[i], video_timing::FrameStart(i + 1));
  }
  EXPECT_FALSE(m.RunFrame());  // an ended program stays ended
}

// A machine that a test drives itself has no door: its frames pass without stopping.
TEST(Door, WithoutAProgramOnItsStackTheFramesPass) {
  Machine m(TestConfig());
  StartConsole();
  PassFrames(3);
  EXPECT_EQ(m.FrameNumber(), 3u);
}

// Per frame the loop lets the display take keys, sounds the bell before the picture that a
// terminal sends it with, then shows the frame; real pacing waits first.
TEST(Door, TheHostsLoopTakesKeysSoundsTheBellAndShowsEachFrame) {
  struct Case {
    Pacing pace;
    const char* calls;
  };
  const Case cases[] = {
      {Pacing::Virtual, "KPKBPKP"},
      {Pacing::Real, "WKPWKBPWKP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls);
    Machine m(TestConfig());
    m.SetPacing(c.pace);
    Recorder shown;
    int code = RunProgramOn(
        m,
        [] {
          PassFrames(1);
          WriteText("\x07");
          PassFrames(2);
        },
        &shown);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown.calls, c.calls);
    EXPECT_EQ(shown.frames, (std::vector<uint64_t>{1, 2, 3}));
  }
}

// A closed window or a stop switches the PC off at the frame's end: the program's next access
// ends it with that code, its stack unwinds, and nothing after that access runs.
TEST(Door, ASwitchedOffPcEndsTheProgramAtItsNextAccess) {
  Machine m(TestConfig());
  Recorder shown;
  shown.close_at_present = 1;
  bool unwound = false, ran_on = false;
  int code = RunProgramOn(
      m,
      [&] {
        Unwound guard{unwound};
        PassFrames(1000);
        ran_on = true;
      },
      &shown);
  EXPECT_EQ(code, WindowClosedExitCode);
  EXPECT_TRUE(unwound);
  EXPECT_FALSE(ran_on);
  EXPECT_EQ(shown.frames, (std::vector<uint64_t>{1, 2}));

  Machine n(TestConfig());
  unwound = false;
  n.Start([&] {
    Unwound guard{unwound};
    PassFrames(1000);
  });
  ASSERT_TRUE(n.RunFrame());
  n.SwitchOff(143);
  EXPECT_FALSE(n.RunFrame());
  EXPECT_EQ(n.ExitCode(), 143);
  EXPECT_TRUE(unwound);
}

// The PC's own faults come out on the host's stack, and a machine dropped with its program at
// a frame's end unwinds that program first.
TEST(Door, FaultsReachTheHostAndADroppedMachineUnwindsItsProgram) {
  Machine m(TestConfig());
  EXPECT_THROW(RunProgramOn(m,
                            [] {
                              PassFrames(2);
                              throw std::runtime_error("the PC's fault");
                            }),
               std::runtime_error);

  bool unwound = false;
  {
    Machine n(TestConfig());
    n.Start([&] {
      Unwound guard{unwound};
      PassFrames(1000);
    });
    ASSERT_TRUE(n.RunFrame());
  }
  EXPECT_TRUE(unwound);
}

// Under virtual pacing a program waiting on a live keyboard asks the host for time for a
// person at each frame's end, and the key the display gives at a frame reaches it.
TEST(Door, AProgramWaitingOnAPersonLetsTheHostWait) {
  Machine m(TestConfig());
  Recorder shown;
  shown.live = true;
  shown.key_at_poll = 2;
  uint8_t key = 0;
  int code = RunProgramOn(
      m, [&] { key = GetKey(); }, &shown);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(key, 0x0D);
  EXPECT_EQ(shown.calls, "WKPWKPWKP");
  EXPECT_EQ(shown.idle_ms, (std::vector<uint32_t>{14, 14, 14}));
}

// The program's stack is its own and deep: 4 MiB of frames on it.
TEST(Door, TheProgramsStackHoldsADeepCall) {
  Machine m(TestConfig());
  struct Deep {
    static int Down(int n) {
      volatile char room[1024];
      room[0] = static_cast<char>(n);
      if (n == 0) {
        PassFrames(1);
        return room[0];
      }
      return Down(n - 1) + room[0] - static_cast<char>(n) + 1;
    }
  };
  int depth = 0;
  EXPECT_EQ(RunProgramOn(m, [&] { depth = Deep::Down(4096); }), 0);
  EXPECT_EQ(depth, 4096);
}

}  // namespace
