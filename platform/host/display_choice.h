#pragma once
// Which front-end a run gets: the setting, or what `auto` picks for the program.
#include <memory>
#include <string>

#include "display.h"

enum class DisplayKind { Auto, Terminal, Window, None };

// Whether this build has the window front-end.
bool WindowBuilt();
// What `auto` means for a program, given where standard input and output go and whether a
// window can be opened.
DisplayKind AutoDisplayKind(const std::string& program, bool stdin_terminal, bool stdout_terminal,
                            bool window_available);
// The front-end for a setting, or nothing with a reason when it cannot be had here.
std::unique_ptr<Display> MakeDisplay(DisplayKind kind, const std::string& program,
                                     std::string& error);
