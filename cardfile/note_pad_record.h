// The note pad of the card file: 24 lines of up to 30 characters, kept as
// the one fixed-length record of NOTEPAD.DAT. It belongs to the card file,
// not to a card.
//
// Record layout, 744 bytes: the 24 lines one after another, each a length
// byte followed by 30 character bytes; bytes after a line's characters are
// not significant (a packed record holds zeros there). A length above 30
// (only in a damaged record) counts as 30.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cardfile/card.h"

namespace cardfile {

inline constexpr int kNotePadLines = 24;
inline constexpr int kNotePadLineWidth = 30;

using NotePadRecord = std::array<std::uint8_t, kNotePadRecordSize>;
// Line i (1..24) at index i - 1.
using NotePadLines = std::array<std::string, kNotePadLines>;

// The lines as stored; a line longer than 30 characters is cut.
NotePadRecord PackNotePad(const NotePadLines& lines);
NotePadLines UnpackNotePad(const NotePadRecord& record);

// The note pad as NOTEPAD.DAT holds it: `lines` := its first record's lines
// (all empty when it has none). Returns that record's number, 0 for none.
std::int32_t LoadNotePad(NotePadLines& lines);

// Stores `lines` in record `record` (a new record when it is 0), writes the
// file's changed pages, forgets them and closes the file, so the note pad is
// on the disk whatever the card file does next.
void StoreNotePad(std::int32_t record, const NotePadLines& lines);

}  // namespace cardfile
