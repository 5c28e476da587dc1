// The card of one vCard: which property fills which field.
//
//   N           family name -> LastName; given and additional names ->
//               FirstName (joined by blanks)
//   FN          only without N: "Last, First" or "First ... Last" (the last
//               word); nothing when KIND is org or group, or FN is the ORG
//   ORG         the organization and its units, joined by ", " -> Company
//   ADR         the preferred one, else the first: street -> Address1, the
//               street's later lines, the extended address and the post
//               office box -> Address2 (joined by ", "); a street too long
//               for Address1 breaks at the last blank that fits and goes on
//               in Address2; locality -> City; region -> State (a US state
//               or Canadian province written out becomes its two letters);
//               postal code -> Zip (a code of digits and "-" loses the "-");
//               the country is not kept (counted when it is not the US)
//   TEL         the preferred one (PREF=1 before PREF=2 ..., TYPE=pref),
//               voice before fax and pager, else the first -> Phone: its
//               digits, without a leading US country code ("+1", or 11
//               digits beginning with 1), the first 10 when there are more
//   CATEGORIES  value 1 -> Note1, value 2 -> Note2, the rest -> Note3
//               (joined by ", "); several CATEGORIES lines add up
//   NOTE        the back lines, one per line of the note; a line longer
//               than a back line breaks at its last blank that fits;
//               several NOTE lines follow each other
//   X-CARDELLO-CODE  -> Code;  X-CARDELLO-TAG:1 -> tagged
// Only the first N, FN, ORG, X-CARDELLO-CODE and X-CARDELLO-TAG count.
//
// Front fields are stored in capitals by the code page's one rule (ü to Ü,
// platform/cp437.h), as the card forms and the comma-delimited import store
// them; the back lines keep their case. Text
// is converted to code page 437 as vcard_text.h says. A field too long for
// its capacity is cut there (and named); properties that have no place on a
// card are counted by name, except those that only describe the vCard
// itself (VERSION, PRODID, REV, UID, KIND and the like).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cardfile/card.h"
#include "transfer/vcard_read.h"

namespace transfer {

// What the making of one card left out or changed.
struct VCardCardNotes {
  std::vector<cardfile::CardField> cut;  // fields cut to their capacity, in field order
  int replaced = 0;                      // characters stored as "?"
  std::vector<std::int64_t> too_long;    // lines of properties skipped for their length
  std::map<std::string, int> not_kept;   // properties without a place on the card
};

class VCardCardBuilder {
 public:
  void Add(const VCardProperty& property);
  // The import card (Tag "0" unless the vCard says it is tagged).
  cardfile::Card Build(VCardCardNotes& notes) const;

 private:
  using Rank = std::tuple<int, int>;  // lower is preferred
  struct Ranked {
    std::string value;
    Rank rank;
  };
  void NotKept(const std::string& name);

  std::optional<std::string> n_, fn_, org_, code_, tag_;
  bool organization_ = false;  // KIND:org or KIND:group
  std::optional<Ranked> tel_, adr_;
  std::vector<std::string> categories_;
  std::string note_;
  bool note_seen_ = false;
  std::vector<std::int64_t> too_long_;
  std::map<std::string, int> not_kept_;
};

}  // namespace transfer
