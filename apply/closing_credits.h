#pragma once
// The flashing credit lines that end the form, and where to send QZX.APP.
#include <cstdint>

// The dial-in number of the group's board, set at build time (HomeBoardNumber in CMake).
extern const char* const HomeBoardNumber;

// Clears the screen, runs the credit steps with their pauses and ends the program with
// `exitCode`: 0 after a written application file, 1 when it could not be written.
[[noreturn]] void ShowClosingCredits(uint8_t exitCode);
