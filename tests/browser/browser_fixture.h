// The fixture of the browser's screen tests: a card file in a fresh
// directory (made through the card store), the headless host, and a key
// script run through RunBrowser.
//
// A script is a list of steps: the keys of a step are typed, and when they
// are used up the step's check runs (reading the screen or the files while
// the browser waits for its next key) before the next step's keys come.
// Every screen the host is handed to show (at each wait, and whenever the
// program puts the screen on the terminal before work that waits for
// nothing) is kept by the frame recorder, so a test sees what a user would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/card.h"
#include "platform/headless_host.h"
#include "support/temp_dir.h"

namespace browsertest {

// A card's non-empty fields, for comparing whole records.
using Fields = std::map<cardfile::CardField, std::string>;
Fields FieldsOf(const cardfile::Card& card);

struct CardSpec {
  std::string first;
  std::string last;
  std::string phone = {};
  std::string tag = {};  // "1": tagged
  std::string back1 = {};
};

// The headless host, telling the fixture each time it is handed the screen
// to show.
class PresentingHost : public platform::HeadlessHost {
 public:
  std::function<void()> on_present;
  void Present(const platform::VideoState& video) override {
    HeadlessHost::Present(video);
    if (on_present) on_present();
  }
};

// Installs a fresh PresentingHost and a blank colour screen for its lifetime.
class ScopedPresentingHost {
 public:
  ScopedPresentingHost();
  ~ScopedPresentingHost();
  ScopedPresentingHost(const ScopedPresentingHost&) = delete;
  ScopedPresentingHost& operator=(const ScopedPresentingHost&) = delete;
  PresentingHost& operator*() { return host_; }
  PresentingHost* operator->() { return &host_; }

 private:
  PresentingHost host_;
};

// A text expected at a place of the screen, in one colour.
struct Place {
  int col;
  int row;
  std::string text;  // UTF-8 glyphs
  std::uint8_t attr;
};

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Cards stored before the run, in this order (record numbers 1, 2, ...).
  void MakeCards(const std::vector<CardSpec>& cards);

  // Search Mode on a search list of these cards, the first one current, as
  // the search loop leaves it before it calls the key handler.
  void StartSearch(const std::vector<std::int32_t>& records);

  // Script.
  void Press(std::initializer_list<int> keys);
  void Type(std::string_view text);
  void Then(std::function<void()> check);

  // Runs the browser with the script; the exit code, or -1 when the keys ran
  // out before the program ended.
  int RunScript();
  // Starts again for another run on the same directory: the program's state
  // reset, no script, no frames, no keys waiting.
  void NewScript();

  // The screens the host was handed to show (each different from the one
  // before): the frame in which `text` stood at (col,row) with its attributes, for
  // colour checks; empty when never seen.
  struct Frame {
    std::vector<std::string> rows;
    std::vector<std::vector<std::uint8_t>> attrs;
  };
  Frame FrameWith(int col, int row, std::string_view text) const;

  // Each place was seen in some frame, its first cell in its colour.
  void ExpectSeen(const std::vector<Place>& places, std::string_view what) const;

  // The files: after the run, a fresh engine reads what reached the disk.
  void ForgetPool();
  std::int32_t CountEntries(cardfile::CardIndex index, std::int32_t record);
  std::vector<std::int32_t> Entries(cardfile::CardIndex index, std::string_view key);
  std::vector<std::int32_t> AllRecords(cardfile::CardIndex index);
  cardfile::Card StoredCard(std::int32_t record);

  // Each place's text and the attribute of its first cell, now.
  void ExpectPlaces(const std::vector<Place>& places, std::string_view what);

  // The column at which a text centred on a row starts.
  static int Centred(std::string_view text) { return 40 - static_cast<int>(text.size()) / 2; }

  std::string Text(int col, int row, int length) { return host_->Text(col, row, length); }
  std::uint8_t Attr(int col, int row) { return host_->Attr(col, row); }

  testsupport::TempDir dir_;
  ScopedPresentingHost host_;

 private:
  void RecordFrame();

  struct Step {
    std::vector<int> keys;
    std::function<void()> check;
  };
  std::vector<Step> steps_{1};
  std::size_t next_step_ = 0;
  std::vector<std::string> frames_;
  std::vector<Frame> frame_cells_;
};

}  // namespace browsertest
