#pragma once
// The whole run of the intro, from start-up to the exit with code 0.
#include <cstdint>

#include "effects.h"
#include "palette.h"

void MaskKeyboardIrq();
void UnmaskKeyboardIrq();
void WhiteFadeIn();
void WhiteFadeOut();
void PromptLoop();
void ClosingScroll();
[[noreturn]] void RunIntro();
