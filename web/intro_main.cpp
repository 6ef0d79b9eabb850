// The intro as WebAssembly, under node or in a page. It carries the payload it was built with;
// DOSPC_PAYLOAD=FILE gives another (the page sets it to the file it loaded): an intro executable,
// whose two payload sections are read, or the payload file that `mkintro web` writes (the texts,
// then the payload block).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "entry.h"
#include "payload.h"
#include "sections.h"
#include "sequence.h"
#include "web_display.h"

namespace {

bool ReadAt(int fd, uint64_t offset, uint8_t* to, std::size_t size) {
  while (size > 0) {
    ssize_t n = pread(fd, to, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    to += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool LoadPayload(const std::string& path, std::string& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read DOSPC_PAYLOAD=" + path + ": " + std::strerror(errno);
    return false;
  }
  uint8_t magic[4] = {};
  off_t size = lseek(fd, 0, SEEK_END);
  bool ok = ReadAt(fd, 0, magic, sizeof magic) || size == 0;
  uint64_t texts_at = 0, block_at = IntroTextsSize;
  if (ok && std::memcmp(magic,
                        "\x7f"
                        "ELF",
                        4) == 0) {
    std::vector<FileSection> sections;
    PayloadSections found;
    ok = ReadFileSections(fd, sections, error) && FindPayloadSections(sections, found, error);
    texts_at = found.Texts.Offset;
    block_at = found.Payload.Offset;
  } else if (size != IntroTextsSize + PayloadBlockSize) {
    error = "is neither an intro executable nor a payload file of " +
            std::to_string(IntroTextsSize + PayloadBlockSize) + " bytes";
    ok = false;
  }
  if (ok && !(ReadAt(fd, texts_at, IntroTexts.Bytes, IntroTextsSize) &&
              ReadAt(fd, block_at, PayloadBlock.Bytes, PayloadBlockSize))) {
    error = "is cut short";
    ok = false;
  }
  close(fd);
  if (!ok && error.rfind("cannot", 0) != 0) error = "DOSPC_PAYLOAD=" + path + ": " + error;
  return ok;
}

}  // namespace

int main() {
  UseHostFileModeMask();
  std::string error;
  const char* path = std::getenv("DOSPC_PAYLOAD");
  if (path && *path && !LoadPayload(path, error)) {
    std::fprintf(stderr, "intro: %s\n", error.c_str());
    return 2;
  }
  // exit(), not a return: a main that has slept under ASYNCIFY returns to no one.
  int code = RunProgram("INTRO", RunIntro);
  PageProgramEnded(code);
  std::exit(code);
}
