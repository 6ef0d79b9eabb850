// The terminal display on a pseudo-terminal: what it writes, fed into libvterm; keys typed
// on the other side; the modes given back; frames dropped, not waited for, when nobody reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "console.h"
#include "machine.h"
#include "terminal.h"
#include "video_timing.h"
#include "virtual_terminal.h"

namespace {
MachineConfig Config() {
  MachineConfig c;
  c.ProgramName = "PTY";
  return c;
}

class TerminalOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_path_ = ptsname(master_);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(master_, TIOCSWINSZ, &ws);
    slave_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY);  // holds the modes to compare
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    setenv("COLORTERM", "truecolor", 1);
    std::string error;
    display_ = TerminalDisplay::OpenDevice(slave_path_.c_str(), true, error);
    ASSERT_TRUE(display_) << error;
    StartConsole();
  }
  void TearDown() override {
    display_.reset();
    close(slave_);
    close(master_);
  }

  // What the host does at a frame's end: the picture, and the bell the speaker beeped.
  void Show() {
    for (uint32_t n = m_.TakeBells(); n > 0; --n) display_->Bell();
    display_->Present(m_);
  }

  // Feeds what the display wrote so far into the terminal.
  void Drain() {
    char buf[65536];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      vt_.Feed(std::string(buf, static_cast<std::size_t>(n)));
    }
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Polls until `count` keys are in the BIOS buffer (or a generous time has passed).
  std::vector<KeyEvent> Keys(std::size_t count) {
    std::vector<KeyEvent> keys;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (keys.size() < count && std::chrono::steady_clock::now() < give_up) {
      display_->WaitUntil(m_, m_.Keys(),
                          std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
      display_->Poll(m_, m_.Keys());  // as the machine does at each frame
      while (auto k = m_.bios.TakeBufferedKey()) keys.push_back(*k);
    }
    return keys;
  }

  int master_ = -1, slave_ = -1;
  std::string slave_path_;
  termios before_{};
  Machine m_{Config()};
  std::unique_ptr<TerminalDisplay> display_;
  VirtualTerminal vt_{25, 80};
};

TEST_F(TerminalOnPty, ThePictureTheBellAndTheWayOut) {
  termios raw;
  ASSERT_EQ(tcgetattr(slave_, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  ClearScreen();
  SetForeground(11);
  WriteLine("first line");
  WriteText("\x07second");
  Show();
  Drain();
  EXPECT_EQ(vt_.Glyph(0, 0), U'f');
  EXPECT_EQ(vt_.Fore(0, 0), (Rgb{85, 255, 255}));
  EXPECT_EQ(vt_.Glyph(1, 5), U'd');
  EXPECT_EQ(vt_.Bells(), 1);
  EXPECT_EQ(vt_.CursorRow(), 1);
  EXPECT_EQ(vt_.CursorColumn(), 6);
  EXPECT_EQ(StrayControls(vt_.Bytes(), "\a"), "");

  RegisterRecord r;
  r.AX = 0x0100;
  r.CX = 0x2000;  // the program hides the cursor and ends
  m_.Interrupt(0x10, r);
  display_->Present(m_);
  display_->Release();
  Drain();
  termios after;
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
  EXPECT_TRUE(vt_.CursorVisible());
  // The shell goes on at the start of the line below the picture (here the 25-line terminal
  // scrolls by one), in default colours, wherever the program's cursor was.
  EXPECT_EQ(vt_.CursorRow(), 24);
  EXPECT_EQ(vt_.CursorColumn(), 0);
  vt_.Feed("$");
  EXPECT_EQ(vt_.Glyph(24, 0), U'$');
  EXPECT_EQ(vt_.Glyph(0, 0), U's');  // the last picture stays, all but its first row
  EXPECT_EQ(vt_.Glyph(0, 5), U'd');
}

TEST_F(TerminalOnPty, TypedKeysReachTheBiosBuffer) {
  Type("h\xc3\xa9\x1b[A\x7f\r");
  std::vector<KeyEvent> keys = Keys(5);
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].Char, 'h');
  EXPECT_EQ(keys[1].Char, 0x82);
  EXPECT_EQ(keys[2].Char, 0);
  EXPECT_EQ(keys[2].Scan, 0x48);
  EXPECT_EQ(keys[3].Char, 0x08);
  EXPECT_EQ(keys[4].Char, 0x0D);

  Type("\x1b");  // a lone Esc, known as such once nothing follows it
  keys = Keys(1);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].Char, 0x1B);
  EXPECT_EQ(keys[0].Scan, 0x01);

  Type("\x03");
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool broke = false;
  while (!broke && std::chrono::steady_clock::now() < give_up) {
    display_->WaitUntil(m_, m_.Keys(),
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    display_->Poll(m_, m_.Keys());
    broke = m_.bios.TakeBreak();
  }
  EXPECT_TRUE(broke);
}

TEST_F(TerminalOnPty, PastedTextLosesNoKey) {
  std::string text = "Zingar, 12 Long Street, Springfield 62701-4711";
  Type(text);
  std::vector<KeyEvent> keys = Keys(text.size());
  std::string typed;
  for (const KeyEvent& k : keys) typed += static_cast<char>(k.Char);
  EXPECT_EQ(typed, text);
}

// Each kind of change in the VGA reaches the terminal at the next frame, also after frames in
// which nothing changed and nothing was composed.
TEST_F(TerminalOnPty, EveryKindOfChangeReachesTheTerminal) {
  struct Change {
    const char* name;
    std::function<void(Machine&)> apply;
  };
  const Change changes[] = {
      {"a cell", [](Machine& m) { m.WriteVideoByte(Memory::TextBase + 162, 'Q'); }},
      {"an attribute", [](Machine& m) { m.WriteVideoByte(Memory::TextBase + 163, 0x4E); }},
      {"a DAC entry",
       [](Machine& m) {
         m.Out(0x3C8, 0x3E);  // colour 14's entry
         for (uint8_t v : {10, 20, 30}) m.Out(0x3C9, v);
       }},
      {"the attribute palette", [](Machine& m) { m.attributes.Set(4, 0x02); }},
      {"blinking text, then its phase",
       [](Machine& m) {
         m.WriteVideoByte(Memory::TextBase + 165, 0x8F);
         m.AdvanceTo(video_timing::FrameStart(m.FrameNumber() + 16));
       }},
      {"the cell height",
       [](Machine& m) {
         m.Out(0x3D4, Crtc::MaximumScanLine);
         m.Out(0x3D5, 7);
       }},
      {"mode 13h", [](Machine& m) { m.bios.SetVideoMode(0x13); }},
      {"a pixel", [](Machine& m) { m.WriteVideoByte(Memory::GraphicsBase + 8 * 320 * 2, 9); }},
  };
  ClearScreen();
  WriteLine("some text on the first line");
  WriteText("and on the second");
  TerminalPicture expected;
  for (const Change& c : changes) {
    display_->Present(m_);
    display_->Present(m_);  // nothing changed in between
    c.apply(m_);
    display_->Present(m_);
    Drain();
    ComposePicture(m_, expected);
    for (int row = 0; row < TerminalPicture::Rows; ++row) {
      for (int column = 0; column < TerminalPicture::Columns; ++column) {
        const TerminalCell& cell = expected.At(row, column);
        ASSERT_EQ(vt_.Glyph(row, column), cell.Glyph) << c.name << " at " << row << "," << column;
        ASSERT_EQ(vt_.Back(row, column), expected.Colours[cell.Back]) << c.name;
        if (cell.Glyph != U' ') {
          ASSERT_EQ(vt_.Fore(row, column), expected.Colours[cell.Fore]) << c.name;
        }
      }
    }
  }
}

TEST_F(TerminalOnPty, FramesAreDroppedWhileTheTerminalDoesNotRead) {
  // Nobody reads: every Present must still come back at once, dropping what cannot be written.
  for (int frame = 0; frame < 300; ++frame) {
    for (uint32_t i = 0; i < 2000; ++i) {
      m_.memory.Text(i * 2) = static_cast<uint8_t>('A' + (i + frame) % 26);
      m_.memory.Text(i * 2 + 1) = static_cast<uint8_t>(1 + (i + frame) % 15);
    }
    display_->Present(m_);
  }
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  display_->Present(m_);
  display_->Release();  // finishes the picture before giving the terminal back
  done = true;
  reader.join();
  Drain();
  // The shell's line below the picture has scrolled the 25-line terminal by one.
  for (uint32_t i = 80; i < 2000; ++i) {
    ASSERT_EQ(vt_.Glyph(static_cast<int>(i / 80) - 1, static_cast<int>(i % 80)),
              static_cast<char32_t>(m_.memory.Text(i * 2)))
        << i;
  }
  EXPECT_EQ(StrayControls(vt_.Bytes(), "\r\n"), "");
}
}  // namespace
