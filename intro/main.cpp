#include <cstdio>
#include <string>

#include "entry.h"
#include "sections.h"
#include "sequence.h"

// A payload section that was replaced by one of another size (or removed) moves or loses what
// the program reads, so such an executable stops before the PC is switched on, like a bad
// setting.
int main() {
  std::string error;
  if (!CheckOwnPayloadSections(error)) {
    std::fprintf(stderr, "intro: %s\n", error.c_str());
    return 2;
  }
  return RunProgram("INTRO", RunIntro);
}
