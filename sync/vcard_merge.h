// The vCards the sync reads from the server and sends to it.
//
// A card from the server becomes a card here by the vCard import's mapping
// (transfer/vcard_map.h). A card of ours goes up as the export writes it
// (transfer/vcard_write.h) with its UID, and without the tag, which is the
// user's mark on this machine. A change of ours goes up as the server's
// vCard with our fields replaced, never as our fields alone, so what a card
// here cannot hold (a PHOTO, a third e-mail, X- properties, a country, a
// phone's type) stays on the server:
//   - the fields fall into groups: the name, the company, the address, the
//     phone, the keywords, the code, the back lines;
//   - for each group whose fields we changed, the server's properties that
//     feed it (those whose removal changes the group when the server's vCard
//     is read by the mapping) give way to the properties that feed it in the
//     export of our card; one of ours that takes the place of one of the
//     same name keeps the server's parameters (TYPE=cell stays), and an
//     address keeps the server's country;
//   - FN follows a changed name; REV, where the server's card has one, is
//     set to now;
//   - every other line of the server's vCard goes up byte for byte.
// Should the mapping of the result not give our fields (a case the groups
// cannot express), every server property that feeds the card gives way to
// all of ours instead; what feeds no field is still kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/card.h"

namespace carddav {

// One content line of a vCard as it stands in the text.
struct ContentLine {
  std::string raw;           // its physical lines, joined by CR LF, no line end
  std::string unfolded;      // the logical line
  std::string name;          // in capitals, without the group
  std::size_t value_at = 0;  // where the value begins in `unfolded`
};

// The content lines of `text` (CR LF, LF or CR line ends; folded lines and
// quoted-printable soft breaks joined).
std::vector<ContentLine> SplitContentLines(std::string_view text);

struct RemoteCard {
  std::string uid;  // "" when the vCard has none
  cardfile::Card card;
};

// The card of a server's vCard body (its first card); nullopt when the body
// holds no vCard.
std::optional<RemoteCard> ReadRemoteCard(std::string_view body);

// Our card as a new vCard with `uid`.
std::string NewVCard(const cardfile::Card& card, std::string_view uid);

// The server's vCard `server` with the fields of `ours` that differ from
// `base` put in (see above); `uid` goes in when the server's card has no
// UID, `now` is the REV text ("20240131T120000Z").
std::string MergedVCard(std::string_view server, const cardfile::Card& base, const cardfile::Card& ours,
                        std::string_view uid, std::string_view now);

// The REV text of the current time.
std::string RevisionNow();

}  // namespace carddav
