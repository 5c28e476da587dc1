// The print jobs' screen tests: the browser on the headless host with a card
// file of full cards (the searches' fixture), the current directory in the
// test's directory for the file destination, the keys that start a job from
// the menu and answer its dialogs, and the output read back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "print_support.h"
#include "search_fixture.h"
#include "support/temp_dir.h"

namespace printtest {

class PrintTest : public searchtest::SearchTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Cards (record numbers 1, 2, ... in this order) with every front field
  // named by its first name, so that the forms can be told apart.
  void MakeNamedCards(const std::vector<std::string>& first_names, bool tagged);

  // The menu's Print entry and its sub-entry by hot letter (A .. J).
  void OpenPrint(char letter);
  // "Print Current Card only?" answered No, then the sort order by its
  // place in the list (1 = Last Name) taken with Enter.
  void TaggedCardsSortedBy(int entry = 1);
  // The destination dialog: the file, its name typed over the preset, and
  // the "Sending to" notice passed.
  void ToFile(std::string_view name);
  // The destination dialog: the printer on a port (1..3).
  void ToPrinter(int port);

  std::string Output(std::string_view name) const { return ReadBytes(dir_.file(std::string(name))); }
  bool OutputExists(std::string_view name) const;

  // The bytes of every file of the card file, by bare name.
  std::map<std::string, std::string> CardFileBytes() const;

  // The device file standing for LPT1.
  std::string Device() const { return dir_.file("lpt1.dev"); }

 private:
  std::unique_ptr<testsupport::ScopedCurrentDir> cwd_;
  ScopedEnv lpt1_{"CARDELLO_LPT1", nullptr};
  ScopedEnv lpt1_text_{"CARDELLO_LPT1_TEXT", nullptr};
  ScopedEnv lpt2_{"CARDELLO_LPT2", nullptr};
  ScopedEnv lpt3_{"CARDELLO_LPT3", nullptr};
  // No print service of the machine is ever asked.
  ScopedEnv cups_server_{"CUPS_SERVER", "/nonexistent/cups.sock"};
};

}  // namespace printtest
