// The card store's part in never losing a card: OpenCardFile puts back what
// a crash left before anything else reads the card file, every change after
// it can be undone until the next save, and closing leaves no journal.
#include <gtest/gtest.h>

#include <filesystem>

#include "cardfile/card_store.h"
#include "storage/engine.h"
#include "storage/page_pool.h"
#include "support/card_file_bytes.h"
#include "support/card_file_fixture.h"

namespace {

using namespace cardfiletest;
using cardfile::Store;

class CardFileSafety : public CardFileTest {};

TEST_F(CardFileSafety, TheNextOpenFindsTheCardFileAsAtTheLastSave) {
  // The journal is there while the card file is open; the first start saved
  // its files at once, so there is nothing in it to put back.
  const std::vector<std::string> journal = {std::string(cardfile::kJournalBareName)};
  EXPECT_EQ(testsupport::StrayFiles(dir_.path()), journal);
  const testsupport::CardFileBytes empty = testsupport::ReadCardFileBytes();
  storage::ResetStorageEngine();
  EXPECT_EQ(cardfile::RecoverCardFile(), storage::Recovery::kClean);
  EXPECT_TRUE(testsupport::ReadCardFileBytes() == empty);
  cardfile::OpenCardFile();

  const std::int32_t adams = Add({{CardField::LastName, "ADAMS"}});
  const std::int32_t baker = Add({{CardField::LastName, "BAKER"}});
  cardfile::SaveToDisk();
  const testsupport::CardFileBytes saved = testsupport::ReadCardFileBytes();

  // Changes after the save, many of them already on the disk.
  storage::SetPoolSize(4);
  cardfile::ReadCard(adams);
  cardfile::SetCardTag(adams, "1");
  cardfile::ReadCard(baker);
  cardfile::DeleteCard(baker);
  Add({{CardField::LastName, "CLARK"}});
  ASSERT_TRUE(testsupport::ReadCardFileBytes() != saved);

  storage::ResetStorageEngine();  // the process killed
  cardfile::ResetCardStore();
  cardfile::OpenCardFile();
  EXPECT_TRUE(testsupport::ReadCardFileBytes() == saved);
  EXPECT_EQ(testsupport::StrayFiles(dir_.path()), journal);
  ExpectIndexesHold({adams, baker});
  cardfile::ReadCard(adams);
  EXPECT_EQ(Store().card.Get(CardField::Tag), "0");
  cardfile::CloseCardFile();
  EXPECT_EQ(testsupport::StrayFiles(dir_.path()), std::vector<std::string>{});
  EXPECT_TRUE(testsupport::ReadCardFileBytes() == saved);
}

}  // namespace
