// cardtool reindex DIR: the index rebuild of the card file in DIR.

#include "cardfile/card_store.h"
#include "cardtool/card_dir.h"
#include "cardtool/cardtool.h"
#include "utilities/rebuild.h"

namespace cardtool {

int ReindexCommand(CommandArgs args, std::ostream& out, std::ostream& err) {
  const std::string& dir = args[0];
  if (!CheckCardDir(dir, err)) return kBadArgument;
  return RunOnCardFile(dir, CardAccess::kWrite, err, [&] {
    if (!CheckCardFilePresent(dir, cardfile::FileId::CardDat, err)) return kBadArgument;
    cardfile::StartCardJournal();
    utilities::RebuildIndexes();
    out << "cards indexed: " << storage::CountList(cardfile::Store().browse_list) << "\n";
    return 0;
  });
}

}  // namespace cardtool
