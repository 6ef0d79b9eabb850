#pragma once
// The host's side of the machine's one door. The machine returns at each frame's end; the host
// then brings the sound up to it, paces, takes the display's keys, shows the frame and sounds
// the bell, and lets the program run on. A closed window or a stop signal switches the PC off.
#include <cstdint>
#include <functional>

#include "display.h"
#include "machine.h"

using ProgramBody = std::function<void()>;
// Brings the sound up to the clock at each frame's end, before any real-pacing wait, with the
// emulated time and the host time that real pacing gives it.
using SoundCatchUp = std::function<void(uint64_t at_us, Machine::HostTime host_at)>;

// Runs a program on an already switched-on machine to its end, showing it on `display` if one
// is given: the console is set up first, and a program that returns ends with 0. Returns the
// exit code.
int RunProgramOn(Machine& machine, ProgramBody body, Display* display = nullptr,
                 SoundCatchUp catch_up = {});
