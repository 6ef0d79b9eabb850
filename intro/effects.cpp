#include "effects.h"

#include "console.h"
#include "palette.h"
#include "vga.h"
#include "video.h"

namespace {
constexpr uint16_t kRowBytes = 160;
constexpr uint16_t kBottomRow = 24 * kRowBytes;

FarPointer Row(int row) { return TextPage + static_cast<uint16_t>(row * kRowBytes); }

void Melt() {
  uint16_t changes;
  do {
    changes = 0;
    for (uint16_t at = 0; at < TextScreenSize; at += 2) {
      uint8_t c = PeekByte(TextPage + at);
      if (c == 0x20) continue;
      // Signed: 80h-FFh are below the space and count up through 00h.
      if (static_cast<int8_t>(c) < 0x20) {
        PokeByte(TextPage + at, static_cast<uint8_t>(c + 1));
      } else {
        PokeByte(TextPage + at, static_cast<uint8_t>(c - 1));
      }
      ++changes;
    }
  } while (changes != 0);
}

void FadeOutAndClear() {
  Palette saved;
  ReadPalette(saved);
  FadeToBlack();
  ClearScreen();
  WritePalette(saved);
}

// The 16 frames in which the picture moves up one scan line at a time.
void ScrollOneRow() {
  for (uint8_t j = 0; j < 16; ++j) {
    SetPresetRowScan(j);
    WaitMs(1);
    WaitRetrace();
  }
  SetPresetRowScan(0);
}

void ScrollOut() {
  MoveCursor(1, 25);
  for (int i = 0; i < 24; ++i) {
    ScrollOneRow();
    FillMemory(Row(24), 0, kRowBytes);
    WriteLine();
    SetPresetRowScan(15);
  }
  SetPresetRowScan(0);
  FillMemory(Row(24), 0, kRowBytes);
}

void PushDown() {
  uint8_t zero_row[kRowBytes] = {};
  for (int i = 0; i <= 25; ++i) {
    if (i <= 24) CopyToMemory(Row(i), zero_row, kRowBytes);
    if (i <= 23)
      MoveMemoryBackward(Row(i + 1), Row(i), static_cast<uint16_t>(kRowBytes * (24 - i)));
    WaitRetrace();
    WaitMs(10);
  }
}

void Shrink() {
  for (uint8_t h = 15; h >= 1; --h) {
    SetCharHeight(h);
    WaitRetrace();
    WaitMs(15);
  }
  ClearScreen();
  SetCharHeight(15);
}

void FadeIn(const TextScreen& screen) {
  Palette saved;
  ReadPalette(saved);
  BlackPalette();
  CopyToMemory(TextPage, screen.Bytes, TextScreenSize);
  FadePaletteTo(saved);
}

void ScrollIn(const TextScreen& screen) {
  MoveCursor(1, 25);
  for (int i = 0; i < 24; ++i) {
    ScrollOneRow();
    CopyToMemory(Row(24), screen.Bytes + i * kRowBytes, kRowBytes);
    WriteLine();
    SetPresetRowScan(15);
  }
  SetPresetRowScan(0);
  CopyToMemory(Row(24), screen.Bytes + kBottomRow, kRowBytes);
}

void Grow(const TextScreen& screen) {
  SetCharHeight(1);
  CopyToMemory(TextPage, screen.Bytes, TextScreenSize);
  for (uint8_t h = 1; h <= 15; ++h) {
    WaitRetrace();
    WaitMs(12);
    SetCharHeight(h);
    WaitRetrace();
  }
}
}  // namespace

void PlayTransition(uint8_t kind) {
  switch (kind) {
    case 0:
      Melt();
      break;
    case 1:
      FadeOutAndClear();
      break;
    case 2:
      ScrollOut();
      break;
    case 3:
      PushDown();
      break;
    case 4:
      Shrink();
      break;
    default:
      break;
  }
}

void ShowScreen(uint8_t kind, const TextScreen& screen) {
  switch (kind) {
    case 0:
      FadeIn(screen);
      break;
    case 1:
      ScrollIn(screen);
      break;
    case 2:
      Grow(screen);
      break;
    default:
      break;
  }
}
