#pragma once
// The beam of a VGA in text mode 03h: a 25.175 MHz dot clock, 800 dots a line (31.78 us),
// 449 lines a frame (70.0863 Hz). Lines 412 and 413 are the vertical retrace (about 64 us).
// Times are whole emulated microseconds since power-on; lines are counted exactly.
// Emulated: the frame and the vertical retrace as input status 1 (3DAh) shows them. Not
// emulated: horizontal blanking and display-enable within a line, mode 13h's own timing (the
// same 70 Hz beam is used), the start-address latch at the retrace.
// Sources: IBM VGA Technical Reference (mode 03h CRTC timing, input status register 1).
#include <cstdint>

namespace video_timing {
inline constexpr uint64_t LinesPerFrame = 449;
inline constexpr uint64_t RetraceFirstLine = 412;
inline constexpr uint64_t RetraceEndLine = 414;
inline constexpr uint64_t DotClockKHz = 25175;

// The line the beam is on at time t.
constexpr uint64_t LineAt(uint64_t t_us) { return t_us * DotClockKHz / 800000; }
// The first whole microsecond at which line l has begun.
constexpr uint64_t LineStart(uint64_t line) {
  return (line * 800000 + DotClockKHz - 1) / DotClockKHz;
}
constexpr uint64_t FrameStart(uint64_t frame) { return LineStart(frame * LinesPerFrame); }
constexpr uint64_t FrameAt(uint64_t t_us) { return LineAt(t_us) / LinesPerFrame; }
constexpr bool InRetrace(uint64_t t_us) {
  uint64_t l = LineAt(t_us) % LinesPerFrame;
  return l >= RetraceFirstLine && l < RetraceEndLine;
}
// Input status 1 (3DAh): bit 3 vertical retrace; bit 0 display disabled, which during the
// retrace is always so (horizontal blanking is not modelled).
constexpr uint8_t InputStatus(uint64_t t_us) { return InRetrace(t_us) ? 0x09 : 0x00; }
// When input status next changes after time t.
constexpr uint64_t NextStatusChange(uint64_t t_us) {
  uint64_t line = LineAt(t_us);
  uint64_t frame = line / LinesPerFrame, in_frame = line % LinesPerFrame;
  if (in_frame < RetraceFirstLine) return LineStart(frame * LinesPerFrame + RetraceFirstLine);
  if (in_frame < RetraceEndLine) return LineStart(frame * LinesPerFrame + RetraceEndLine);
  return LineStart((frame + 1) * LinesPerFrame + RetraceFirstLine);
}
}  // namespace video_timing
