// libFuzzer harness over the intro kit's music input: any bytes as a MIDI file (the fuzzer's
// input after "MThd") and as a CMF file (after "CTMF"). Each must be converted or refused in
// one line without reading outside the input (AddressSanitizer), and what is accepted must be
// a CMF file the intro can play.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmf_file.h"
#include "instrument_bank.h"
#include "music_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  for (const char* magic : {"MThd", "CTMF"}) {
    std::vector<uint8_t> file(magic, magic + 4);
    file.insert(file.end(), data, data + size);
    std::vector<uint8_t> cmf;
    std::string error, report;
    if (MusicFromBytes("fuzz", file, DefaultBank(), cmf, error, report)) {
      std::string check;
      if (!CheckCmf(cmf, check)) std::abort();
    } else if (error.empty() || error.find('\n') != std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
