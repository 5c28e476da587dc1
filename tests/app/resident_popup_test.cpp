// The card browser in a resident pop-up: the program started with "/L" on
// a simulated PC, a foreground program after it, and the browser run on the
// headless host at each hot key.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/normal_mode.h"
#include "app/startup.h"
#include "browser/browser_run.h"
#include "cardfile/file_names.h"
#include "platform/dos_error.h"
#include "platform/exit_chain.h"
#include "platform/file_fault.h"
#include "platform/headless_host.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "resident/manager.h"
#include "resident/pc/dos.h"
#include "resident/pc/machine.h"
#include "resident/pc/pc_layout.h"
#include "resident/program.h"
#include "support/temp_dir.h"

namespace app {
namespace {

namespace keys = platform::keys;

const std::string kBanner =
    "                    Cardello v3.0\n"
    "                     by Velmore Software\n";

class ResidentPopup : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_.file("rizo3")) << "#!/bin/sh\n";
    pc::PcConfig config;
    config.ems = true;
    config.ems_pages = 64;
    machine_ = std::make_unique<pc::Machine>(config);
    machine_->dos().SetDriveRoot('C', dir_.path().string());
    text_.high = text_.low = text_.error_beep = [] {};
    text_.line = [this](std::string_view line) { out_ << line << '\n'; };
  }
  void TearDown() override {
    resident::CurrentSite() = {};
    platform::SetExitHandler({});
    cardfile::ProgramFiles() = cardfile::FileNameTable{};
  }

  // A start of the program on the machine with these parameters.
  int Start(std::vector<std::string> params) {
    StartupIo io{std::move(params), {}, dir_.path(), &out_, false};
    return resident::RunOnPc(*machine_, text_, [&] { return RunProgram(io); });
  }

  void PopUp() {
    machine_->PressKey(0x0F, pc::kAlt);
    machine_->Tick();
  }

  // The foreground's screen: a shell's text in two colours.
  static void PaintShell() {
    for (int row = 1; row <= platform::kScreenRows; ++row) {
      const std::string line = "C:\\> dir line " + std::to_string(row);
      for (int col = 1; col <= platform::kScreenCols; ++col) {
        const char c = col <= static_cast<int>(line.size()) ? line[col - 1] : ' ';
        platform::PutChar(col, row, static_cast<std::uint8_t>(c), row % 2 ? 0x07 : 0x1F);
      }
    }
    platform::SetCursorPos(6, 25);
  }

  platform::ScopedHeadlessHost host_;
  testsupport::TempDir dir_;
  std::unique_ptr<pc::Machine> machine_;
  std::ostringstream out_;
  resident::Text text_;
};

TEST_F(ResidentPopup, TheBrowserPopsUpOverTheForegroundAndGivesItsScreenBack) {
  ASSERT_EQ(Start({"/L"}), 0);
  EXPECT_EQ(out_.str(), kBanner +
                            "Using EMS memory for swap\n"
                            "Cardello is now going resident... press <Alt><Tab> to activate\n\n");
  ASSERT_FALSE(resident::FindResident(*machine_, "Cardello").is_null());

  pc::ExecRequest shell;
  shell.name = "COMMAND";
  shell.min_paras = shell.max_paras = 0x1000;
  ASSERT_TRUE(machine_->dos().Load(shell).has_value());
  PaintShell();
  const platform::VideoState before = platform::Video();

  // The first pop-up finds no card file: Add from the menu, one card, Ctrl+Q.
  host_->PushKey(keys::kEnter);
  host_->PushText("john");
  host_->PushKey(keys::kTab);
  host_->PushText("smith");
  host_->PushKeys({keys::kF10, keys::kEsc, 17});
  PopUp();
  EXPECT_EQ(host_->PendingKeys(), 0u);
  EXPECT_EQ(platform::Video().cells, before.cells);
  EXPECT_EQ(platform::Video().cursor_col, before.cursor_col);
  EXPECT_EQ(platform::Video().cursor_row, before.cursor_row);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("CARD.DAT")));

  // The second finds the card.
  std::string shown;
  host_->OnDry([&] {
    if (!shown.empty()) return;
    shown = host_->Dump();
    host_->PushKey(17);
  });
  PopUp();
  EXPECT_NE(shown.find("SMITH"), std::string::npos) << shown;
  EXPECT_EQ(platform::Video().cells, before.cells);

  // "/U" from the shell unloads it.
  out_.str("");
  EXPECT_EQ(Start({"/u"}), 0);
  EXPECT_EQ(out_.str(), kBanner +
                            "Please stand by ....\nAttempting to unload Cardello\n\n"
                            "Cardello Successfully Unloaded\n\n");
  EXPECT_TRUE(resident::FindResident(*machine_, "Cardello").is_null());
  EXPECT_TRUE(machine_->Faults().empty());
}

TEST_F(ResidentPopup, ANormalStartRunsBesideTheResidentCopy) {
  ASSERT_EQ(Start({"/D"}), 0);
  out_.str("");
  bool ran = false;
  host_->OnDry([&] {
    if (ran) return;
    ran = true;
    host_->PushKey(17);
  });
  host_->PushKey(keys::kEsc);  // leaves the menu of the empty file
  // Without options the browser runs at once and ends the program.
  SetNormalModeRunner([] { browser::RunBrowser(); });
  EXPECT_EQ(resident::RunOnPc(*machine_, text_,
                              [&] {
                                StartupIo io{{}, {}, dir_.path(), &out_, false};
                                return RunProgram(io);
                              }),
            0);
  SetNormalModeRunner({});
  EXPECT_TRUE(ran);
  EXPECT_EQ(out_.str(), kBanner);
  EXPECT_FALSE(resident::FindResident(*machine_, "Cardello").is_null());
}

// The storage engine's report in a pop-up waits for a key pressed after it
// shows, not for one typed ahead; then the program ends there, and the copy
// with it.
TEST_F(ResidentPopup, TheIoErrorReportInAPopUpWaitsForAKeyPressedAfterIt) {
  ASSERT_EQ(Start({"/L"}), 0);
  host_->PushKeys({keys::kEsc, 17});  // the card file made, and left
  PopUp();
  ASSERT_TRUE(std::filesystem::exists(dir_.file("CARD.DAT")));

  platform::InjectFileFault(platform::FileOp::kWrite, "", 1, platform::kDosShortWrite, true);
  host_->PushKey(keys::kEnter);  // Add, from the empty file's menu
  host_->PushText("john");
  host_->PushKeys({keys::kF10, keys::kEsc, 19, 'z', 'z', 'z'});  // Ctrl+S: the write fails
  const std::uint64_t typed = platform::Millis();
  host_->PushDelay(3000);
  host_->PushKey('k');
  PopUp();
  platform::ClearFileFaults();
  EXPECT_GE(platform::Millis(), typed + 3000);
  EXPECT_EQ(host_->PendingKeys(), 1u);  // the "k", which the report leaves unread
  EXPECT_TRUE(resident::FindResident(*machine_, "Cardello").is_null());
  EXPECT_TRUE(machine_->Faults().empty());
}

}  // namespace
}  // namespace app
