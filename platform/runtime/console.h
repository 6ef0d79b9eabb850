#pragma once
// The DOS console as the programs use it: text output in the current attribute, the keyboard,
// delays, text files and the program's end. Every call acts on the active emulated PC.
#include <cstdint>

#include "short_string.h"

// The console's current text attribute: assignable and readable like the period variable.
struct CurrentAttributeVariable {
  CurrentAttributeVariable& operator=(uint8_t value);
  operator uint8_t() const;  // NOLINT
};
extern CurrentAttributeVariable CurrentAttribute;

// Sets the console up: a graphics mode gives way to text mode 03h, the attribute is the one
// under the cursor without its blink bit, and the interrupt vectors are saved for the exit.
void StartConsole();

void SetForeground(uint8_t colour);  // values above 15 set the blink bit
void SetBackground(uint8_t colour);
void ClearScreen();
void MoveCursor(uint8_t column, uint8_t row);  // off-screen positions are ignored
uint8_t CursorColumn();
uint8_t CursorRow();
void WriteText(TextView text);
void WriteLine(TextView text);
void WriteLine();
// A line typed at the cursor with echo, at most 126 characters; the first `capacity` are kept.
String255 ReadLine(uint8_t capacity = 255);
// One key without echo; an extended key gives 0, then its scan code at the next call.
uint8_t GetKey();
void WaitMs(uint16_t ms);
void BreakCheckOff();
void FlushKeyboard();
[[noreturn]] void ExitProgram(uint8_t code);

// A text file in the current directory, written through a 128-byte buffer. Errors stop
// nothing: after one, the remaining calls have no effect, and Status tells what happened.
struct TextFile {
  ShortString<79> Name;
  int Handle = -1;
  uint8_t Buffer[128] = {};
  uint8_t BufferCount = 0;
  uint32_t BytesWritten = 0;
  uint16_t Status = 0;   // 0 while all is well; otherwise the DOS error of the first failure
  char Reason[96] = {};  // the host's words for the first failure
};

void CreateTextFile(TextFile& file, TextView name);
void WriteText(TextFile& file, TextView text);
void WriteLine(TextFile& file, TextView text);
void WriteLine(TextFile& file);
void CloseTextFile(TextFile& file);
// One line for the host's stderr, printed once the display has given the terminal back.
void ReportToHost(TextView text);
