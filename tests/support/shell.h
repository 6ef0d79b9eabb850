#pragma once
// Running a built program or a tool through the shell, as a user would.
#include <string>

// The command's exit code, or -1 when a signal ended it.
int Shell(const std::string& command);
// What the command wrote to standard output.
std::string ShellOutput(const std::string& command);
// The text as one word for the shell.
std::string Quote(const std::string& text);
