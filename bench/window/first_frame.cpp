// Runs a command on the X server in DISPLAY and prints, in milliseconds, when its window (the
// first viewable one whose title contains the given text) first shows anything but black.
// Leaves the command running and prints its process id on a second line; with --wait it waits
// for the command to end instead and prints when it did.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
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

// The window's picture read through shared memory when the server offers it: reading 1.5 MB
// over the socket takes milliseconds, which would count against a larger window.
class Reader {
 public:
  explicit Reader(Display* x) : x_(x), shm_(XShmQueryExtension(x)) {}
  ~Reader() { Drop(); }
  bool ShowsSomething(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(x_, w, &a) || a.width <= 0 || a.height <= 0) return false;
    XImage* image = nullptr;
    if (shm_ && Fit(a)) {
      if (XShmGetImage(x_, w, image_, 0, 0, AllPlanes)) image = image_;
    } else {
      image = XGetImage(x_, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    }
    if (!image) return false;
    bool lit = false;
    for (int y = 0; y < a.height && !lit; y += 2) {
      for (int x0 = 0; x0 < a.width && !lit; ++x0) lit = (XGetPixel(image, x0, y) & 0xFFFFFF) != 0;
    }
    if (image != image_) XDestroyImage(image);
    return lit;
  }

 private:
  bool Fit(const XWindowAttributes& a) {
    if (image_ && image_->width == a.width && image_->height == a.height) return true;
    Drop();
    image_ =
        XShmCreateImage(x_, a.visual, static_cast<unsigned>(a.depth), ZPixmap, nullptr, &segment_,
                        static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
    if (!image_) return false;
    segment_.shmid = shmget(
        IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * a.height, IPC_CREAT | 0600);
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    const bool attached = XShmAttach(x_, &segment_);
    XSync(x_, False);
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (!attached) shm_ = false;
    return attached;
  }
  void Drop() {
    if (!image_) return;
    XShmDetach(x_, &segment_);
    XDestroyImage(image_);
    shmdt(segment_.shmaddr);
    image_ = nullptr;
  }
  Display* x_;
  bool shm_;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
};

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
  Reader reader(x);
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
    if (w && reader.ShowsSomething(w)) break;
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
