// The least a window can do to show a picture that changes at every VGA frame: a 720x540 window
// titled "FLOOR" that, 70.0863 times a second, fills a WIDTH x HEIGHT band of its shared image
// with a new colour (one line made, then copied to each line of the band), puts that band
// through MIT-SHM on the XCB connection without waiting for the server, and sleeps until the
// next frame. No emulation, no events read. compare.sh measures it beside the window and
// DOSBox, so that a ratio can be told from what any window pays on the host.
// Usage: put_floor WIDTH HEIGHT
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: put_floor WIDTH HEIGHT\n");
    return 2;
  }
  constexpr int kWidth = 720, kHeight = 540;
  const int width = std::clamp(std::atoi(argv[1]), 1, kWidth);
  const int height = std::clamp(std::atoi(argv[2]), 1, kHeight);
  Display* x = XOpenDisplay(nullptr);
  if (!x || !XShmQueryExtension(x)) {
    std::fprintf(stderr, "put_floor: no X server with MIT-SHM\n");
    return 1;
  }
  const int screen = DefaultScreen(x);
  Visual* visual = DefaultVisual(x, screen);
  const int depth = DefaultDepth(x, screen);
  const Window window = XCreateSimpleWindow(x, RootWindow(x, screen), 0, 0, kWidth, kHeight, 0, 0,
                                            BlackPixel(x, screen));
  XStoreName(x, window, "FLOOR");
  XMapWindow(x, window);
  const GC gc = XCreateGC(x, window, 0, nullptr);
  XShmSegmentInfo segment{};
  XImage* image = XShmCreateImage(x, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                  &segment, kWidth, kHeight);
  if (!image || image->bits_per_pixel != 32) {
    std::fprintf(stderr, "put_floor: needs a 32-bit visual\n");
    return 1;
  }
  segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * kHeight,
                         IPC_CREAT | 0600);
  segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = True;
  XShmAttach(x, &segment);
  XSync(x, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);

  const auto frame = std::chrono::nanoseconds(14268597);  // 800 x 449 dots at 25.175 MHz
  auto due = std::chrono::steady_clock::now();
  xcb_connection_t* xcb = XGetXCBConnection(x);  // flushed without reading, as the window does
  std::vector<uint32_t> line(kWidth);
  for (uint32_t step = 1;; ++step) {
    std::fill(line.begin(), line.end(), 0x404040 + (step % 64) * 0x020202);
    for (int row = 0; row < height; ++row) {
      std::memcpy(image->data + row * image->bytes_per_line, line.data(), width * sizeof line[0]);
    }
    xcb_shm_put_image(xcb, static_cast<xcb_drawable_t>(window),
                      static_cast<xcb_gcontext_t>(XGContextFromGC(gc)), kWidth, kHeight, 0, 0,
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, 0,
                      static_cast<uint8_t>(depth), XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                      static_cast<xcb_shm_seg_t>(segment.shmseg), 0);
    xcb_flush(xcb);
    due += frame;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    if (left.count() > 0) poll(nullptr, 0, static_cast<int>(left.count()));
  }
}
