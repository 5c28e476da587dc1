// The main screen that stays behind everything: the desktop, the title row
// with the date and the running clock, the menu bar box with its labels, the
// key line on row 23 and the banner on row 25; and the mode line on row 6.
#pragma once

#include <array>
#include <string_view>

#include "platform/video.h"

namespace screen {

inline constexpr std::string_view kBrowseKeyLine =
    " F1=Help    PgUp=Front    PgDn=Back    F5=Note Pad    Ctrl+Q=Quit ";
inline constexpr std::string_view kEditKeyLine =
    "   F1=Help    F10=Save    ESC=Abort    PgDn=Back    PgUp=Front    ";
inline constexpr std::string_view kBanner = "Cardello v3.0 by  Velmore Software";
inline constexpr std::string_view kMenuBarLabels =
    "  Utilities        Search        Add        Edit        Delete        Print";
inline constexpr std::string_view kBrowseMode = "Browse Mode";

inline constexpr int kKeyLineRow = 23;
inline constexpr int kModeLineRow = 6;
inline constexpr int kClockCol = 68;
inline constexpr int kClockRow = 1;

// The middle of the key line (columns 20 to 60 of row 23), kept while
// another key line is shown and put back by Restore (or when it goes). It
// keeps the cells itself instead of opening a window, because the card
// window below it is closed and opened again while it is kept.
class SavedKeyLine {
 public:
  SavedKeyLine();
  ~SavedKeyLine() { Restore(); }
  SavedKeyLine(const SavedKeyLine&) = delete;
  SavedKeyLine& operator=(const SavedKeyLine&) = delete;
  void Restore();

 private:
  std::array<platform::Cell, 41> cells_;
  bool kept_ = true;
};

// Opens the full-screen background window and draws the main screen in it.
void DrawMainScreen();

// Starts the running clock at column 68 of row 1 in the title colours.
void ShowBrowserClock();

// The key lines, centred on row 23 in the screen colours.
void WriteBrowseKeyLine();
void WriteEditKeyLine();

// Row 6, columns 10 to 70: cleared and the text centred, in the alert
// colours (Add, Edit, Delete Mode, search results) ...
void WriteModeLine(std::string_view text);
// ... or "Browse Mode" in the screen colours.
void WriteBrowseModeLine();
// A prompt centred on row 6 in the title colours (written over what is there).
void WriteRowSixPrompt(std::string_view text);

}  // namespace screen
