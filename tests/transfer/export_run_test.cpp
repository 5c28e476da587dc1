#include "transfer/export_run.h"

#include <gtest/gtest.h>

#include "storage/file_helpers.h"
#include "storage/open_file_table.h"
#include "storage/var_file.h"
#include "support/full_width_card.h"
#include "transfer/export_line.h"
#include "transfer/import_text_file.h"

namespace {

using namespace cardfiletest;
using transfer::ExportChoice;
using transfer::ExportOrder;

class ExportRun : public CardFileTest {
 protected:
  // The last names of the lines an export writes, in order.
  static std::vector<std::string> Exported(ExportChoice choice, ExportOrder order) {
    std::vector<std::string> names;
    transfer::ExportBatch(choice, order, [&](std::string_view line) {
      names.emplace_back(line.substr(1, line.find('"', 1) - 1));
    });
    return names;
  }
};

TEST_F(ExportRun, CardsComeInTheOrderOfTheChosenIndex) {
  Add({{CardField::LastName, "ADAMS"},
       {CardField::Company, "ZETA"},
       {CardField::City, "BOSTON"},
       {CardField::State, "TX"},
       {CardField::Zip, "90210"},
       {CardField::Code, "C"},
       {CardField::Note1, "MIDDLE"}});
  const std::int32_t baker = Add({{CardField::LastName, "BAKER"},
                                  {CardField::Company, "ACME"},
                                  {CardField::State, "MA"},
                                  {CardField::Zip, "123456789"},
                                  {CardField::Code, "A"},
                                  {CardField::Note1, "ZZZ"}});
  const std::int32_t clark = Add({{CardField::LastName, "CLARK"},
                                  {CardField::Company, "MEGA"},
                                  {CardField::City, "ALBANY"},
                                  {CardField::Code, "B"},
                                  {CardField::Note1, "AAA"}});
  struct Case {
    ExportOrder order;
    std::vector<std::string> all;
  };
  const Case cases[] = {
      {ExportOrder::kLastName, {"ADAMS", "BAKER", "CLARK"}},
      {ExportOrder::kCompany, {"BAKER", "CLARK", "ADAMS"}},
      {ExportOrder::kCity, {"BAKER", "CLARK", "ADAMS"}},
      {ExportOrder::kState, {"CLARK", "BAKER", "ADAMS"}},
      {ExportOrder::kZipCode, {"CLARK", "BAKER", "ADAMS"}},
      {ExportOrder::kCode, {"BAKER", "CLARK", "ADAMS"}},
      {ExportOrder::kNote, {"CLARK", "ADAMS", "BAKER"}},
  };
  EXPECT_TRUE(Exported(ExportChoice::kTaggedCards, ExportOrder::kLastName).empty());  // nothing tagged yet
  for (std::int32_t r : {baker, clark}) {
    cardfile::ReadCard(r);
    cardfile::SetCardTag(r, "1");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.order));
    EXPECT_EQ(Exported(ExportChoice::kAllCards, c.order), c.all);
    std::vector<std::string> tagged = c.all;
    std::erase(tagged, "ADAMS");
    EXPECT_EQ(Exported(ExportChoice::kTaggedCards, c.order), tagged);
  }
}

TEST_F(ExportRun, TheListsTellAnEmptyChoiceAndAreClearedAfterwards) {
  Add({{CardField::LastName, "UNTAGGED"}});
  transfer::ExportLists lists;
  transfer::LocateExportCards(ExportChoice::kTaggedCards, lists);
  transfer::SortExportCards(ExportOrder::kLastName, lists);
  EXPECT_EQ(storage::CountList(lists.order_list), 1);
  EXPECT_EQ(storage::CountList(lists.export_list), 0);
  int calls = 0;
  EXPECT_EQ(transfer::ExportBatch(ExportChoice::kTaggedCards, ExportOrder::kLastName,
                                  [&](std::string_view) { ++calls; }),
            0);
  EXPECT_EQ(calls, 0);

  // Long enough for every list to spill to a file, which the clear removes.
  for (int i = 0; i < 200; ++i) Add({{CardField::LastName, "CARD" + std::to_string(i)}});
  transfer::LocateExportCards(ExportChoice::kAllCards, lists);
  transfer::SortExportCards(ExportOrder::kLastName, lists);
  ASSERT_FALSE(lists.export_list.spill_file.empty());
  const std::string spill = lists.export_list.spill_file;
  transfer::ClearExportLists(lists);
  EXPECT_EQ(storage::CountList(lists.tag_list) + storage::CountList(lists.order_list) +
                storage::CountList(lists.export_list),
            0);
  EXPECT_FALSE(storage::FileExists(spill));
}

TEST_F(ExportRun, ExportedCardsImportBackInCapitalsWithBareZipAndPhone) {
  const Fields cards[] = {
      {{CardField::LastName, "o'Brien"},
       {CardField::FirstName, "Pat"},
       {CardField::Company, "Acme & Sons"},
       {CardField::Address1, "1 Main St."},
       {CardField::Address2, "Suite 4"},
       {CardField::City, "Salem"},
       {CardField::State, "ma"},
       {CardField::Zip, "019701234"},
       {CardField::Phone, "9785551234"},
       {CardField::Note1, "golf"},
       {CardField::Note2, "cards"},
       {CardField::Note3, "x"},
       {CardField::Code, "q"},
       {cardfile::BackLines(1), "not exported"}},
      {{CardField::LastName, "ZED"}, {CardField::Zip, "12345"}},
      {},
      // Every column at its full width: the longest line the export writes.
      FieldsOf(testsupport::LongestExportCard()),
  };
  for (const Fields& fields : cards) Add(fields);
  cardfile::Store().card = MakeCard({{CardField::LastName, "ON SCREEN"}});

  const std::string name = dir_.file("CDLDATA.txt");
  storage::TextFile out;
  storage::RewriteTextFile(name, out);
  EXPECT_EQ(transfer::ExportBatch(ExportChoice::kAllCards, ExportOrder::kLastName, transfer::SinkTo(out)), 4);
  storage::CloseFile(name);
  EXPECT_EQ(cardfile::Store().card.Get(CardField::LastName), "ON SCREEN");  // read into an import record only
  const std::string text = FileText(name);
  EXPECT_EQ(text.substr(0, 28), "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"");  // the empty card first
  EXPECT_NE(text.find(",\"01970-1234\",\"(978)555-1234\","), std::string::npos);
  EXPECT_NE(text.find(",\"12345\",\"\","), std::string::npos);
  const std::size_t full_line = text.find("\r\n\"" + cards[3].at(CardField::LastName) + "\"") + 2;
  EXPECT_EQ(text.find("\r\n", full_line) - full_line, transfer::kExportLineMax);

  // Into a fresh card file.
  storage::ResetStorageEngine();
  storage::CreateVarFile(CardData());
  transfer::BatchImport batch = ImportTextFile(name);
  ASSERT_FALSE(batch.run.aborted);
  ASSERT_EQ(batch.run.cards_added, 4);
  // Last-name order by bytes: the empty card, ZED, the full card, then
  // o'Brien (small letters sort after capitals).
  const Fields* in_order[] = {&cards[2], &cards[1], &cards[3], &cards[0]};
  for (int r = 1; r <= 4; ++r) {
    cardfile::Card back;
    cardfile::LoadCard(r, back);
    for (int f = 0; f < cardfile::kCardFieldCount; ++f) {
      const CardField field = static_cast<CardField>(f);
      std::string want;
      if (field == CardField::Tag) {
        want = "0";
      } else if (f < static_cast<int>(CardField::Tag) && in_order[r - 1]->count(field)) {
        want = in_order[r - 1]->at(field);
        for (char& ch : want) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      }
      EXPECT_EQ(back.Get(field), want) << "card " << r << " field " << f;
    }
  }
}

}  // namespace
