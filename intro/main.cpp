#include "console.h"
#include "entry.h"

namespace {
void Intro() { WriteLine("QZX INTRO"); }
}  // namespace

int main() { return RunProgram("INTRO", Intro); }
