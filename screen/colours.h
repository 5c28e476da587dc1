// The browser's colours: seven pairs, each with a colour-display and a
// monochrome value, plus the colours of the input fields and the prompts.
// Values are PC attribute bytes (background x 16 + foreground).
#pragma once

#include <cstdint>

namespace screen {

struct ColourSet {
  std::uint8_t card;    // the card window and its border
  std::uint8_t label;   // field labels, the back-side header, the tag mark
  std::uint8_t alert;   // other modes' mode lines, refusals, "not found"
  std::uint8_t screen;  // background, key line, "Browse Mode", note pad
  std::uint8_t title;   // title row, banner, menu bar labels, row 6 prompts
  std::uint8_t notice;  // "please wait" windows, help screens
  std::uint8_t dialog;  // yes/no windows and the prompts
  // Input fields: the one with the cursor, the others, field messages.
  std::uint8_t field_active;
  std::uint8_t field_inactive;
  std::uint8_t field_message;
  // Prompts: the text being typed, the highlighted choice of a yes/no.
  std::uint8_t prompt_input;
  std::uint8_t prompt_highlight;
};

inline constexpr ColourSet kColourDisplaySet{0x3F, 0x30, 0x4F, 0x1F, 0x1E, 0x2F,
                                             0x5F, 0x70, 0x1F, 0x2F, 0x70, 0x57};
// The yes/no highlight would be light grey on light grey (77h) if it took the
// dialog background as its foreground here, which cannot be read: black on
// light grey instead.
inline constexpr ColourSet kMonochromeSet{0x0F, 0x07, 0x70, 0x70, 0x0F, 0x70,
                                          0x70, 0x70, 0x0F, 0x70, 0x70, 0x70};

// The set in use; the colour set until ChooseColours picks one.
const ColourSet& Colours();
void ChooseColours(bool colour_display);

// Background of `attr` on itself: invisible text, for the desktop.
constexpr std::uint8_t BackgroundOnly(std::uint8_t attr) {
  const int background = (attr >> 4) & 0x0F;
  return static_cast<std::uint8_t>(background * 16 + background);
}

}  // namespace screen
