// Runs a command on the X server in DISPLAY and prints, in milliseconds, when its window (the
// first viewable one whose title contains the given text) first shows anything but black.
// Leaves the command running and prints its process id on a second line; with --wait it waits
// for the command to end instead and prints when it did.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {
Window Find(Display* x, Window parent, const char* title) {
  Window root, up, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(x, parent, &root, &up, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes a;
    if (XFetchName(x, children[i], &name) && name) {
      if (std::strstr(name, title) && XGetWindowAttributes(x, children[i], &a) &&
          a.map_state == IsViewable) {
        found = children[i];
      }
      XFree(name);
    }
    if (!found) found = Find(x, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

bool ShowsSomething(Display* x, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(x, w, &a) || a.width <= 0 || a.height <= 0) return false;
  XImage* image = XGetImage(x, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return false;
  bool lit = false;
  for (int y = 0; y < a.height && !lit; y += 2) {
    for (int x0 = 0; x0 < a.width && !lit; ++x0) lit = (XGetPixel(image, x0, y) & 0xFFFFFF) != 0;
  }
  XDestroyImage(image);
  return lit;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace

int main(int argc, char** argv) {
  const bool wait = argc > 1 && std::strcmp(argv[1], "--wait") == 0;
  if (wait) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: first_frame [--wait] TITLE COMMAND [ARG...]\n");
    return 2;
  }
  Display* x = XOpenDisplay(nullptr);
  if (!x) {
    std::fprintf(stderr, "first_frame: no X server\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);  // what we print is read until the pipe closes
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  for (;;) {
    Window w = Find(x, DefaultRootWindow(x), argv[1]);
    if (w && ShowsSomething(x, w)) break;
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
      std::fprintf(stderr, "first_frame: no window titled %s\n", argv[1]);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!wait) {
    std::printf("%.1f\n%d\n", ms, static_cast<int>(child));
    return 0;
  }
  waitpid(child, nullptr, 0);
  const double end =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.1f\n%.1f\n", ms, end);
  return 0;
}
