// A small program on the terminal host alone, for the end-to-end tests: it
// fills cells that are easy to get wrong on a terminal (box corners, shades,
// colours, blink, bytes that are control characters elsewhere), shows the
// code of every key it reads, and ends on F10 (through the exit chain, with
// the exit code given by --exit-code) or Ctrl+Q (a normal return). F8 leaves
// through exit(2) and F9 through an exception nobody catches, the two ends
// that bypass the host's destructor.
//
//   host_demo [--marker FILE] [--exit-code N]
//
// The exit handler appends "exit handlers ran" to FILE; after the terminal is
// given back main appends "ended with code N".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/exit_chain.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/terminal/terminal_host.h"
#include "platform/video.h"

namespace {

std::string g_marker;
platform::ExitHandler g_saved_handler;

void AppendMarker(std::string_view line) {
  if (g_marker.empty()) return;
  std::ofstream out(g_marker, std::ios::app);
  out << line << '\n';
}

void DemoExitHandler() {
  platform::SetExitHandler(g_saved_handler);
  AppendMarker("exit handlers ran");
}

void Write(int col, int row, std::string_view text, std::uint8_t attr = 0x07) {
  for (char ch : text) platform::PutChar(col++, row, static_cast<std::uint8_t>(ch), attr);
}

void ClearRow(int row) {
  for (int col = 1; col <= platform::kScreenCols; ++col) platform::PutChar(col, row, ' ', 0x07);
}

void DrawDoubleBox(int left, int top, int right, int bottom, std::uint8_t attr) {
  platform::PutChar(left, top, 201, attr);
  platform::PutChar(right, top, 187, attr);
  platform::PutChar(left, bottom, 200, attr);
  platform::PutChar(right, bottom, 188, attr);
  for (int col = left + 1; col < right; ++col) {
    platform::PutChar(col, top, 205, attr);
    platform::PutChar(col, bottom, 205, attr);
  }
  for (int row = top + 1; row < bottom; ++row) {
    platform::PutChar(left, row, 186, attr);
    platform::PutChar(right, row, 186, attr);
  }
}

void DrawScreen(int exit_code) {
  platform::ResetVideo();
  Write(2, 1, "TERMINAL HOST DEMO", 0x1E);
  DrawDoubleBox(2, 3, 30, 7, 0x0F);
  Write(4, 5, "box", 0x0F);
  Write(2, 9, "shade:");
  const std::uint8_t shades[] = {176, 177, 178, 219};
  for (int i = 0; i < 4; ++i) platform::PutChar(10 + i, 9, shades[i], 0x07);
  Write(2, 10, "alert:");
  Write(10, 10, " ALERT ", 0x4F);
  Write(2, 11, "reverse:");
  Write(11, 11, "REV", 0x70);
  Write(2, 12, "dot:");
  platform::PutChar(10, 12, 250, 0x07);
  Write(2, 13, "blink:");
  Write(10, 13, "BLINK", 0x8E);
  // An escape sequence as data: it must show as glyphs and clear nothing.
  Write(2, 14, "escape:");
  Write(10, 14,
        "\x1b[2J\x1b[31m\x9b"
        "0m\x07",
        0x07);
  Write(2, 16, platform::IsColourDisplay() ? "display: colour" : "display: mono");
  Write(2, 18, "pid " + std::to_string(::getpid()));
  Write(2, 20, "key #0: none");
  Write(2, 23,
        "F2 cursor  F8 exit()  F9 throw  F10 end (exit code " + std::to_string(exit_code) + ")  Ctrl+Q quit");
  platform::SetCursorShape(6, 7);
  platform::SetCursorPos(5, 22);
}

void ShowKey(int count, int key, std::deque<int>& history) {
  history.push_back(key);
  if (history.size() > 10) history.pop_front();
  ClearRow(20);
  Write(2, 20, "key #" + std::to_string(count) + ": " + std::to_string(key));
  std::string line = "keys:";
  for (int k : history) line += " " + std::to_string(k);
  ClearRow(21);
  Write(2, 21, line);
}

int Body(int exit_code) {
  g_saved_handler = platform::GetExitHandler();
  platform::SetExitHandler(DemoExitHandler);
  DrawScreen(exit_code);
  std::deque<int> history;
  for (int count = 1;; ++count) {
    const int key = platform::ReadKey();
    ShowKey(count, key, history);
    if (key == platform::keys::kF10) platform::EndProgram(exit_code);
    if (key == platform::keys::kCtrlQ) return 0;
    if (key == platform::keys::kF2) platform::SetCursorVisible(!platform::Video().cursor_visible);
    if (key == platform::keys::kF8) std::exit(2);
    if (key == platform::keys::kF9) throw std::logic_error("host_demo: an exception nobody catches");
  }
}

}  // namespace

int main(int argc, char** argv) {
  int exit_code = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--marker") g_marker = argv[i + 1];
    if (option == "--exit-code") exit_code = std::atoi(argv[i + 1]);
  }
  int code = 0;
  try {
    code = platform::RunWithTerminal([exit_code] { return Body(exit_code); });
  } catch (const platform::TerminalUnavailable& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  AppendMarker("ended with code " + std::to_string(code));
  return code;
}
