// cardtool list DIR: every card of the card file in DIR in browse order, as
// record number, last name and first name, tab-separated.

#include "cardfile/card_store.h"
#include "cardtool/card_dir.h"
#include "cardtool/cardtool.h"

namespace cardtool {

int ListCommand(CommandArgs args, std::ostream& out, std::ostream& err) {
  const std::string& dir = args[0];
  if (!CheckCardDir(dir, err)) return kBadArgument;
  return RunOnCardFile(dir, CardAccess::kRead, err, [&] {
    for (cardfile::FileId file : {cardfile::FileId::CardDat, cardfile::FileId::LnameNdx}) {
      if (!CheckCardFilePresent(dir, file, err)) return kBadArgument;
    }
    cardfile::CardStore& store = cardfile::Store();
    cardfile::BuildBrowseList();
    cardfile::Card card;
    // A terminal is shown the names as the browser shows them; elsewhere a
    // control byte is a "?", as a tab inside a name would break the columns,
    // and the rest is UTF-8 as for the terminal, for grep and the like.
    const bool terminal = IsTerminal(out);
    auto text = [terminal](const std::string& name) {
      return terminal ? TerminalText(name) : TerminalText(PrintableText(name));
    };
    for (std::int32_t r = storage::FirstInList(store.browse_list); r != 0;
         r = storage::NextInList(store.browse_list)) {
      cardfile::LoadCard(r, card);
      out << r << "\t" << text(card.Get(cardfile::CardField::LastName)) << "\t"
          << text(card.Get(cardfile::CardField::FirstName)) << "\n";
    }
    return 0;
  });
}

}  // namespace cardtool
