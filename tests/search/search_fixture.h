// The searches' screen tests: the browser fixture with cards that fill every
// searched field, the keys that start a search from the menu, and what the
// browser shows while a search runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "browser_fixture.h"
#include "screen/message_window.h"

namespace searchtest {

struct FullCard {
  std::string first, last, company, addr1, addr2, city, state, zip, phone, note1, note2, note3, code;
  bool tagged = false;
};

// Record numbers 1 .. 7 in this order. Browse (last-name) order:
// ADAMS ANN (5), ADAMS ZOE (4), BROWN (3), JONES (2), SMITH (1), WHITE (7),
// ZEBRA (6).
const std::vector<FullCard>& SampleCards();
enum Sample : std::int32_t { kSmith = 1, kJones, kBrown, kAdamsZoe, kAdamsAnn, kZebra, kWhite };
const std::vector<std::int32_t>& BrowseOrder();

class SearchTest : public browsertest::BrowserTest {
 protected:
  void MakeFullCards(const std::vector<FullCard>& cards);
  void MakeSampleCards() { MakeFullCards(SampleCards()); }

  // The menu's Search entry and its sub-entry by hot letter (A .. K).
  void OpenSearch(char letter);
  // Text typed into a prompt, then Enter.
  void Enter(std::string_view text);

  static std::int32_t Current();
  std::string ModeLine();  // row 6, columns 10 .. 70, trimmed
  // The card shown: its last name on the front (without the dots of the
  // empty positions).
  std::string ShownLastName();
  static std::string Trimmed(const std::string& text);

  // A message window was seen: `text` centred on `row` in `attr`, in a frame
  // whose border corners stand at the area's corners in the same colours.
  void ExpectWindowSeen(const screen::WindowArea& area, int row, std::string_view text,
                        std::uint8_t attr) const;

  // Down (or Up) `count` times, noting the card shown after each.
  void Walk(int key, int count, std::vector<std::int32_t>& shown);

  // cardtool's check of the card file on the disk: 0 when every card is once
  // in every index under its field's value; `report` gets its lines.
  int VerifyCardFile(std::string& report);
};

}  // namespace searchtest
