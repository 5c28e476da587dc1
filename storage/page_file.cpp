#include "storage/page_file.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <limits>

#include "storage/byte_order.h"
#include "storage/internal/pool_access.h"
#include "storage/io_report.h"
#include "storage/page_pool.h"

namespace storage {

void EncodeParameterHead(const ParameterHead& head, std::span<std::uint8_t> record) {
  assert(record.size() >= kParameterHeadSize);
  std::uint8_t* b = record.data();
  PutI32(b + kHintOffset, head.hint);
  PutI32(b + kFirstPageOffset, head.first_page);
  PutI32(b + kSecondPageOffset, head.second_page);
  b[kKindOffset] = head.kind;
}

void WriteVersionText(std::span<std::uint8_t> record) {
  static constexpr std::array<std::uint8_t, kVersionSize> kVersion = {6, 'V', 'E', 'R', '1', '.', '7'};
  std::memcpy(record.data() + kVersionOffset, kVersion.data(), kVersion.size());
}

void GetParameterRecord(const std::string& name, std::span<std::uint8_t> record) {
  std::memcpy(record.data(), PeekPage(PoolFileId(name), 0).get(), std::min<std::size_t>(record.size(), 512));
}

void PutParameterRecord(const std::string& name, std::span<const std::uint8_t> record) {
  PatchPage(PoolFileId(name), 0, 0, record);
}

namespace {

// Whether a move up the file may leave the write of its highest page owed
// (pool_access.h): only for an index file. A data file's length on the disk
// is shown between saves (the system information's size of the card data
// file), so its moves make the write at once. Page 0 is in the pool, as its
// caller has just read the parameter record; one that is not counts as a
// data file's.
bool MayOweMove(FileNameId file) {
  const std::uint8_t* page0 = PageInPoolOf(file, 0).get();
  return page0 != nullptr &&
         DecodeParameterHead(std::span<const std::uint8_t>(page0, kParameterHeadSize)).kind == kIndexFileKind;
}

}  // namespace

void ShiftPages(const std::string& name, std::int32_t& first, std::int32_t& last, std::int32_t count) {
  constexpr std::int64_t kMaxPage = std::numeric_limits<std::int32_t>::max();
  if (std::int64_t{first} + count > kMaxPage || std::int64_t{last} + count > kMaxPage) {
    ReportDamage("ShiftPages", name, kPageOutOfRange);
  }
  const FileNameId file = PoolFileId(name);
  const bool may_owe = last >= first && MayOweMove(file);
  if (last >= first && !ShiftPagesInPool(file, first, last, count, may_owe)) {
    static constexpr std::array<std::uint8_t, 512> kZeros{};
    std::array<std::uint8_t, 512> page;
    for (std::int32_t p = last; p >= first; --p) {
      ReadPageOf(file, p, page);
      if (p == last && may_owe && CanOweWrite(file)) {
        WritePageOf(file, p + count, page);
        OweWrite(file, p + count);
      } else if (p == last) {
        bool saved = GetWriteThrough();
        SetWriteThrough(true);
        WritePageOf(file, p + count, page);
        SetWriteThrough(saved);
      } else {
        WritePageOf(file, p + count, page);
      }
      WritePageOf(file, p, kZeros);
    }
  }
  first += count;
  last += count;
}

}  // namespace storage
