// A sync test: a Radicale of its own with an empty address book, cards here
// in memory, and the checks that both sides hold the same cards.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cardfile/card.h"
#include "sync/local_cards.h"
#include "sync/sync_run.h"
#include "sync/sync_settings.h"
#include "sync_servers.h"

namespace synctest {

// A card with its front fields as given (in capitals, as the forms store
// them) and the back lines after them.
cardfile::Card MakeCard(const std::string& last, const std::string& first, const std::string& phone = "",
                        const std::string& city = "", const std::vector<std::string>& back = {});

// cardtool's command line run in this process (`words` after the program's
// name): its exit code, and what it wrote to its output and error streams.
int RunCardtoolHere(const std::vector<std::string>& words, std::string* out = nullptr,
                    std::string* err = nullptr);

// A vCard 3.0 as another client writes it.
std::string PeerVCard(const std::string& uid, const std::string& family, const std::string& given,
                      const std::string& extra_lines = "");

class SyncTest : public ::testing::Test {
 protected:
  SyncTest();

  // Settings for `url` (the address book unless given), the password in a
  // file of the user's.
  carddav::SyncSettings Settings(const std::string& url = "") const;
  // One sync of `cards` (the fixture's own unless given).
  carddav::SyncRun Sync(carddav::LocalCards* cards = nullptr, const carddav::SyncSettings* settings = nullptr,
                        const carddav::ProgressFunction& progress = {},
                        std::size_t answer_limit = carddav::kDefaultAnswerLimit);
  // Sync and expect it to succeed.
  carddav::SyncSummary SyncOk(carddav::LocalCards* cards = nullptr);

  // Another client's requests on the address book.
  std::string PutOnServer(const std::string& name, const std::string& vcard,
                          const std::string& if_match = "");
  void DeleteOnServer(const std::string& name);
  // The cards the server stores (by reading its folder): UID -> card.
  std::map<std::string, cardfile::Card> ServerCards() const;
  // Every server card's vCard text by UID.
  std::map<std::string, std::string> ServerVCards() const;
  // Expects both sides to hold the same cards under the same UIDs, none
  // twice.
  void ExpectSidesEqual(carddav::MemoryCards& cards) const;
  // The UID of the card here whose last name is `last` ("" when none).
  static std::string UidOf(carddav::MemoryCards& cards, const std::string& last);

  // Makes a new address book the fixture's own.
  void UseNewAddressBook(const std::string& name);

  RadicaleServer server_;
  std::string book_name_ = "book";
  std::string book_;
  carddav::MemoryCards cards_;
  carddav::SyncState state_;
};

}  // namespace synctest
