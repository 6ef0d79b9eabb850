#pragma once

#include <string>

// Bytes outside 20h-7Eh, and those in `also`, as \xHH: text from outside (a setting, a path,
// a SAUCE field) that may go to the user's terminal or into a one-line message.
std::string EscapedText(const std::string& text, const char* also = "");

// A setting's value as a message shows it: as it stands when it is plain text, otherwise
// quoted with every other byte, a quote and a backslash as \xHH, so it stays one line.
std::string ShownValue(const std::string& value);
