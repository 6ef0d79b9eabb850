#pragma once
// Full screens kept in the crunched format of TheDraw: a byte string, run-length encoded cell
// by cell, whose length is kept beside it.
#include <cstdint>

using CrunchedScreen = const uint8_t*;

// Clears the console in the current colours, then draws `length` bytes of a crunched screen
// straight into text memory from row 1, column 1. The cursor and CurrentAttribute stay.
void UncrunchScreen(CrunchedScreen screen, uint16_t length);
