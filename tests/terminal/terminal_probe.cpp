// A small console program for the terminal's end-to-end runs: it asks a line and a key and
// shows what arrived, as the programs' own forms do.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "console.h"
#include "entry.h"

namespace {
void WriteHex(uint8_t b) {
  char buf[4];
  std::snprintf(buf, sizeof buf, " %02X", b);
  WriteText(buf);
}

void Probe() {
  if (const char* path = std::getenv("PROBE_PID_FILE")) {
    if (std::FILE* f = std::fopen(path, "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
  }
  ClearScreen();
  SetForeground(14);
  SetBackground(1);
  WriteLine("PROBE READY");
  SetForeground(7);
  SetBackground(0);
  WriteText("Name: ");
  String255 name = ReadLine(40);
  WriteText("Key:");
  uint8_t key = GetKey();
  WriteHex(key);
  if (key == 0) WriteHex(GetKey());
  WriteLine();
  WriteText("Got [");
  WriteText(name);
  WriteText("]");
  for (uint8_t i = 0; i < name.Length; ++i) WriteHex(name.Chars[i]);
  WriteLine();
  WriteText(
      "\x07"
      "Bye, press a key");
  GetKey();
}
}  // namespace

int main() { return RunProgram("PROBE", Probe); }
