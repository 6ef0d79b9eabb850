// DOS (INT 21h): the few functions the programs call, and the host files behind DOS handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine.h"

void Machine::Int21(RegisterRecord& r) {
  uint8_t ah = Hi(r.AX), al = Lo(r.AX);
  r.Flags &= ~CarryFlag;
  switch (ah) {
    case 0x0C:  // flush the type-ahead buffer, then the input function in AL (none here)
      FlushKeyBuffer();
      if (al != 0x00) r.Flags |= CarryFlag;
      break;
    case 0x33:
      if (al == 0x01) {
        memory.Write({0x40, 0xF0}, Lo(r.DX) ? 1 : 0);  // DOS's break-checking flag
      } else {
        r.Flags |= CarryFlag;
      }
      break;
    case 0x35: {
      FarPointer v = Vector(al);
      r.ES = v.Segment;
      r.BX = v.Offset;
      break;
    }
    case 0x4C:
      throw ProgramExit{al};
    default:
      r.Flags |= CarryFlag;
      break;
  }
}

namespace {
std::string Reason(int error) { return std::strerror(error); }
}  // namespace

// A file is written to a new temporary file beside it and renamed over the name only when
// it is complete and closed, so an existing file is replaced whole or left as it was.
int Machine::CreateHostFile(const std::string& name, std::string& error) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    error = "not a file name in the current directory";
    return -1;
  }
  struct stat st;
  if (lstat(name.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      error = S_ISDIR(st.st_mode) ? Reason(EISDIR) : "not a regular file";
      return -1;
    }
    if (access(name.c_str(), W_OK) != 0) {
      error = Reason(errno);
      return -1;
    }
  }
  std::string temporary = "." + name + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = Reason(errno);
    return -1;
  }
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  auto file = std::make_unique<HostFile>();
  file->fd = fd;
  file->temporary = temporary;
  file->name = name;
  int handle = next_file_++;
  files_[handle] = std::move(file);
  return handle;
}

bool Machine::WriteHostFile(int handle, const uint8_t* bytes, std::size_t size,
                            std::string& error) {
  auto it = files_.find(handle);
  if (it == files_.end()) {
    error = Reason(EBADF);
    return false;
  }
  while (size > 0) {
    ssize_t n = write(it->second->fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = Reason(n < 0 ? errno : ENOSPC);
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool Machine::CloseHostFile(int handle, bool commit, std::string& error) {
  auto it = files_.find(handle);
  if (it == files_.end()) {
    error = Reason(EBADF);
    return false;
  }
  std::unique_ptr<HostFile> file = std::move(it->second);
  files_.erase(it);
  bool ok = commit;
  if (ok && fsync(file->fd) != 0 && errno != EINVAL) {
    error = Reason(errno);
    ok = false;
  }
  if (close(file->fd) != 0 && ok) {
    error = Reason(errno);
    ok = false;
  }
  if (ok && rename(file->temporary.c_str(), file->name.c_str()) != 0) {
    error = Reason(errno);
    ok = false;
  }
  if (!ok) unlink(file->temporary.c_str());
  return ok;
}

// Files the program never closed (it was ended first) leave nothing behind.
void Machine::DiscardHostFiles() {
  for (auto& [handle, file] : files_) {
    close(file->fd);
    unlink(file->temporary.c_str());
  }
  files_.clear();
}
