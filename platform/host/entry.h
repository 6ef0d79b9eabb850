#pragma once
// The platform's entry: reads the settings, switches the PC on with its display, runs the
// program to its end, gives the host back and returns the program's exit code.
#include <functional>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "host_loop.h"
#include "machine.h"

// The whole life of a program started from the host's shell. `own_files` are the files the
// program writes, which no output may name. `shown_name`, when given, is the name the program
// shows instead of its own: typed at the DOS prompt, as the window's whole title and (in lower
// case) before its error lines; what the display is chosen by stays `name`.
int RunProgram(const char* name, ProgramBody body, const std::vector<std::string>& own_files = {},
               const std::string& shown_name = {});

// Writes the display's picture as the renderer makes it (720x400, or 320x200 in mode 13h).
bool WritePngFile(const Machine& machine, ByteSink& sink, std::string& error);
bool WritePngFile(const Machine& machine, const std::string& path, std::string& error);
