// Converts a screen between its text source and the 4000-byte .BIN that ANSI editors open:
//   screenbin to-bin SOURCE BIN [--sauce]    source to .BIN, with a SAUCE record if asked
//   screenbin to-text BIN SOURCE             .BIN (SAUCE or not) to the canonical source
//   screenbin to-bytes SOURCE INC            source to C++ initializer bytes, for the build
#include <cstdio>
#include <string>

#include "escaped_text.h"
#include "screen/screen.h"

namespace {
int Usage() {
  std::fprintf(stderr,
               "usage: screenbin to-bin SOURCE BIN [--sauce]\n"
               "       screenbin to-text BIN SOURCE\n"
               "       screenbin to-bytes SOURCE INC\n");
  return 2;
}

int Fail(const std::string& path, const std::string& error) {
  std::fprintf(stderr, "screenbin: %s: %s\n", EscapedText(path).c_str(),
               EscapedText(error).c_str());
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  std::string mode = argv[1], from = argv[2], to = argv[3];
  bool sauce = argc == 5 && std::string(argv[4]) == "--sauce";
  if (argc > 5 || (argc == 5 && (!sauce || mode != "to-bin"))) return Usage();
  std::string input, error;
  if (!ReadWholeFile(from, input, error)) return Fail(from, error);
  Screen screen;
  std::string output;
  if (mode == "to-bin") {
    if (!ParseScreenSource(input, screen, error)) return Fail(from, error);
    std::vector<uint8_t> bin = FormatBin(screen, sauce);
    output.assign(bin.begin(), bin.end());
  } else if (mode == "to-bytes") {
    if (!ParseScreenSource(input, screen, error)) return Fail(from, error);
    char item[8];
    for (std::size_t i = 0; i < screen.Cells.size(); ++i) {
      std::snprintf(item, sizeof item, "0x%02X,", screen.Cells[i]);
      output += item;
      output += (i % 16 == 15) ? '\n' : ' ';
    }
  } else if (mode == "to-text") {
    if (!ParseBin(std::vector<uint8_t>(input.begin(), input.end()), screen, error)) {
      return Fail(from, error);
    }
    if (!FormatScreenSource(screen, output, error)) return Fail(from, error);
  } else {
    return Usage();
  }
  if (!WriteWholeFile(to, output, error)) return Fail(to, error);
  return 0;
}
