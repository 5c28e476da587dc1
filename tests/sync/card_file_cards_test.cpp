// The card file's side of the sync: its changes go through the card store,
// and the sync state reaches the disk in the same journal step as the cards
// it speaks of, whatever stops the program.

#include "sync/card_file_cards.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "cardfile/card_uids.h"
#include "cardfile/packed_card.h"
#include "platform/file_fault.h"
#include "storage/page_pool.h"
#include "storage/var_file.h"
#include "support/card_file_fixture.h"
#include "sync/sync_error.h"
#include "sync_fixture.h"

namespace {

namespace fs = std::filesystem;
using cardfile::Card;
using cardfile::CardField;
using cardfiletest::MakeCard;

carddav::StateEntry Entry(const std::string& uid, const Card& base, const std::string& etag = "\"e1\"") {
  return {uid, "/jane/book/" + uid + ".vcf", etag, base};
}

// The cards (UID -> packed bytes) and the state (its bytes) of the open
// card file: what must come back whole.
struct Snapshot {
  std::map<std::string, std::string> cards;
  std::string state;
  bool operator==(const Snapshot&) const = default;
};

Snapshot TakeSnapshot() {
  Snapshot snapshot;
  storage::RecordList records;
  storage::ListVarRecords(cardfile::FileName(cardfile::FileId::CardDat), records);
  storage::ForEachInList(records, [&](std::int32_t record) {
    Card card;
    cardfile::LoadCard(record, card);
    std::array<std::uint8_t, cardfile::kCardBufferSize> buffer;
    const std::span<const std::uint8_t> packed = cardfile::PackCard(card, buffer);
    snapshot.cards[cardfile::CardUid(record)] = std::string(packed.begin(), packed.end());
  });
  storage::ClearList(records);
  carddav::StateLoad load;
  snapshot.state = carddav::EncodeState(carddav::ReadCardFileState(load));
  return snapshot;
}

class CardFileCardsTest : public cardfiletest::CardFileTest {
 protected:
  static std::string StateFile() { return cardfile::FileName(cardfile::FileId::CardSync); }

  // Closes the card file and runs `cardtool verify` on it.
  int VerifyClosed(std::string* output) {
    cardfile::CloseCardFile();
    storage::CloseAllFiles();
    std::string out, err;
    const int code = synctest::RunCardtoolHere({"verify", dir_.dir()}, &out, &err);
    *output = out + err;
    cardfile::ProgramFiles().SetProgramDir(dir_.dir());
    return code;
  }
};

TEST_F(CardFileCardsTest, ChangesGoThroughTheCardStoreAndLeaveTheCardFileSound) {
  const std::int32_t old = Add({{CardField::LastName, "OLD"}, {CardField::City, "SALEM"}});
  cardfile::Store().card = MakeCard({{CardField::LastName, "SHOWN"}});
  cardfile::Store().CurrentRecNo = old;
  const std::string old_uid = cardfile::CardUid(old);
  {
    carddav::SyncState state;
    carddav::StateLoad load;
    carddav::CardFileCards cards(state, load);
    EXPECT_EQ(load, carddav::StateLoad::kMissing);
    const std::vector<carddav::LocalCard> listed = cards.List();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].uid, old_uid);
    EXPECT_EQ(listed[0].card.Get(CardField::City), "SALEM");

    EXPECT_EQ(cards.Add(MakeCard({{CardField::LastName, "DOWN"}, {CardField::Phone, "2175550100"}}), "srv-1"),
              "srv-1");
    Card tagged = MakeCard({{CardField::LastName, "COPY"}, {CardField::Tag, "1"}});
    const std::string copy = cards.Add(tagged, "");
    EXPECT_TRUE(copy.starts_with("urn:uuid:")) << copy;
    // A change keeps the card's tag and UID; a tag and a delete.
    cards.Change("srv-1", MakeCard({{CardField::LastName, "DOWNS"}, {CardField::Tag, "1"}}));
    cards.Tag(old_uid);
    cards.Delete(copy);
    EXPECT_THROW(cards.Change(copy, tagged), carddav::SyncError);
    carddav::SyncState saved;
    saved.collection = "http://127.0.0.1/jane/book/";
    saved.entries[old_uid] = Entry(old_uid, listed[0].card);
    cards.Save(saved);
  }
  // The card on show is as it was.
  EXPECT_EQ(cardfile::Store().card.Get(CardField::LastName), "SHOWN");
  EXPECT_EQ(cardfile::Store().CurrentRecNo, old);

  const std::int32_t down = cardfile::RecordOfUid("srv-1");
  ASSERT_NE(down, 0);
  ExpectIndexesHold({old, down});
  cardfile::ReadCard(down);
  EXPECT_EQ(cardfile::Store().card.Get(CardField::LastName), "DOWNS");
  EXPECT_EQ(cardfile::Store().card.Get(CardField::Phone), "");
  EXPECT_EQ(cardfile::Store().card.Get(CardField::Tag), "0");
  EXPECT_EQ(Under(cardfile::CardIndex::Tag, "1"), std::vector<std::int32_t>{old});
  EXPECT_TRUE(cardfile::CardUidsInStep());
  std::string output;
  EXPECT_EQ(VerifyClosed(&output), 0) << output;
}

TEST_F(CardFileCardsTest, TheStateComesBackAsSavedAndAnUnchangedSaveWritesNothing) {
  carddav::SyncState state;
  state.collection = "http://127.0.0.1:5232/jane/book/";
  state.sync_token = "http://radicale.org/ns/sync/abc";
  for (const char* uid : {"a-1", "b-2", "c-3"}) {
    state.entries[uid] = Entry(uid, MakeCard({{CardField::LastName, uid}, {CardField::BackLine3, "BACK"}}));
  }
  {
    carddav::SyncState read;
    carddav::StateLoad load;
    carddav::CardFileCards cards(read, load);
    cards.Save(state);
  }
  const auto reload = [](carddav::StateLoad& load) {
    carddav::SyncState read;
    carddav::CardFileCards cards(read, load);
    return read;
  };
  carddav::StateLoad load;
  EXPECT_EQ(carddav::EncodeState(reload(load)), carddav::EncodeState(state));
  EXPECT_EQ(load, carddav::StateLoad::kLoaded);

  {
    carddav::SyncState read;
    carddav::CardFileCards cards(read, load);
    platform::ArmStop({});
    cards.Save(read);
    EXPECT_EQ(platform::FileChangeCount(), 0) << "a sync that changed nothing wrote";
    platform::DisarmStop();
    // One entry gone, one changed, one new, and a new token.
    read.entries.erase("a-1");
    read.entries["b-2"].etag = "\"e2\"";
    read.entries["d-4"] = Entry("d-4", MakeCard({{CardField::LastName, "D"}}));
    read.sync_token = "http://radicale.org/ns/sync/def";
    state = read;
    cards.Save(read);
  }
  EXPECT_EQ(carddav::EncodeState(reload(load)), carddav::EncodeState(state));
}

TEST_F(CardFileCardsTest, ADamagedStateIsAFirstSyncAndTheNextSaveMakesItAnew) {
  const auto head = [](std::uint32_t count) {
    std::string bytes(carddav::kStateMagic);
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((count >> (8 * i)) & 0xFF);
    return bytes + std::string(4, '\0');  // no url, no token
  };
  const auto var_file = [](const std::vector<std::string>& records) {
    return [records] {
      const std::string& name = cardfile::FileName(cardfile::FileId::CardSync);
      storage::CreateVarFile(name);
      for (const std::string& r : records) {
        storage::AddVarRecord(name, {reinterpret_cast<const std::uint8_t*>(r.data()), r.size()});
      }
      storage::FlushAllPages();
    };
  };
  const std::string entry = carddav::EncodeEntry(Entry("a-1", MakeCard({{CardField::LastName, "A"}})));
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"no variable-length file at all",
       [] { cardfiletest::WriteText(StateFile(), std::string(1536, 'x')); }},
      {"a head that is none", var_file({"CDLSYNC9"})},
      {"more entries than the head says", var_file({head(0), entry})},
      {"fewer entries than the head says", var_file({head(2), entry})},
      {"an entry that does not decode", var_file({head(1), entry.substr(0, entry.size() - 3)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    storage::DropFilePages(StateFile());
    c.make();
    storage::DropFilePages(StateFile());
    carddav::SyncState state;
    carddav::StateLoad load;
    {
      carddav::CardFileCards cards(state, load);
      EXPECT_EQ(load, carddav::StateLoad::kDamaged);
      EXPECT_TRUE(state.entries.empty() && state.collection.empty());
      state.collection = "http://127.0.0.1/book/";
      state.entries["b-2"] = Entry("b-2", MakeCard({{CardField::LastName, "B"}}));
      cards.Save(state);
    }
    carddav::StateLoad again;
    EXPECT_EQ(carddav::EncodeState(carddav::ReadCardFileState(again)), carddav::EncodeState(state));
    EXPECT_EQ(again, carddav::StateLoad::kLoaded);
  }
}

TEST_F(CardFileCardsTest, AUidNoCardCanHoldOrThatACardHoldsIsRefused) {
  const std::int32_t old = Add({{CardField::LastName, "OLD"}});
  carddav::SyncState state;
  carddav::StateLoad load;
  carddav::CardFileCards cards(state, load);
  for (const std::string& uid : {std::string(256, 'u'), std::string("tab\there"), std::string("\xff\xfe")}) {
    EXPECT_FALSE(cards.AcceptsUid(uid)) << uid;
    EXPECT_THROW(cards.Add(MakeCard({{CardField::LastName, "NEW"}}), uid), carddav::SyncError);
  }
  EXPECT_TRUE(cards.AcceptsUid(std::string(255, 'u')));
  EXPECT_THROW(cards.Add(MakeCard({{CardField::LastName, "NEW"}}), cardfile::CardUid(old)),
               carddav::SyncError);
  EXPECT_EQ(cards.List().size(), 1u);
}

// Stops at every change a sync's saves make to any file, as a kill or a
// power cut would leave them: after the roll-back the cards and the state
// are those of one save, the last before the stop or the one under way.
class CardFileCardsCrashTest : public CardFileCardsTest {
 protected:
  struct SavePoint {
    std::int64_t changes;
    Snapshot snapshot;
  };

  void Scenario(const std::function<void()>& saved) {
    carddav::SyncState state;
    carddav::StateLoad load;
    carddav::CardFileCards cards(state, load);
    saved();
    state.collection = "http://127.0.0.1/jane/book/";
    for (int i = 0; i < 30; ++i) {
      const std::string uid = "srv-" + std::to_string(i);
      const Card card = MakeCard({{CardField::LastName, "DOWN" + std::to_string(i)},
                                  {CardField::Company, "COMPANY " + std::to_string(i)},
                                  {CardField::Note1, "NOTE " + std::to_string(i)}});
      cards.Add(card, uid);
      state.entries[uid] = Entry(uid, card);
    }
    cards.Save(state);
    saved();
    const std::string old_uid = cards.List().front().uid;
    cards.Change("srv-3", MakeCard({{CardField::LastName, "CHANGED"}}));
    state.entries["srv-3"].base = MakeCard({{CardField::LastName, "CHANGED"}});
    cards.Delete("srv-4");
    state.entries.erase("srv-4");
    cards.Tag("srv-5");
    cards.Add(MakeCard({{CardField::LastName, "COPY"}, {CardField::Tag, "1"}}), "");
    state.entries["srv-1"].etag = "\"e2\"";
    state.entries[old_uid] = Entry(old_uid, MakeCard({{CardField::LastName, "OLD"}}));
    state.sync_token = "token-2";
    cards.Save(state);
    saved();
  }

  void Run(bool tear, bool lose_all) {
    Add({{CardField::LastName, "OLD"}});
    storage::FlushAllPages();
    const std::string dir = dir_.dir();
    const std::string copies = copies_.dir();
    std::int64_t count = 0;
    platform::StopPlan plan;
    if (lose_all) plan.lose_unsynced = [dir](const std::string& name) { return name.starts_with(dir); };
    plan.observe = [&](const platform::FileChange& change) {
      const std::string copy = copies + std::to_string(platform::FileChangeCount()) + "/";
      fs::create_directories(copy);
      for (const auto& entry : fs::directory_iterator(dir)) {
        fs::copy_file(entry.path(), copy + entry.path().filename().string());
      }
      const std::string bare = change.name.starts_with(dir) ? change.name.substr(dir.size()) : "";
      if (tear && change.op == platform::FileOp::kWrite && !bare.empty()) {
        std::fstream torn(copy + bare, std::ios::in | std::ios::out | std::ios::binary);
        torn.seekp(change.offset);
        torn.write(static_cast<const char*>(change.bytes), static_cast<std::streamsize>(change.size / 2));
      }
      platform::LoseUnsyncedIn([&](const std::string& name) {
        return name.starts_with(dir) ? copy + name.substr(dir.size()) : std::string();
      });
      ++count;
    };
    std::vector<SavePoint> saves;
    platform::ArmStop(std::move(plan));
    Scenario([&] { saves.push_back({platform::FileChangeCount(), TakeSnapshot()}); });
    saves.push_back({platform::FileChangeCount() + 1, saves.back().snapshot});
    platform::DisarmStop();
    ASSERT_GT(count, 20);

    int at_next = 0;
    for (std::int64_t at = 1; at <= count; ++at) {
      SCOPED_TRACE("stopped at change " + std::to_string(at));
      std::size_t last = 0;
      while (saves[last + 1].changes < at) ++last;
      const std::string copy = copies + std::to_string(at) + "/";
      storage::ResetStorageEngine();
      cardfile::ResetCardStore();
      cardfile::ProgramFiles().SetProgramDir(copy);
      platform::ArmStop({});  // syncs modelled: this run is not the one stopped
      storage::SetMaxOpenFiles(10);
      cardfile::OpenCardFile();
      const Snapshot found = TakeSnapshot();
      cardfile::CloseCardFile();
      storage::CloseAllFiles();
      platform::DisarmStop();
      if (found == saves[last + 1].snapshot) {
        ++at_next;
      } else {
        ASSERT_TRUE(found == saves[last].snapshot) << "neither the last save nor the next";
      }
      fs::remove_all(copy);
    }
    EXPECT_GT(at_next, 0);
    storage::ResetStorageEngine();
    cardfile::ResetCardStore();
    cardfile::ProgramFiles().SetProgramDir(dir);
  }

  testsupport::TempDir copies_;
};

TEST_F(CardFileCardsCrashTest, AKillAtAnyChangeLeavesTheCardsAndTheStateOfOneSave) { Run(true, false); }

TEST_F(CardFileCardsCrashTest, APowerCutAtAnyChangeLeavesTheCardsAndTheStateOfOneSave) { Run(true, true); }

}  // namespace
