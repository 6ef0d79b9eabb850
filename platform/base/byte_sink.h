#pragma once
// Where an output of the PC puts its bytes. A sink keeps its own write errors: the device that
// feeds it runs on, and whoever opened the sink reports the failure once the run is over.
#include <cstddef>
#include <cstdint>
#include <string>

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(const void* bytes, std::size_t size) = 0;
  // Whether bytes already written can be written again (a regular file; not a pipe or device).
  virtual bool CanOverwrite() const = 0;
  // Puts bytes over ones written before, as a header whose sizes are known only at the end.
  virtual void Overwrite(uint64_t offset, const void* bytes, std::size_t size) = 0;
};

// A folder that takes whole files by name, each in place once written (DOSPC_SNAPSHOTS).
class FolderSink {
 public:
  virtual ~FolderSink() = default;
  virtual void WriteFile(const std::string& name, const void* bytes, std::size_t size) = 0;
};
