// The card of one vCard: which property fills what (contact.h says where
// each part goes on the card).
//
//   N           family name; given and additional names (joined by blanks);
//               prefix and suffix
//   FN          the full name, used without N
//   KIND        org or group: no names from FN
//   ORG         the organization and its units
//   ADR         an address: post office box, extended address, street
//               (its list values and line breaks are lines), locality,
//               region (a US state or Canadian province written out becomes
//               its two letters on the front), postal code, country; TYPE
//               home or work; PREF=n (vCard 4.0) or TYPE=pref (3.0, 2.1)
//   TEL         a number, of the kind its TYPE says (cell, fax, pager, home,
//               work; voice otherwise), with its preference as ADR
//   EMAIL, URL, BDAY, TITLE   e-mail addresses, web pages, the birthday,
//               the title
//   CATEGORIES  the keywords; several CATEGORIES lines add up
//   NOTE        the card's notes; several NOTE lines follow each other
//   UID         the card's UID (cardfile/card_uids.h)
//   X-CARDELLO-CODE  the code;  X-CARDELLO-TAG:1  tagged
// Only the first N, FN, ORG, KIND, BDAY, TITLE, UID and our own two count.
// Properties that have no place on a card are counted by name, except those
// that only describe the vCard itself (VERSION, PRODID, REV, KIND and the
// like).
//
// Our own vCards (PRODID -//Cardello//...) come back exactly as the card
// was written (vcard_write.h): the fields as they are, without the capitals
// rule; the front's phone and address are the TEL and ADR marked PREF=1
// (the first of each in our vCards from before UIDs, which wrote one);
// every other TEL, EMAIL, URL, BDAY, TITLE, ADR and the prefix and suffix
// of N become the labelled back lines they were written from, in their
// order (prefix and suffix last).
//
// A vCard without N, FN and ORG (or with nothing in them) names nobody:
// the import skips it (named()), unless it is one of ours.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cardfile/card.h"
#include "transfer/contact.h"
#include "transfer/vcard_read.h"

namespace transfer {

// What the making of one card left out or changed.
struct VCardCardNotes : CardNotes {
  std::vector<std::int64_t> too_long;  // lines of properties skipped for their length
};

class VCardCardBuilder {
 public:
  void Add(const VCardProperty& property);
  // The import card (Tag "0" unless the vCard says it is tagged).
  cardfile::Card Build(VCardCardNotes& notes) const;
  // False for a vCard that names nobody (see above).
  bool named() const;
  // The vCard's UID ("" without one).
  const std::string& uid() const { return uid_; }

 private:
  void NotKept(const std::string& name);
  Contact Foreign(std::map<std::string, int>& not_kept) const;
  Contact Own() const;

  std::vector<VCardProperty> kept_;  // the properties that make the card, in order
  bool own_ = false;
  std::string uid_;
  std::vector<std::int64_t> too_long_;
  std::map<std::string, int> not_kept_;
  std::map<std::string, int> seen_;  // properties kept so far, by name
  std::size_t categories_ = 0;
  std::size_t note_bytes_ = 0;
};

}  // namespace transfer
