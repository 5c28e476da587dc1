#include "transfer/import_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cardfile/packed_card.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "storage/var_file.h"
#include "transfer/import_text_file.h"

namespace {

using namespace cardfiletest;

// A line of 13 quoted columns.
std::string Line(const std::vector<std::string>& columns) {
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) line += (i ? ",\"" : "\"") + columns[i] + "\"";
  return line;
}

std::string FullLine(const std::string& last) {
  return Line({last, "ann", "acme", "1 main st", "", "salem", "ma", "01970-1234", "(978) 555-1234", "k1",
               "k2", "k3", "x"});
}

// The lines as a file, imported; `read_ahead` as ConvertImportFile takes it.
transfer::BatchImport ImportLines(const std::vector<std::string>& lines,
                                  const transfer::ImportMapping& mapping = transfer::AutomaticMapping(),
                                  const transfer::ImportObserver& observer = {},
                                  std::optional<bool> read_ahead = {}) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  std::istringstream in(text);
  transfer::CommaRecordReader reader(in);
  return transfer::ImportBatch(reader, mapping, true, observer, read_ahead);
}

transfer::ImportMapping Mapping(const std::vector<std::uint8_t>& codes) {
  transfer::ImportMapping mapping;
  for (std::uint8_t code : codes) mapping.columns.push_back(transfer::TargetOfCode(code));
  return mapping;
}

class ImportRun : public CardFileTest {
 protected:
  static cardfile::Card Stored(std::int32_t record) {
    cardfile::Card card;
    cardfile::LoadCard(record, card);
    return card;
  }
};

TEST_F(ImportRun, EveryLineBecomesAnUnindexedCardUnderTheLowestFreeNumbers) {
  const std::int32_t a = Add({{CardField::LastName, "A"}});
  const std::int32_t b = Add({{CardField::LastName, "B"}});
  const std::int32_t c = Add({{CardField::LastName, "C"}});
  cardfile::ReadCard(a);
  cardfile::DeleteCard(a);
  ASSERT_TRUE(storage::PageChanged(IndexName(CardIndex::LName), 2));

  std::vector<std::pair<std::int32_t, std::string>> shown;
  transfer::ImportObserver observer;
  observer.card_stored = [&](const cardfile::Card& card, std::int32_t record) {
    shown.emplace_back(record, card.Get(CardField::LastName) + "|" + card.Get(CardField::Zip) + "|" +
                                   card.Get(CardField::Phone) + "|" + card.Get(CardField::Tag));
  };
  transfer::BatchImport batch =
      ImportLines({FullLine("new one"), FullLine("new two")}, transfer::AutomaticMapping(), observer);

  // Everything is on the disk and CARD.DAT's pages are forgotten.
  EXPECT_FALSE(storage::PageInPool(CardData(), 1));  // a data page; page 0 gave the highest number
  EXPECT_FALSE(storage::PageChanged(IndexName(CardIndex::LName), 2));  // the leaf the adds changed
  EXPECT_TRUE(batch.backup.ok());
  EXPECT_EQ(batch.run.lines_read, 2);
  EXPECT_EQ(batch.run.cards_added, 2);
  EXPECT_FALSE(batch.run.aborted);
  EXPECT_TRUE(batch.run.rebuild_after_import);
  // Number 1 was free; the second card goes above the others. The count the
  // import reports is the highest number, not the number of cards.
  EXPECT_EQ(shown, (std::vector<std::pair<std::int32_t, std::string>>{
                       {a, "NEW ONE|019701234|9785551234|0"}, {4, "NEW TWO|019701234|9785551234|0"}}));
  EXPECT_EQ(batch.run.last_card, 4);
  EXPECT_EQ(FieldsOf(Stored(4)), (Fields{{CardField::LastName, "NEW TWO"},
                                         {CardField::FirstName, "ANN"},
                                         {CardField::Company, "ACME"},
                                         {CardField::Address1, "1 MAIN ST"},
                                         {CardField::City, "SALEM"},
                                         {CardField::State, "MA"},
                                         {CardField::Zip, "019701234"},
                                         {CardField::Phone, "9785551234"},
                                         {CardField::Note1, "K1"},
                                         {CardField::Note2, "K2"},
                                         {CardField::Note3, "K3"},
                                         {CardField::Code, "X"},
                                         {CardField::Tag, "0"}}));
  // No keys: only the rebuild enters the new cards.
  EXPECT_EQ(AllEntries(CardIndex::LName), (std::vector<std::int32_t>{b, c}));
}

TEST_F(ImportRun, TheBackupHoldsEveryChangeMadeBeforeAndReplacesAnEarlierOne) {
  const std::int32_t kept = Add({{CardField::LastName, "KEPT"}});
  ASSERT_TRUE(storage::PageChanged(CardData(), 0));  // the card still waits in the pool
  const std::string& backup = cardfile::FileName(FileId::CardBak);
  WriteText(backup, std::string(20000, 'x'));

  transfer::BatchImport batch = ImportLines({FullLine("NEW")});
  EXPECT_TRUE(batch.backup.copied);
  EXPECT_TRUE(batch.backup.ok());
  // A card file of its own, as CARD.DAT was before the new card.
  EXPECT_EQ(storage::LastVarRecordNumber(backup), kept);
  std::array<std::uint8_t, cardfile::kCardBufferSize> packed{};
  storage::GetVarRecord(backup, kept, packed);
  cardfile::Card card;
  cardfile::UnpackCard(packed, card);
  EXPECT_EQ(card.Get(CardField::LastName), "KEPT");
  EXPECT_LT(FileText(backup).size(), 20000u);
  EXPECT_EQ(storage::LastVarRecordNumber(CardData()), kept + 1);
}

TEST_F(ImportRun, WithoutCardDataAnEmptyOneIsMadeAndNothingIsCopied) {
  storage::ResetStorageEngine();
  std::filesystem::remove(CardData());
  transfer::BatchImport batch = ImportLines({FullLine("ONLY")});
  EXPECT_FALSE(batch.backup.copied);
  EXPECT_TRUE(batch.backup.ok());
  EXPECT_FALSE(std::filesystem::exists(cardfile::FileName(FileId::CardBak)));
  EXPECT_EQ(batch.run.last_card, 1);
  EXPECT_EQ(Stored(1).Get(CardField::LastName), "ONLY");
}

TEST_F(ImportRun, AFailedBackupAddsNoCard) {
  const std::int32_t kept = Add({{CardField::LastName, "KEPT"}});
  platform::InjectFileFault(platform::FileOp::kRewrite, cardfile::FileName(FileId::CardBak), 1, 150);
  transfer::BatchImport batch = ImportLines({FullLine("NEW")});
  EXPECT_FALSE(batch.backup.ok());
  EXPECT_EQ(batch.backup.copy.status, platform::CopyStatus::kTargetNotCreated);
  EXPECT_EQ(batch.backup.copy.error, 150);
  EXPECT_EQ(batch.run.lines_read, 0);
  EXPECT_FALSE(batch.run.rebuild_after_import);
  EXPECT_EQ(storage::LastVarRecordNumber(CardData()), kept);
  EXPECT_TRUE(report_.empty());  // the program goes on
}

TEST_F(ImportRun, AShortLineStopsTheImportKeepingTheCardsBeforeIt) {
  const std::string short13 = Line({"SHORT", "", "", "", "", "", "", "", "", "", "", ""});  // twelve columns
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> stored;  // last names, in record order
    std::int32_t lines_read;
    std::int32_t short_line;
    int short_column;
    std::int32_t last_card;
  };
  const Case cases[] = {
      {"an empty line", {FullLine("ONE"), "", FullLine("THREE")}, {"ONE"}, 2, 2, 2, 1},
      {"a line with three columns", {FullLine("ONE"), Line({"A", "B", "C"})}, {"ONE"}, 2, 2, 4, 1},
      // Column 13 runs short: that card is stored, and the next line is read
      // before the abort is noticed.
      {"column 13 short",
       {FullLine("ONE"), short13, FullLine("THREE"), FullLine("FOUR")},
       {"ONE", "SHORT"},
       3,
       2,
       13,
       2},
      // On the last line the file ends first, and the run finishes as usual.
      {"column 13 short at the end", {FullLine("ONE"), short13}, {"ONE", "SHORT"}, 2, 2, 13, 2},
      {"the first line", {"\"LONELY\""}, {}, 1, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage::ResetStorageEngine();
    storage::CreateVarFile(CardData());
    std::vector<std::string> events;
    transfer::ImportObserver observer;
    observer.card_stored = [&](const cardfile::Card& card, std::int32_t) {
      events.push_back("stored " + card.Get(CardField::LastName));
    };
    observer.line_short = [&](std::int32_t line, int column) {
      events.push_back("short " + std::to_string(line) + ":" + std::to_string(column));
    };
    transfer::BatchImport batch = ImportLines(c.lines, transfer::AutomaticMapping(), observer);
    EXPECT_TRUE(batch.run.aborted);
    EXPECT_FALSE(batch.run.rebuild_after_import);
    EXPECT_EQ(batch.run.lines_read, c.lines_read);
    EXPECT_EQ(batch.run.short_line, c.short_line);
    EXPECT_EQ(batch.run.short_column, c.short_column);
    EXPECT_EQ(batch.run.last_card, c.last_card);
    std::vector<std::string> stored;
    storage::RecordList all;
    storage::ListVarRecords(CardData(), all);
    for (std::int32_t r : Elements(all)) stored.push_back(Stored(r).Get(CardField::LastName));
    EXPECT_EQ(stored, c.stored);
    // The abort is seen before the column-13 card is stored.
    std::vector<std::string> want_events;
    for (std::size_t i = 0; i < c.stored.size(); ++i) {
      if (static_cast<std::int32_t>(i) + 1 == c.short_line)
        want_events.push_back("short " + std::to_string(c.short_line) + ":" + std::to_string(c.short_column));
      want_events.push_back("stored " + c.stored[i]);
    }
    if (c.short_column != 13)
      want_events.push_back("short " + std::to_string(c.short_line) + ":" + std::to_string(c.short_column));
    EXPECT_EQ(events, want_events);
  }
}

TEST_F(ImportRun, ALineTooLongEndsTheRunBeforeAnythingOfItIsStored) {
  // One character past the limit, in the last column: cut at the limit, the
  // line would still give a card.
  const std::string too_long = Line(
      {"LONG", "", "", "", "", "", "", "", "", "", "", "", std::string(transfer::kImportLineMax - 41, 'z')});
  ASSERT_EQ(too_long.size(), transfer::kImportLineMax + 1);
  const std::string name = dir_.file("IMPORT.TXT");
  WriteText(name, FullLine("FIRST") + "\r\n" + too_long + "\r\n" + FullLine("LAST") + "\r\n");

  // One by one and read ahead alike.
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "read ahead" : "one by one");
    storage::ResetStorageEngine();
    storage::CreateVarFile(CardData());
    std::vector<std::int32_t> too_long_lines;
    transfer::ImportObserver observer;
    observer.line_too_long = [&](std::int32_t line) { too_long_lines.push_back(line); };
    std::ifstream in(name, std::ios::binary);
    transfer::CommaRecordReader lines(in);
    const transfer::BatchImport batch =
        transfer::ImportBatch(lines, transfer::AutomaticMapping(), false, observer, ahead);
    EXPECT_TRUE(batch.run.aborted);
    EXPECT_TRUE(batch.run.line_too_long);
    EXPECT_EQ(batch.run.short_line, 2);
    EXPECT_EQ(too_long_lines, std::vector<std::int32_t>{2});
    EXPECT_EQ(batch.run.cards_added, 1);
    EXPECT_FALSE(batch.run.rebuild_after_import);
    EXPECT_EQ(storage::LastVarRecordNumber(CardData()), 1);
    EXPECT_EQ(Stored(1).Get(CardField::LastName), "FIRST");
  }
}

TEST_F(ImportRun, AMappingReadsOnlyTheColumnsItNames) {
  // Column 1 into FirstName, column 2 read and thrown away, column 3 into
  // LastName.
  const transfer::BatchImport batch =
      ImportLines({Line({"ann", "skipped", "smith"}), Line({"bob", "x", "jones"})},
                  Mapping({2, transfer::kNotFoundCode, 1}));
  EXPECT_EQ(batch.run.cards_added, 2);
  EXPECT_EQ(Stored(1).Get(CardField::FirstName), "ANN");
  EXPECT_EQ(Stored(1).Get(CardField::LastName), "SMITH");
  EXPECT_EQ(Stored(2).Get(CardField::Company), "");
}

TEST_F(ImportRun, AFirstLineOfNamesIsNoCardAndWhatTheCardsLeftOutIsCounted) {
  const std::vector<std::string> lines = {"Last Name,First Name,E-mail 1 - Value,Nickname,Phone 1 - Value",
                                          "Smith," + std::string(30, 'a') + ",s@example.com,Smithy,+49 171 1",
                                          "Jones,Bob,,,\"(217) 555-0100\""};
  const std::optional<transfer::ImportMapping> mapping = transfer::MappingOfHeader(
      {"Last Name", "First Name", "E-mail 1 - Value", "Nickname", "Phone 1 - Value"});
  ASSERT_TRUE(mapping.has_value());
  const transfer::BatchImport batch = ImportLines(lines, *mapping);
  EXPECT_EQ(batch.run.lines_read, 2);
  EXPECT_EQ(batch.run.cards_added, 2);
  EXPECT_EQ(Stored(1).Get(CardField::LastName), "SMITH");
  EXPECT_EQ(Stored(1).Get(cardfile::BackLines(1)), "E-mail: s@example.com");
  EXPECT_EQ(Stored(1).Get(CardField::Phone), "+491711");
  EXPECT_EQ(Stored(2).Get(CardField::Phone), "2175550100");
  const transfer::ImportNotes& notes = batch.run.notes;
  EXPECT_EQ(notes.fields_cut, 1);
  ASSERT_EQ(notes.cut_cards.size(), 1u);
  EXPECT_EQ(notes.cut_cards[0].line, 2);  // the file's line
  EXPECT_EQ(notes.items_not_kept, 1);
  EXPECT_EQ(notes.not_kept, (std::map<std::string, std::int64_t>{{"Nickname", 1}}));
}

TEST_F(ImportRun, AFullRunKeepsTheKeysOfTheCardsItStoredForTheRebuild) {
  // Column 2 overwrites the last name of column 1: the card in memory holds
  // bytes after its characters, its record does not.
  const transfer::ImportMapping mapping = Mapping({1, 1, 9});
  const std::vector<std::string> lines = {Line({"smithsonian", "lee", "(978) 555-1234"}),
                                          Line({"b", "jones", ""})};
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    bool batching;
    std::size_t limit;  // 0: as it is
    bool kept;
  };
  const Case cases[] = {
      {"a full run", lines, true, 0, true},
      {"a short line", {lines[0], Line({"a"})}, true, 0, false},
      {"batching off", lines, false, 0, false},
      {"keys past one batch's share", lines, true, 60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage::ResetStorageEngine();
    storage::CreateVarFile(CardData());
    storage::SetBatching(c.batching);
    if (c.limit != 0) storage::SetBatchLimit(c.limit);
    const transfer::BatchImport batch = ImportLines(c.lines, mapping);
    storage::SetBatching(true);
    ASSERT_EQ(batch.run.keys != nullptr, c.kept);
    if (!c.kept) continue;
    EXPECT_EQ(batch.run.keys->records(), (std::vector<std::int32_t>{1, 2}));
    for (CardIndex index : {CardIndex::LName, CardIndex::Phone, CardIndex::Tag, CardIndex::City}) {
      cardfile::HeldKeys::Reader keys(*batch.run.keys, index);
      for (std::int32_t record : {1, 2}) {
        const std::span<const std::uint8_t> key = keys.Next();
        const cardfile::Card stored = Stored(record);
        const std::span<const std::uint8_t> want = cardfile::CardKey(stored, index);
        EXPECT_TRUE(std::equal(key.begin(), key.end(), want.begin(), want.end()))
            << IndexName(index) << " " << record;
      }
    }
  }
}

TEST_F(ImportRun, LinesReadAheadOnAThreadGiveTheSameRunCallsAndFilesAsReadOneByOne) {
  const std::string short13 = Line({"SHORT", "", "", "", "", "", "", "", "", "", "", ""});
  const std::string too_long(transfer::kImportLineMax + 1, 'x');
  const auto many = [](int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back(FullLine("card " + std::to_string(i)));
    return lines;
  };
  const auto with = [](std::vector<std::string> lines, std::size_t at, const std::string& line) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
    return lines;
  };
  struct Case {
    const char* what;
    std::vector<std::string> lines;
  };
  // Many lines pass several of the thread's batches.
  const Case cases[] = {
      {"many lines", many(700)},
      {"an empty file", {}},
      {"a short line after many", with(many(300), 257, Line({"a", "b"}))},
      {"column 13 short, lines after it", with(many(300), 128, short13)},
      {"column 13 short on the last line", with(many(40), 40, short13)},
      {"a line too long after many", with(many(300), 200, too_long)},
      {"a short first line", with(many(10), 0, "\"LONELY\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    for (const std::string& line : c.lines) text += line + "\r\n";
    struct Outcome {
      std::vector<std::string> events;
      std::vector<std::int32_t> run;
      std::vector<std::int32_t> keys;
      std::string card_data;
    };
    const auto import = [&](bool ahead) {
      storage::ResetStorageEngine();
      storage::CreateVarFile(CardData());
      Outcome outcome;
      transfer::ImportObserver observer;
      observer.card_stored = [&](const cardfile::Card& card, std::int32_t record) {
        std::string shown = std::to_string(record);
        for (const auto& [field, value] : FieldsOf(card)) shown += "|" + value;
        outcome.events.push_back(shown);
      };
      observer.line_short = [&](std::int32_t line, int column) {
        outcome.events.push_back("short " + std::to_string(line) + ":" + std::to_string(column));
      };
      observer.line_too_long = [&](std::int32_t line) {
        outcome.events.push_back("long " + std::to_string(line));
      };
      observer.writing = [&] { outcome.events.push_back("writing"); };
      std::istringstream in(text);
      transfer::CommaRecordReader reader(in);
      const transfer::BatchImport batch =
          transfer::ImportBatch(reader, transfer::AutomaticMapping(), true, observer, ahead);
      const transfer::ImportRun& run = batch.run;
      outcome.run = {run.lines_read, run.cards_added,  run.last_card,     run.aborted,
                     run.short_line, run.short_column, run.line_too_long, run.rebuild_after_import};
      if (run.keys) outcome.keys = run.keys->records();
      storage::FlushAllPages();
      outcome.card_data = FileText(CardData());
      return outcome;
    };
    const Outcome one_by_one = import(false);
    const Outcome ahead = import(true);
    EXPECT_EQ(ahead.events, one_by_one.events);
    EXPECT_EQ(ahead.run, one_by_one.run);
    EXPECT_EQ(ahead.keys, one_by_one.keys);
    EXPECT_TRUE(ahead.card_data == one_by_one.card_data) << "CARD.DAT differs";
  }
}

}  // namespace
