// Finding the address book from what the user wrote as the url.

#include <gtest/gtest.h>

#include "sync_fixture.h"

namespace synctest {
namespace {

TEST_F(SyncTest, TheAddressBookIsFoundFromTheServerThePrincipalOrTheWellKnownPath) {
  for (const std::string& url : {server_.origin() + "/", server_.origin() + "/" + kUser + "/",
                                 server_.origin() + "/.well-known/carddav", book_}) {
    SCOPED_TRACE(url);
    carddav::MemoryCards cards;
    carddav::SyncState state;
    carddav::SyncRun run = carddav::RunSync(Settings(url), cards, state, {});
    EXPECT_EQ(run.exit_code, 0) << run.error;
    EXPECT_EQ(run.summary.collection, book_);
    // Nothing the server sent back carries the password along.
    for (const std::string& line : carddav::SummaryLines(run.summary)) {
      EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    }
    EXPECT_EQ(carddav::EncodeState(state).find(kPassword), std::string::npos);
  }
}

TEST_F(SyncTest, AServerWithSeveralAddressBooksAsksWhichOne) {
  const std::string other = server_.MakeAddressBook("work");
  const carddav::SyncSettings settings = Settings(server_.origin() + "/");
  carddav::SyncRun run = Sync(nullptr, &settings);
  EXPECT_EQ(run.exit_code, carddav::kSyncFailed);
  EXPECT_NE(run.error.find("the server has 2 address books; set the url to the one to sync: "),
            std::string::npos)
      << run.error;
  EXPECT_NE(run.error.find(other), std::string::npos);
}

TEST_F(SyncTest, AnotherAddressBookThanLastTimeIsAFirstSyncThatDeletesNothing) {
  cards_.Add(MakeCard("STAYS", "SAM"), "");
  SyncOk();
  const std::string other = server_.MakeAddressBook("work");
  carddav::SyncSettings settings = Settings(other);
  carddav::SyncRun run = Sync(nullptr, &settings);
  EXPECT_EQ(run.exit_code, 0) << run.error;
  EXPECT_TRUE(run.summary.first_sync);
  EXPECT_EQ(run.summary.deleted_here, 0);
  EXPECT_EQ(run.summary.sent_new, 1);
  ASSERT_EQ(run.summary.notes.size(), 1u);
  EXPECT_EQ(run.summary.notes[0],
            "the card file was synced with " + book_ + " before: this is a first sync with " + other);
  EXPECT_EQ(cards_.size(), 1u);
}

}  // namespace
}  // namespace synctest
