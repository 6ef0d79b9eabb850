#pragma once
// A switched-on PC with a key stream, and readers for its screen and trace.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "entry.h"
#include "files.h"
#include "machine.h"
#include "scratch_folder.h"

inline MachineConfig TestConfig(const std::string& trace = "") {
  MachineConfig c;
  c.ProgramName = "TEST";
  c.TracePath = trace;
  return c;
}

// The characters of one screen row (1-25) as a string of 80 bytes.
inline std::string Row(const Machine& m, int row) {
  std::string s;
  for (int c = 0; c < 80; ++c) s += static_cast<char>(m.memory.Text(((row - 1) * 80 + c) * 2));
  return s;
}
inline uint8_t AttrAt(const Machine& m, int column, int row) {
  return m.memory.Text(((row - 1) * 80 + column - 1) * 2 + 1);
}
inline uint8_t CharAt(const Machine& m, int column, int row) {
  return m.memory.Text(((row - 1) * 80 + column - 1) * 2);
}
// Trims the spaces on the right, for readable expectations.
inline std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Runs a scripted program on a fresh PC fed with `keys`; returns the exit code.
inline int RunWithKeys(Machine& m, const std::string& keys, ProgramBody body) {
  m.Keys().SetKeyStream(KeyStream::FromBytes(keys));
  return RunProgramOn(m, std::move(body));
}
