// Reads mutated vCard files the way the import does, without a card file.
// Whatever the bytes, the reader and the mapping must end without a crash
// or a hang; every value they hand on is UTF-8; no card holds a control
// byte; and every card, written as a vCard with a UID and read back, is the
// same card with the same UID (the back's labelled lines and all).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cardfile/card.h"
#include "transfer/vcard_map.h"
#include "transfer/vcard_read.h"
#include "transfer/vcard_text.h"
#include "transfer/vcard_write.h"

namespace {

std::vector<std::string> FieldsOf(const cardfile::Card& card) {
  std::vector<std::string> fields;
  for (int i = 0; i < cardfile::kCardFieldCount; ++i)
    fields.push_back(card.Get(static_cast<cardfile::CardField>(i)));
  return fields;
}

struct Made {
  cardfile::Card card;
  std::string uid;
};

// The cards of a file, the vCards that name nobody left out; aborts when a
// value is not UTF-8.
std::vector<Made> CardsOf(const std::string& text) {
  std::istringstream in(text);
  transfer::VCardReader reader(in);
  transfer::VCardCardBuilder builder;
  std::vector<Made> cards;
  for (transfer::VCardEvent e = reader.Next(); e != transfer::VCardEvent::kEndOfFile; e = reader.Next()) {
    if (e == transfer::VCardEvent::kBegin) builder = transfer::VCardCardBuilder();
    if (e == transfer::VCardEvent::kProperty) {
      if (!transfer::IsValidUtf8(reader.property().value)) std::abort();
      builder.Add(reader.property());
    }
    if (e == transfer::VCardEvent::kEnd && builder.named()) {
      transfer::VCardCardNotes notes;
      cards.push_back({builder.Build(notes), builder.uid()});
    }
  }
  return cards;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::istringstream in(text);
    transfer::LooksLikeVCard(in);
  }
  for (const Made& made : CardsOf(text)) {
    const cardfile::Card& card = made.card;
    for (const std::string& field : FieldsOf(card)) {
      for (char c : field) {
        if (static_cast<unsigned char>(c) < 32 || c == 127) std::abort();
      }
    }
    const std::string uid = "urn:uuid:00000000-0000-4000-8000-000000000001";
    const std::string written = transfer::VCardOf(card, uid);
    const std::vector<Made> again = CardsOf(written);
    if (again.size() != 1 || FieldsOf(again[0].card) != FieldsOf(card) || again[0].uid != uid) {
      std::fprintf(stderr, "not read back the same:\n%s", written.c_str());
      for (std::size_t i = 0; again.size() == 1 && i < FieldsOf(card).size(); ++i) {
        if (FieldsOf(card)[i] != FieldsOf(again[0].card)[i]) {
          std::fprintf(stderr, "field %zu: \"%s\" came back as \"%s\"\n", i, FieldsOf(card)[i].c_str(),
                       FieldsOf(again[0].card)[i].c_str());
        }
      }
      std::abort();
    }
  }
  return 0;
}
