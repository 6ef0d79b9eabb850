#include "console_display.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "machine.h"
#include "pc_keys.h"
#include "win32_keys.h"

namespace {
// What is given back, kept where the console's control handler (a thread of its own) and
// exit() find it. Written before the handler is installed.
struct SavedConsole {
  HANDLE In = INVALID_HANDLE_VALUE, Out = INVALID_HANDLE_VALUE;
  DWORD InMode = 0, OutMode = 0;
  CONSOLE_CURSOR_INFO Cursor{};
  bool Live = false;
  bool Cells = false;
};
SavedConsole g_saved;
// The console window's row (from 0) of the picture's last row, -1 until one is drawn, and the
// window's top row in the screen buffer.
std::atomic<int> g_prompt_row{-1}, g_origin_row{0};
std::atomic<bool> g_active{false};
std::atomic<bool> g_break{false};  // a Ctrl-C or Ctrl-Break for the PC, taken at the frame
bool g_handler_installed = false;

void WriteWide(HANDLE out, const std::wstring& text) {
  const wchar_t* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1 << 16));
    if (!WriteConsoleW(out, p, chunk, &n, nullptr) || n == 0) return;  // the console is gone
    p += n;
    left -= n;
  }
}

// Default colours and a visible cursor of the console's own shape, the cursor at the start of
// the line below the picture (so that the prompt comes under it), then the saved modes.
void Restore() {
  if (!g_active.exchange(false)) return;
  const SavedConsole& s = g_saved;
  const int row = g_prompt_row;
  if (!s.Cells) {
    std::wstring out = L"\x1b[?2026l\x1b[0m\x1b[0 q\x1b[?25h";
    if (row >= 0) out += L"\x1b[" + std::to_wstring(row + 1) + L";1H\r\n";
    WriteWide(s.Out, out);
  } else if (row >= 0) {
    SetConsoleCursorPosition(s.Out, {0, static_cast<SHORT>(g_origin_row + row)});
    WriteWide(s.Out, L"\r\n");
  }
  SetConsoleCursorInfo(s.Out, &s.Cursor);
  SetConsoleMode(s.Out, s.OutMode);
  SetConsoleMode(s.In, s.InMode);
}

// With a live keyboard Ctrl-C and Ctrl-Break are the PC's keys; otherwise, and when the console
// goes, the console is given back and the handlers installed before this one end the process.
BOOL WINAPI OnControl(DWORD event) {
  if (g_active && g_saved.Live && (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)) {
    g_break = true;
    return TRUE;
  }
  Restore();
  return FALSE;
}

void AtExit() { Restore(); }

// Whether escape sequences move the cursor, tried on a screen buffer of our own that is never
// shown.
bool HonoursEscapes() {
  HANDLE probe =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  bool honoured = false;
  if (SetConsoleMode(probe, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    WriteWide(probe, L"\x1b[3;5H");
    CONSOLE_SCREEN_BUFFER_INFO info;
    honoured = GetConsoleScreenBufferInfo(probe, &info) && info.dwCursorPosition.X == 4 &&
               info.dwCursorPosition.Y == 2;
  }
  CloseHandle(probe);
  return honoured;
}

constexpr int kFramesBetweenSizes = 8;

// The console's colours (bit 0 blue, bit 2 red) of an ANSI colour (bit 0 red, bit 2 blue).
WORD ConsoleColour(int ansi) {
  return static_cast<WORD>((ansi & 0x0A) | (ansi & 1) << 2 | (ansi & 4) >> 2);
}
}  // namespace

std::unique_ptr<ConsoleDisplay> ConsoleDisplay::Open(bool live_keyboard, std::string& error) {
  if (g_active) {
    error = "DOSPC_DISPLAY=terminal: the console already shows a PC";
    return nullptr;
  }
  std::unique_ptr<ConsoleDisplay> d(new ConsoleDisplay());
  d->out_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  d->in_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  SavedConsole s;
  s.In = d->in_;
  s.Out = d->out_;
  s.Live = live_keyboard;
  if (d->out_ == INVALID_HANDLE_VALUE || d->in_ == INVALID_HANDLE_VALUE ||
      !GetConsoleMode(d->out_, &s.OutMode) || !GetConsoleMode(d->in_, &s.InMode) ||
      !GetConsoleCursorInfo(d->out_, &s.Cursor)) {
    error = "DOSPC_DISPLAY=terminal: there is no console to show the PC in";
    d->released_ = true;
    return nullptr;
  }
  d->live_ = live_keyboard;
  d->cells_ = !HonoursEscapes();
  s.Cells = d->cells_;
  g_saved = s;
  g_break = false;
  g_prompt_row = -1;
  g_active = true;
  if (!g_handler_installed) {
    SetConsoleCtrlHandler(OnControl, TRUE);
    std::atexit(AtExit);
    g_handler_installed = true;
  }
  // Newlines only where written: the encoder places every cell itself.
  const DWORD out_mode = d->cells_ ? s.OutMode
                                   : ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                         DISABLE_NEWLINE_AUTO_RETURN;
  if (!SetConsoleMode(d->out_, out_mode)) {
    error = "DOSPC_DISPLAY=terminal: cannot set the console's modes (Windows error " +
            std::to_string(GetLastError()) + ")";
    Restore();
    d->released_ = true;
    return nullptr;
  }
  // A live keyboard takes Ctrl-C as a key, and no line editing or echo: each key as it goes.
  if (live_keyboard) {
    SetConsoleMode(d->in_, ENABLE_WINDOW_INPUT);
    INPUT_RECORD record;
    DWORD waiting;
    PeekConsoleInputW(d->in_, &record, 1, &waiting);  // Wine's console starts its keys here
  }
  d->screen_.Depth = ColourDepth::Truecolor;
  d->QuerySize();
  // Waits between frames are a few milliseconds: the system's timer, 15.6 ms by default,
  // would bunch the frames in twos.
  d->fine_timer_ = timeBeginPeriod(1) == TIMERR_NOERROR;
  return d;
}

ConsoleDisplay::~ConsoleDisplay() {
  Release();
  if (in_ != INVALID_HANDLE_VALUE) CloseHandle(in_);
  if (out_ != INVALID_HANDLE_VALUE) CloseHandle(out_);
}

void ConsoleDisplay::QuerySize() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  int rows = TerminalPicture::Rows, columns = TerminalPicture::Columns;
  bool moved = false;
  if (GetConsoleScreenBufferInfo(out_, &info)) {
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    columns = info.srWindow.Right - info.srWindow.Left + 1;
    // Cells are written at places in the buffer, which the window may have moved over; escape
    // sequences place them in the window wherever it is (and clearing it may move it).
    if (cells_) {
      moved = info.srWindow.Top != origin_row_ || info.srWindow.Left != origin_column_;
      origin_row_ = info.srWindow.Top;
      origin_column_ = info.srWindow.Left;
      g_origin_row = origin_row_;
    }
  }
  if (moved || rows != screen_.Rows || columns != screen_.Columns || !have_picture_) {
    ResizeTerminalScreen(screen_, std::max(rows, 1), std::max(columns, 1));
    shown_valid_ = false;
    cursor_valid_ = false;
    unsent_ = true;
  }
}

void ConsoleDisplay::Send(const std::string& utf8) {
  if (utf8.empty()) return;
  // One conversion of the whole update: no character is cut between two writes.
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  WriteWide(out_, wide);
}

void ConsoleDisplay::Present(const Machine& machine) { Draw(machine, false); }

void ConsoleDisplay::PresentLast(const Machine& machine) { Draw(machine, true); }

void ConsoleDisplay::Draw(const Machine& machine, bool last) {
  if (released_) return;
  // Each question to the console is a round trip to it (under Wine through its server too):
  // its size is asked a few times a second.
  if (!have_picture_ || last || ++frames_since_size_ >= kFramesBetweenSizes) {
    frames_since_size_ = 0;
    QuerySize();
  }
  damage_.Take(machine);
  if (!have_picture_ || last || !damage_.None()) {
    ComposePicture(machine, picture_, last);
    have_picture_ = true;
    unsent_ = true;
    g_prompt_row = std::min(TerminalPicture::Rows, screen_.Rows) - 1;
  }
  if (!unsent_ && !bell_) return;
  unsent_ = false;
  if (cells_) {
    SendCells();
    if (bell_) WriteWide(out_, L"\a");
    bell_ = false;
    return;
  }
  update_.clear();
  EncodeUpdate(screen_, picture_, true, update_);
  if (bell_) update_ += '\a';
  bell_ = false;
  Send(update_);
}

// Each row's cells from its first changed one to its last, and the cursor where it shows.
void ConsoleDisplay::SendCells() {
  const int rows = std::min(screen_.Rows, TerminalPicture::Rows);
  const int columns = std::min(screen_.Columns, TerminalPicture::Columns);
  WORD colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = ConsoleColour(NearestAnsiColour(picture_.Colours[i]));
  std::vector<CHAR_INFO> want(TerminalPicture::Rows * TerminalPicture::Columns);
  for (int i = 0; i < TerminalPicture::Rows * TerminalPicture::Columns; ++i) {
    const TerminalCell& cell = picture_.Cells[i];
    want[i].Char.UnicodeChar = static_cast<WCHAR>(cell.Glyph);
    want[i].Attributes = static_cast<WORD>(colours[cell.Fore] | colours[cell.Back] << 4);
  }
  auto same = [](const CHAR_INFO& a, const CHAR_INFO& b) {
    return a.Char.UnicodeChar == b.Char.UnicodeChar && a.Attributes == b.Attributes;
  };
  if (shown_.size() != want.size()) shown_valid_ = false;
  for (int r = 0; r < rows; ++r) {
    const CHAR_INFO* row = &want[r * TerminalPicture::Columns];
    int first = 0, end = columns;
    if (shown_valid_) {
      const CHAR_INFO* old = &shown_[r * TerminalPicture::Columns];
      while (first < end && same(row[first], old[first])) ++first;
      while (end > first && same(row[end - 1], old[end - 1])) --end;
    }
    if (first == end) continue;
    SMALL_RECT area{static_cast<SHORT>(origin_column_ + first), static_cast<SHORT>(origin_row_ + r),
                    static_cast<SHORT>(origin_column_ + end - 1),
                    static_cast<SHORT>(origin_row_ + r)};
    WriteConsoleOutputW(out_, row + first, {static_cast<SHORT>(end - first), 1}, {0, 0}, &area);
  }
  shown_ = std::move(want);
  shown_valid_ = true;
  CONSOLE_CURSOR_INFO cursor{100, FALSE};
  const bool visible = picture_.Cursor != CursorShape::Hidden && picture_.CursorRow < rows &&
                       picture_.CursorColumn < columns;
  if (visible) {
    cursor.bVisible = TRUE;
    cursor.dwSize = picture_.Cursor == CursorShape::Block ? 100 : 25;
    const COORD at{static_cast<SHORT>(origin_column_ + picture_.CursorColumn),
                   static_cast<SHORT>(origin_row_ + picture_.CursorRow)};
    if (!cursor_valid_ || at.X != cursor_at_.X || at.Y != cursor_at_.Y) {
      SetConsoleCursorPosition(out_, at);
    }
    cursor_at_ = at;
  }
  if (!cursor_valid_ || cursor.bVisible != cursor_.bVisible || cursor.dwSize != cursor_.dwSize) {
    SetConsoleCursorInfo(out_, &cursor);
  }
  cursor_ = cursor;
  cursor_valid_ = true;
}

void ConsoleDisplay::ReadKeys() {
  // The input's handle is signalled while events wait: a look that needs no round trip to
  // the console itself.
  if (WaitForSingleObject(in_, 0) != WAIT_OBJECT_0) return;
  DWORD waiting = 0;
  while (GetNumberOfConsoleInputEvents(in_, &waiting) && waiting > 0) {
    INPUT_RECORD records[64];
    DWORD n = 0;
    if (!ReadConsoleInputW(in_, records, 64, &n) || n == 0) return;
    for (DWORD i = 0; i < n; ++i) {
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
      ConsoleKeyRecord record;
      record.Down = k.bKeyDown;
      record.VirtualKey = k.wVirtualKeyCode;
      record.ScanCode = k.wVirtualScanCode;
      record.Character = static_cast<char16_t>(k.uChar.UnicodeChar);
      record.ControlState = k.dwControlKeyState;
      for (WORD r = record.Down ? std::max<WORD>(k.wRepeatCount, 1) : 1; r > 0; --r) {
        pending_.push_back(ConsoleKeyOf(record));
      }
    }
  }
}

// One key press a frame: pasted text arrives all at once, and would overflow the BIOS buffer
// and leave port 60h showing only its last key.
void ConsoleDisplay::Poll(const Machine& machine, KeyInput& keys) {
  if (released_) return;
  const uint64_t frame = machine.FrameNumber();
  keyboard_.NextFrame(keys, frame);
  if (g_break.exchange(false)) {
    keyboard_.Press(keys, frame, UsagePause, PcCtrl, "");
    keyboard_.Release(keys, frame, UsagePause);
    return;
  }
  if (!live_) return;
  ReadKeys();
  while (!pending_.empty()) {
    const ConsoleKey key = std::move(pending_.front());
    pending_.pop_front();
    if (!key.Down) {
      keyboard_.Release(keys, frame, key.Usage);
      continue;
    }
    keyboard_.Press(keys, frame, key.Usage, key.Modifiers, key.Text);
    if (key.Usage != 0) break;
  }
}

// Keys are taken at the frame, by Poll: until then the console keeps them.
void ConsoleDisplay::WaitUntil(const Machine&, KeyInput&, HostTime deadline) {
  std::this_thread::sleep_until(deadline);
}

void ConsoleDisplay::Release() {
  if (released_) return;
  released_ = true;
  if (have_picture_) {
    if (cells_) {
      SendCells();
    } else {
      update_.clear();
      EncodeUpdate(screen_, picture_, false, update_);  // the last line is the picture's again
      Send(update_);
    }
  }
  if (bell_) WriteWide(out_, L"\a");
  Restore();
  if (fine_timer_) timeEndPeriod(1);
  fine_timer_ = false;
}
