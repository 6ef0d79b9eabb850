#include "console.h"

#include <cstdio>
#include <cstring>

#include "cost.h"
#include "machine.h"

CurrentAttributeVariable CurrentAttribute;

namespace {
// Every console service is one operation of the machine, so that port reads on either side of
// it are not taken for a polling loop.
Machine& Pc() {
  Machine& m = Machine::Active();
  m.NoteOperation();
  return m;
}

void TraceAttribute(Machine& m) { m.trace.Line(m.Now(), "con attr %02X", m.console.Attribute); }

void Scroll(Machine& m) {
  for (uint32_t i = 0; i < 24 * 160; ++i) m.memory.Text(i) = m.memory.Text(i + 160);
  for (uint32_t i = 24 * 160; i < 4000; i += 2) {
    m.memory.Text(i) = 0x20;
    m.memory.Text(i + 1) = m.console.Attribute;
  }
  m.Spend(cost::ScrollUs);
}

// The console's output: characters at the cursor in the current attribute, wrapping after
// column 80 and scrolling below row 25; 07h, 08h, 0Dh and 0Ah act instead of showing.
void Output(Machine& m, TextView text) {
  m.trace.Text(m.Now(), "con write", text);
  uint16_t cell = m.bios.CursorCell();
  int column = cell % 80, row = cell / 80;
  for (std::size_t i = 0; i < text.Size; ++i) {
    uint8_t c = text.Data[i];
    switch (c) {
      case 0x07:
        m.Beep();
        break;
      case 0x08:
        if (column > 0) --column;
        break;
      case 0x0D:
        column = 0;
        break;
      case 0x0A:
        if (row < 24)
          ++row;
        else
          Scroll(m);
        break;
      default: {
        uint32_t at = static_cast<uint32_t>(row * 80 + column) * 2;
        m.memory.Text(at) = c;
        m.memory.Text(at + 1) = m.console.Attribute;
        if (++column == 80) {
          column = 0;
          if (row < 24)
            ++row;
          else
            Scroll(m);
        }
      }
    }
    m.bios.SetCursorCell(static_cast<uint16_t>(row * 80 + column));
    m.Spend(cost::ConsoleCharUs);
  }
}

[[noreturn]] void BreakExit(Machine& m) {
  Output(m, "^C\r\n");
  ExitProgram(255);
}

void CheckBreak(Machine& m) {
  if (m.bios.TakeBreak()) BreakExit(m);
}

KeyEvent ReadKey(Machine& m) {
  KeyEvent k = m.Keys().WaitConsoleKey();
  if (k.Break) {
    m.bios.TakeBreak();
    BreakExit(m);
  }
  return k;
}

void WaitStarts(Machine& m, const char* what, int capacity) {
  uint16_t cell = m.bios.CursorCell();
  if (capacity < 0) {
    m.trace.Line(m.Now(), "con wait %s %d %d", what, cell % 80 + 1, cell / 80 + 1);
  } else {
    m.trace.Line(m.Now(), "con wait %s %d %d %d", what, cell % 80 + 1, cell / 80 + 1, capacity);
  }
  m.SaveSnapshot();
}
}  // namespace

CurrentAttributeVariable& CurrentAttributeVariable::operator=(uint8_t value) {
  Machine& m = Pc();
  m.console.Attribute = value;
  TraceAttribute(m);
  return *this;
}

CurrentAttributeVariable::operator uint8_t() const { return Pc().console.Attribute; }

void StartConsole() {
  Machine& m = Pc();
  if (m.bios.GraphicsMode()) m.bios.SetVideoMode(0x03);
  m.console.Attribute = m.memory.Text(m.bios.CursorCell() * 2u + 1) & 0x7F;
  for (int v = 0; v < 256; ++v) m.console.SavedVectors[v] = m.Vector(static_cast<uint8_t>(v));
  m.console.PendingScan = 0;
  m.console.PreviousLine.Clear();
  m.console.Started = true;
}

void SetForeground(uint8_t colour) {
  Machine& m = Pc();
  uint8_t a = m.console.Attribute;
  a = static_cast<uint8_t>((a & 0x70) | (colour & 0x0F) | (colour > 15 ? 0x80 : 0));
  m.console.Attribute = a;
  TraceAttribute(m);
}

void SetBackground(uint8_t colour) {
  Machine& m = Pc();
  m.console.Attribute = static_cast<uint8_t>((m.console.Attribute & 0x8F) | ((colour & 7) << 4));
  TraceAttribute(m);
}

void ClearScreen() {
  Machine& m = Pc();
  m.trace.Line(m.Now(), "con clear");
  for (uint32_t i = 0; i < 4000; i += 2) {
    m.memory.Text(i) = 0x20;
    m.memory.Text(i + 1) = m.console.Attribute;
  }
  m.bios.SetCursorCell(0);
  m.Spend(cost::ClearUs);
}

void MoveCursor(uint8_t column, uint8_t row) {
  Machine& m = Pc();
  m.trace.Line(m.Now(), "con move %d %d", column, row);
  if (column < 1 || column > 80 || row < 1 || row > 25) return;
  m.bios.SetCursorCell(static_cast<uint16_t>((row - 1) * 80 + (column - 1)));
}

uint8_t CursorColumn() { return static_cast<uint8_t>(Pc().bios.CursorCell() % 80 + 1); }
uint8_t CursorRow() { return static_cast<uint8_t>(Pc().bios.CursorCell() / 80 + 1); }

void WriteText(TextView text) {
  Machine& m = Pc();
  CheckBreak(m);
  Output(m, text);
}

void WriteLine(TextView text) {
  Machine& m = Pc();
  CheckBreak(m);
  // Written as one piece so that the trace shows the line with its end.
  std::string bytes(reinterpret_cast<const char*>(text.Data), text.Size);
  bytes += "\r\n";
  Output(m, std::string_view(bytes));
}

void WriteLine() { WriteLine(TextView()); }

String255 ReadLine(uint8_t capacity) {
  Machine& m = Pc();
  CheckBreak(m);
  m.console.PendingScan = 0;  // a scan code GetKey left behind is no part of a line
  WaitStarts(m, "line", capacity);
  ShortString<126> line;
  const ShortString<126>& previous = m.console.PreviousLine;
  auto type = [&](uint8_t c) {
    if (line.Length >= 126) return;
    line.Append(c);
    Output(m, TextView(&c, 1));
  };
  auto erase = [&] {
    if (line.Length == 0) return;
    --line.Length;
    Output(m, "\b \b");
  };
  for (;;) {
    KeyEvent k = ReadKey(m);
    uint8_t c = k.Char;
    if (c == 0x0D) {
      Output(m, "\r\n");
      break;
    }
    switch (c) {
      case 0x08:
      case 0x13:
        erase();
        break;
      case 0x1B:
      case 0x01:
        while (line.Length > 0) erase();
        break;
      case 0x04:
        if (line.Length < previous.Length) type(previous.Chars[line.Length]);
        break;
      case 0x06:
        while (line.Length < previous.Length && line.Length < 126)
          type(previous.Chars[line.Length]);
        break;
      default:
        if (c >= 0x20) type(c);  // other control keys and extended keys are ignored
        break;
    }
  }
  m.console.PreviousLine = line;
  String255 result;
  result.Assign(TextView(line.Chars, line.Length < capacity ? line.Length : capacity));
  return result;
}

uint8_t GetKey() {
  Machine& m = Pc();
  CheckBreak(m);
  if (m.console.PendingScan) {
    uint8_t scan = m.console.PendingScan;
    m.console.PendingScan = 0;
    return scan;
  }
  WaitStarts(m, "key", -1);
  KeyEvent k = ReadKey(m);
  if (k.Char == 0) {
    m.console.PendingScan = k.Scan;
    return 0;
  }
  return k.Char;
}

void WaitMs(uint16_t ms) {
  Machine& m = Pc();
  m.AdvanceTo(m.Now() + uint64_t{ms} * 1000);
}

void BreakCheckOff() {
  RegisterRecord r;
  r.AX = 0x3301;
  r.DX = 0x0000;
  Pc().Interrupt(0x21, r);
}

void FlushKeyboard() {
  RegisterRecord r;
  r.AX = 0x0C00;
  Pc().Interrupt(0x21, r);
}

void ExitProgram(uint8_t code) {
  Machine& m = Pc();
  if (m.console.Started) {
    // The runtime's own vectors, as it took them at start.
    static constexpr uint8_t kTaken[] = {0x00, 0x02, 0x1B, 0x21, 0x23, 0x24, 0x34, 0x35, 0x36, 0x37,
                                         0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x75};
    for (uint8_t v : kTaken) m.SetVector(v, m.console.SavedVectors[v]);
  }
  RegisterRecord r;
  r.AX = Word(0x4C, code);
  m.Interrupt(0x21, r);
  throw ProgramExit{code};  // INT 21h AH=4Ch does not come back
}

namespace {
void Fail(TextFile& file, uint16_t status, const std::string& reason) {
  if (file.Status != 0) return;
  file.Status = status;
  std::snprintf(file.Reason, sizeof file.Reason, "%s", reason.c_str());
}

void Flush(Machine& m, TextFile& file) {
  if (file.BufferCount == 0 || file.Status != 0) return;
  std::string error;
  if (m.dos.WriteHostFile(file.Handle, file.Buffer, file.BufferCount, error)) {
    file.BytesWritten += file.BufferCount;
  } else {
    Fail(file, 101, error);  // disk write error
  }
  file.BufferCount = 0;
}
}  // namespace

void CreateTextFile(TextFile& file, TextView name) {
  Machine& m = Pc();
  file = TextFile{};
  file.Name.Assign(name);
  m.trace.Line(m.Now(), "file create %.*s", file.Name.Length,
               reinterpret_cast<const char*>(file.Name.Chars));
  std::string error;
  file.Handle = m.dos.CreateHostFile(std::string(file.Name.Str()), error);
  if (file.Handle < 0) Fail(file, 5, error);  // access denied
}

void WriteText(TextFile& file, TextView text) {
  Machine& m = Pc();
  for (std::size_t i = 0; i < text.Size; ++i) {
    if (file.Status != 0) return;
    file.Buffer[file.BufferCount++] = text.Data[i];
    if (file.BufferCount == sizeof file.Buffer) Flush(m, file);
  }
  m.Spend(cost::FileByteUs * text.Size);
}

void WriteLine(TextFile& file, TextView text) {
  WriteText(file, text);
  WriteText(file, "\r\n");
}

void WriteLine(TextFile& file) { WriteText(file, "\r\n"); }

void CloseTextFile(TextFile& file) {
  Machine& m = Pc();
  if (file.Handle >= 0) {
    Flush(m, file);
    std::string error;
    if (!m.dos.CloseHostFile(file.Handle, file.Status == 0, error)) Fail(file, 101, error);
    file.Handle = -1;
  }
  m.trace.Line(m.Now(), "file close %.*s %u %s", file.Name.Length,
               reinterpret_cast<const char*>(file.Name.Chars), file.BytesWritten,
               file.Status == 0 ? "ok" : "failed");
}

void ReportToHost(TextView text) {
  Pc().HostMessage(std::string(reinterpret_cast<const char*>(text.Data), text.Size));
}
