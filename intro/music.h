#pragma once
// The resident FM music driver: found behind one of the vectors 80h-8Fh by its "Sound"
// signature and called by software interrupt, the function number in BX.
#include <cstdint>

#include "far_pointer.h"

extern uint8_t DriverVector;
extern uint16_t ClockDivisor;

// DriverVector := 80h; the MusicStatus byte is placed where the driver can reach it.
void StartMusicInterface();
bool DetectMusicDriver();
uint16_t ResetMusicDriver();
// Reads the CMF header at `music` and hands the instrument table and the clock rate over.
// A ticks-per-second field of 0 gives ClockDivisor 0, which the PC's timer counts as 65536.
void LoadMusic(FarPointer music);
uint16_t PlayMusic();
void StopMusic();
