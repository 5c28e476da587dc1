// The cards' UIDs: kept in step by the card store, made again when their
// file is missing or damaged, brought back in step after other programs
// changed CARD.DAT, and saved and rolled back by the journal with the
// sixteen files.
#include "cardfile/card_uids.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "cardfile/packed_card.h"
#include "storage/journal.h"
#include "storage/page_pool.h"
#include "storage/var_file.h"
#include "support/card_file_bytes.h"
#include "support/card_file_fixture.h"

namespace cardfiletest {
namespace {

using cardfile::CardUid;
using cardfile::CheckCardUids;
using cardfile::RecordOfUid;

class CardUids : public CardFileTest {
 protected:
  static const std::string& UidFile() { return cardfile::FileName(FileId::CardUid); }
  // Every card's UID, by record number.
  static std::map<std::int32_t, std::string> AllUids() {
    std::map<std::int32_t, std::string> uids;
    storage::RecordList cards;
    storage::ListVarRecords(CardData(), cards);
    for (std::int32_t r : Elements(cards)) uids[r] = CardUid(r);
    return uids;
  }
  // The card file saved and opened again, as at the next start.
  static void Reopen() {
    cardfile::CloseCardFile();
    storage::ResetStorageEngine();
    cardfile::ResetCardStore();
    cardfile::OpenCardFile();
  }
};

TEST_F(CardUids, ACardKeepsItsUidThroughEditsAndANewCardNeverTakesAnOldOne) {
  const std::int32_t smith = Add({{CardField::LastName, "SMITH"}});
  const std::int32_t jones = Add({{CardField::LastName, "JONES"}});
  const std::string uid = CardUid(smith);
  EXPECT_TRUE(
      std::regex_match(uid, std::regex("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                       "[0-9a-f]{12}")))
      << uid;
  EXPECT_NE(CardUid(jones), uid);
  EXPECT_EQ(RecordOfUid(uid), smith);

  cardfile::ReadCard(smith);
  cardfile::Store().old_card = cardfile::Store().card;
  cardfile::Store().card.Set(CardField::LastName, "SMYTHE");
  cardfile::Store().CurrentRecNo = smith;
  ASSERT_TRUE(cardfile::ChangeCard());
  cardfile::SetCardTag(smith, "1");
  Reopen();
  EXPECT_EQ(CardUid(smith), uid);  // saved with the card, kept through the edit and the tag

  cardfile::ReadCard(smith);
  cardfile::DeleteCard(smith);
  EXPECT_EQ(CardUid(smith), "");
  EXPECT_EQ(RecordOfUid(uid), 0);
  const std::int32_t again = Add({{CardField::LastName, "SMITH"}});
  EXPECT_EQ(again, smith);  // the freed number...
  EXPECT_FALSE(CardUid(again).empty());
  EXPECT_NE(CardUid(again), uid);  // ...with a UID of its own
  EXPECT_EQ(RecordOfUid(CardUid(again)), again);
}

TEST_F(CardUids, AnImportedUidIsKeptUnlessAnotherCardHoldsIt) {
  std::array<std::uint8_t, cardfile::kCardSize> buffer;
  const auto packed = cardfile::PackCard(MakeCard({{CardField::LastName, "A"}}), buffer);
  const std::int32_t a = cardfile::StorePackedCard(packed, "urn:uuid:imported-1");
  const std::int32_t b = cardfile::StorePackedCard(packed, "urn:uuid:imported-1");
  const std::int32_t c = cardfile::StorePackedCard(packed, "bad\nuid");
  EXPECT_EQ(CardUid(a), "urn:uuid:imported-1");
  EXPECT_NE(CardUid(b), "urn:uuid:imported-1");
  EXPECT_FALSE(CardUid(b).empty());
  EXPECT_FALSE(CardUid(c).empty());
  EXPECT_EQ(RecordOfUid("urn:uuid:imported-1"), a);
  EXPECT_TRUE(cardfile::SetCardUid(c, "caf\xc3\xa9-42"));
  EXPECT_FALSE(cardfile::SetCardUid(b, "caf\xc3\xa9-42"));
  EXPECT_FALSE(cardfile::SetCardUid(b, "\xff"));
  EXPECT_EQ(RecordOfUid("caf\xc3\xa9-42"), c);
}

TEST_F(CardUids, ABatchKeepsTheNewUidsInMemoryUntilItsEnd) {
  std::array<std::uint8_t, cardfile::kCardSize> buffer;
  const auto packed = cardfile::PackCard(MakeCard({{CardField::LastName, "A"}}), buffer);
  const std::string before = FileText(UidFile());
  std::vector<std::int32_t> records;
  {
    cardfile::UidBatch batch;
    for (int i = 0; i < 300; ++i) records.push_back(cardfile::StorePackedCard(packed));
    EXPECT_TRUE(cardfile::StorePackedCard(packed, "imported") > 0);
    EXPECT_EQ(RecordOfUid("imported"), 301);
    EXPECT_NE(CardUid(301), "");
    const std::int32_t twice = cardfile::StorePackedCard(packed, "imported");  // held by card 301 already
    EXPECT_NE(CardUid(twice), "imported");
    storage::FlushAllPages();
    EXPECT_EQ(FileText(UidFile()), before);  // nothing written yet
    batch.End();
  }
  storage::FlushAllPages();
  EXPECT_EQ(CheckCardUids(), 0);  // every card its own, in the file
  EXPECT_EQ(RecordOfUid("imported"), 301);
  std::set<std::string> distinct;
  for (std::int32_t r : records) distinct.insert(CardUid(r));
  EXPECT_EQ(distinct.size(), 300u);
}

TEST_F(CardUids, AMissingOrDamagedFileIsMadeAgainWithAUidForEveryCard) {
  for (const char* last : {"A", "B", "C", "D"}) Add({{CardField::LastName, last}});
  cardfile::ReadCard(2);
  cardfile::DeleteCard(2);  // a gap in the record numbers
  Reopen();
  const testsupport::CardFileBytes sixteen = testsupport::ReadCardFileBytes();
  const struct {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"missing", [] { std::filesystem::remove(UidFile()); }},
      {"empty", [] { WriteText(UidFile(), ""); }},
      {"not a page file", [] { WriteText(UidFile(), std::string(1536, 'x')); }},
      {"a directory entry outside the data area",
       [] {
         std::string bytes = FileText(UidFile());
         const std::size_t directory = 512 * static_cast<unsigned char>(bytes[267]);  // page D
         bytes[directory] = '\x40';                                                   // record 1 in page 64
         WriteText(UidFile(), bytes);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reopen();
    const std::map<std::int32_t, std::string> before = AllUids();
    cardfile::CloseCardFile();
    storage::ResetStorageEngine();
    cardfile::ResetCardStore();
    c.damage();
    cardfile::OpenCardFile();
    const std::map<std::int32_t, std::string> after = AllUids();
    EXPECT_EQ(after.size(), 3u);
    std::set<std::string> distinct;
    for (const auto& [record, uid] : after) {
      EXPECT_FALSE(uid.empty()) << record;
      EXPECT_NE(uid, before.at(record)) << record;
      distinct.insert(uid);
    }
    EXPECT_EQ(distinct.size(), 3u);
    EXPECT_TRUE(report_.empty());
    EXPECT_TRUE(testsupport::ReadCardFileBytes() == sixteen);  // the sixteen files are not touched
  }
}

// The check reads the directory in long runs of pages: a bad entry is found
// on any of its pages, and one beyond the entries in use does not count.
TEST_F(CardUids, TheCheckOfTheStructureFindsABadEntryOnAnyDirectoryPage) {
  const std::string name = "CHECKED.DAT";
  storage::CreateVarFile(name);
  const std::string text = "urn:uuid:0";
  const std::span<const std::uint8_t> record(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  for (int i = 0; i < 130; ++i) storage::AddVarRecord(name, record);  // three directory pages
  storage::FlushAllPages();
  storage::CloseAllFiles();
  storage::ResetStorageEngine();
  const std::string sound = FileText(name);
  ASSERT_TRUE(cardfile::LooksLikeSoundVarFile(name));
  const std::size_t directory = 512 * static_cast<unsigned char>(sound[267]);
  const struct {
    int entry;
    bool sound;
  } cases[] = {{1, false}, {51, false}, {52, false}, {110, false}, {130, false}, {131, true}, {153, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    std::string bytes = sound;
    const std::size_t at = directory + 512 * ((c.entry - 1) / 51) + 10 * ((c.entry - 1) % 51);
    bytes[at] = '\x40';  // its page far beyond the data area
    WriteText(name, bytes);
    EXPECT_EQ(cardfile::LooksLikeSoundVarFile(name), c.sound);
  }
}

TEST_F(CardUids, TheCheckBringsThemBackInStepAfterOthersChangedTheCards) {
  for (const char* last : {"A", "B", "C"}) Add({{CardField::LastName, last}});
  const std::map<std::int32_t, std::string> before = AllUids();
  EXPECT_EQ(cardfile::CheckCardUids(), 0);
  // Another program deletes card 2 and adds two cards: one takes number 2,
  // one number 4, neither gets a UID; and a UID of card 1 appears twice.
  std::array<std::uint8_t, cardfile::kCardSize> buffer;
  const auto packed = cardfile::PackCard(MakeCard({{CardField::LastName, "NEW"}}), buffer);
  storage::DeleteVarRecord(CardData(), 3);
  cardfile::DropCardUid(2);
  storage::DeleteVarRecord(CardData(), 2);
  EXPECT_EQ(storage::AddVarRecord(CardData(), packed), 2);
  EXPECT_EQ(storage::AddVarRecord(CardData(), packed), 3);
  EXPECT_EQ(storage::AddVarRecord(CardData(), packed), 4);
  storage::PutVarRecord(UidFile(), 3,
                        std::span<const std::uint8_t>(
                            reinterpret_cast<const std::uint8_t*>(before.at(1).data()), before.at(1).size()));
  EXPECT_EQ(RecordOfUid(before.at(1)), 1);

  EXPECT_EQ(cardfile::CheckCardUids(), 3);  // 2 and 4 get one, 3 loses card 1's
  const std::map<std::int32_t, std::string> after = AllUids();
  EXPECT_EQ(after.at(1), before.at(1));
  std::set<std::string> distinct;
  for (const auto& [record, uid] : after) distinct.insert(uid);
  EXPECT_EQ(distinct.size(), 4u);
  EXPECT_FALSE(distinct.count(""));
  for (const auto& [record, uid] : after) EXPECT_EQ(RecordOfUid(uid), record);
  EXPECT_EQ(cardfile::CheckCardUids(), 0);
  // A UID whose card is gone goes too.
  storage::DeleteVarRecord(CardData(), 4);
  EXPECT_EQ(cardfile::CheckCardUids(), 1);
  EXPECT_EQ(storage::VarRecordLength(UidFile(), 4), 0);
  EXPECT_TRUE(report_.empty());
}

TEST_F(CardUids, TheJournalSavesAndRollsThemBackWithTheSixteen) {
  const std::int32_t a = Add({{CardField::LastName, "A"}});
  cardfile::SaveToDisk();
  const std::string saved_uids = FileText(UidFile());
  const testsupport::CardFileBytes saved = testsupport::ReadCardFileBytes();
  const std::string uid = CardUid(a);
  {
    storage::JournalStep step;
    Add({{CardField::LastName, "B"}});
    cardfile::ReadCard(a);
    cardfile::DeleteCard(a);
    storage::FlushAllPages();  // inside a step: written, not saved
    EXPECT_NE(FileText(UidFile()), saved_uids);
    EXPECT_EQ(RecordOfUid(uid), 0);
    step.Undo();
  }
  EXPECT_EQ(FileText(UidFile()), saved_uids);
  EXPECT_TRUE(testsupport::ReadCardFileBytes() == saved);
  EXPECT_EQ(RecordOfUid(uid), a);  // what the store kept about the file went with the roll-back
  EXPECT_EQ(CardUid(2), "");
}

TEST_F(CardUids, AJournalLeftForTheSixteenAloneRollsThemBack) {
  Add({{CardField::LastName, "A"}});
  cardfile::CloseCardFile();
  // An earlier version's run: its journal knows the sixteen files only, and
  // it ends before saving its last change.
  storage::StartJournal(cardfile::JournalFileName(), cardfile::CardFileParts());
  Add({{CardField::LastName, "B"}});
  storage::FlushAllPages();
  const testsupport::CardFileBytes saved = testsupport::ReadCardFileBytes();
  storage::BeginStep();
  Add({{CardField::LastName, "C"}});
  storage::FlushAllPages();
  storage::LeaveStep();
  storage::StopJournal();
  storage::ResetStorageEngine();
  cardfile::ResetCardStore();
  ASSERT_TRUE(std::filesystem::exists(cardfile::JournalFileName()));
  EXPECT_EQ(cardfile::RecoverCardFile(), storage::Recovery::kRolledBack);
  EXPECT_TRUE(report_.empty());
  EXPECT_TRUE(testsupport::ReadCardFileBytes() == saved);
  cardfile::OpenCardFile();
  EXPECT_EQ(cardfile::CheckCardUids(), 1);  // C's UID, which that journal did not cover
  EXPECT_EQ(CardUid(3), "");
}

}  // namespace
}  // namespace cardfiletest
