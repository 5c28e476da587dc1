// The terminal host on a pseudo-terminal: the test plays the terminal,
// typing bytes into it and reading what the host draws.
#include "platform/terminal/terminal_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/exit_chain.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/video.h"

#define NCURSES_NOMACROS 1
#include <curses.h>
#include <vterm.h>

namespace {

namespace keys = platform::keys;
using platform::TerminalHost;
using platform::TerminalOptions;
using platform::TerminalUnavailable;

// A pseudo-terminal whose far end the test holds. Everything the host writes
// is collected (unread output would fill the terminal and block the host).
class Pty {
 public:
  // Any failure up to unlockpt returns early with slave_ still -1 and no thread running, so ok()
  // reports it and the destructor has nothing to join. O_NOCTTY keeps the pseudo-terminal from
  // becoming the controlling terminal of the test process. The reader starts last because Drain
  // uses master_ without a lock.
  explicit Pty(int cols = 80, int rows = 25) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    Resize(cols, rows);
    reader_ = std::thread([this] { Drain(); });
  }
  // The reader is joined inside HangUp before any member is destroyed. When a test has already
  // hung up, the second call finds no joinable thread and no open descriptor and does nothing.
  ~Pty() {
    HangUp();
    if (slave_ >= 0) ::close(slave_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  // One descriptor serves as both input and output, and it stays owned by this object, so a Pty
  // has to outlive the host built on it.
  TerminalOptions Options(const char* term = "xterm-256color") const {
    return TerminalOptions{slave_, slave_, term};
  }
  // ASSERT_EQ returns from the function it stands in, here Type and not the test, so after a short
  // write the test carries on with a failure recorded.
  void Type(std::string_view bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Setting the size on the far end changes what the host reads from its own end. The
  // pseudo-terminal is not the controlling terminal here, so the resize signal has to be raised by
  // the test itself.
  void Resize(int cols, int rows) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  // The terminal goes away, as when its window is closed.
  void HangUp() {
    // Order matters: the flag ends the loop in Drain, the join waits for it, and then the
    // descriptor is closed. Closing first would let the thread poll a number that may already
    // belong to another file.
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  // Bytes typed but not yet read by the host.
  int Unread() const {
    int count = 0;
    ::ioctl(slave_, FIONREAD, &count);
    return count;
  }
  // Returns a copy made under the lock, since the reader thread may append at any moment. Callers
  // can take its size as a mark and later search only what came after.
  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }

 private:
  void Drain() {
    char buffer[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      // The 20 ms limit is what lets the loop notice stop_ when nothing is being written. A
      // timeout, an error and an event without readable data all lead back to that check.
      if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      // The lock covers just the append, so Output() is not held up while the thread waits for
      // data.
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  // Written by the test's thread and read by the reader's, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
};

// Sets or unsets an environment variable for one test.
class ScopedEnv {
 public:
  // The old value is copied because setenv may overwrite or free what getenv points to. A null
  // value unsets the variable, while an empty string sets it to empty; the colour tests need that
  // difference. The name is kept as a pointer and has to outlive the object.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Puts back exactly what was found, and a variable that was not set becomes unset again. Nested
  // objects for one name unwind correctly because locals are destroyed in reverse order.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// What leaving the program must send on xterm: mouse reporting off and the
// alternate screen left.
constexpr std::string_view kMouseOff = "\x1b[?1006;1000l";
constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";

// Polls every 10 ms for at most about 10 seconds, because output arrives through another thread.
// The condition is tested before the clock, so one that already holds returns at once and the full
// wait is spent just on a failure.
bool Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Stops at the first negative result, so a missing key gives a shorter list. The caller's
// comparison then shows which keys did arrive instead of hanging.
std::vector<int> ReadKeys(TerminalHost& host, std::size_t count) {
  std::vector<int> got;
  while (got.size() < count) {
    const int key = host.WaitKey(5000);
    if (key < 0) break;
    got.push_back(key);
  }
  return got;
}

// The termination flag, the colour setting and the installed host are process-wide, so they are
// reset around each test. Hosts are locals of the test bodies, which means they are gone before
// TearDown runs and before pty_ is destroyed.
class TerminalHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
    // half-opened terminal.
    ASSERT_TRUE(pty_.ok()) << "no pseudo-terminal available";
    platform::SetTerminationRequested(false);
  }
  void TearDown() override {
    platform::SetTerminationRequested(false);
    platform::SetColourDisplay(true);
    platform::SetHost(nullptr);
  }

  Pty pty_;
  // Unset for every test here, so that a NO_COLOR in the developer's shell can't switch the host
  // to monochrome.
  ScopedEnv no_color_{"NO_COLOR", nullptr};
};

TEST_F(TerminalHostTest, KeysThroughTheTerminalDescription) {
  // The cases share one host and run in order: each mouse release follows the press before it. A
  // release has no key to wait for, so a z is typed behind it; reading one key and getting z
  // proves the release made none.
  struct Case {
    const char* what;
    std::string_view bytes;
    std::vector<int> codes;
  } const cases[] = {
      {"F1", "\x1bOP", {keys::kF1}},
      {"F10", "\x1b[21~", {keys::kF10}},
      {"arrows in keypad mode", "\x1bOA\x1bOD", {keys::kUp, keys::kLeft}},
      {"Home and End", "\x1bOH\x1bOF", {keys::kHome, keys::kEnd}},
      {"PgUp, PgDn, Ins, Del",
       "\x1b[5~\x1b[6~\x1b[2~\x1b[3~",
       {keys::kPgUp, keys::kPgDn, keys::kIns, keys::kDel}},
      {"Ctrl+Home, Ctrl+End", "\x1b[1;5H\x1b[1;5F", {keys::kCtrlHome, keys::kCtrlEnd}},
      {"Ctrl+Left, Ctrl+Right", "\x1b[1;5D\x1b[1;5C", {keys::kCtrlLeft, keys::kCtrlRight}},
      {"Shift+Tab", "\x1b[Z", {keys::kShiftTab}},
      {"Alt+A",
       "\x1b"
       "a",
       {keys::Alt('A')}},
      {"lone Esc", "\x1b", {keys::kEsc}},
      {"VT220 Home unknown to xterm's description", "\x1b[1~", {keys::kHome}},
      {"Enter, Backspace, Tab, Ctrl+Q",
       "\r\x7f\t\x11",
       {keys::kEnter, keys::kBackspace, keys::kTab, keys::kCtrlQ}},
      {"U umlaut and a Euro sign", "\xc3\x9c\xe2\x82\xac", {keys::KeyForByte(0x9A), keys::kRefusedChar}},
      // A button's press and release never come in one read from a person.
      {"left button", "\x1b[<0;3;4M", {keys::kMouseLeftButton}},
      {"its release makes no key", "\x1b[<0;3;4mz", {'z'}},
      {"right button", "\x1b[<2;3;4M", {keys::kMouseRightButton}},
      {"its release makes no key", "\x1b[<2;3;4mz", {'z'}},
      {"wheel up", "\x1b[<64;1;1M", {keys::kMouseUp}},
      {"wheel down", "\x1b[<65;1;1M", {keys::kMouseDown}},
  };
  TerminalHost host(pty_.Options());
  for (const Case& c : cases) {
    pty_.Type(c.bytes);
    EXPECT_EQ(ReadKeys(host, c.codes.size()), c.codes) << c.what;
    // Without this check a surplus key would be read by the next case and reported under the wrong
    // name.
    EXPECT_FALSE(host.KeyWaiting()) << c.what << " left a key behind";
  }
}

TEST_F(TerminalHostTest, EscapeDelayIsShortWhateverTheEnvironmentSays) {
  // ncurses takes its escape delay from this variable, so it has to be set before the host is
  // constructed.
  ScopedEnv slow("ESCDELAY", "1000");
  TerminalHost host(pty_.Options());
  // The delay is in milliseconds. It is how long ncurses waits after an Esc byte for the rest of a
  // sequence, so a long one would make the Esc key feel slow.
  EXPECT_LE(get_escdelay(), 50);
  pty_.Type("\x1b");
  EXPECT_EQ(host.WaitKey(5000), keys::kEsc);
}

TEST_F(TerminalHostTest, KeyWaitingKeepsTheKeyAndFlushDropsIt) {
  TerminalHost host(pty_.Options());
  pty_.Type("x");
  ASSERT_TRUE(Eventually([&] { return host.KeyWaiting(); }));
  // Asked a second time on purpose: if looking for a key consumed it, this would be false and the
  // read below would find nothing.
  EXPECT_TRUE(host.KeyWaiting());
  EXPECT_EQ(host.WaitKey(0), 'x');

  pty_.Type("y");
  // The flush has to come after the key's arrival is confirmed. Flushing too early would drop
  // nothing, and y would turn up afterwards.
  ASSERT_TRUE(Eventually([&] { return host.KeyWaiting(); }));
  host.FlushKeys();
  EXPECT_FALSE(host.KeyWaiting());
  EXPECT_EQ(host.WaitKey(0), -1);
}

TEST_F(TerminalHostTest, DataBytesAreDrawnAsGlyphsNeverAsControls) {
  TerminalHost host(pty_.Options());
  platform::ResetVideo();
  // As controls these bytes would set the window title and clear the screen. The literal is split
  // after \x9b because the 2 would otherwise be read as another hex digit.
  const std::string data =
      "\x1b]0;title\x07\x9b"
      "2J";
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Columns count from 1, so byte i goes to column i + 1. The cast keeps 0x9b from turning
    // negative where char is signed.
    platform::PutChar(static_cast<int>(i) + 1, 1, static_cast<std::uint8_t>(data[i]), 0x07);
  }
  platform::PutChar(1, 2, 201, 0x4F);
  host.Present(platform::Video());
  // The drawing may reach the terminal in several pieces: wait for all of it,
  // ESC, BEL and CSI as their glyphs and the box corner.
  const auto has = [&](std::string_view text) { return pty_.Output().find(text) != std::string::npos; };
  ASSERT_TRUE(Eventually([&] { return has("\u2190]0;title") && has("\u2022\u00a22J") && has("\u2554"); }))
      << pty_.Output();
  const std::string out = pty_.Output();
  // Searches for the whole title sequence and not for a bare ESC, since the host's own drawing is
  // full of ESC bytes.
  EXPECT_EQ(out.find("\x1b]0;title"), std::string::npos);
  EXPECT_EQ(out.find('\x07'), std::string::npos);
}

TEST_F(TerminalHostTest, CursorShapeVisibilityAndBell) {
  // Each step starts from the state the one before left. The cursor is already hidden by the 0x26
  // step, shown again by the block, then hidden and shown through the visible flag alone.
  struct Step {
    std::uint8_t start, end;
    bool visible;
    std::string_view sent;  // xterm: DECSCUSR for the shape, civis/cnorm for visibility
  } const steps[] = {
      {6, 7, true, "\x1b[3 q"},      // two scan lines: underline
      {0x26, 7, true, "\x1b[?25l"},  // start line bit 5 hides it, as on the PC
      {0, 7, true, "\x1b[1 q"},      // the whole cell: block
      {0, 7, false, "\x1b[?25l"},   {0, 7, true, "\x1b[?25h"},
  };
  TerminalHost host(pty_.Options());
  platform::ResetVideo();
  for (const Step& step : steps) {
    // Taken before the change, so the search starts behind older output. The hide sequence is
    // expected twice, and without the mark its first appearance would satisfy the second step.
    const std::size_t mark = pty_.Output().size();
    platform::SetCursorShape(step.start, step.end);
    platform::SetCursorVisible(step.visible);
    host.Present(platform::Video());
    EXPECT_TRUE(Eventually([&] { return pty_.Output().find(step.sent, mark) != std::string::npos; }))
        << "shape " << int{step.start} << ".." << int{step.end};
  }
  const std::size_t mark = pty_.Output().size();
  host.Tone(800, 150);
  EXPECT_TRUE(Eventually([&] { return pty_.Output().find('\x07', mark) != std::string::npos; }));
}

TEST_F(TerminalHostTest, ColourOrMonochromeIsChosenAtStart) {
  struct Case {
    const char* term;
    const char* no_color;
    bool colour;
  } const cases[] = {
      {"xterm-256color", nullptr, true}, {"xterm", nullptr, true},  // 8 colours, bright ones as bold
      {"xterm-256color", "1", false},    {"xterm-256color", "", true}, {"vt100", nullptr, false},
  };
  for (const Case& c : cases) {
    ScopedEnv no_color("NO_COLOR", c.no_color);
    // Set to the opposite of the expected answer first, so the check passes just when constructing
    // the host has really chosen the value.
    platform::SetColourDisplay(!c.colour);
    TerminalHost host(pty_.Options(c.term));
    EXPECT_EQ(platform::IsColourDisplay(), c.colour)
        << c.term << " with NO_COLOR " << (c.no_color ? c.no_color : "unset");
  }
}

TEST_F(TerminalHostTest, TooSmallTerminalDropsKeysUntilItGrows) {
  // Shrunk before the host exists, so the host meets the small size at its start and not through a
  // resize signal.
  pty_.Resize(60, 20);
  TerminalHost host(pty_.Options());
  platform::ResetVideo();
  platform::PutChar(1, 1, 201, 0x07);
  host.Present(platform::Video());
  ASSERT_TRUE(Eventually([&] {
    return pty_.Output().find("60x20. Please enlarge it.") != std::string::npos;
  })) << pty_.Output();

  pty_.Type("x");
  // Confirms that the byte has arrived before the read. Otherwise -1 could simply mean that
  // nothing had come yet, and the zero count afterwards would not prove that the key was taken and
  // dropped.
  ASSERT_TRUE(Eventually([&] { return pty_.Unread() > 0; }));
  EXPECT_EQ(host.WaitKey(300), -1);  // read and dropped
  EXPECT_EQ(pty_.Unread(), 0);

  // The new size has to be in place before the signal is raised. Present is not called again, so
  // the corner must come from the picture handed over while the terminal was too small.
  pty_.Resize(80, 25);
  std::raise(SIGWINCH);  // the far end of a real terminal would send it
  pty_.Type("y");
  EXPECT_EQ(host.WaitKey(5000), 'y');
  EXPECT_TRUE(Eventually([&] { return pty_.Output().find("\u2554") != std::string::npos; }));
}

TEST_F(TerminalHostTest, WaitsEndEarlyWhenTerminationIsRequested) {
  TerminalHost host(pty_.Options());
  // Requested before either wait begins, so both calls must notice a flag that is already set.
  // Together they have to end within 60 seconds.
  platform::SetTerminationRequested(true);
  const auto start = std::chrono::steady_clock::now();
  host.Sleep(600000);
  EXPECT_EQ(host.WaitKey(600000), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST_F(TerminalHostTest, FailsCleanlyWithoutATerminal) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const TerminalOptions tty = pty_.Options();
  // One broken part at a time: a pipe as input, a pipe as output, then an unknown terminal name on
  // good descriptors.
  const TerminalOptions cases[] = {
      {pipe_fds[0], tty.output_fd, tty.term},
      {tty.input_fd, pipe_fds[1], tty.term},
      {tty.input_fd, tty.output_fd, "no-such-terminal"},
  };
  for (const TerminalOptions& options : cases) {
    EXPECT_THROW(TerminalHost host(options), TerminalUnavailable) << options.term;
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);

  // That this construction succeeds also shows that the failed attempts above left nothing
  // claimed. While it lives, a second host on the same terminal must be refused.
  TerminalHost first(pty_.Options());
  EXPECT_THROW(TerminalHost second(pty_.Options()), TerminalUnavailable);
}

TEST_F(TerminalHostTest, HostRestoresTheTerminalWhenDestroyed) {
  {
    TerminalHost host(pty_.Options());
    host.Present(platform::Video());
    EXPECT_TRUE(Eventually([&] { return !pty_.Output().empty(); }));
  }
  ASSERT_TRUE(Eventually([&] { return pty_.Output().find(kLeaveAlternateScreen) != std::string::npos; }))
      << pty_.Output();
  // Looked up without waiting, so the mouse sequence has to arrive no later than the one that
  // leaves the alternate screen.
  EXPECT_NE(pty_.Output().find(kMouseOff), std::string::npos);
  // The terminal is free for the next host.
  EXPECT_NO_THROW(TerminalHost again(pty_.Options()));
}

// RunWithTerminal: each way a run can end runs the exit handlers, gives the
// right code and hands the terminal back.
std::string g_trace;
// The exit handler set below captures nothing, so it reaches the trace and the handler it replaced
// through globals.
platform::ExitHandler g_saved;

TEST_F(TerminalHostTest, RunWithTerminalOnEveryEnd) {
  struct Case {
    const char* what;
    std::function<int()> body;
    int code;
  };
  // The bodies are written before any pseudo-terminal exists, so the last one captures this
  // pointer by reference and sees the value set in the loop.
  Pty* current = nullptr;
  const std::vector<Case> cases = {
      {"normal return", [] { return 6; }, 6},
      {"EndProgram", []() -> int { platform::EndProgram(4); }, 4},
      {"termination signal at a key read",
       []() -> int {
         // The body returns 9 if ReadKey comes back, so the expected 0 proves that the run ended
         // inside the key read.
         std::raise(SIGTERM);
         platform::ReadKey();
         return 9;
       },
       0},
      {"terminal gone without a signal",
       [&current]() -> int {
         current->HangUp();
         platform::ReadKey();
         return 9;
       },
       0},
  };
  for (const Case& c : cases) {
    // A fresh one for each case, because a hung-up pseudo-terminal can't be used again.
    Pty own_pty;
    current = &own_pty;
    g_trace.clear();
    const int code = platform::RunWithTerminal(
        [&c] {
          g_saved = platform::GetExitHandler();
          platform::SetExitHandler([] {
            // Puts the earlier handler back before recording, so the chain goes on with it. The
            // trace must hold the word once; a handler run twice would double it.
            platform::SetExitHandler(g_saved);
            g_trace += "handler";
          });
          return c.body();
        },
        own_pty.Options());
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(g_trace, "handler") << c.what;
    EXPECT_TRUE(platform::CurrentHost().InputClosed()) << c.what << ": the host is still installed";
    // After the hang-up nobody reads the output any more, so there is no farewell sequence to
    // find. The case is recognised by its text, which has to match the table above.
    if (std::string(c.what) != "terminal gone without a signal") {
      EXPECT_TRUE(Eventually([&] {
        return own_pty.Output().find(kLeaveAlternateScreen) != std::string::npos;
      })) << c.what;
    }
  }
}

// The screen a terminal shows after the bytes the host wrote, as libvterm
// plays them. Columns and rows from 1.
class EmulatedScreen {
 public:
  EmulatedScreen(int cols, int rows, std::string_view bytes) : vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    vterm_input_write(vt_, bytes.data(), bytes.size());
  }
  ~EmulatedScreen() { vterm_free(vt_); }
  EmulatedScreen(const EmulatedScreen&) = delete;
  EmulatedScreen& operator=(const EmulatedScreen&) = delete;

  char32_t Glyph(int col, int row) const { return Cell(col, row).chars[0]; }
  // The background's colour number, -1 for the terminal's default.
  int Background(int col, int row) const {
    VTermScreenCell cell = Cell(col, row);
    if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) return -1;
    return VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -2;
  }
  std::pair<int, int> Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.col + 1, pos.row + 1};
  }

 private:
  VTermScreenCell Cell(int col, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    return cell;
  }

  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
};

// Waits until the host has written everything (nothing new for a while).
std::string SettledOutput(Pty& pty) {
  std::string last = pty.Output();
  for (int i = 0; i < 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string now = pty.Output();
    if (now == last && !now.empty()) return now;
    last = std::move(now);
  }
  return last;
}

// A terminal larger than 80 x 25: the screen in the middle, the margin in
// the desktop's blue, the cursor and the mouse's places moved with it.
TEST(TerminalCases, ALargerTerminalShowsTheScreenInItsMiddle) {
  Pty pty(120, 40);
  ASSERT_TRUE(pty.ok());
  ScopedEnv no_color("NO_COLOR", nullptr);
  TerminalHost host(pty.Options());
  platform::ResetVideo();
  platform::PutChar(1, 1, 201, 0x1F);
  platform::PutChar(80, 25, 188, 0x1F);
  platform::PutChar(40, 13, 'X', 0x4F);
  platform::SetCursorPos(5, 22);
  host.Present(platform::Video());
  const std::string out = SettledOutput(pty);
  const EmulatedScreen screen(120, 40, out);
  // 20 columns and 7 rows in.
  EXPECT_EQ(screen.Glyph(21, 8), U'╔');
  EXPECT_EQ(screen.Glyph(100, 32), U'╝');
  EXPECT_EQ(screen.Glyph(60, 20), U'X');
  EXPECT_EQ(screen.Background(60, 20), 1);  // PC red is the terminal's 1
  for (const auto& [col, row] : {std::pair{1, 1}, {20, 20}, {101, 20}, {120, 40}, {60, 7}, {60, 33}}) {
    EXPECT_EQ(screen.Background(col, row), 4) << col << "," << row;  // the margin: blue
  }
  EXPECT_EQ(screen.Background(21, 9), 0) << "the screen's own black";
  EXPECT_EQ(screen.Cursor(), (std::pair{25, 29}));

  const struct {
    std::string at;  // a terminal column and row from 1
    platform::ScreenPlace place;
  } clicks[] = {{"26;10", {6, 3}}, {"100;32", {80, 25}}, {"5;5", {-15, -2}}};
  for (const auto& click : clicks) {
    pty.Type("\x1b[<0;" + click.at + "M");
    EXPECT_EQ(host.WaitKey(5000), keys::kMouseLeftButton) << click.at;
    EXPECT_EQ(platform::ClickPlace(), click.place) << click.at;
    pty.Type("\x1b[<0;" + click.at + "mz");  // the release makes no key
    EXPECT_EQ(host.WaitKey(5000), 'z');
  }
  pty.Type("a");
  EXPECT_EQ(host.WaitKey(5000), 'a');
  EXPECT_EQ(platform::ClickPlace(), std::nullopt) << "a key has no place";
}

// A person's release comes in a read of its own: it makes no key, and the
// keys after it still come in time (ncurses once waited on in its read for
// an event it would report). The middle button makes no key either.
TEST_F(TerminalHostTest, ButtonsReadApartFromTheirPressesLeaveTheReaderGoing) {
  TerminalHost host(pty_.Options());
  const std::string_view alone[] = {"\x1b[<0;26;10m", "\x1b[<1;26;10M", "\x1b[<1;26;10m", "\x1b[<2;1;1m"};
  pty_.Type("\x1b[<0;26;10M");
  EXPECT_EQ(host.WaitKey(5000), keys::kMouseLeftButton);
  for (std::string_view bytes : alone) {
    pty_.Type(bytes);
    EXPECT_EQ(host.WaitKey(200), -1) << bytes.substr(1);
    const auto start = std::chrono::steady_clock::now();
    pty_.Type("q");
    EXPECT_EQ(host.WaitKey(3000), 'q') << "after " << bytes.substr(1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
}

// A locale that is not UTF-8: no byte of UTF-8 reaches the terminal; boxes
// and shades come through its line-drawing set, other glyphs as plain
// characters.
TEST(TerminalCases, WithoutAUtf8LocaleBoxesUseTheLineDrawingSet) {
  ScopedEnv locale("LC_ALL", "C");
  Pty pty;
  ASSERT_TRUE(pty.ok());
  TerminalHost host(pty.Options());
  platform::ResetVideo();
  const std::uint8_t shown[] = {201, 205, 187, 177, 219, 250, 154, 16, 'a'};
  for (std::size_t i = 0; i < std::size(shown); ++i) {
    platform::PutChar(static_cast<int>(i) + 1, 3, shown[i], 0x07);
  }
  host.Present(platform::Video());
  const std::string out = SettledOutput(pty);
  EXPECT_EQ(
      std::count_if(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }), 0);
  const EmulatedScreen screen(80, 25, out);
  const char32_t want[] = {U'┌', U'─', U'┐', U'▒', U'#', U'.', U'U', U'>', U'a'};
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(screen.Glyph(static_cast<int>(i) + 1, 3), want[i]) << "byte " << int{shown[i]};
  }
}

// A terminal that cannot move its cursor is refused before anything is
// written to it.
TEST(TerminalCases, ADumbTerminalIsRefusedWithAMessage) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  try {
    TerminalHost host(pty.Options("dumb"));
    ADD_FAILURE() << "a dumb terminal was taken";
  } catch (const TerminalUnavailable& e) {
    EXPECT_NE(std::string(e.what()).find("it cannot move its cursor"), std::string::npos) << e.what();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(pty.Output(), "");
  EXPECT_NO_THROW(TerminalHost usable(pty.Options()));
}

TEST(TerminalHostMessage, TooSmallMessageIsWrappedToTheTerminal) {
  for (const int cols : {100, 79, 40, 20, 10, 8, 1}) {
    // At 100 columns this is 85 characters and fits one line, as the last check expects; at 79
    // columns it is 84 and has to wrap.
    const std::string text = "Cardello needs a terminal of at least 80 x 25; this one is " +
                             std::to_string(cols) + "x10. Please enlarge it.";
    const std::vector<std::string> lines = platform::TooSmallMessage(cols, 10);
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(cols)) << cols << ": " << line;
      // Joined with one space, so the result equals the text if each break replaces exactly one
      // space. A word split at a very narrow width would gain a space, which is why this
      // comparison is left out there.
      joined += (joined.empty() ? "" : " ") + line;
    }
    // Words are kept whole where they fit.
    if (cols >= 10) {
      EXPECT_EQ(joined, text) << cols;
    }
  }
  EXPECT_EQ(platform::TooSmallMessage(100, 10).size(), 1u);
}

}  // namespace
