// A fresh card file in a fresh directory for each test: the storage engine
// and the card store reset, the file-name table pointing at the directory,
// every file of the card file created, the I/O error report captured, and
// no file faults armed. Shared by the card file, transfer, utilities and cardtool
// tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "platform/file_fault.h"
#include "platform/report_output.h"
#include "storage/btree_index.h"
#include "storage/engine.h"
#include "storage/open_file_table.h"
#include "storage/record_list.h"
#include "support/temp_dir.h"

namespace cardfile {

// Fields by name in test messages.
inline void PrintTo(CardField field, std::ostream* out) {
  static constexpr const char* kNames[kCardFieldCount] = {
      "FirstName", "LastName",  "Company",    "Address1",  "Address2",  "City",      "State",
      "Zip",       "Phone",     "Note1",      "Note2",     "Note3",     "Code",      "Tag",
      "BackLine1", "BackLine2", "BackLine3",  "BackLine4", "BackLine5", "BackLine6", "BackLine7",
      "BackLine8", "BackLine9", "BackLine10", "BackLine11"};
  *out << kNames[static_cast<int>(field)];
}

}  // namespace cardfile

namespace cardfiletest {

using cardfile::CardField;
using cardfile::CardIndex;
using cardfile::FileId;
using Fields = std::map<CardField, std::string>;

inline std::vector<std::int32_t> Elements(storage::RecordList& list) {
  std::vector<std::int32_t> out;
  for (std::int32_t r = storage::FirstInList(list); r != 0; r = storage::NextInList(list)) out.push_back(r);
  return out;
}

inline std::string FileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
}

inline cardfile::Card MakeCard(const Fields& fields) {
  cardfile::Card card;
  for (const auto& [field, text] : fields) card.Set(field, text);
  return card;
}

// The card's fields that are not empty: a whole card to compare.
inline Fields FieldsOf(const cardfile::Card& card) {
  Fields fields;
  for (int i = 0; i < cardfile::kCardFieldCount; ++i) {
    const CardField field = static_cast<CardField>(i);
    if (card.Length(field) != 0) fields[field] = card.Get(field);
  }
  return fields;
}

class CardFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storage::ResetStorageEngine();
    storage::SeedRandom(7);
    cwd_ = std::make_unique<testsupport::ScopedCurrentDir>(dir_.path());
    cardfile::ProgramFiles().SetProgramDir(dir_.dir());
    cardfile::ResetCardStore();
    platform::ClearFileFaults();
    platform::SetReportOutput([this](std::string_view line) { report_.emplace_back(line); }, [] {});
    cardfile::OpenCardFile();
    cardfile::SetUpCardStore();
  }
  void TearDown() override {
    storage::ResetStorageEngine();
    cardfile::ResetCardStore();
    platform::ClearFileFaults();
    platform::SetReportOutput(nullptr, nullptr);
    cardfile::ProgramFiles().SetProgramDir("");
    cwd_.reset();
  }

  // Adds a card through the card store (indexed); its number.
  static std::int32_t Add(const Fields& fields) {
    cardfile::Store().card = MakeCard(fields);
    return cardfile::AddCard();
  }

  // The record numbers under one key of an index, in index order.
  static std::vector<std::int32_t> Under(CardIndex index, const std::string& key) {
    storage::RecordList list;
    storage::FindKeys(IndexName(index), key, storage::KeyCondition::kKeysEqual, list);
    return Elements(list);
  }
  // Every record number of an index, in index order.
  static std::vector<std::int32_t> AllEntries(CardIndex index) {
    storage::RecordList list;
    storage::FindKeys(IndexName(index), std::string_view{}, storage::KeyCondition::kAllKeys, list);
    return Elements(list);
  }

  // Each index holds exactly the given cards, each once, under its field.
  static void ExpectIndexesHold(std::vector<std::int32_t> cards) {
    std::sort(cards.begin(), cards.end());
    for (int i = 0; i < cardfile::kIndexCount; ++i) {
      const CardIndex index = static_cast<CardIndex>(i);
      std::vector<std::int32_t> all = AllEntries(index);
      std::sort(all.begin(), all.end());
      EXPECT_EQ(all, cards) << IndexName(index);
      for (std::int32_t r : cards) {
        cardfile::ReadCard(r);
        const std::vector<std::int32_t> under =
            Under(index, cardfile::Store().card.Get(cardfile::IndexOf(index).key_field));
        EXPECT_EQ(std::count(under.begin(), under.end(), r), 1) << IndexName(index) << " card " << r;
      }
    }
  }

  static const std::string& CardData() { return cardfile::FileName(FileId::CardDat); }

  testsupport::TempDir dir_;
  std::vector<std::string> report_;

 private:
  std::unique_ptr<testsupport::ScopedCurrentDir> cwd_;
};

}  // namespace cardfiletest
