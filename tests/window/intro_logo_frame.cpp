#include "intro_logo_frame.h"

#include <memory>

#include "frame.h"
#include "machine.h"
#include "payload.h"
#include "render.h"

std::vector<uint32_t> IntroLogoFrame() {
  Machine pc;
  for (uint32_t i = 0; i < 4000; ++i) pc.memory.Text(i) = PayloadBlock.Bytes[i];
  pc.crtc.SetReg(Crtc::CursorStart, 0x20);  // the intro hides the cursor while it waits
  auto frame = std::make_unique<Frame>();
  RenderFrame(pc, *frame);
  return {frame->Pixels.begin(), frame->Pixels.begin() + frame->Width * frame->Height};
}
