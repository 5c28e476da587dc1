#include "cardfile/packed_card.h"

#include <vector>

namespace cardfile {

storage::FieldList CardFieldList() {
  static const std::vector<storage::FieldSpec> fields = [] {
    std::vector<storage::FieldSpec> list;
    for (std::size_t i = 0; i + 1 < kCardFieldList.size(); i += 2) {
      list.push_back({kCardFieldList[i], kCardFieldList[i + 1]});
      if (kCardFieldList[i + 1] == 0) break;
    }
    return list;
  }();
  return fields;
}

std::span<const std::uint8_t> PackCard(const Card& card, std::span<std::uint8_t> buffer) {
  const std::uint16_t length = storage::PackFields(card.bytes, buffer, CardFieldList());
  return buffer.first(length);
}

void UnpackCard(std::span<const std::uint8_t> packed, Card& card) {
  storage::UnpackFields(packed, card.bytes, CardFieldList());
}

}  // namespace cardfile
