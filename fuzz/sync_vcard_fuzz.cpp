// Reads mutated vCard bodies the way the sync does, then puts a change of
// ours into them as an upload would. Whatever the bytes: no crash or hang;
// no card field holds a control byte; an upload of an unchanged card is the
// server's text itself; an upload of a change is a vCard that reads back,
// keeps the server's UID, and holds our changed name.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cardfile/card.h"
#include "sync/vcard_merge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  carddav::SplitContentLines(body);
  std::optional<carddav::RemoteCard> remote = carddav::ReadRemoteCard(body);
  if (!remote) return 0;
  for (int i = 0; i < cardfile::kCardFieldCount; ++i) {
    for (char c : remote->card.Get(static_cast<cardfile::CardField>(i))) {
      if (static_cast<unsigned char>(c) < 32 || c == 127) std::abort();
    }
  }
  const std::string uid = remote->uid.empty() ? "fuzz-uid" : remote->uid;
  if (carddav::MergedVCard(body, remote->card, remote->card, uid, "") != body) std::abort();

  cardfile::Card ours = remote->card;
  ours.Set(cardfile::CardField::LastName, "FUZZED");
  ours.Set(cardfile::CardField::Phone, "2175550100");
  const std::string merged = carddav::MergedVCard(body, remote->card, ours, uid, "20240101T000000Z");
  std::optional<carddav::RemoteCard> back = carddav::ReadRemoteCard(merged);
  if (!back) std::abort();
  if (back->uid != uid) std::abort();
  // Our name, with the name suffix after it when that now fits beside it.
  const std::string last = back->card.Get(cardfile::CardField::LastName);
  if (last != "FUZZED" && last.rfind("FUZZED ", 0) != 0) std::abort();
  return 0;
}
