#include "storage/internal/allocation_bitmap.h"

#include <array>
#include <limits>

#include "storage/internal/pool_access.h"
#include "storage/io_report.h"
#include "storage/page_file.h"

namespace storage {
namespace {

// Number n's bit, with the page counted from the start of the file.
struct BitPlace {
  std::int32_t page;
  BitmapBit bit;
};

BitPlace PlaceOf(std::string_view routine, const std::string& name, std::int32_t first, std::int32_t number) {
  if (number < 1) ReportDamage(routine, name, kNumberOutOfRange);
  const BitmapBit bit = BitmapBitOf(number);
  const std::int64_t page = std::int64_t{first} + bit.page;
  if (first < 0 || page > std::numeric_limits<std::int32_t>::max()) {
    ReportDamage(routine, name, kPageOutOfRange);
  }
  return BitPlace{static_cast<std::int32_t>(page), bit};
}

}  // namespace

int TestNumberBit(const std::string& name, std::int32_t first, std::int32_t number) {
  BitPlace place = PlaceOf("TestNumberBit", name, first, number);
  return BitmapBitSet(PeekPage(PoolFileId(name), place.page).get(), place.bit) ? 1 : 0;
}

void SetNumberBit(const std::string& name, std::int32_t first, std::int32_t number, int value) {
  BitPlace place = PlaceOf("SetNumberBit", name, first, number);
  FileNameId file = PoolFileId(name);
  std::uint8_t byte = PeekPage(file, place.page)[place.bit.byte];
  auto mask = static_cast<std::uint8_t>(1u << place.bit.bit);
  byte = value ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
  PatchPage(file, place.page, static_cast<std::size_t>(place.bit.byte),
            std::span<const std::uint8_t>(&byte, 1));
}

std::int32_t AllocateNumber(const std::string& name, std::int32_t first, std::int32_t& last,
                            std::int32_t hint) {
  BitPlace place = PlaceOf("AllocateNumber", name, first, hint);
  SetNumberBit(name, first, hint, 1);
  FileNameId file = PoolFileId(name);
  std::int32_t page_number = place.page;
  LentPage page = PeekPage(file, page_number);
  int byte = place.bit.byte;
  for (;;) {
    while (byte < 512 && page[byte] == 0xFF) ++byte;
    if (byte < 512) break;
    if (page_number == std::numeric_limits<std::int32_t>::max()) {
      ReportDamage("AllocateNumber", name, kPageOutOfRange);
    }
    ++page_number;
    byte = 0;
    if (!PageExistsOf(file, page_number)) {
      static constexpr std::array<std::uint8_t, 512> kZeros{};
      WritePageOf(file, page_number, kZeros);
      last = page_number;
    }
    page = PeekPage(file, page_number);
  }
  int bit = 7;
  while ((page[byte] >> bit) & 1) --bit;
  const std::int64_t number = BitmapNumberOf(BitmapBit{std::int64_t{page_number} - first, byte, bit});
  if (number > std::numeric_limits<std::int32_t>::max()) {
    ReportDamage("AllocateNumber", name, kNumberOutOfRange);
  }
  return static_cast<std::int32_t>(number);
}

}  // namespace storage
