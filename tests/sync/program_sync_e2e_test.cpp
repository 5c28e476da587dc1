// The real program syncing its card file, in tmux against a real Radicale:
// at the start the server's cards come down before the first card is
// shown, at the quit the cards added meanwhile go up after the last save;
// a server that cannot be reached is a message, and the program goes on
// with its cards and ends with them saved.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/tmux_driver.h"
#include "sync_fixture.h"

namespace synctest {
namespace {

using namespace std::chrono_literals;
using cardfile::CardField;

class ProgramSyncE2e : public SyncTest {
 protected:
  ProgramSyncE2e() : cards_dir_(home_.file("cards")), conf_(home_.file("sync.conf")) {
    std::filesystem::create_directories(cards_dir_);
  }

  void WriteSettings(const std::string& url) {
    std::ofstream(conf_, std::ios::trunc)
        << "url = " << url << "\nuser = " << kUser << "\npassword_file = " << server_.password_file()
        << "\nsync = on start, on quit\ntimeout = 120\n";
    std::filesystem::permissions(conf_,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  std::unique_ptr<e2e::TmuxSession> Start() {
    e2e::TmuxOptions options;
    options.env = {"CARDELLO_DIR=" + cards_dir_, "CARDELLO_SYNC_CONF=" + conf_};
    return std::make_unique<e2e::TmuxSession>(
        std::vector<std::string>{"sh", "-c",
                                 std::string(RIZO3_PATH) + " 2>" + home_.file("stderr") +
                                     "; echo \"ended with $?\"; exec sleep 600"},
        options);
  }
  e2e::ProcessResult Cardtool(const std::string& command) {
    return e2e::RunProcess({RIZO3_CARDTOOL, command, cards_dir_});
  }

  testsupport::TempDir home_;
  std::string cards_dir_;
  std::string conf_;
};

TEST_F(ProgramSyncE2e, SyncsAtTheStartAndAtTheQuitAndAServerOutOfReachIsAMessage) {
  PutOnServer("start-1.vcf", PeerVCard("start-1", "Startman", "Sam", "TEL:217 555 0101\r\n"));
  WriteSettings(book_);
  auto program = Start();
  ASSERT_TRUE(program->WaitForText("The cards are synced with the address book")) << program->Dump();
  EXPECT_TRUE(program->WaitForText("Up 0, down 1, deleted 0 here and 0 there")) << program->Dump();
  program->SendKeys({"Enter"});
  ASSERT_TRUE(program->WaitForRow(10, "Last Name : STARTMAN")) << program->Dump();
  ASSERT_TRUE(program->WaitForRow(6, "Browse Mode")) << program->Dump();

  // A card added here, one there; then the quit.
  program->SendKeys({"M-a"});
  ASSERT_TRUE(program->WaitForText("Add card")) << program->Dump();
  program->SendKeys({"Enter"});
  ASSERT_TRUE(program->WaitForRow(6, "Add Mode")) << program->Dump();
  program->SendKeys({"Tab"});
  program->SendText("HEREMAN");
  ASSERT_TRUE(program->WaitForRow(10, "Last Name : HEREMAN")) << program->Dump();
  program->SendKeys({"F10"});
  ASSERT_TRUE(program->WaitUntil([&] { return program->Row(10).find("HEREMAN") == std::string::npos; }))
      << program->Dump();
  program->SendKeys({"Escape"});
  ASSERT_TRUE(program->WaitForRow(6, "Browse Mode")) << program->Dump();
  PutOnServer("quit-1.vcf", PeerVCard("quit-1", "Quitman", "Quinn"));
  program->SendKeys({"C-q"});
  ASSERT_TRUE(program->WaitForText("ended with 0")) << program->Dump();

  int heremen = 0;
  for (const auto& [uid, card] : ServerCards()) heremen += card.Get(CardField::LastName) == "HEREMAN";
  EXPECT_EQ(heremen, 1);
  e2e::ProcessResult list = Cardtool("list");
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.output.find("QUITMAN\tQUINN"), std::string::npos) << list.output;
  EXPECT_EQ(Cardtool("verify").status, 0);

  // Nothing listens there: a message at the start and at the quit, and
  // the cards as they were.
  WriteSettings("http://127.0.0.1:" + std::to_string(FreePort()) + "/jane/book/");
  program = Start();
  ASSERT_TRUE(program->WaitForText("The sync with the address book failed:")) << program->Dump();
  EXPECT_TRUE(program->WaitForText("cannot connect to 127.0.0.1")) << program->Dump();
  EXPECT_TRUE(program->WaitForText("The cards here stay as they are.")) << program->Dump();
  program->SendKeys({"Enter"});
  ASSERT_TRUE(program->WaitForRow(6, "Browse Mode")) << program->Dump();
  EXPECT_TRUE(program->WaitForRow(10, "Last Name : HEREMAN")) << program->Dump();
  program->SendKeys({"C-q"});
  ASSERT_TRUE(program->WaitForText("The sync with the address book failed:")) << program->Dump();
  program->SendKeys({"Enter"});
  ASSERT_TRUE(program->WaitForText("ended with 0")) << program->Dump();
  list = Cardtool("list");
  EXPECT_EQ(list.output, "2\tHEREMAN\t\n3\tQUITMAN\tQUINN\n1\tSTARTMAN\tSAM\n");
  EXPECT_EQ(Cardtool("verify").status, 0);
}

}  // namespace
}  // namespace synctest
