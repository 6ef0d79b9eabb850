// The form as WebAssembly, under node or in a page (where QZX.APP becomes a download).
#include <cstdlib>

#include "application_file.h"
#include "application_form.h"
#include "entry.h"
#include "web_display.h"

// exit(), not a return: a main that has slept under ASYNCIFY returns to no one.
int main() {
  UseHostFileModeMask();
  int code = RunProgram("APPLY", RunApplicationForm, {ApplicationFileName});
  PageProgramEnded(code);
  std::exit(code);
}
