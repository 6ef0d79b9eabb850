#pragma once
// Video mode, user font, cursor, the two CRT controller registers the effects animate, and
// the wait for the vertical retrace.
#include <cstdint>

#include "far_pointer.h"

void SetVideoMode(uint8_t mode);
void ResetTextMode();
// The 4096-byte 8x16 font at `font` (in conventional memory, handed to the BIOS as ES:BP).
void LoadFont(FarPointer font);
void HideCursor();
void ShowCursor();
void SetCharHeight(uint8_t max_scan_line);
void SetPresetRowScan(uint8_t preset);
void WaitRetrace();
