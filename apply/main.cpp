#include "application_form.h"
#include "entry.h"

int main() { return RunProgram("APPLY", RunApplicationForm); }
