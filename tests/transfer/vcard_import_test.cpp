// The vCard import through the import's core, and the export read back.
#include "transfer/vcard_import.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "cardfile/card_store.h"
#include "storage/var_file.h"
#include "support/card_file_fixture.h"
#include "transfer/export_run.h"
#include "transfer/vcard_write.h"

namespace {

using namespace cardfiletest;
using namespace std::string_literals;

// Runs vCard text through the batch import into the card file, then checks both the counts and the
// stored cards. Import hands a string to a reader and returns the batch result, while the counts
// peculiar to vCards stay in vcard_ for the test to read. ExportAll goes the other way, from
// stored cards to text, so that a test can feed its result to Import and compare what Stored and
// FieldsOf read back. Imported cards land behind those already there, and the tests work out their
// record numbers from that.
class VCardImport : public CardFileTest {
 protected:
  transfer::BatchImport Import(const std::string& file) {
    std::istringstream in(file);
    transfer::VCardReader reader(in);
    // Two of the tests import more than once, and the counts of one run must not show up in the
    // next.
    vcard_ = transfer::VCardImportReport();
    return transfer::ImportVCardBatch(reader, vcard_);
  }
  static cardfile::Card Stored(std::int32_t record) {
    cardfile::Card card;
    cardfile::LoadCard(record, card);
    return card;
  }
  // Lists the fields in enum order, Tag and empty fields included, so that one comparison of two
  // lists covers the whole card.
  static std::vector<std::string> FieldsOf(const cardfile::Card& card) {
    std::vector<std::string> fields;
    for (int i = 0; i < cardfile::kCardFieldCount; ++i) fields.push_back(card.Get(static_cast<CardField>(i)));
    return fields;
  }
  // The vCard export of every card in last-name order.
  static std::string ExportAll() {
    std::string text;
    // One set of lists passes through the steps in turn: located, sorted, written, cleared. The
    // calls cannot change places, and the record order of a later import follows from the sort.
    transfer::ExportLists lists;
    transfer::StartExport();
    transfer::LocateExportCards(transfer::ExportChoice::kAllCards, lists);
    transfer::SortExportCards(transfer::ExportOrder::kLastName, lists);
    transfer::WriteExportCards(lists, transfer::VCardFormat(), [&](std::string_view card) { text += card; });
    transfer::ClearExportLists(lists);
    return text;
  }

  // Describes the latest Import alone; a test has to read it before it imports again.
  transfer::VCardImportReport vcard_;
};

// Text that fills a field of `capacity` with what a vCard must escape or
// convert: commas, semicolons, backslashes, blanks at both ends, and
// characters of code page 437 beyond ASCII.
std::string Filler(std::size_t capacity, bool capitals) {
  // No small letters here, because the import puts front fields in capitals and a small letter
  // would not come back as it went out. When changing either pattern, keep hex digits from
  // following a \x escape directly, or they become part of it.
  const std::string front = " \\,;:\"\x9b\x9a\xe1\xfe\xb2\xffXYZ0-=^'";  // sharp s has no capital
  const std::string back = " a,b;c\\d \x82\x94\xe0\xab ";
  const std::string& pattern = capitals ? front : back;
  std::string text;
  // Repeats the pattern up to the exact capacity: the front pattern has 20 characters, so a field
  // of 25 gets all of it and then its first five again.
  for (std::size_t i = 0; text.size() < capacity; ++i) text += pattern[i % pattern.size()];
  return text;
}

TEST_F(VCardImport, ExportedCardsComeBackFieldForFieldTheLongestIncluded) {
  Fields longest;
  for (int i = 0; i < cardfile::kCardFieldCount; ++i) {
    const auto field = static_cast<CardField>(i);
    if (field == CardField::Tag) continue;
    // Relies on the enum order: the fields before BackLine1 are the front of the card and get the
    // pattern in capitals.
    longest[field] = Filler(cardfile::FieldCapacity(field), field < CardField::BackLine1);
  }
  longest[CardField::Phone] = "9785551234";  // what the entry form keeps: ten digits
  longest[CardField::Zip] = "019701234";
  // Swaps the leading blank for a letter without changing the length, so the field stays full and
  // the card has a known place in last-name order.
  longest[CardField::LastName] = "A" + longest[CardField::LastName].substr(1);
  Fields second = longest;
  // One letter and 24 blanks fill the 25 characters of a last name, which tests blanks at the end
  // of a full field.
  second[CardField::LastName] = "B" + std::string(24, ' ');
  second[CardField::Zip] = "K1A 0B1";
  second[CardField::Phone] = "5551234";
  const std::vector<Fields> cards = {
      longest,
      second,
      {{CardField::LastName, "C"}, {CardField::Zip, "1234567890"}},  // no room for a dash
      {{CardField::LastName, "D"},
       {CardField::Address2, "PO BOX 9"},
       {CardField::Note2, "ONLY TWO"},
       {cardfile::BackLines(5), "fifth"}},
      {{CardField::LastName, "E"}, {CardField::Company, "ACME"}, {CardField::Code, ","}},
      {},  // an empty card is a card too
      // Labelled lines after the notes, as the imports write them; one
      // among the notes, and an empty line before them.
      {{CardField::LastName, "F"},
       {CardField::Phone, "+46701234567"},
       {cardfile::BackLines(1), "Web: not a property here"},
       {cardfile::BackLines(2), ""},
       {cardfile::BackLines(3), "E-mail: f@example.com"},
       {cardfile::BackLines(4), "Mobile: +49 171 1234567"},
       {cardfile::BackLines(5), "Phone: 555-0100 ext. 7"},
       {cardfile::BackLines(6), "Birthday: 1970-01-31"},
       {cardfile::BackLines(7), "Birthday: 19700131"},
       {cardfile::BackLines(8), "Address (home): 1 Oak St,  Springfield"},
       {cardfile::BackLines(9), "Country: Sweden"},
       {cardfile::BackLines(10), "Title:  spaced "},
       {cardfile::BackLines(11), "Suffix: Jr."}},
  };
  std::vector<std::int32_t> records;
  for (const Fields& fields : cards) records.push_back(Add(fields));
  for (std::int32_t r : {records[1], records[4]}) {  // the tag goes with the card
    cardfile::ReadCard(r);
    cardfile::SetCardTag(r, "1");
  }
  // Taken from the store and not from the list above, so that anything Add does to a field is on
  // both sides of the comparison. It comes after the tags are set, so they are compared too.
  std::vector<std::vector<std::string>> before;
  for (std::int32_t r : records) before.push_back(FieldsOf(Stored(r)));

  const std::string text = ExportAll();
  const transfer::BatchImport batch = Import(text);
  ASSERT_TRUE(batch.backup.ok());
  EXPECT_EQ(batch.run.cards_added, 7);
  EXPECT_TRUE(batch.run.rebuild_after_import);
  EXPECT_EQ(vcard_.cards_read, 7);
  EXPECT_FALSE(vcard_.skipped_anything());
  EXPECT_EQ(batch.run.notes.fields_cut + batch.run.notes.characters_replaced + batch.run.notes.items_not_kept,
            0);
  EXPECT_EQ(batch.run.notes.uids_taken, 7);  // the cards exported are still there with their UIDs
  // In last-name order: the empty card first, then A to F.
  const std::vector<std::size_t> order = {5, 0, 1, 2, 3, 4, 6};
  for (std::size_t i = 0; i < order.size(); ++i) {
    // The seven originals hold records 1 to 7, so the imported cards start at 8: for i = 0, record
    // 8 must equal before[5], the empty card, and for i = 6, record 14 must equal before[6], card
    // F.
    EXPECT_EQ(FieldsOf(Stored(static_cast<std::int32_t>(records.size() + 1 + i))), before[order[i]]) << i;
  }
}

TEST_F(VCardImport, BadInputIsSkippedAndSaidWithoutHarmToTheCardFile) {
  std::string junk;
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(11);
  for (int i = 0; i < 20000; ++i) junk += static_cast<char>(random() % 256);
  const struct {
    const char* what;
    // A std::string because one case contains NUL bytes; its literal needs the s suffix, without
    // which the text would end at the first NUL.
    std::string file;
    std::int64_t cards, unfinished, malformed, outside, too_long;  // -1: not counted here
    std::int64_t nameless = 0;
  } cases[] = {
      {"a card without END:VCARD before the next", "BEGIN:VCARD\nFN:A\nBEGIN:VCARD\nFN:B\nEND:VCARD\n", 1, 1,
       0, 0, 0},
      {"the file ends inside a card", "BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nFN:B\n", 1, 1, 0, 0, 0},
      {"only BEGIN:VCARD", "BEGIN:VCARD", 0, 1, 0, 0, 0},
      {"NUL bytes and bad UTF-8 in every place",
       "BEGIN:VCARD\nN:\0\xff;\xc3\nF\0N:x\n\0\nNOTE:\xed\xa0\x80\nEND:VCARD\n"s, 1, 0, 2, 0, 0},
      {"a line of five megabytes, then a card",
       "BEGIN:VCARD\nFN:A\nNOTE:" + std::string(5 << 20, 'n') + "\nEND:VCARD\nBEGIN:VCARD\nFN:B\nEND:VCARD\n",
       2, 0, 0, 0, 1},
      {"random bytes after a first card", "BEGIN:VCARD\nORG:A\nEND:VCARD\n" + junk, 1, 0, -1, -1, 0},
      {"cards that name nobody", "BEGIN:VCARD\nTEL:1\nEND:VCARD\nBEGIN:VCARD\nN:;;;;\nFN: \nEND:VCARD\n", 0,
       0, 0, 0, 0, 2},
  };
  // The cases share one card file, so the last record number runs on from case to case and ends
  // six higher.
  std::int32_t last = storage::LastVarRecordNumber(CardData());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const transfer::BatchImport batch = Import(c.file);
    EXPECT_TRUE(batch.backup.ok());
    EXPECT_FALSE(batch.run.aborted);
    EXPECT_EQ(vcard_.cards_read, c.cards);
    EXPECT_EQ(batch.run.cards_added, c.cards);
    EXPECT_EQ(vcard_.unfinished_cards.count, c.unfinished);
    if (c.malformed >= 0) {
      EXPECT_EQ(vcard_.malformed_lines.count, c.malformed);
    }
    if (c.outside >= 0) {
      EXPECT_EQ(vcard_.lines_outside_cards.count, c.outside);
    }
    EXPECT_EQ(vcard_.too_long_properties.count, c.too_long);
    EXPECT_EQ(vcard_.nameless_cards.count, c.nameless);
    EXPECT_EQ(batch.run.rebuild_after_import, c.cards > 0);
    last += static_cast<std::int32_t>(c.cards);
    EXPECT_EQ(storage::LastVarRecordNumber(CardData()), last);
    EXPECT_TRUE(report_.empty());  // no I/O error report
  }
}

TEST_F(VCardImport, GoesThroughTheImportsBackupAndReportsWhatItCut) {
  const std::int32_t kept = Add({{CardField::LastName, "KEPT"}});
  // The fault hits the backup of the first import and is used up by then: the second import runs
  // the same file and its backup succeeds.
  platform::InjectFileFault(platform::FileOp::kRewrite, cardfile::FileName(FileId::CardBak), 1, 150);
  const std::string file = "BEGIN:VCARD\nN:" + std::string(30, 'x') + ";Ann\nTEL:\u260e 555\nEND:VCARD\n";
  transfer::BatchImport batch = Import(file);
  EXPECT_FALSE(batch.backup.ok());
  EXPECT_EQ(batch.run.cards_added, 0);
  // A failed backup stops the import before it writes a card, so the last record is still the one
  // added above.
  EXPECT_EQ(storage::LastVarRecordNumber(CardData()), kept);

  batch = Import(file);
  ASSERT_TRUE(batch.backup.ok());
  EXPECT_EQ(batch.run.last_card, kept + 1);
  const transfer::ImportNotes& notes = batch.run.notes;
  EXPECT_EQ(notes.fields_cut, 1);
  ASSERT_EQ(notes.cut_cards.size(), 1u);
  EXPECT_EQ(notes.cut_cards[0].line, 1);
  EXPECT_EQ(notes.cut_cards[0].last_name, std::string(25, 'X'));
  EXPECT_EQ(notes.cut_cards[0].first_name, "ANN");
  // The phone is absent from this list, since moving it to the back loses none of its text to a
  // cut.
  EXPECT_EQ(notes.cut_cards[0].fields, std::vector<CardField>{CardField::LastName});
  // A phone that is no number goes whole onto the back, the character the
  // code page lacks as "?".
  EXPECT_EQ(notes.characters_replaced, 1);
  EXPECT_EQ(Stored(kept + 1).Get(CardField::Phone), "");
  EXPECT_EQ(Stored(kept + 1).Get(cardfile::BackLines(1)), "Phone: ? 555");
}

}  // namespace
