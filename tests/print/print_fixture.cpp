#include "print_fixture.h"

#include <filesystem>

#include "cardfile/card.h"
#include "cardfile/file_names.h"
#include "platform/file_fault.h"
#include "platform/keys.h"
#include "print/print_state.h"

namespace printtest {

namespace keys = platform::keys;

void PrintTest::SetUp() {
  SearchTest::SetUp();
  print::ResetPrintState();
  cwd_ = std::make_unique<testsupport::ScopedCurrentDir>(dir_.path());
  lpt1_.Set(Device().c_str());
  WriteBytes(Device(), "");
}

void PrintTest::TearDown() {
  platform::ClearFileFaults();
  cwd_.reset();
  print::ResetPrintState();
  SearchTest::TearDown();
}

void PrintTest::MakeNamedCards(const std::vector<std::string>& first_names, bool tagged) {
  std::vector<searchtest::FullCard> cards;
  for (const std::string& n : first_names) {
    cards.push_back(
        {n, "L" + n, "C" + n, "A" + n, "", "CITY" + n, "ST", "12345", "5550001111", "", "", "", "X", tagged});
  }
  MakeFullCards(cards);
}

void PrintTest::OpenPrint(char letter) { Press({keys::Alt('P'), letter}); }

void PrintTest::TaggedCardsSortedBy(int entry) {
  Press({'n'});
  for (int i = 1; i < entry; ++i) Press({keys::kDown});
  Press({keys::kEnter});
}

void PrintTest::ToFile(std::string_view name) {
  Press({'f', keys::Alt('D')});
  Type(name);
  Press({keys::kEnter, keys::kEnter});
}

void PrintTest::ToPrinter(int port) { Press({'p', '0' + port}); }

bool PrintTest::OutputExists(std::string_view name) const {
  return std::filesystem::exists(dir_.file(std::string(name)));
}

std::map<std::string, std::string> PrintTest::CardFileBytes() const {
  std::map<std::string, std::string> bytes;
  for (int id = 0; id < cardfile::kFileCount; ++id) {
    const std::string bare(cardfile::BareFileName(static_cast<cardfile::FileId>(id)));
    const std::string path = dir_.file(bare);
    if (std::filesystem::exists(path)) bytes[bare] = ReadBytes(path);
  }
  return bytes;
}

}  // namespace printtest
