#include "storage/internal/allocation_bitmap.h"

#include <array>
#include <limits>

#include "storage/internal/pool_access.h"
#include "storage/io_report.h"

namespace storage {
namespace {

constexpr int kNumbersPerPage = 4096;

struct BitPlace {
  std::int32_t page;
  int byte;
  int bit;  // 7 = the top bit
};

BitPlace PlaceOf(std::string_view routine, const std::string& name, std::int32_t first, std::int32_t number) {
  if (number < 1) ReportDamage(routine, name, kNumberOutOfRange);
  std::int64_t offset = std::int64_t{number} - 1;
  std::int64_t page = std::int64_t{first} + offset / kNumbersPerPage;
  if (first < 0 || page > std::numeric_limits<std::int32_t>::max()) {
    ReportDamage(routine, name, kPageOutOfRange);
  }
  int in_page = static_cast<int>(offset % kNumbersPerPage);
  return BitPlace{static_cast<std::int32_t>(page), in_page / 8, 7 - in_page % 8};
}

}  // namespace

int TestNumberBit(const std::string& name, std::int32_t first, std::int32_t number) {
  BitPlace place = PlaceOf("TestNumberBit", name, first, number);
  return (PeekPage(PoolFileId(name), place.page)[place.byte] >> place.bit) & 1;
}

void SetNumberBit(const std::string& name, std::int32_t first, std::int32_t number, int value) {
  BitPlace place = PlaceOf("SetNumberBit", name, first, number);
  FileNameId file = PoolFileId(name);
  std::uint8_t byte = PeekPage(file, place.page)[place.byte];
  auto mask = static_cast<std::uint8_t>(1u << place.bit);
  byte = value ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
  PatchPage(file, place.page, static_cast<std::size_t>(place.byte), std::span<const std::uint8_t>(&byte, 1));
}

std::int32_t AllocateNumber(const std::string& name, std::int32_t first, std::int32_t& last,
                            std::int32_t hint) {
  BitPlace place = PlaceOf("AllocateNumber", name, first, hint);
  SetNumberBit(name, first, hint, 1);
  FileNameId file = PoolFileId(name);
  std::int32_t page_number = place.page;
  const std::uint8_t* page = PeekPage(file, page_number);
  int byte = place.byte;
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
  std::int64_t number = (std::int64_t{page_number} - first) * kNumbersPerPage + byte * 8 + (8 - bit);
  if (number > std::numeric_limits<std::int32_t>::max()) {
    ReportDamage("AllocateNumber", name, kNumberOutOfRange);
  }
  return static_cast<std::int32_t>(number);
}

}  // namespace storage
