#include "console.h"
#include "entry.h"

namespace {
void Apply() { WriteLine("QZX APPLY"); }
}  // namespace

int main() { return RunProgram("APPLY", Apply); }
