#include "music_input.h"

#include <fstream>
#include <iterator>

bool LoadMusic(const std::string& path, std::vector<uint8_t>& cmf, std::string& error,
               std::string& report) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  cmf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (cmf.size() < 40 || cmf[0] != 'C' || cmf[1] != 'T' || cmf[2] != 'M' || cmf[3] != 'F' ||
      cmf.size() > 30000) {
    error = path + ": not a CMF file of at most 30000 bytes";
    return false;
  }
  report.clear();
  return true;
}
