// The intro's logo in an editable text form and back: a 4000-byte .BIN (80x25 cells of
// character and attribute, what scene editors open) from or to three 25-row grids of 80
// columns: [chars] (CP437 shown as Unicode, UTF-8), [fore] and [back] (one hex digit a cell;
// back 8-F sets the blink bit). Also writes the screen as C++ initializer bytes for the build.
//
//   logo bin SOURCE BIN     logo text BIN SOURCE     logo inc SOURCE INC
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr int kColumns = 80, kRows = 25, kBytes = kColumns * kRows * 2;

// Code page 437 as Unicode; 00h is shown as the symbol for null so that it stays apart from
// the space.
constexpr char32_t kCp437[256] = {
    0x2400, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

void PutUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one line of UTF-8 into code points; false on a malformed sequence.
bool DecodeUtf8(const std::string& line, std::vector<char32_t>& out) {
  for (std::size_t i = 0; i < line.size();) {
    auto b = static_cast<unsigned char>(line[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= line.size() + (extra == 0))
      return false;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      auto cont = static_cast<unsigned char>(line[i + k]);
      if ((cont >> 6) != 2) return false;
      c = (c << 6) | (cont & 0x3F);
    }
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

int Cp437Code(char32_t c) {
  for (int i = 0; i < 256; ++i) {
    if (kCp437[i] == c) return i;
  }
  return -1;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Fail(const std::string& what) {
  std::fprintf(stderr, "logo: %s\n", what.c_str());
  return false;
}

bool ReadFile(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(std::string("cannot read ") + path);
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

bool WriteFile(const char* path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  out.close();
  if (!out) return Fail(std::string("cannot write ") + path);
  return true;
}

// Parses the three grids into 4000 screen bytes.
bool ParseSource(const std::string& text, uint8_t* screen, const char* path) {
  std::istringstream in(text);
  std::string line, section;
  int row = 0, line_number = 0;
  bool seen[3] = {};
  auto where = [&] { return std::string(path) + ":" + std::to_string(line_number) + ": "; };
  auto finish = [&]() {
    if (!section.empty() && row != kRows) {
      return Fail(where() + "[" + section + "] has " + std::to_string(row) + " rows, not 25");
    }
    return true;
  };
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "[chars]" || line == "[fore]" || line == "[back]") {
      if (!finish()) return false;
      section = line.substr(1, line.size() - 2);
      int k = section == "chars" ? 0 : section == "fore" ? 1 : 2;
      if (seen[k]) return Fail(where() + "[" + section + "] appears twice");
      seen[k] = true;
      row = 0;
      continue;
    }
    if (section.empty() || row == kRows) {
      if (line.empty() || line[0] == '#') continue;
      return Fail(where() + "text outside a grid");
    }
    if (section == "chars") {
      std::vector<char32_t> cps;
      if (!DecodeUtf8(line, cps)) return Fail(where() + "not UTF-8");
      if (cps.size() > kColumns) return Fail(where() + "more than 80 characters");
      cps.resize(kColumns, U' ');  // editors drop trailing spaces
      for (int c = 0; c < kColumns; ++c) {
        int code = Cp437Code(cps[c]);
        if (code < 0) return Fail(where() + "a character outside code page 437");
        screen[(row * kColumns + c) * 2] = static_cast<uint8_t>(code);
      }
    } else {
      if (line.size() != kColumns) return Fail(where() + "a colour row needs 80 hex digits");
      for (int c = 0; c < kColumns; ++c) {
        int d = HexDigit(line[c]);
        if (d < 0) return Fail(where() + "not a hex digit");
        uint8_t& attr = screen[(row * kColumns + c) * 2 + 1];
        attr = section == "fore" ? static_cast<uint8_t>((attr & 0xF0) | d)
                                 : static_cast<uint8_t>((attr & 0x0F) | d << 4);
      }
    }
    ++row;
  }
  if (!finish()) return false;
  if (!seen[0] || !seen[1] || !seen[2])
    return Fail(std::string(path) + ": needs [chars], [fore] and [back]");
  return true;
}

std::string MakeSource(const uint8_t* screen) {
  std::string out =
      "# 80x25 text screen: characters (code page 437), then foreground and\n"
      "# background colours, one hex digit a cell (background 8-F blinks).\n";
  const char* hex = "0123456789ABCDEF";
  out += "[chars]\n";
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) PutUtf8(out, kCp437[screen[(r * kColumns + c) * 2]]);
    out += '\n';
  }
  for (int part = 0; part < 2; ++part) {
    out += part == 0 ? "[fore]\n" : "[back]\n";
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        uint8_t attr = screen[(r * kColumns + c) * 2 + 1];
        out += hex[part == 0 ? attr & 0x0F : attr >> 4];
      }
      out += '\n';
    }
  }
  return out;
}

std::string MakeInclude(const uint8_t* screen) {
  std::string out;
  char item[8];
  for (int i = 0; i < kBytes; ++i) {
    std::snprintf(item, sizeof item, "0x%02X,", screen[i]);
    out += item;
    out += (i % 16 == 15) ? '\n' : ' ';
  }
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "bin") && std::strcmp(argv[1], "text") &&
                    std::strcmp(argv[1], "inc"))) {
    std::fprintf(stderr,
                 "usage: logo bin SOURCE BIN | logo text BIN SOURCE | logo inc SOURCE INC\n");
    return 2;
  }
  std::string input;
  if (!ReadFile(argv[2], input)) return 1;
  uint8_t screen[kBytes] = {};
  if (!std::strcmp(argv[1], "text")) {
    if (input.size() != kBytes) {
      Fail(std::string(argv[2]) + " is not a 4000-byte screen");
      return 1;
    }
    std::memcpy(screen, input.data(), kBytes);
    return WriteFile(argv[3], MakeSource(screen)) ? 0 : 1;
  }
  if (!ParseSource(input, screen, argv[2])) return 1;
  if (!std::strcmp(argv[1], "bin")) {
    return WriteFile(argv[3], std::string(reinterpret_cast<const char*>(screen), kBytes)) ? 0 : 1;
  }
  return WriteFile(argv[3], MakeInclude(screen)) ? 0 : 1;
}
