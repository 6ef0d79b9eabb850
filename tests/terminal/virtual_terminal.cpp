#include "virtual_terminal.h"

#include <cstdio>

VirtualTerminal::VirtualTerminal(int rows, int columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  static VTermScreenCallbacks callbacks = {};
  callbacks.settermprop = OnTermProp;
  callbacks.bell = OnBell;
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
  // The 16 ANSI colours as a VGA shows them, so that indexed colours read back as RGB.
  static const uint8_t kVga[16][3] = {
      {0, 0, 0},     {170, 0, 0},     {0, 170, 0},    {170, 85, 0},   {0, 0, 170},   {170, 0, 170},
      {0, 170, 170}, {170, 170, 170}, {85, 85, 85},   {255, 85, 85},  {85, 255, 85}, {255, 255, 85},
      {85, 85, 255}, {255, 85, 255},  {85, 255, 255}, {255, 255, 255}};
  VTermState* state = vterm_obtain_state(vt_);
  for (int i = 0; i < 16; ++i) {
    VTermColor c;
    vterm_color_rgb(&c, kVga[i][0], kVga[i][1], kVga[i][2]);
    vterm_state_set_palette_color(state, i, &c);
  }
}

VirtualTerminal::~VirtualTerminal() { vterm_free(vt_); }

int VirtualTerminal::OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<VirtualTerminal*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean;
  if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = value->number;
  return 1;
}

int VirtualTerminal::OnBell(void* user) {
  ++static_cast<VirtualTerminal*>(user)->bells_;
  return 1;
}

void VirtualTerminal::Feed(const std::string& bytes) {
  bytes_ += bytes;
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void VirtualTerminal::Resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }

void VirtualTerminal::SetDefaultColours(Rgb fore, Rgb back) {
  VTermColor f, b;
  vterm_color_rgb(&f, fore.Red, fore.Green, fore.Blue);
  vterm_color_rgb(&b, back.Red, back.Green, back.Blue);
  vterm_state_set_default_colors(vterm_obtain_state(vt_), &f, &b);
}

VTermScreenCell VirtualTerminal::Cell(int row, int column) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  return cell;
}

char32_t VirtualTerminal::Glyph(int row, int column) const { return Cell(row, column).chars[0]; }

namespace {
Rgb ToRgb(const VTermScreen* screen, VTermColor c) {
  vterm_screen_convert_color_to_rgb(screen, &c);
  return {c.rgb.red, c.rgb.green, c.rgb.blue};
}
}  // namespace

Rgb VirtualTerminal::Fore(int row, int column) const {
  return ToRgb(screen_, Cell(row, column).fg);
}
Rgb VirtualTerminal::Back(int row, int column) const {
  return ToRgb(screen_, Cell(row, column).bg);
}

int VirtualTerminal::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int VirtualTerminal::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

std::string StrayControls(const std::string& bytes, const std::string& allowed) {
  auto at = [&](std::size_t i, const char* what) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s at byte %zu", what, i);
    return std::string(buf);
  };
  for (std::size_t i = 0; i < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return at(i, "ESC without [");
      std::size_t j = i + 2;
      while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 &&
             static_cast<unsigned char>(bytes[j]) <= 0x3F) {
        ++j;
      }
      if (j >= bytes.size() || bytes[j] < 0x40 || bytes[j] > 0x7E) return at(i, "unfinished CSI");
      i = j + 1;
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      if (allowed.find(static_cast<char>(b)) == std::string::npos) return at(i, "control byte");
      ++i;
      continue;
    }
    // A UTF-8 character: no C1 control and no malformed sequence.
    std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > bytes.size()) return at(i, "bad UTF-8");
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      auto cb = static_cast<unsigned char>(bytes[i + k]);
      if ((cb & 0xC0) != 0x80) return at(i, "bad UTF-8");
      c = (c << 6) | (cb & 0x3F);
    }
    if (c >= 0x80 && c < 0xA0) return at(i, "C1 control");
    i += n;
  }
  return "";
}
