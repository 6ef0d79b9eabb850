#include <cstring>

#include "screen.h"

// The SAUCE record: 128 bytes at the very end of the file, after an end-of-file byte and an
// optional block of comment lines.
namespace {
constexpr std::size_t SauceSize = 128;
constexpr std::size_t TitleAt = 7, TitleSize = 35;
constexpr std::size_t AuthorAt = 42, AuthorSize = 20;
constexpr std::size_t GroupAt = 62, GroupSize = 20;
constexpr std::size_t DateAt = 82, DateSize = 8;
constexpr std::size_t FileSizeAt = 90;
constexpr std::size_t DataTypeAt = 94, FileTypeAt = 95, CommentsAt = 104, FontNameAt = 106;
constexpr uint8_t BinaryText = 5;
constexpr uint8_t EndOfFile = 0x1A;

std::string Field(const std::vector<uint8_t>& bytes, std::size_t at, std::size_t size) {
  std::string s(reinterpret_cast<const char*>(bytes.data() + at), size);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

void PutField(std::vector<uint8_t>& out, std::size_t at, std::size_t size, const std::string& s) {
  for (std::size_t i = 0; i < size; ++i)
    out[at + i] = i < s.size() ? static_cast<uint8_t>(s[i]) : ' ';
}
}  // namespace

bool ParseBin(const std::vector<uint8_t>& bytes, Screen& screen, std::string& error) {
  screen = Screen{};
  std::size_t data = bytes.size();
  if (bytes.size() >= ScreenBytes + SauceSize &&
      std::memcmp(bytes.data() + bytes.size() - SauceSize, "SAUCE", 5) == 0) {
    std::size_t sauce = bytes.size() - SauceSize;
    std::vector<uint8_t> record(bytes.begin() + static_cast<long>(sauce), bytes.end());
    if (record[DataTypeAt] != BinaryText || record[FileTypeAt] * 2 != ScreenColumns) {
      error = "the SAUCE record does not say binary text of 80 columns";
      return false;
    }
    screen.Title = Field(record, TitleAt, TitleSize);
    screen.Author = Field(record, AuthorAt, AuthorSize);
    screen.Group = Field(record, GroupAt, GroupSize);
    screen.Date = Field(record, DateAt, DateSize);
    data = sauce;
    if (record[CommentsAt] > 0) {
      std::size_t comments = 5 + 64u * record[CommentsAt];
      if (data >= comments && std::memcmp(bytes.data() + data - comments, "COMNT", 5) == 0) {
        data -= comments;
      }
    }
    if (data > ScreenBytes && bytes[data - 1] == EndOfFile) --data;
  }
  if (data != ScreenBytes) {
    error = "a screen file holds 4000 bytes of 80x25 cells (found " + std::to_string(data) + ")";
    return false;
  }
  std::memcpy(screen.Cells.data(), bytes.data(), ScreenBytes);
  return true;
}

std::vector<uint8_t> FormatBin(const Screen& screen, bool withSauce) {
  std::vector<uint8_t> out(screen.Cells.begin(), screen.Cells.end());
  if (!withSauce) return out;
  out.push_back(EndOfFile);
  std::vector<uint8_t> record(SauceSize, 0);
  std::memcpy(record.data(), "SAUCE00", 7);
  PutField(record, TitleAt, TitleSize, screen.Title);
  PutField(record, AuthorAt, AuthorSize, screen.Author);
  PutField(record, GroupAt, GroupSize, screen.Group);
  PutField(record, DateAt, DateSize, screen.Date);
  uint32_t size = ScreenBytes;
  for (int i = 0; i < 4; ++i) record[FileSizeAt + i] = static_cast<uint8_t>(size >> (8 * i));
  record[DataTypeAt] = BinaryText;
  record[FileTypeAt] = ScreenColumns / 2;  // binary text keeps half the width here
  std::memcpy(record.data() + FontNameAt, "IBM VGA", 7);
  out.insert(out.end(), record.begin(), record.end());
  return out;
}
