// The card file the cardtool fuzz target works on, shared with the seed
// maker.
//
// An input of the target is one selector byte and the image of one file of
// the sample card file. The selector's value mod 16 names the file the image
// replaces: 0 CARD.DAT, 1 NOTEPAD.DAT, 2 to 15 the fourteen indexes in the
// order the card file creates them.
#pragma once

#include <cstdint>
#include <string>

#include "cardfile/card.h"
#include "cardfile/file_names.h"

namespace fuzzing {

inline constexpr int kCardFiles = 16;

inline cardfile::FileId CardFileOf(std::uint8_t selector) {
  const int n = selector % kCardFiles;
  if (n == 0) return cardfile::FileId::CardDat;
  if (n == 1) return cardfile::FileId::NotepadDat;
  return cardfile::IndexOf(cardfile::kOpenCardFileOrder[n - 2]).file;
}

// Makes the sample card file in `dir` (ending in "/"): a few cards, one
// tagged and one deleted, written through the card store and closed. Leaves
// the storage engine and the card store reset.
void MakeSampleCardFile(const std::string& dir);

}  // namespace fuzzing
