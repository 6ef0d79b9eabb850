#include "win32_window.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <thread>

#include "machine.h"
#include "pc_keys.h"
#include "png_writer.h"
#include "render.h"
#include "win32_keys.h"

namespace {
// Under virtual pacing frames come far faster than a monitor shows them; one in this long
// reaches the window, and the latest is shown whenever the PC waits for the host.
constexpr auto kMinimumShowInterval = std::chrono::milliseconds(10);
constexpr wchar_t kClassName[] = L"QZX PC";

std::wstring Wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(n, 1)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
  wide.resize(wide.size() - 1);
  return wide;
}

bool Held(int virtual_key) { return GetKeyState(virtual_key) < 0; }
}  // namespace

bool DisplayServerReachable() { return true; }

std::unique_ptr<WindowDisplay> WindowDisplay::Open(const std::string& program, std::string& error,
                                                   const std::string& title) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW c = {};
  c.cbSize = sizeof c;
  if (!GetClassInfoExW(instance, kClassName, &c)) {
    c.cbSize = sizeof c;
    c.lpfnWndProc = Procedure;
    c.hInstance = instance;
    c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    c.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    c.lpszClassName = kClassName;
    if (!RegisterClassExW(&c)) {
      error = "DOSPC_DISPLAY=window: no window can be opened (Windows error " +
              std::to_string(GetLastError()) + ")";
      return nullptr;
    }
  }
  // The largest whole multiple of 720x540 that leaves room on the desktop.
  int scale = 1;
  RECT work;
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    const int w = work.right - work.left, h = work.bottom - work.top;
    while (720 * (scale + 1) <= w * 9 / 10 && 540 * (scale + 1) <= h * 9 / 10) ++scale;
  }
  const DWORD style = WS_OVERLAPPEDWINDOW;
  RECT frame = {0, 0, 720 * scale, 540 * scale};
  AdjustWindowRect(&frame, style, FALSE);
  std::unique_ptr<WindowDisplay> d(new WindowDisplay());
  d->program_ = program;
  d->title_ = Wide(title.empty() ? program + " - QZX" : title);
  d->memory_ = CreateCompatibleDC(nullptr);
  d->window_ = CreateWindowExW(0, kClassName, d->title_.c_str(), style, CW_USEDEFAULT,
                               CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                               nullptr, nullptr, instance, d.get());
  if (!d->window_ || !d->memory_ || !d->TakeSurface()) {
    error = "DOSPC_DISPLAY=window: no window can be opened (Windows error " +
            std::to_string(GetLastError()) + ")";
    return nullptr;  // the destructor gives back what was made
  }
  ShowWindow(d->window_, SW_SHOWNORMAL);
  SetForegroundWindow(d->window_);
  // Waits between frames are a few milliseconds: the system's timer, 15.6 ms by default,
  // would drop every other frame.
  d->fine_timer_ = timeBeginPeriod(1) == TIMERR_NOERROR;
  return d;
}

WindowDisplay::~WindowDisplay() { Release(); }

void WindowDisplay::Release() {
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    window_ = nullptr;
  }
  if (fine_timer_) timeEndPeriod(1);
  fine_timer_ = false;
  if (memory_) {
    if (old_bitmap_) SelectObject(memory_, old_bitmap_);
    DeleteDC(memory_);
    memory_ = nullptr;
  }
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  pixels_ = nullptr;
}

LRESULT CALLBACK WindowDisplay::Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* d = reinterpret_cast<WindowDisplay*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (d && d->window_ == window) return d->Handle(message, w, l);
  return DefWindowProcW(window, message, w, l);
}

LRESULT WindowDisplay::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CLOSE:
      closed_ = true;  // the PC is switched off once the message has been handled
      return 0;
    case WM_SIZE:
      if (w != SIZE_MINIMIZED && TakeSurface() && picture_.Height() > 0) {
        Send({{0, picture_.Height(), 0, picture_.Width()}});
      }
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window_, &paint);
      const RECT& r = paint.rcPaint;
      BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory_, r.left, r.top,
             SRCCOPY);
      EndPaint(window_, &paint);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (w == VK_F4 && (l & 1 << 29)) break;  // Alt-F4 closes the window
      if (machine_) OnKeyDown(w, l);
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (machine_) OnKeyUp(w, l);
      return 0;
    case WM_CHAR:
      if (machine_) OnCharacter(static_cast<unsigned>(w));
      return 0;
    case WM_SYSCHAR:
      return 0;  // Alt and a letter is the PC's, not the window menu's
    case WM_SYSCOMMAND:
      if ((w & 0xFFF0) == SC_KEYMENU) return 0;  // nor F10 or Alt alone
      break;
    default:
      break;
  }
  return DefWindowProcW(window_, message, w, l);
}

bool WindowDisplay::TakeSurface() {
  RECT client;
  if (!GetClientRect(window_, &client)) return false;
  const int width = std::max<int>(client.right, 1), height = std::max<int>(client.bottom, 1);
  if (bitmap_ && width == width_ && height == height_) return true;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;  // 0x00RRGGBB dots, as the scaler writes them
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP made = CreateDIBSection(memory_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!made) return false;
  HGDIOBJ previous = SelectObject(memory_, made);
  if (!old_bitmap_) old_bitmap_ = previous;
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = made;
  pixels_ = static_cast<uint8_t*>(bits);  // all black: the bars
  width_ = width;
  height_ = height;
  picture_.Invalidate();
  whole_ = true;
  return true;
}

void WindowDisplay::Present(const Machine& machine) {
  if (!window_ || closed_) return;
  const HostTime now = std::chrono::steady_clock::now();
  const bool late = machine.Config().Pace == Pacing::Real
                        ? !pacer_.Draw(due_, now)
                        : now - last_shown_ < kMinimumShowInterval;
  if (late) {
    stale_ = true;
    return;
  }
  Show(machine);
  pacer_.Drawn(std::chrono::steady_clock::now());
}

void WindowDisplay::Show(const Machine& machine) {
  last_shown_ = std::chrono::steady_clock::now();
  stale_ = false;
  if (!pixels_) return;
  Send(picture_.Update(machine));
}

void WindowDisplay::Send(const std::vector<LivePicture::Band>& bands) {
  if (bands.empty() || !pixels_) return;
  GdiFlush();  // GDI is done with the section before it is written
  scaler_.Fit(picture_.Width(), picture_.Height(), FitPicture(width_, height_));
  auto line = [this](int y) { return picture_.Numbers(y); };
  HDC dc = GetDC(window_);
  for (const LivePicture::Band& band : bands) {
    const PictureArea r =
        scaler_.Draw(line, picture_.Colours().data(), picture_.ColourCount(), band.First, band.End,
                     band.Left, band.Right, pixels_, width_ * 4);
    if (!whole_ && r.Width > 0 && r.Height > 0) {
      BitBlt(dc, r.X, r.Y, r.Width, r.Height, memory_, r.X, r.Y, SRCCOPY);
    }
  }
  if (whole_) BitBlt(dc, 0, 0, width_, height_, memory_, 0, 0, SRCCOPY);
  whole_ = false;
  ReleaseDC(window_, dc);
}

void WindowDisplay::Poll(const Machine& machine, KeyInput& keys) {
  if (!window_ || closed_) return;
  Drain(machine, keys);
}

void WindowDisplay::Drain(const Machine& machine, KeyInput& keys) {
  machine_ = &machine;
  keys_ = &keys;
  keyboard_.NextFrame(keys, machine.FrameNumber());
  MSG message;
  while (!closed_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  keyboard_.EndOfText(keys);
  machine_ = nullptr;
  keys_ = nullptr;
}

void WindowDisplay::WaitUntil(const Machine& machine, KeyInput& keys, HostTime deadline) {
  if (!window_ || closed_) {
    std::this_thread::sleep_until(deadline);
    return;
  }
  // Under real pacing this is the wait for the next frame, which is then drawn or dropped;
  // otherwise the PC waits for a person, and the picture it left is shown meanwhile.
  if (machine.Config().Pace == Pacing::Real) {
    due_ = deadline;
  } else if (stale_) {
    Show(machine);
  }
  while (!closed_) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const auto wait = std::min<std::chrono::milliseconds::rep>(left.count(), INFINITE - 1);
    if (MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(wait), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0) {
      Drain(machine, keys);
    }
  }
}

void WindowDisplay::OnKeyDown(WPARAM w, LPARAM l) {
  keyboard_.EndOfText(*keys_);
  const uint16_t usage = UsageOfKeyMessage(static_cast<unsigned>(w), static_cast<uint32_t>(l));
  const uint16_t mods =
      PcModifiers(Held(VK_SHIFT), Held(VK_CONTROL), Held(VK_LMENU), Held(VK_RMENU));
  const bool repeat = l & 1 << 30;  // the key was down already
  switch (WindowKeyOf(usage, mods)) {
    case WindowKey::FullScreen:
      if (!repeat) SwitchFullScreen();
      return;
    case WindowKey::Screenshot:
      if (!repeat) SaveScreenshot();
      return;
    case WindowKey::None:
      break;
  }
  const uint64_t frame = machine_->FrameNumber();
  if (MayTypeText(usage, mods, MapVirtualKeyW(static_cast<UINT>(w), MAPVK_VK_TO_CHAR))) {
    keyboard_.PressBeforeText(*keys_, frame, usage, mods);
  } else {
    keyboard_.Press(*keys_, frame, usage, mods, "");
  }
}

void WindowDisplay::OnKeyUp(WPARAM w, LPARAM l) {
  const uint16_t usage = UsageOfKeyMessage(static_cast<unsigned>(w), static_cast<uint32_t>(l));
  keyboard_.Release(*keys_, machine_->FrameNumber(), usage);
}

void WindowDisplay::OnCharacter(unsigned unit) {
  wchar_t units[2] = {static_cast<wchar_t>(unit), 0};
  int count = 1;
  if (unit >= 0xD800 && unit < 0xDC00) {
    high_surrogate_ = static_cast<wchar_t>(unit);
    return;
  }
  if (unit >= 0xDC00 && unit < 0xE000) {
    if (!high_surrogate_) return;
    units[0] = high_surrogate_;
    units[1] = static_cast<wchar_t>(unit);
    count = 2;
  }
  high_surrogate_ = 0;
  // Control characters came with their keys already.
  if (unit < 0x20 || unit == 0x7F) return;
  char utf8[8];
  const int n = WideCharToMultiByte(CP_UTF8, 0, units, count, utf8, sizeof utf8, nullptr, nullptr);
  if (n > 0) keyboard_.Type(*keys_, std::string_view(utf8, static_cast<std::size_t>(n)));
}

// Alt+Enter: the window without its frame over the whole monitor, or back where it was.
void WindowDisplay::SwitchFullScreen() {
  const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
  if (style & WS_CAPTION) {
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    placement_.length = sizeof placement_;
    if (!GetWindowPlacement(window_, &placement_) ||
        !GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
      return;
    }
    const RECT& r = monitor.rcMonitor;
    SetWindowLongPtrW(window_, GWL_STYLE, (style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
    SetWindowPos(window_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  } else {
    SetWindowLongPtrW(window_, GWL_STYLE, (style & ~WS_POPUP) | WS_OVERLAPPEDWINDOW);
    SetWindowPlacement(window_, &placement_);
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
}

// F12: the picture of this moment as PROGRAM-MS.png (MS the emulated milliseconds) in the
// current folder, never over a file that is there; the title bar says where it went.
void WindowDisplay::SaveScreenshot() {
  std::string stem;
  for (char c : program_) stem += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  stem += "-" + std::to_string(machine_->Now() / 1000);
  std::string name = stem + ".png";
  for (int n = 2; GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; ++n) {
    name = stem + "-" + std::to_string(n) + ".png";
  }
  auto shot = std::make_unique<Frame>();
  RenderFrame(*machine_, *shot);
  std::string error;
  const std::string notice =
      WritePng(*shot, name, error) ? "screenshot saved to " + name : "no screenshot: " + error;
  SetWindowTextW(window_, (title_ + L" - " + Wide(notice)).c_str());
}
