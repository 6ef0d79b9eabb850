#include "logo_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "art_fit.h"
#include "screen/screen.h"

namespace {
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The PC's sixteen text colours as the DAC holds them at start, 6 bits a level.
constexpr uint8_t StartPalette[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                         {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                         {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                         {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

struct Lab {
  double L, A, B;
};
Lab ToLab(const uint8_t (&dac)[3]) {
  double linear[3];
  for (int i = 0; i < 3; ++i) {
    double v = dac[i] / 63.0;
    linear[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  }
  double x = (0.4124 * linear[0] + 0.3576 * linear[1] + 0.1805 * linear[2]) / 0.95047;
  double y = 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
  double z = (0.0193 * linear[0] + 0.1192 * linear[1] + 0.9505 * linear[2]) / 1.08883;
  auto f = [](double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

constexpr const char* ColourNames[16] = {"black",     "blue",          "green",       "cyan",
                                         "red",       "magenta",       "brown",       "light grey",
                                         "dark grey", "light blue",    "light green", "light cyan",
                                         "light red", "light magenta", "yellow",      "white"};

constexpr char RowsHint[] = "--rows FIRST-LAST shows 25 of them";
constexpr char IceHint[] = "--ice nearest shows each bright background as the nearest of the eight";
}  // namespace

uint8_t NearestBackground(uint8_t colour) {
  Lab want = ToLab(StartPalette[colour & 15]);
  uint8_t best = 0;
  double best_distance = 1e9;
  for (uint8_t c = 0; c < 8; ++c) {
    Lab lab = ToLab(StartPalette[c]);
    double d = std::hypot(lab.L - want.L, lab.A - want.A, lab.B - want.B);
    if (d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  return best;
}

ShownRows RowsToShow(const LogoFit& fit) {
  if (fit.FirstRow <= 0) return {};
  return {fit.FirstRow - 1, fit.LastRow - fit.FirstRow + 1};
}

bool FitArt(const std::vector<ArtCell>& shown, int width, int height, bool ice_art,
            bool bright_elsewhere, const LogoFit& fit, LogoInput& logo, std::string& error) {
  ShownRows rows = RowsToShow(fit);
  int bright = 0, bright_row = 0, bright_column = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const ArtCell& cell = shown[i];
    int row = rows.First + static_cast<int>(i) / width + 1,
        column = static_cast<int>(i) % width + 1;
    if (cell.Foreground == OutsideColour || cell.Background == OutsideColour) {
      error = "row " + std::to_string(row) + " column " + std::to_string(column) +
              " has a colour outside the PC's sixteen";
      return false;
    }
    if (cell.Background > 7 && bright++ == 0) {
      bright_row = row;
      bright_column = column;
    }
  }
  bool refuse_ice = (bright > 0 || bright_elsewhere) && !fit.IceNearest;
  if (fit.FirstRow <= 0 && height > 25) {
    error = "the art is " + std::to_string(height) + " rows tall; the screen has 25 (" + RowsHint;
    if (refuse_ice) error += "; it also has iCE colours: " + std::string(IceHint);
    error += ")";
    return false;
  }
  if (fit.FirstRow > height) {
    error = "--rows " + std::to_string(fit.FirstRow) + "-" + std::to_string(fit.LastRow) +
            " begins below the art, which is " + std::to_string(height) + " rows tall";
    return false;
  }
  if (bright > 0 && !fit.IceNearest) {
    error = ice_art ? "the art uses iCE colours (16 backgrounds)"
                    : "row " + std::to_string(bright_row) + " column " +
                          std::to_string(bright_column) + " has a bright background (iCE colours)";
    error += ", but the intro's text mode blinks (" + std::string(IceHint) + ")";
    return false;
  }
  for (int i = 0; i < 2000; ++i) {
    logo.Cells[2 * i] = ' ';
    logo.Cells[2 * i + 1] = 0x07;
  }
  int mapped[16] = {};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const ArtCell& cell = shown[i];
    if (cell.Background > 7) ++mapped[cell.Background];
    std::size_t at =
        (i / static_cast<std::size_t>(width)) * 80 + i % static_cast<std::size_t>(width);
    uint8_t background = cell.Background > 7 ? NearestBackground(cell.Background) : cell.Background;
    logo.Cells[2 * at] = cell.Code;
    logo.Cells[2 * at + 1] =
        static_cast<uint8_t>(cell.Foreground | background << 4 | (cell.Blink ? 0x80 : 0));
  }
  logo.Rows = height;
  if (bright > 0) {
    logo.Report += std::to_string(bright) + (bright == 1 ? " cell's" : " cells'") +
                   " bright background (iCE colours) shown as the nearest of the eight:";
    const char* comma = " ";
    for (uint8_t c = 8; c < 16; ++c) {
      if (mapped[c] == 0) continue;
      logo.Report += comma + std::to_string(mapped[c]) + " " + ColourNames[c] + " as " +
                     ColourNames[NearestBackground(c)];
      comma = ", ";
    }
    logo.Report += "\n";
  }
  return true;
}

namespace {
// A .BIN whose SAUCE record sets the iCE-colours flag (TFlags bit 0): its attributes' bit 7 is a
// bright background, not blink.
bool BinIceColours(const std::vector<uint8_t>& bytes) {
  constexpr std::size_t kSauce = 128, kFlagsAt = 105;
  if (bytes.size() < kSauce) return false;
  const uint8_t* r = bytes.data() + bytes.size() - kSauce;
  return std::memcmp(r, "SAUCE", 5) == 0 && (r[kFlagsAt] & 1) != 0;
}

std::vector<ArtCell> IceCells(const Screen& screen) {
  std::vector<ArtCell> cells(ScreenBytes / 2);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const uint8_t attribute = screen.Cells[2 * i + 1];
    cells[i] = {screen.Cells[2 * i], static_cast<uint8_t>(attribute & 0x0F),
                static_cast<uint8_t>(attribute >> 4), false};
  }
  return cells;
}
}  // namespace

bool LoadLogo(const std::string& path, LogoInput& logo, std::string& error) {
  return LoadLogo(path, LogoFit{}, logo, error);
}

bool LoadLogo(const std::string& path, const LogoFit& fit, LogoInput& logo, std::string& error) {
  logo = LogoInput{};
  std::string text;
  if (!ReadWholeFile(path, text, error)) {
    error = path + ": " + error;
    return false;
  }
  std::vector<uint8_t> bytes(text.begin(), text.end());
  std::string name = Lower(path);
  bool ok = false;
  if (bytes.size() >= 5 && std::memcmp(bytes.data(), "XBIN\x1a", 5) == 0) {
    ok = LogoFromXbin(bytes, fit, logo, error);
  } else if (EndsWith(name, ".xb")) {
    error = "not an XBin file (no XBIN signature)";
  } else if (EndsWith(name, ".ans")) {
    ok = LogoFromAnsi(bytes, fit, logo, error);
  } else if (EndsWith(name, ".bin") && fit.FirstRow > 0) {
    error = "--rows is for .ANS and .XB art; a .BIN logo is 80x25 already";
  } else if (EndsWith(name, ".bin")) {
    Screen screen;
    ok = ParseBin(bytes, screen, error);
    if (ok && BinIceColours(bytes)) {
      ok = FitArt(IceCells(screen), 80, 25, true, false, fit, logo, error);
    } else if (ok) {
      logo.Cells = screen.Cells;
    }
  } else if (EndsWith(name, ".screen") && (fit.FirstRow > 0 || fit.IceNearest)) {
    error = "--rows and --ice are for .ANS and .XB art; a .screen logo is 80x25 already";
  } else if (EndsWith(name, ".screen")) {
    Screen screen;
    ok = ParseScreenSource(text, screen, error);
    if (ok) logo.Cells = screen.Cells;
  } else {
    error = "a logo is a .screen source, a .BIN, an .ANS or an .XB file";
  }
  if (!ok) error = path + ": " + error;
  if (ok && !logo.Report.empty()) logo.Report = path + ": " + logo.Report;
  return ok;
}
