#pragma once
#include <cstdint>

#include "application_record.h"
#include "short_string.h"

extern ApplicationRecord Application;

// The whole form from the title screen to the credits; it ends the program.
[[noreturn]] void RunApplicationForm();

// A line typed at (column, row) with echo; the first `maximum` characters are kept. The echo
// shows everything typed, also past the slot.
String255 AskField(uint8_t column, uint8_t row, uint8_t maximum);

// One key at (column, row) without echo: its character, or 0 for a key with no character.
uint8_t AskKey(uint8_t column, uint8_t row);
