#pragma once
// Screen transitions that take the display away and display effects that put a screen up,
// on text page 0, the DAC and the CRT controller.
#include <cstdint>

#include "payload.h"

struct TextScreen {
  uint8_t Bytes[TextScreenSize];  // 2000 cells in row order: character, attribute
};

// 0 character melt, 1 fade out and clear, 2 scroll out, 3 push down, 4 shrink; others nothing.
void PlayTransition(uint8_t kind);
// 0 fade in, 1 scroll in, 2 grow; others nothing (the screen is not shown).
void ShowScreen(uint8_t kind, const TextScreen& screen);
