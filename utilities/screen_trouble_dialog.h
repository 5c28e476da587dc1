// The screen-trouble settings (Utilities / Screen Trouble): two questions
// that switch how the scrolling text output (console/text_output.h) reaches
// the screen: the import's progress list and printing to the screen.
// Windows, forms and menus are not affected.
//
//   "Do you see "Snow" on the screen? : "     Yes: snow checking on. It
//       waited for the display's retrace on old colour adapters; a terminal
//       shows no snow, so the wait costs nothing here.
//   "Does the screen Flicker when Scrolling? :"   Yes: direct video off. The
//       output then goes to the terminal line by line as it is written,
//       instead of in one update of the whole screen.
//
// Both questions are always asked: Esc answers No. The answers last until
// the program ends; they are kept nowhere, so the next start has the
// defaults again (snow checking off, direct video on).
#pragma once

namespace utilities {

void ScreenTrouble();

}  // namespace utilities
