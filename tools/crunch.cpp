// The build's screen encoder: turns screen sources into crunched byte tables, each with its
// own length, as one C++ file.
//   crunch OUTPUT.cpp HEADER Name=SOURCE...
#include <cstdio>
#include <string>

#include "screen/screen.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: crunch OUTPUT.cpp HEADER Name=SOURCE...\n");
    return 2;
  }
  std::string out = "// Made by tools/crunch from the screen sources; edit those, not this file.\n";
  out += "#include \"" + std::string(argv[2]) + "\"\n";
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    std::size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::fprintf(stderr, "crunch: expected Name=SOURCE, got %s\n", arg.c_str());
      return 2;
    }
    std::string name = arg.substr(0, eq), path = arg.substr(eq + 1);
    std::string source, error;
    Screen screen;
    if (!ReadWholeFile(path, source, error) || !ParseScreenSource(source, screen, error)) {
      std::fprintf(stderr, "crunch: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    std::vector<uint8_t> bytes = CrunchScreen(screen.Cells);
    out += "\nconst uint8_t " + name + "[" + std::to_string(bytes.size()) + "] = {";
    for (std::size_t b = 0; b < bytes.size(); ++b) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X,", bytes[b]);
      out += (b % 16 == 0 ? "\n    " : " ") + std::string(hex);
    }
    out += "\n};\nconst uint16_t " + name + "Length = " + std::to_string(bytes.size()) + ";\n";
  }
  std::string error;
  if (!WriteWholeFile(argv[1], out, error)) {
    std::fprintf(stderr, "crunch: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
