#pragma once
// The platform's entry: reads the settings, switches the PC on with its front-end, runs the
// program to its end, gives the host back and returns the program's exit code.
#include <functional>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "machine.h"

using ProgramBody = std::function<void()>;

// Runs a program on an already switched-on machine: the console is set up first, and a
// program that returns ends with 0. Returns the exit code.
int RunProgramOn(Machine& machine, ProgramBody body);

// The whole life of a program started from the host's shell. `own_files` are the files the
// program writes, which no output may name.
int RunProgram(const char* name, ProgramBody body, const std::vector<std::string>& own_files = {});

// Writes the display's picture as the renderer makes it (720x400, or 320x200 in mode 13h).
bool WritePngFile(const Machine& machine, ByteSink& sink, std::string& error);
bool WritePngFile(const Machine& machine, const std::string& path, std::string& error);
