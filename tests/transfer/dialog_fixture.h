// The fixture of the import and export dialogs' screen tests: the searches'
// fixture (the browser on the headless host, the sample cards, cardtool's
// check), the current directory in the test's directory, which is also the
// program's, and the steps of a dialog that clears the keyboard before it
// reads (the keys of a step are typed only when the ones before are used
// up, so none is cleared away).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/file_names.h"
#include "platform/keys.h"
#include "print/print_support.h"
#include "search_fixture.h"
#include "support/temp_dir.h"

namespace transfertest {

namespace keys = platform::keys;
using printtest::ReadBytes;
using printtest::ScopedEnv;
using printtest::WriteBytes;

// The colour display's colours.
constexpr std::uint8_t kAlert = 0x4F;
constexpr std::uint8_t kScreen = 0x1F;
constexpr std::uint8_t kNotice = 0x2F;
constexpr std::uint8_t kDialog = 0x5F;
constexpr std::uint8_t kInput = 0x70;
constexpr std::uint8_t kHighlight = 0x57;

// The column of a text centred on its row.
constexpr int C(std::string_view text) { return 40 - static_cast<int>(text.size()) / 2; }
// A text centred on its row, where the screen must show it.
inline browsertest::Place CentredAt(int row, std::string_view text, std::uint8_t attr) {
  return {C(text), row, std::string(text), attr};
}

// The keys of one step.
using Keys = std::vector<int>;
// A text typed, then Enter.
inline Keys Typed(std::string_view text) {
  Keys keys;
  for (char c : text) keys.push_back(static_cast<unsigned char>(c));
  keys.push_back(keys::kEnter);
  return keys;
}

class DialogTest : public searchtest::SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    cwd_ = std::make_unique<testsupport::ScopedCurrentDir>(dir_.path());
  }
  void TearDown() override {
    cwd_.reset();
    SearchTest::TearDown();
  }

  // Each step's keys, typed after the step before has used its own up (the
  // first step's keys follow whatever was pressed before).
  void Steps(const std::vector<Keys>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (i > 0) Then([] {});
      for (int key : steps[i]) Press({key});
    }
  }

  std::string Path(std::string_view name) const { return dir_.file(std::string(name)); }

  // The bytes of every file of the card file, by bare name.
  std::map<std::string, std::string> CardFileBytes() const {
    std::map<std::string, std::string> bytes;
    for (int id = 0; id < cardfile::kFileCount; ++id) {
      const std::string bare(cardfile::BareFileName(static_cast<cardfile::FileId>(id)));
      if (std::filesystem::exists(Path(bare))) bytes[bare] = ReadBytes(Path(bare));
    }
    return bytes;
  }

 private:
  std::unique_ptr<testsupport::ScopedCurrentDir> cwd_;
};

}  // namespace transfertest
