// The note pad: 24 lines of up to 30 characters, shown as two pages of 12,
// stored as the single 744-byte record of NOTEPAD.DAT (each line as a length
// byte and 30 character bytes). It belongs to the card file, not to a card.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cardfile/card.h"

namespace browser {

inline constexpr int kNotePadLines = 24;
inline constexpr int kNotePadLineWidth = 30;

using NotePadRecord = std::array<std::uint8_t, cardfile::kNotePadRecordSize>;

// The lines the note pad form edits, 1..24.
std::string& NotePadLine(int line);

// The lines to and from the stored record.
NotePadRecord PackNotePad();
void UnpackNotePad(const NotePadRecord& record);

// Shows the note pad over whatever is on screen, lets the user edit it,
// stores it whatever key ended the form and puts it on disk; then the table
// of the side shown is active again and LastKey is none.
void OpenNotePad();

}  // namespace browser
