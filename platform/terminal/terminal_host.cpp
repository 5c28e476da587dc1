#include "platform/terminal/terminal_host.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "platform/cp437.h"
#include "platform/exit_chain.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/terminal/terminal_glyphs.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_probe.h"
#include "platform/terminal/terminal_style.h"

// The wide-character interface; no macros, so names such as clear() and
// timeout() stay free for C++.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace platform {
namespace {

constexpr int kEscDelayMs = 25;  // Esc must answer at once
constexpr int kStepMs = 50;      // longest wait before the termination flag is looked at
constexpr std::size_t kKeyQueueLimit = 256;
constexpr std::size_t kEscBurstLimit = 16;  // longer than any key sequence
// The program acts on a button as it goes down; the wheel reports as
// presses of buttons 4 and 5. Releases and the middle button are asked for
// too and dropped here: an event left out of the mask makes ncurses wait on
// in its read, past the timeout, for one it will report.
constexpr mmask_t kMouseEvents = BUTTON1_PRESSED | BUTTON3_PRESSED | BUTTON4_PRESSED | BUTTON5_PRESSED |
                                 BUTTON1_RELEASED | BUTTON2_PRESSED | BUTTON2_RELEASED | BUTTON3_RELEASED;

constexpr const char* kNotATerminalText =
    "Cardello needs a terminal: standard input and output must both be a terminal.";
constexpr const char* kUnknownTerminalText = "Cardello cannot use this terminal: its type (TERM) is unknown.";
constexpr const char* kNoCursorText =
    "Cardello cannot use this terminal: it cannot move its cursor (TERM is dumb or a printing "
    "terminal). Run it in a terminal emulator or the console, with TERM set to its type.";
constexpr const char* kSecondHostText = "The terminal is already in use by this program.";

std::uint64_t SteadyMillis() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TerminalHost::State* g_active = nullptr;
std::terminate_handler g_previous_terminate = nullptr;

void RestoreActiveTerminal();

void OnTerminate() {
  RestoreActiveTerminal();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

// exit() and an unhandled exception skip the host's destructor; these put
// the terminal back on those roads too.
void InstallSafetyNet() {
  static const bool installed = [] {
    std::atexit(RestoreActiveTerminal);
    g_previous_terminate = std::set_terminate(OnTerminate);
    return true;
  }();
  (void)installed;
}

bool HungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// A key read and not yet taken, with the place of a mouse button.
struct QueuedKey {
  int code;
  std::optional<ScreenPlace> place;
};

TerminalMouse MouseFromState(mmask_t state) {
  if (state & BUTTON1_PRESSED) return TerminalMouse::kLeftPress;
  if (state & BUTTON3_PRESSED) return TerminalMouse::kRightPress;
  if (state & BUTTON4_PRESSED) return TerminalMouse::kWheelUp;
  if (state & BUTTON5_PRESSED) return TerminalMouse::kWheelDown;
  return TerminalMouse::kOther;
}

// The PC's cursor shape: a start line with bit 5 set hides it; three or more
// scan lines make a block, fewer an underline.
bool CursorHidden(const VideoState& video) {
  return !video.cursor_visible || (video.cursor_start & 0x20) != 0;
}
bool CursorTall(const VideoState& video) { return video.cursor_end - video.cursor_start >= 3; }

std::string TerminalString(const char* name) {
  const char* text = tigetstr(name);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): tigetstr's "not a string capability"
  if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return {};
  return text;
}

}  // namespace

struct TerminalHost::State {
  int in_fd = 0;
  std::function<void()> quit_while_small;
  FILE* in = nullptr;
  FILE* out = nullptr;
  SCREEN* screen = nullptr;
  std::string old_ctype;
  bool active = false;

  TerminalPalette palette = TerminalPalette::kMono;
  int colour_pairs = 0;
  // A locale that is not UTF-8: boxes through the line-drawing set, other
  // glyphs as the locale has them or as plain characters.
  bool narrow = false;
  std::array<NarrowGlyph, 256> narrow_glyphs{};
  std::uint8_t margin_attr = 0x11;
  std::string cursor_style;        // terminfo Ss (xterm DECSCUSR), may be empty
  std::string cursor_style_reset;  // terminfo Se

  // What the terminal shows now. On a terminal larger than 80 x 25 the
  // screen stands in its middle, `left` columns and `top` rows in.
  bool too_small = false;
  int left = 0;
  int top = 0;
  bool full_redraw = true;
  bool drawn_any = false;
  std::uint64_t drawn_generation = 0;
  std::array<Cell, kScreenCols * kScreenRows> drawn{};
  int cursor_visibility = -1;  // last curs_set value
  int cursor_shape = -1;       // last DECSCUSR value
  const VideoState* last_video = nullptr;

  // Input read but not yet taken.
  std::vector<TerminalInput> pending;
  std::deque<QueuedKey> queue;
  bool input_closed = false;

  void Start(const TerminalOptions& options);
  void Restore();

  void Draw(const VideoState& video);
  void DrawCell(int index, const Cell& cell);
  void DrawCursor(const VideoState& video);
  void SendCursorShape(const VideoState& video);
  void WriteControl(const char* text);
  void DrawTooSmall();
  void DrawMargin();
  void FollowLayout();
  void OnResize();
  void FollowTerminalSize();

  std::optional<TerminalInput> ReadRaw(int timeout_ms);
  void Pump(int timeout_ms);
  bool Closed();
};

namespace {

void RestoreActiveTerminal() {
  if (g_active != nullptr) g_active->Restore();
}

// A stream on a copy of the descriptor, so closing it leaves the caller's
// descriptor open.
FILE* OpenCopy(int fd, const char* mode) {
  const int copy = ::dup(fd);
  if (copy < 0) return nullptr;
  FILE* stream = ::fdopen(copy, mode);
  if (stream == nullptr) ::close(copy);
  return stream;
}

// The user's character set; true when it is UTF-8.
bool UseUserCtype() {
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// The locale's character set has the character.
bool Representable(char32_t ch) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, static_cast<wchar_t>(ch), &state) != static_cast<std::size_t>(-1);
}

}  // namespace

void TerminalHost::State::Start(const TerminalOptions& options) {
  if (g_active != nullptr) throw TerminalUnavailable(kSecondHostText);
  if (!::isatty(options.input_fd) || !::isatty(options.output_fd)) {
    throw TerminalUnavailable(kNotATerminalText);
  }
  // Before ncurses starts: it takes over these signals only when nobody has.
  InstallTerminationSignals();

  in_fd = options.input_fd;
  quit_while_small = options.quit_while_small;
  margin_attr = options.margin_attr;
  old_ctype = std::setlocale(LC_CTYPE, nullptr);
  narrow = !UseUserCtype();
  if (narrow) {
    for (int byte = 0; byte < 256; ++byte) {
      narrow_glyphs[static_cast<std::size_t>(byte)] =
          NarrowGlyphFor(static_cast<std::uint8_t>(byte), Representable);
    }
  }

  in = OpenCopy(options.input_fd, "r");
  out = OpenCopy(options.output_fd, "w");
  const char* term = options.term.empty() ? nullptr : options.term.c_str();
  // ncurses loses memory when newterm fails on an unknown type: ask first.
  const TerminalKind kind = ProbeTerminal(term, options.output_fd);
  if (in != nullptr && out != nullptr && kind == TerminalKind::kUsable) {
    use_tioctl(TRUE);  // the real window size, not a stale LINES/COLUMNS
    screen = newterm(term, out, in);
  }
  if (screen == nullptr) {
    if (in != nullptr) std::fclose(in);
    if (out != nullptr) std::fclose(out);
    in = out = nullptr;
    std::setlocale(LC_CTYPE, old_ctype.c_str());
    throw TerminalUnavailable(kind == TerminalKind::kNoCursorAddressing ? kNoCursorText
                                                                        : kUnknownTerminalText);
  }
  set_term(screen);
  active = true;
  g_active = this;
  InstallSafetyNet();

  raw();  // Ctrl+C, Ctrl+Q, Ctrl+S and Ctrl+Z are keys of the program
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(kEscDelayMs);  // after newterm, which reads $ESCDELAY
  mousemask(kMouseEvents, nullptr);
  mouseinterval(0);  // report presses at once, no click detection

  const char* no_color = std::getenv("NO_COLOR");
  if (has_colors() && (no_color == nullptr || no_color[0] == '\0')) start_color();
  palette = ChooseTerminalPalette(has_colors(), COLORS, COLOR_PAIRS, no_color);
  colour_pairs = COLOR_PAIRS;
  if (palette != TerminalPalette::kMono) {
    const int foregrounds = palette == TerminalPalette::kSixteen ? 16 : 8;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < foregrounds; ++fg) {
        const int pair = PairForColours(fg, bg, palette, colour_pairs);
        if (pair != 0) init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
      }
    }
  }
  SetColourDisplay(palette != TerminalPalette::kMono);

  cursor_style = TerminalString("Ss");
  cursor_style_reset = TerminalString("Se");
  FollowLayout();
  werase(stdscr);
}

void TerminalHost::State::FollowLayout() {
  too_small = LINES < kScreenRows || COLS < kScreenCols;
  left = too_small ? 0 : (COLS - kScreenCols) / 2;
  top = too_small ? 0 : (LINES - kScreenRows) / 2;
}

void TerminalHost::State::Restore() {
  if (!active) return;
  active = false;
  if (g_active == this) g_active = nullptr;
  curs_set(1);
  mousemask(0, nullptr);
  endwin();
  if (cursor_shape >= 0 && !cursor_style_reset.empty()) WriteControl(cursor_style_reset.c_str());
  delscreen(screen);
  screen = nullptr;
  std::fclose(in);
  std::fclose(out);
  in = out = nullptr;
  std::setlocale(LC_CTYPE, old_ctype.c_str());
}

namespace {

// The ncurses character of a cell: `glyph` in the attribute's style.
cchar_t StyledChar(char32_t glyph, bool line_drawing, std::uint8_t attr, TerminalPalette palette,
                   int colour_pairs) {
  const TerminalStyle style = StyleForAttr(attr, palette);
  attr_t attrs = A_NORMAL;
  if (style.bold) attrs |= A_BOLD;
  if (style.blink) attrs |= A_BLINK;
  if (style.reverse) attrs |= A_REVERSE;
  if (style.underline) attrs |= A_UNDERLINE;
  if (line_drawing) attrs |= A_ALTCHARSET;
  const int pair =
      palette == TerminalPalette::kMono ? 0 : PairForColours(style.fg, style.bg, palette, colour_pairs);
  const wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
  cchar_t cc{};
  setcchar(&cc, text, attrs, static_cast<short>(pair), nullptr);
  return cc;
}

}  // namespace

void TerminalHost::State::DrawCell(int index, const Cell& cell) {
  // Every byte is drawn as its glyph, never sent as it is.
  NarrowGlyph glyph{Cp437ToUnicode(cell.ch), false};
  if (narrow) glyph = narrow_glyphs[cell.ch];
  const cchar_t cc = StyledChar(glyph.ch, glyph.line_drawing, cell.attr, palette, colour_pairs);
  // The bottom right cell cannot advance the cursor and reports an error,
  // but is drawn.
  mvwadd_wch(stdscr, top + index / kScreenCols, left + index % kScreenCols, &cc);
}

void TerminalHost::State::DrawMargin() {
  if (LINES == kScreenRows && COLS == kScreenCols) return;
  const cchar_t blank = StyledChar(' ', false, margin_attr, palette, colour_pairs);
  for (int row = 0; row < LINES; ++row) {
    const bool inside = row >= top && row < top + kScreenRows;
    for (int col = 0; col < COLS; ++col) {
      if (inside && col >= left && col < left + kScreenCols) {
        col = left + kScreenCols - 1;
        continue;
      }
      mvwadd_wch(stdscr, row, col, &blank);
    }
  }
}

void TerminalHost::State::DrawCursor(const VideoState& video) {
  int visibility = 0;
  if (!CursorHidden(video)) visibility = CursorTall(video) && cursor_style.empty() ? 2 : 1;
  if (visibility != cursor_visibility) {
    curs_set(visibility);
    cursor_visibility = visibility;
  }
  wmove(stdscr, top + video.cursor_row - 1, left + video.cursor_col - 1);
}

void TerminalHost::State::SendCursorShape(const VideoState& video) {
  if (cursor_visibility == 0 || cursor_style.empty()) return;
  const int shape = CursorTall(video) ? 1 : 3;  // blinking block or underline, as on the PC
  if (shape == cursor_shape) return;
  WriteControl(tiparm(cursor_style.c_str(), shape));
  cursor_shape = shape;
}

// A control string of our own, after ncurses has sent what it buffered.
void TerminalHost::State::WriteControl(const char* text) {
  if (text == nullptr) return;
  std::fputs(text, out);
  std::fflush(out);
}

void TerminalHost::State::Draw(const VideoState& video) {
  last_video = &video;
  if (!active) return;
  if (too_small) {
    if (full_redraw) DrawTooSmall();
    return;
  }
  const bool all = full_redraw || !drawn_any;
  if (!all && video.generation == drawn_generation) return;
  if (all) {
    werase(stdscr);
    DrawMargin();
  }
  for (int i = 0; i < kScreenCols * kScreenRows; ++i) {
    const Cell& cell = video.cells[static_cast<std::size_t>(i)];
    if (all || cell != drawn[static_cast<std::size_t>(i)]) {
      DrawCell(i, cell);
      drawn[static_cast<std::size_t>(i)] = cell;
    }
  }
  DrawCursor(video);
  wnoutrefresh(stdscr);
  doupdate();
  SendCursorShape(video);
  drawn_generation = video.generation;
  drawn_any = true;
  full_redraw = false;
}

void TerminalHost::State::DrawTooSmall() {
  werase(stdscr);
  const std::vector<std::string> lines = TooSmallMessage(COLS, LINES);
  for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < LINES; ++i) {
    mvwaddnstr(stdscr, static_cast<int>(i), 0, lines[i].c_str(), COLS);
  }
  curs_set(0);
  cursor_visibility = 0;
  wnoutrefresh(stdscr);
  doupdate();
  full_redraw = false;
}

void TerminalHost::State::OnResize() {
  // ncurses has already taken the new size into LINES and COLS.
  FollowLayout();
  full_redraw = true;
  if (too_small) {
    DrawTooSmall();
  } else if (last_video != nullptr) {
    Draw(*last_video);
  }
}

void TerminalHost::State::FollowTerminalSize() {
  winsize size{};
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (size.ws_row == LINES && size.ws_col == COLS) return;
  resize_term(size.ws_row, size.ws_col);
  OnResize();
}

std::optional<TerminalInput> TerminalHost::State::ReadRaw(int timeout_ms) {
  wtimeout(stdscr, timeout_ms);
  wint_t ch = 0;
  const int result = wget_wch(stdscr, &ch);
  if (result == ERR) return std::nullopt;
  if (result != KEY_CODE_YES) return TerminalInput::Char(static_cast<char32_t>(ch));
  if (ch == KEY_RESIZE) {
    OnResize();
    return std::nullopt;
  }
  if (ch == KEY_MOUSE) {
    MEVENT event{};
    if (getmouse(&event) != OK) return std::nullopt;
    return TerminalInput::Mouse(MouseFromState(event.bstate), event.x, event.y);
  }
  const char* name = keyname(static_cast<int>(ch));
  return TerminalInput::Key(name != nullptr ? name : "");
}

void TerminalHost::State::Pump(int timeout_ms) {
  std::optional<TerminalInput> first = ReadRaw(timeout_ms);
  if (!first) return;
  // ncurses reports a resize only when no input waits; a key typed just
  // after the terminal grew must not be dropped as typed blind.
  if (too_small) FollowTerminalSize();
  pending.push_back(std::move(*first));
  while (!pending.empty()) {
    // What arrived together with an Esc belongs to it: the letter of
    // Alt+letter, or the rest of a key sequence ncurses did not know.
    if (IsTerminalEsc(pending.front())) {
      while (pending.size() < kEscBurstLimit) {
        std::optional<TerminalInput> next = ReadRaw(0);
        if (!next) break;
        pending.push_back(std::move(*next));
      }
    }
    const DecodedKey key = DecodeTerminalKey(pending);
    const std::size_t used = std::max<std::size_t>(key.used, 1);
    pending.erase(pending.begin(),
                  pending.begin() + static_cast<std::ptrdiff_t>(std::min(used, pending.size())));
    if (key.code < 0) continue;
    if (too_small) {
      // Typed blind, so dropped; but the user can always leave: Ctrl+Q and
      // Ctrl+C end the program as a termination signal does, through the
      // exit handlers, which write the cards.
      if (key.code == keys::kCtrlQ || key.code == keys::Ctrl('C')) {
        if (quit_while_small) {
          quit_while_small();
        } else {
          SetTerminationRequested(true);
        }
      }
      continue;
    }
    std::optional<ScreenPlace> place;
    if (key.x >= 0 && key.y >= 0) place = ScreenPlace{key.x - left + 1, key.y - top + 1};
    if (queue.size() < kKeyQueueLimit) queue.push_back({key.code, place});
  }
}

bool TerminalHost::State::Closed() {
  if (!active) return true;
  if (!input_closed && HungUp(in_fd)) input_closed = true;
  return input_closed;
}

TerminalHost::TerminalHost(const TerminalOptions& options) : state_(std::make_unique<State>()) {
  state_->Start(options);
}

TerminalHost::~TerminalHost() { state_->Restore(); }

void TerminalHost::Restore() { state_->Restore(); }

void TerminalHost::Present(const VideoState& video) { state_->Draw(video); }

int TerminalHost::WaitKey(int timeout_ms) {
  State& s = *state_;
  std::uint64_t now = SteadyMillis();
  const std::uint64_t deadline = now + static_cast<std::uint64_t>(std::max(timeout_ms, 0));
  for (;;) {
    if (!s.queue.empty()) {
      const QueuedKey key = s.queue.front();
      s.queue.pop_front();
      SetClickPlace(key.place);
      return key.code;
    }
    if (TerminationRequested() || s.Closed()) return -1;
    s.Pump(static_cast<int>(std::min<std::uint64_t>(deadline - now, kStepMs)));
    if (!s.queue.empty()) continue;
    now = SteadyMillis();
    if (now >= deadline) return -1;
  }
}

bool TerminalHost::KeyWaiting() {
  State& s = *state_;
  if (s.queue.empty() && !s.Closed()) s.Pump(0);
  return !s.queue.empty();
}

void TerminalHost::FlushKeys() {
  State& s = *state_;
  if (s.active) flushinp();
  s.pending.clear();
  s.queue.clear();
}

bool TerminalHost::InputClosed() {
  State& s = *state_;
  return s.queue.empty() && s.Closed();
}

void TerminalHost::Sleep(int ms) {
  State& s = *state_;
  std::uint64_t now = SteadyMillis();
  const std::uint64_t deadline = now + static_cast<std::uint64_t>(std::max(ms, 0));
  while (now < deadline && !TerminationRequested()) {
    const int step = static_cast<int>(std::min<std::uint64_t>(deadline - now, kStepMs));
    if (s.Closed()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(step));
    } else {
      s.Pump(step);  // keys typed meanwhile wait in the queue; a resize redraws
    }
    now = SteadyMillis();
  }
}

std::uint64_t TerminalHost::Millis() { return SteadyMillis(); }

DateTime TerminalHost::Now() { return RealNow(); }

void TerminalHost::Tone(int, int) {
  if (state_->active) beep();
}

std::vector<std::string> TooSmallMessage(int cols, int rows) {
  const std::string text = "Cardello needs a terminal of at least 80 x 25; this one is " +
                           std::to_string(cols) + "x" + std::to_string(rows) + ". Please enlarge it.";
  const std::size_t width = static_cast<std::size_t>(std::max(cols, 1));
  std::vector<std::string> lines;
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = std::min(text.find(' ', pos), text.size());
    std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    while (word.size() > width) {  // a word wider than the terminal is cut
      if (!line.empty()) lines.push_back(std::exchange(line, {}));
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (!line.empty() && line.size() + 1 + word.size() > width) lines.push_back(std::exchange(line, {}));
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

namespace {

// Runs the rest of the exit chain and gives the code it ends with. A handler
// that waits for a key on a terminal that is gone only loses its wait.
int FinishExitChain(int code) {
  for (;;) {
    try {
      EndProgram(code);
    } catch (const ProgramEnd& end) {
      return end.code;
    } catch (const InputExhausted&) {
    }
  }
}

class InstalledHost {
 public:
  explicit InstalledHost(Host* host) { SetHost(host); }
  ~InstalledHost() { SetHost(nullptr); }
  InstalledHost(const InstalledHost&) = delete;
  InstalledHost& operator=(const InstalledHost&) = delete;
};

}  // namespace

int RunWithTerminal(const std::function<int()>& body, const TerminalOptions& options) {
  InstallTerminationSignals();
  TerminalHost host(options);
  InstalledHost installed(&host);
  try {
    const int code = body();
    return FinishExitChain(code);  // a normal end runs the exit handlers too
  } catch (const ProgramEnd& end) {
    return end.code;
  } catch (const InputExhausted&) {
    return FinishExitChain(0);
  }
}

}  // namespace platform
