// The kept picture against a fresh render: after every kind of change (text, DAC, attribute
// palette, pixel mask, font, CRTC geometry and start address, cursor, blink, mode), a picture
// assembled only from the bands LivePicture reports equals the renderer's whole frame, and
// nothing is reported when nothing changed.
#include "live_picture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "render.h"
#include "video_timing.h"
#include "window_fixture.h"

namespace {

// What a window shows: dots copied out of the kept picture only where bands say so.
struct Shown {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  void Take(const LivePicture& live, const std::vector<LivePicture::Band>& bands) {
    const Frame& f = live.Picture();
    if (f.Width != Width || f.Height != Height) {
      Width = f.Width;
      Height = f.Height;
      Pixels.assign(static_cast<std::size_t>(Width * Height), 0xDEADBEEF);
    }
    for (const auto& b : bands) {
      for (int y = b.First; y < b.End; ++y) {
        const auto at = static_cast<std::size_t>(y * Width + b.Left);
        std::copy_n(&f.Pixels[at], b.Right - b.Left, &Pixels[at]);
      }
    }
  }
};

// The first line where `shown` differs from a fresh render, or -1.
int FirstWrongLine(const Machine& m, const Shown& shown, Frame& fresh) {
  RenderFrame(m, fresh);
  if (fresh.Width != shown.Width || fresh.Height != shown.Height) return 0;
  for (int y = 0; y < fresh.Height; ++y) {
    for (int x = 0; x < fresh.Width; ++x) {
      if (fresh.At(x, y) != shown.Pixels[static_cast<std::size_t>(y * fresh.Width + x)]) return y;
    }
  }
  return -1;
}

void Out(Machine& m, uint16_t port, uint8_t v) { m.Out(port, v); }

using Rng = std::mt19937;
uint8_t Byte(Rng& r) { return static_cast<uint8_t>(r() & 0xFF); }
int Below(Rng& r, int n) { return static_cast<int>(r() % static_cast<unsigned>(n)); }

struct ChangeCase {
  const char* name;
  std::function<void(Machine&, Rng&)> change;
};

const ChangeCase kChanges[] = {
    {"TextCell",
     [](Machine& m, Rng& r) {
       m.WriteVideoByte(Memory::TextBase + static_cast<uint32_t>(Below(r, 4000)), Byte(r));
     }},
    {"TextPastTheScreenAndWrapping",
     [](Machine& m, Rng& r) { m.memory.Text(static_cast<uint32_t>(Below(r, 0x8000))) = Byte(r); }},
    {"DacEntry",
     [](Machine& m, Rng& r) {
       Out(m, 0x3C8, static_cast<uint8_t>(Below(r, 64)));
       for (int i = 0; i < 3; ++i) Out(m, 0x3C9, Byte(r));
     }},
    {"WholeDacFadeStep",
     [](Machine& m, Rng& r) {
       const uint8_t level = static_cast<uint8_t>(Below(r, 64));
       Out(m, 0x3C8, 0);
       for (int i = 0; i < 256 * 3; ++i) Out(m, 0x3C9, static_cast<uint8_t>(level * (i % 3) / 2));
     }},
    {"PixelMask", [](Machine& m, Rng& r) { Out(m, 0x3C6, r() % 2 ? 0xFF : Byte(r)); }},
    {"AttributePalette",
     [](Machine& m, Rng& r) { m.attributes.Set(static_cast<uint8_t>(Below(r, 16)), Byte(r)); }},
    {"FontLine",
     [](Machine& m, Rng& r) { m.font[static_cast<std::size_t>(Below(r, 4096))] = Byte(r); }},
    {"FontThroughTheBios",
     [](Machine& m, Rng& r) {
       static std::array<uint8_t, 256 * 14> glyphs;
       for (auto& g : glyphs) g = Byte(r);
       const FarPointer at = m.PlaceData(glyphs.data(), 14 * 8);
       RegisterRecord regs;
       regs.AX = 0x1110;
       regs.BX = 0x0E00;
       regs.CX = 8;
       regs.DX = static_cast<uint16_t>(Below(r, 248));
       regs.ES = at.Segment;
       regs.BP = at.Offset;
       m.Interrupt(0x10, regs);
     }},
    {"CellHeightAndRowScan",
     [](Machine& m, Rng& r) {
       Out(m, 0x3D4, r() % 2 ? Crtc::MaximumScanLine : Crtc::PresetRowScan);
       Out(m, 0x3D5, static_cast<uint8_t>(Below(r, 32)));
     }},
    {"StartAddress",
     [](Machine& m, Rng& r) {
       Out(m, 0x3D4, static_cast<uint8_t>(0x0C + Below(r, 2)));
       Out(m, 0x3D5, Byte(r));
     }},
    {"Cursor",
     [](Machine& m, Rng& r) {
       if (r() % 2) {
         m.bios.SetCursorCell(static_cast<uint16_t>(Below(r, 2100)));
       } else {
         Out(m, 0x3D4, static_cast<uint8_t>(Crtc::CursorStart + Below(r, 2)));
         Out(m, 0x3D5, static_cast<uint8_t>(Below(r, 64)));
       }
     }},
    {"BlinkAndCursorPhases",
     [](Machine& m, Rng& r) {
       m.WriteVideoByte(Memory::TextBase + 2 * static_cast<uint32_t>(Below(r, 2000)) + 1,
                        static_cast<uint8_t>(0x80 | Byte(r)));
       m.AdvanceTo(video_timing::FrameStart(m.FrameNumber() + 1 + Below(r, 12)));
     }},
    {"ModeSwitchAndGraphics",
     [](Machine& m, Rng& r) {
       switch (Below(r, 6)) {
         case 0:
           m.bios.SetVideoMode(m.bios.GraphicsMode() ? 0x03 : 0x13);
           break;
         case 1:
           m.bios.SetVideoMode(m.bios.VideoMode());
           break;
         default:
           for (int i = 0; i < 40; ++i)
             m.WriteVideoByte(Memory::GraphicsBase + static_cast<uint32_t>(Below(r, 64000)),
                              Byte(r));
           m.WriteVideoByte(Memory::TextBase + static_cast<uint32_t>(Below(r, 4000)), Byte(r));
       }
     }},
};

class AfterChanges : public testing::TestWithParam<ChangeCase> {};

TEST_P(AfterChanges, BandsAloneBuildTheRenderersFrame) {
  auto m = std::make_unique<Machine>();
  DrawKnownScreen(*m);
  auto live = std::make_unique<LivePicture>();
  auto fresh = std::make_unique<Frame>();
  Shown shown;
  shown.Take(*live, live->Update(*m));
  ASSERT_EQ(FirstWrongLine(*m, shown, *fresh), -1);
  Rng rng(7);
  for (int step = 0; step < 150; ++step) {
    const int changes = 1 + Below(rng, 3);
    for (int i = 0; i < changes; ++i) GetParam().change(*m, rng);
    // Now and then a change of another kind in between.
    if (step % 7 == 3) kChanges[Below(rng, std::size(kChanges))].change(*m, rng);
    shown.Take(*live, live->Update(*m));
    ASSERT_EQ(FirstWrongLine(*m, shown, *fresh), -1) << "after step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(LivePicture, AfterChanges, testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LivePicture, ReportsNothingWhenNothingChanged) {
  auto m = std::make_unique<Machine>();
  DrawKnownScreen(*m);
  m->bios.SetCursorShape(0x20, 0x00);                                       // no cursor
  for (int c = 0; c < 80; ++c) m->memory.Text(9 * 160 + c * 2 + 1) = 0x0E;  // no blink
  auto live = std::make_unique<LivePicture>();
  EXPECT_FALSE(live->Update(*m).empty());
  EXPECT_TRUE(live->Update(*m).empty());
  // Values written again as they are, and frames going by.
  m->WriteVideoByte(Memory::TextBase + 10, std::as_const(m->memory).Text(10));
  Out(*m, 0x3C8, 0x14);
  for (uint8_t v : {40, 0, 63}) Out(*m, 0x3C9, v);
  Out(*m, 0x3D4, Crtc::MaximumScanLine);
  Out(*m, 0x3D5, 0x4F);
  m->attributes.Set(6, 0x14);
  m->AdvanceTo(video_timing::FrameStart(40));
  EXPECT_TRUE(live->Update(*m).empty());
}

struct BandCase {
  const char* name;
  std::function<void(Machine&)> change;
  std::vector<LivePicture::Band> bands;
};

// The known screen, with the cursor at row 19 and blinking text on row 9.
const BandCase kBands[] = {
    {"OneCellIsItsCell", [](Machine& m) { PutCell(m, 5, 3, 'x', 0x07); }, {{48, 64, 45, 54}}},
    {"TwoRowsApart",
     [](Machine& m) {
       PutCell(m, 0, 0, 'x', 0x07);
       PutCell(m, 0, 24, 'x', 0x07);
     },
     {{0, 16, 0, 9}, {384, 400, 0, 9}}},
    // A line of text moved one column along its row, written whole: the columns it covers.
    {"TextMovedAlongItsRow",
     [](Machine& m) { PutText(m, 0, 11, " brown is violet here", 0x06); },
     {{176, 192, 0, 189}}},
    {"ARowWrittenAsItWasShowsNothing",
     [](Machine& m) { PutText(m, 0, 11, "brown is violet here", 0x06); },
     {}},
    {"AnUnusedDacEntryShowsNothing",
     [](Machine& m) {
       m.dac.Set(0x30, {1, 2, 3});
     },
     {}},
    // Colour 13 (DAC 3Dh) is the ink of codes 0Dh, 4Dh, 8Dh, CDh, DDh and FDh in the code table
    // and of the bar on row 13: only the lines where those glyphs have ink.
    {"ADacEntryRecoloursTheLinesShowingIt",
     [](Machine& m) {
       m.dac.Set(0x3D, {1, 2, 3});
     },
     {{2, 12, 0, 720}, {18, 28, 0, 720}, {32, 44, 0, 720}, {48, 64, 0, 720}, {208, 224, 0, 720}}},
    {"TheCursorPhaseIsTheCursorsCell",
     [](Machine& m) { m.AdvanceTo(video_timing::FrameStart(8)); },
     {{304, 320, 108, 117}}},
    {"TheBlinkPhaseIsTheBlinkingRow",
     [](Machine& m) {
       m.bios.SetCursorShape(0x20, 0);
       m.AdvanceTo(video_timing::FrameStart(16));
     },
     {{144, 160, 0, 270}, {304, 320, 108, 117}}},
};

class Bands : public testing::TestWithParam<BandCase> {};

TEST_P(Bands, CoverOnlyTheChangedCells) {
  auto m = std::make_unique<Machine>();
  DrawKnownScreen(*m);
  auto live = std::make_unique<LivePicture>();
  live->Update(*m);
  GetParam().change(*m);
  EXPECT_EQ(live->Update(*m), GetParam().bands);
}

INSTANTIATE_TEST_SUITE_P(LivePicture, Bands, testing::ValuesIn(kBands),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
