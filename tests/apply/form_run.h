#pragma once
// Runs the whole form in-process on a fresh PC with a scripted keyboard.
#include <memory>
#include <string>

#include "application_form.h"
#include "entry.h"
#include "machine.h"

inline std::unique_ptr<Machine> NewPc(const std::string& snapshots = "") {
  MachineConfig config;
  config.ProgramName = "APPLY";
  config.SnapshotsDir = snapshots;
  return std::make_unique<Machine>(config);
}

// Exit code of one run; the record starts empty as in a freshly loaded program.
inline int RunForm(Machine& pc, const std::string& keys) {
  Application = ApplicationRecord{};
  pc.Keys().SetKeyStream(KeyStream::FromBytes(keys));
  return RunProgramOn(pc, RunApplicationForm);
}

// Lines typed one after another, each ended with Enter.
inline std::string Typed(std::initializer_list<std::string> lines) {
  std::string keys;
  for (const std::string& l : lines) keys += l + "\r";
  return keys;
}

inline uint8_t CharAt(const Machine& pc, int column, int row) {
  return pc.memory.Text(static_cast<uint32_t>(((row - 1) * 80 + column - 1) * 2));
}
inline uint8_t AttrAt(const Machine& pc, int column, int row) {
  return pc.memory.Text(static_cast<uint32_t>(((row - 1) * 80 + column - 1) * 2 + 1));
}
inline std::string TextAt(const Machine& pc, int column, int row, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>(CharAt(pc, column + i, row));
  return s;
}
