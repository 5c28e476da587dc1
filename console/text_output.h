// The scrolling text output: plain text written line by line at the screen
// cursor inside an output window, the way printing shows its pages on the
// screen, the import lists its cards and the I/O error report writes its
// lines.
//
// The output window is a rectangle of the screen (the whole screen by
// default); text wraps at its right bound and the window scrolls up one line
// when text runs past its bottom. The cursor of the output is the screen
// cursor; positions given to OutputGoto and read from OutputCursor are
// relative to the window (1,1 at its top left). A carriage return (13) goes to
// the window's left bound and a line feed (10) to the next line; every other
// byte is shown as its code page 437 glyph, so text from card data can never
// act as a control sequence.
//
// Two switches change how the output reaches the cells; windows, forms and
// menus do not use it and are not affected. Snow checking waited for the
// display's retrace on old colour adapters: there is no snow here, so it is
// off by default and only remembered. Direct video (on by default) writes the
// cells at once; with it off every cell goes through the slow path, one cell
// at a time with the screen shown after each line (counted in slow_cells so
// the switch can be seen).
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

struct TextOutput {
  int col1 = 1, row1 = 1, col2 = 80, row2 = 25;  // the output window
  std::uint8_t attr = 0x07;                      // the text colour
  bool snow_checking = false;
  bool direct_video = true;
  std::uint64_t slow_cells = 0;  // cells written with direct video off
};

// The program-wide output and a fresh one for tests and start-up.
TextOutput& Output();
void ResetTextOutput();

// Sets the window (clipped to the screen) and puts the cursor at its top left.
void SetOutputWindow(int col1, int row1, int col2, int row2);
void SetOutputColour(std::uint8_t attr);
void SetSnowChecking(bool on);
void SetDirectVideo(bool on);

// Writes text at the cursor, wrapping and scrolling.
void OutputText(std::string_view text);
// The same followed by a line end (CR LF).
void OutputLine(std::string_view text = {});
// Clears the window in the text colour and puts the cursor at its top left.
void ClearOutput();
// Moves the cursor inside the window (relative, clipped to the window).
void OutputGoto(int col, int row);

struct OutputPosition {
  int col;
  int row;
};
// The cursor relative to the window; a cursor outside it counts as its top left.
OutputPosition OutputCursor();

// Sends the storage engine's I/O error report to the screen: its lines are
// written through this output at the cursor in the text colour, and its wait
// waits for a key without reading it. RemoveScreenReport puts the default
// (standard error) back.
void InstallScreenReport();
void RemoveScreenReport();

}  // namespace console
