// The input-field tables of the browser: 1 the card front, 2 the note pad,
// 3 the card back. Tables 1 and 3 edit the fields of `Card`; table 2 edits
// the note pad lines (note_pad.h). All three end on F10 (and Esc and the
// right mouse button); a full field moves the cursor on. The phone field
// also takes an international number, "+" and digits, shown as stored.
//
// The form key handler of the card tables: F1 the input-screen help, F5 the
// note pad over the form, PgUp on the back and PgDn on the front switch
// CurrentSide and end the form. The text typed into the field under the
// cursor is kept when they do.
#pragma once

namespace screen {

inline constexpr int kFrontTable = 1;
inline constexpr int kNotePadTable = 2;
inline constexpr int kBackTable = 3;

// Creates the three tables (once per run).
void DefineForms();
// Drops them (from Shutdown).
void DisposeForms();

// Puts the form key handler on the active table (DrawFront, DrawBack).
void InstallFormKeyHandler();

// Closes the card window, draws the side, shows its fields and runs its
// form from field 1. The key that ended the form is left in LastKey.
void EditFront();
void EditBack();

// The table of the side shown becomes the active one.
void ActivateSideTable();

}  // namespace screen
