#include "replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {
// What the signal path reads: fixed storage, each entry written whole before it is marked used.
constexpr int kSlots = 16;
char g_names[kSlots][PATH_MAX];
volatile sig_atomic_t g_used[kSlots];

constexpr int kSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,   SIGALRM,
                            SIGUSR1, SIGUSR2, SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,
                            SIGABRT, SIGTRAP, SIGSYS,  SIGXCPU, SIGVTALRM, SIGPROF};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction g_previous[kSignalCount];
bool g_handlers = false;
bool g_allow_unnamed = true;
void (*g_write_hook)(int fd) = nullptr;

// Async-signal-safe: unlink, sigaction and raise only.
void OnSignal(int sig) {
  int saved_errno = errno;
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i]) unlink(g_names[i]);
    g_used[i] = 0;
  }
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  }
  raise(sig);  // delivered to what was there before once this handler returns
  errno = saved_errno;
}

// Installed once, at the first hidden name, and kept: a display that installs its own
// handlers later hands the signal on to these. An ignored signal stays ignored.
void InstallHandlers() {
  if (g_handlers) return;
  g_handlers = true;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnSignal;
  for (int i = 0; i < kSignalCount; ++i) {
    sigaction(kSignals[i], nullptr, &g_previous[i]);
    bool ignored = !(g_previous[i].sa_flags & SA_SIGINFO) && g_previous[i].sa_handler == SIG_IGN;
    if (!ignored) sigaction(kSignals[i], &sa, nullptr);
  }
}

// Marks `name` for removal by the signal path; -1 when the list is full.
int TakeSlot(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  InstallHandlers();
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i]) continue;
    std::memcpy(g_names[i], name.c_str(), name.size() + 1);
    g_used[i] = 1;
    return i;
  }
  return -1;
}

void ReleaseSlot(int& slot) {
  if (slot >= 0) g_used[slot] = 0;
  slot = -1;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// .NAME.XXXXXX beside the target.
std::string HiddenName(const std::string& path, bool random) {
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = folder + "." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
  if (!random) return name + "XXXXXX";
  static uint32_t state =
      static_cast<uint32_t>(getpid()) * 2654435761u ^ static_cast<uint32_t>(std::time(nullptr));
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < 6; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    name += kLetters[state % (sizeof kLetters - 1)];
  }
  return name;
}

std::string Reason(int error) { return std::strerror(error); }
}  // namespace

void ReplacementFile::CatchSignals() { InstallHandlers(); }
void ReplacementFile::AllowUnnamed(bool allow) { g_allow_unnamed = allow; }
void ReplacementFile::SetWriteHook(void (*hook)(int fd)) { g_write_hook = hook; }

bool ReplacementFile::Write(const void* bytes, std::size_t size, std::string& error) {
  if (fd_ < 0) {
    error = Reason(EBADF);
    return false;
  }
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    if (g_write_hook) g_write_hook(fd_);
    ssize_t n = write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = Reason(n < 0 ? errno : ENOSPC);
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReplacementFile::Create(const std::string& path, mode_t mode, std::string& error) {
  Discard();
  path_ = path;
  if (g_allow_unnamed) {
    fd_ = open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      unnamed_ = true;
      return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      error = Reason(errno);
      return false;
    }
  }
  unnamed_ = false;
  std::string hidden = HiddenName(path, false);
  slot_ = TakeSlot(hidden);  // before mkstemp names it, so that no moment is uncovered
  char* name = slot_ >= 0 ? g_names[slot_] : hidden.data();
  fd_ = mkostemp(name, O_CLOEXEC);
  if (fd_ < 0) {
    error = Reason(errno);
    ReleaseSlot(slot_);
    return false;
  }
  hidden = name;
  temporary_ = hidden;
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd_, mode & ~mask);
  return true;
}

bool ReplacementFile::LinkUnnamed(const std::string& to) {
  char proc[32];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
  if (linkat(AT_FDCWD, proc, AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT || access("/proc/self/fd", F_OK) == 0) return false;
  return linkat(fd_, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0;  // no /proc mounted
}

// An unnamed file is linked at the name where it is free; else under a hidden name first,
// which the rename then puts over the old file in one step.
bool ReplacementFile::PlaceUnnamed(std::string& error) {
  if (LinkUnnamed(path_)) return true;
  if (errno != EEXIST) {
    error = Reason(errno);
    return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string hidden = HiddenName(path_, true);
    slot_ = TakeSlot(hidden);
    if (!LinkUnnamed(hidden)) {
      int e = errno;
      ReleaseSlot(slot_);
      if (e == EEXIST) continue;
      error = Reason(e);
      return false;
    }
    bool ok = rename(hidden.c_str(), path_.c_str()) == 0;
    if (!ok) {
      error = Reason(errno);
      unlink(hidden.c_str());
    }
    ReleaseSlot(slot_);
    return ok;
  }
  error = Reason(EEXIST);
  return false;
}

bool ReplacementFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = Reason(EBADF);
    return false;
  }
  bool ok = true;
#ifndef __EMSCRIPTEN__
  // (Not in WebAssembly: emscripten's fsync under ASYNCIFY cannot reach node's files, and a
  // page's files live in its memory.)
  if (fsync(fd_) != 0 && errno != EINVAL) {  // EINVAL: a filesystem that keeps nothing to sync
    error = Reason(errno);
    ok = false;
  }
#endif
  if (ok && unnamed_) ok = PlaceUnnamed(error);
  if (close(fd_) != 0 && ok) {
    error = Reason(errno);
    ok = false;
  }
  fd_ = -1;
  if (!unnamed_) {
    if (ok && rename(temporary_.c_str(), path_.c_str()) != 0) {
      error = Reason(errno);
      ok = false;
    }
    if (!ok) unlink(temporary_.c_str());
    ReleaseSlot(slot_);
  }
  return ok;
}

void ReplacementFile::Discard() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  if (!unnamed_) unlink(temporary_.c_str());
  ReleaseSlot(slot_);
}
