#include "screen.h"

namespace {
constexpr int EncodedRows = 23;
}  // namespace

std::vector<uint8_t> CrunchScreen(const std::array<uint8_t, ScreenBytes>& cells) {
  std::vector<uint8_t> out = {0x0F, 0x10};
  uint8_t attribute = 0x0F;
  auto character = [&](int row, int column) { return cells[(row * ScreenColumns + column) * 2]; };
  auto colour = [&](int row, int column) { return cells[(row * ScreenColumns + column) * 2 + 1]; };
  for (int row = 0; row < EncodedRows; ++row) {
    int last = ScreenColumns - 1;
    while (last >= 0 && character(row, last) == ' ') --last;
    for (int column = 0; column <= last;) {
      uint8_t c = character(row, column), a = colour(row, column);
      int run = 1;
      while (column + run <= last && character(row, column + run) == c &&
             colour(row, column + run) == a) {
        ++run;
      }
      if ((a & 0x0F) != (attribute & 0x0F)) out.push_back(a & 0x0F);
      if ((a & 0x70) != (attribute & 0x70))
        out.push_back(static_cast<uint8_t>(0x10 | ((a >> 4) & 7)));
      if ((a & 0x80) != (attribute & 0x80)) out.push_back(0x1B);
      attribute = a;
      if (c == ' ' && run >= 3) {
        out.push_back(0x19);
        out.push_back(static_cast<uint8_t>(run - 1));
      } else if ((c != ' ' && run >= 4) || c < 0x20) {
        out.push_back(0x1A);
        out.push_back(static_cast<uint8_t>(run - 1));
        out.push_back(c);
      } else {
        out.insert(out.end(), static_cast<std::size_t>(run), c);
      }
      column += run;
    }
    out.push_back(0x18);
  }
  return out;
}
