#include "entry.h"
#include "sequence.h"

int main() { return RunProgram("INTRO", RunIntro); }
