// The bytes of the sixteen files of a card file, for tests that prove a card
// file came back exactly as it was: a file that is not there is nothing,
// which differs from an empty file.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cardfile/card_store.h"
#include "cardfile/file_names.h"

namespace testsupport {

using CardFileBytes = std::vector<std::optional<std::string>>;

// REQUIRES: the file-name table points at the card file's directory.
inline CardFileBytes ReadCardFileBytes() {
  CardFileBytes bytes;
  for (const std::string& name : cardfile::CardFileParts()) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
      bytes.emplace_back();
      continue;
    }
    bytes.emplace_back(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  return bytes;
}

// The names in the directory that are neither one of the sixteen, nor the
// UIDs beside them, nor CARD.BAK: what a save or a roll-back must not leave
// behind.
inline std::vector<std::string> StrayFiles(const std::filesystem::path& dir) {
  std::vector<std::string> stray;
  std::vector<std::string> parts = cardfile::JournalFileParts();
  parts.push_back(cardfile::FileName(cardfile::FileId::CardBak));
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    bool known = false;
    for (const std::string& part : parts) known = known || std::filesystem::equivalent(entry.path(), part);
    if (!known) stray.push_back(entry.path().filename().string());
  }
  return stray;
}

}  // namespace testsupport
