/*
 * Hands the form and its output file name to RunProgram.
 */
#include "application_file.h"
#include "application_form.h"
#include "entry.h"

int main() { return RunProgram("APPLY", RunApplicationForm, {ApplicationFileName}); }
