// Writes the known screen's picture: tests/window/golden/known_screen.png is made with it.
#include <cstdio>
#include <memory>

#include "png_writer.h"
#include "render.h"
#include "window_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
    return 2;
  }
  auto m = std::make_unique<Machine>();
  DrawKnownScreen(*m);
  auto frame = std::make_unique<Frame>();
  RenderFrame(*m, *frame);
  std::string error;
  if (!WritePng(*frame, argv[1], error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
