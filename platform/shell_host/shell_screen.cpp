#include "platform/shell_host/shell_screen.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include "platform/cp437.h"

namespace platform {

struct ShellScreen::State {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  bool alternate = false;
  bool cursor_visible = true;
  VTermRect last_damage{};  // the cells changed last
  bool wrap_pending = false;
};

namespace {

constexpr std::uint32_t kWideRightHalf = static_cast<std::uint32_t>(-1);

int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* s = static_cast<ShellScreen::State*>(user);
  if (prop == VTERM_PROP_ALTSCREEN) s->alternate = value->boolean != 0;
  if (prop == VTERM_PROP_CURSORVISIBLE) s->cursor_visible = value->boolean != 0;
  return 1;
}

int OnDamage(VTermRect rect, void* user) {
  static_cast<ShellScreen::State*>(user)->last_damage = rect;
  return 1;
}

// The terminal's own answers to the shell go nowhere: the real terminal
// answers the same questions.
void DropOutput(const char*, std::size_t, void*) {}

const VTermScreenCallbacks kCallbacks = {
    OnDamage, nullptr, nullptr, OnTermProp, nullptr, nullptr, nullptr, nullptr,
};

// A character that may stand in a cell: no control, no surrogate.
bool Printable(std::uint32_t c) {
  return c >= 0x20 && !(c >= 0x7F && c < 0xA0) && !(c >= 0xD800 && c < 0xE000) && c <= 0x10FFFF;
}

// How a cell looks, in the terms of SGR.
struct Pen {
  bool bold = false;
  int underline = 0;
  bool italic = false;
  bool blink = false;
  bool reverse = false;
  bool strike = false;
  VTermColor fg{};
  VTermColor bg{};
};

bool SameColour(const VTermColor& a, const VTermColor& b) {
  if ((a.type & VTERM_COLOR_DEFAULT_MASK) != (b.type & VTERM_COLOR_DEFAULT_MASK)) return false;
  if (a.type & VTERM_COLOR_DEFAULT_MASK) return true;
  if (VTERM_COLOR_IS_INDEXED(&a) != VTERM_COLOR_IS_INDEXED(&b)) return false;
  if (VTERM_COLOR_IS_INDEXED(&a)) return a.indexed.idx == b.indexed.idx;
  return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

bool SamePen(const Pen& a, const Pen& b) {
  return a.bold == b.bold && a.underline == b.underline && a.italic == b.italic && a.blink == b.blink &&
         a.reverse == b.reverse && a.strike == b.strike && SameColour(a.fg, b.fg) && SameColour(a.bg, b.bg);
}

Pen CellPen(const VTermScreenCell& cell) {
  Pen p;
  p.bold = cell.attrs.bold;
  p.underline = cell.attrs.underline;
  p.italic = cell.attrs.italic;
  p.blink = cell.attrs.blink;
  p.reverse = cell.attrs.reverse;
  p.strike = cell.attrs.strike;
  p.fg = cell.fg;
  p.bg = cell.bg;
  return p;
}

Pen DefaultPen() {
  Pen p;
  p.fg.type = VTERM_COLOR_INDEXED | VTERM_COLOR_DEFAULT_FG;
  p.bg.type = VTERM_COLOR_INDEXED | VTERM_COLOR_DEFAULT_BG;
  return p;
}

void AppendColour(std::string& out, const VTermColor& c, bool background) {
  if (c.type & (background ? VTERM_COLOR_DEFAULT_BG : VTERM_COLOR_DEFAULT_FG)) {
    out += background ? ";49" : ";39";
  } else if (VTERM_COLOR_IS_INDEXED(&c)) {
    const int i = c.indexed.idx;
    if (i < 8) {
      out += ";" + std::to_string((background ? 40 : 30) + i);
    } else if (i < 16) {
      out += ";" + std::to_string((background ? 100 : 90) + i - 8);
    } else {
      out += (background ? ";48;5;" : ";38;5;") + std::to_string(i);
    }
  } else {
    out += (background ? ";48;2;" : ";38;2;") + std::to_string(c.rgb.red) + ";" +
           std::to_string(c.rgb.green) + ";" + std::to_string(c.rgb.blue);
  }
}

// The whole pen from a reset, so no attribute of the last one lingers.
std::string PenSequence(const Pen& p) {
  std::string out = "\x1b[0";
  if (p.bold) out += ";1";
  if (p.italic) out += ";3";
  if (p.underline) out += ";4";
  if (p.blink) out += ";5";
  if (p.reverse) out += ";7";
  if (p.strike) out += ";9";
  AppendColour(out, p.fg, false);
  AppendColour(out, p.bg, true);
  return out + "m";
}

// What a cell shows, as UTF-8: a blank for nothing or a control.
void AppendCellText(std::string& out, const VTermScreenCell& cell) {
  if (cell.chars[0] == 0 || !Printable(cell.chars[0])) {
    out += ' ';
    return;
  }
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    if (Printable(cell.chars[i])) platform::AppendUtf8(out, static_cast<char32_t>(cell.chars[i]));
  }
}

// Whether a cell shows nothing a cleared screen would not show.
bool BlankCell(const VTermScreenCell& cell) {
  const std::uint32_t c = cell.chars[0];
  if (c != 0 && c != ' ') return false;
  return SamePen(CellPen(cell), DefaultPen()) ||
         (!cell.attrs.reverse && !cell.attrs.underline && !cell.attrs.strike &&
          (cell.bg.type & VTERM_COLOR_DEFAULT_BG));
}

// The sixteen colours of a PC text screen, in the PC's order.
constexpr std::array<std::array<int, 3>, 16> kPcPalette = {{{0, 0, 0},
                                                            {0, 0, 170},
                                                            {0, 170, 0},
                                                            {0, 170, 170},
                                                            {170, 0, 0},
                                                            {170, 0, 170},
                                                            {170, 85, 0},
                                                            {170, 170, 170},
                                                            {85, 85, 85},
                                                            {85, 85, 255},
                                                            {85, 255, 85},
                                                            {85, 255, 255},
                                                            {255, 85, 85},
                                                            {255, 85, 255},
                                                            {255, 255, 85},
                                                            {255, 255, 255}}};

int NearestPcColour(int r, int g, int b) {
  int best = 0;
  long best_distance = LONG_MAX;
  for (int i = 0; i < 16; ++i) {
    const long dr = r - kPcPalette[i][0];
    const long dg = g - kPcPalette[i][1];
    const long db = b - kPcPalette[i][2];
    const long d = dr * dr + dg * dg + db * db;
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

// A colour of the shell's screen as a PC colour; `fallback` for the
// terminal's default.
int PcColour(const VTermScreen* screen, VTermColor c, int fallback) {
  if (c.type & VTERM_COLOR_DEFAULT_MASK) return fallback;
  if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) {
    constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int i = c.indexed.idx;
    return kAnsiToPc[i % 8] + (i >= 8 ? 8 : 0);
  }
  vterm_screen_convert_color_to_rgb(screen, &c);
  return NearestPcColour(c.rgb.red, c.rgb.green, c.rgb.blue);
}

}  // namespace

std::uint8_t ShellCharToCp437(char32_t c) {
  if (c == 0 || c == ' ' || c == kWideRightHalf) return ' ';
  const int byte = UnicodeToCp437(c);
  return byte >= 0 ? static_cast<std::uint8_t>(byte) : static_cast<std::uint8_t>('?');
}

ShellScreen::ShellScreen(int rows, int cols) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.vt = vterm_new(std::max(rows, 1), std::max(cols, 1));
  vterm_set_utf8(s.vt, 1);
  vterm_output_set_callback(s.vt, DropOutput, nullptr);
  s.screen = vterm_obtain_screen(s.vt);
  s.state = vterm_obtain_state(s.vt);
  vterm_screen_set_callbacks(s.screen, &kCallbacks, &s);
  vterm_screen_enable_altscreen(s.screen, 1);
  vterm_screen_reset(s.screen, 1);
}

ShellScreen::~ShellScreen() { vterm_free(state_->vt); }

void ShellScreen::Feed(std::string_view bytes) {
  if (bytes.empty()) return;
  State& s = *state_;
  vterm_input_write(s.vt, bytes.data(), bytes.size());
  vterm_screen_flush_damage(s.screen);
  modes_.Feed(bytes);
  // A wrap is pending when the last thing drawn was a character (one or
  // two cells wide) that reaches the last column and the cursor still
  // stands on it, with autowrap on.
  VTermPos cursor{};
  vterm_state_get_cursorpos(s.state, &cursor);
  const VTermRect& d = s.last_damage;
  s.wrap_pending = modes_.written_since_move() && modes_.Private(7) && d.start_row == cursor.row &&
                   d.end_row == cursor.row + 1 && d.start_col == cursor.col && d.end_col == cols() &&
                   d.end_col - d.start_col <= 2;
}

void ShellScreen::Resize(int rows, int cols) {
  vterm_set_size(state_->vt, std::max(rows, 1), std::max(cols, 1));
  vterm_screen_flush_damage(state_->screen);
  state_->wrap_pending = false;
}

int ShellScreen::rows() const {
  int rows = 0;
  int cols = 0;
  vterm_get_size(state_->vt, &rows, &cols);
  return rows;
}

int ShellScreen::cols() const {
  int rows = 0;
  int cols = 0;
  vterm_get_size(state_->vt, &rows, &cols);
  return cols;
}

int ShellScreen::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(state_->state, &pos);
  return pos.row + 1;
}

int ShellScreen::cursor_col() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(state_->state, &pos);
  return pos.col + 1;
}

bool ShellScreen::alternate() const { return state_->alternate; }
bool ShellScreen::cursor_visible() const { return state_->cursor_visible; }
bool ShellScreen::wrap_pending() const { return state_->wrap_pending; }

std::string ShellScreen::Redraw() const {
  const State& s = *state_;
  const int rows = this->rows();
  const int cols = this->cols();
  std::string out = "\x1b[0m";
  if (s.alternate) out += "\x1b[?1049h";
  // Whole-screen margins, absolute positions and overwriting while drawing.
  out += "\x1b[r\x1b[?6l\x1b[4l\x1b[H\x1b[2J";
  Pen pen = DefaultPen();
  for (int row = 0; row < rows; ++row) {
    int last = cols - 1;
    VTermScreenCell cell{};
    while (last >= 0) {
      vterm_screen_get_cell(s.screen, {row, last}, &cell);
      if (cell.chars[0] != kWideRightHalf && !BlankCell(cell)) break;
      --last;
    }
    if (last < 0) continue;
    out += "\x1b[" + std::to_string(row + 1) + "H";
    for (int col = 0; col <= last; ++col) {
      vterm_screen_get_cell(s.screen, {row, col}, &cell);
      if (cell.chars[0] == kWideRightHalf) continue;
      const Pen here = CellPen(cell);
      if (!SamePen(here, pen)) {
        out += PenSequence(here);
        pen = here;
      }
      AppendCellText(out, cell);
      if (cell.width == 2 && Printable(cell.chars[0])) ++col;
    }
  }
  out += modes_.Restore();
  int cursor_row = this->cursor_row();
  if (modes_.origin_mode()) cursor_row -= modes_.top_margin() - 1;
  const std::string row_at = "\x1b[" + std::to_string(std::max(cursor_row, 1)) + ";";
  if (s.wrap_pending) {
    // The character in the last column written again, from where it
    // starts: the terminal is then as the shell left it, about to wrap.
    const int row = this->cursor_row() - 1;
    int col = cols - 1;
    VTermScreenCell cell{};
    vterm_screen_get_cell(s.screen, {row, col}, &cell);
    if (cell.chars[0] == kWideRightHalf && col > 0) vterm_screen_get_cell(s.screen, {row, --col}, &cell);
    out += row_at + std::to_string(col + 1) + "H" + PenSequence(CellPen(cell));
    AppendCellText(out, cell);
  } else {
    out += row_at + std::to_string(cursor_col()) + "H";
  }
  out += s.cursor_visible ? "\x1b[?25h" : "\x1b[?25l";

  // The pen the shell writes with now.
  Pen now = DefaultPen();
  VTermValue v{};
  if (vterm_state_get_penattr(s.state, VTERM_ATTR_BOLD, &v)) now.bold = v.boolean != 0;
  if (vterm_state_get_penattr(s.state, VTERM_ATTR_UNDERLINE, &v)) now.underline = v.number;
  if (vterm_state_get_penattr(s.state, VTERM_ATTR_ITALIC, &v)) now.italic = v.boolean != 0;
  if (vterm_state_get_penattr(s.state, VTERM_ATTR_BLINK, &v)) now.blink = v.boolean != 0;
  if (vterm_state_get_penattr(s.state, VTERM_ATTR_REVERSE, &v)) now.reverse = v.boolean != 0;
  if (vterm_state_get_penattr(s.state, VTERM_ATTR_STRIKE, &v)) now.strike = v.boolean != 0;
  if (vterm_state_get_penattr(s.state, VTERM_ATTR_FOREGROUND, &v)) now.fg = v.color;
  if (vterm_state_get_penattr(s.state, VTERM_ATTR_BACKGROUND, &v)) now.bg = v.color;
  out += PenSequence(now);
  return out;
}

void ShellScreen::CopyToVideo(VideoState& video) const {
  const State& s = *state_;
  const int rows = this->rows();
  const int cols = this->cols();
  // A larger terminal shows the program's screen in its middle: the part of
  // the shell's screen under it.
  const int top = std::max(0, (rows - kScreenRows) / 2);
  const int left = std::max(0, (cols - kScreenCols) / 2);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      Cell& out = video.cells[static_cast<std::size_t>(row * kScreenCols + col)];
      out = Cell{};
      if (top + row >= rows || left + col >= cols) continue;
      VTermScreenCell cell{};
      vterm_screen_get_cell(s.screen, {top + row, left + col}, &cell);
      int fg = PcColour(s.screen, cell.fg, 7);
      int bg = PcColour(s.screen, cell.bg, 0);
      if (cell.attrs.bold && fg < 8) fg += 8;
      if (cell.attrs.reverse) std::swap(fg, bg);
      out.ch = ShellCharToCp437(Printable(cell.chars[0]) ? cell.chars[0] : 0);
      out.attr = static_cast<std::uint8_t>((bg & 7) << 4 | fg | (cell.attrs.blink ? 0x80 : 0));
    }
  }
  video.cursor_col = std::clamp(cursor_col() - left, 1, kScreenCols);
  video.cursor_row = std::clamp(cursor_row() - top, 1, kScreenRows);
  video.cursor_visible = s.cursor_visible;
  ++video.generation;
}

}  // namespace platform
