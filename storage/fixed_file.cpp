#include "storage/fixed_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

#include "storage/byte_order.h"
#include "storage/file_helpers.h"
#include "storage/internal/allocation_bitmap.h"
#include "storage/internal/pool_access.h"
#include "storage/io_report.h"
#include "storage/page_file.h"
#include "storage/page_pool.h"

namespace storage {
namespace {

constexpr std::int64_t kMaxPage = std::numeric_limits<std::int32_t>::max();

// Where record n lies.
struct RecordPlace {
  std::int32_t first_page;
  std::int32_t last_page;
  int byte;  // records below 512 bytes only
};

bool SmallRecords(const FixedFileParams& p) { return p.record_size < 512; }

// The parameter record, with the fields the placement divides by or pages
// through checked, so a damaged file is reported instead of misread.
FixedFileParams ReadParams(std::string_view routine, const std::string& name) {
  std::array<std::uint8_t, kFixedParamsSize> bytes;
  GetParameterRecord(name, bytes);
  FixedFileParams p = DecodeFixedParams(bytes);
  FixedFileParams expected = FixedParamsForSize(p.record_size);
  if (p.record_size == 0 || p.per_page != expected.per_page ||
      p.pages_per_record != expected.pages_per_record || p.bitmap_first < 1 ||
      p.bitmap_last < p.bitmap_first || p.hint < 1 || p.highest < 0) {
    ReportDamage(routine, name, kDamagedParameters);
  }
  return p;
}

// The fields from the hint on; the bytes before them stay as page 0 holds
// them.
void WriteParams(const std::string& name, const FixedFileParams& p) {
  std::array<std::uint8_t, kFixedParamsSize> record{};
  EncodeFixedParams(p, record);
  PatchPage(PoolFileId(name), 0, kHintOffset, std::span<const std::uint8_t>(record).subspan(kHintOffset));
}

RecordPlace PlaceOf(std::string_view routine, const std::string& name, const FixedFileParams& p,
                    std::int32_t number) {
  std::int64_t n = std::int64_t{number} - 1;
  std::int64_t first, last;
  int byte = 0;
  if (SmallRecords(p)) {
    first = last = n / p.per_page + 1;
    byte = static_cast<int>(n % p.per_page) * p.record_size;
  } else {
    first = n * p.pages_per_record + 1;
    last = first + p.pages_per_record - 1;
  }
  if (last > kMaxPage) ReportDamage(routine, name, kPageOutOfRange);
  return RecordPlace{static_cast<std::int32_t>(first), static_cast<std::int32_t>(last), byte};
}

void RequireRecordBytes(std::string_view routine, const std::string& name, const FixedFileParams& p,
                        std::size_t have) {
  if (have < p.record_size) ReportDamage(routine, name, kRecordTooLong);
}

}  // namespace

FixedFileParams DecodeFixedParams(std::span<const std::uint8_t> record) {
  assert(record.size() >= kFixedParamsSize);
  const ParameterHead head = DecodeParameterHead(record);
  const std::uint8_t* b = record.data();
  FixedFileParams p;
  p.hint = head.hint;
  p.bitmap_first = head.first_page;
  p.bitmap_last = head.second_page;
  p.kind = head.kind;
  p.record_size = GetU16(b + kFixedRecordSizeOffset);
  p.per_page = GetU16(b + kFixedPerPageOffset);
  p.pages_per_record = GetU16(b + kFixedPagesPerRecordOffset);
  p.highest = GetI32(b + kFixedHighestOffset);
  return p;
}

void EncodeFixedParams(const FixedFileParams& p, std::span<std::uint8_t> record) {
  assert(record.size() >= kFixedParamsSize);
  EncodeParameterHead({p.hint, p.bitmap_first, p.bitmap_last, p.kind}, record);
  std::uint8_t* b = record.data();
  PutU16(b + kFixedRecordSizeOffset, p.record_size);
  PutU16(b + kFixedPerPageOffset, p.per_page);
  PutU16(b + kFixedPagesPerRecordOffset, p.pages_per_record);
  PutI32(b + kFixedHighestOffset, p.highest);
}

FixedFileParams FixedParamsForSize(std::uint16_t record_size) {
  FixedFileParams p;
  p.record_size = record_size;
  if (record_size == 0) return p;
  if (record_size < 512) {
    p.per_page = static_cast<std::uint16_t>(512 / record_size);
    p.pages_per_record = 1;
  } else {
    p.pages_per_record = static_cast<std::uint16_t>((record_size - 1) / 512 + 1);
    p.per_page = p.pages_per_record;
  }
  return p;
}

void CreateFixedFile(const std::string& name, std::uint16_t record_size) {
  if (record_size == 0) ReportDamage("CreateFixedFile", name, kDamagedParameters);
  CreatePageFile(name);
  static constexpr std::array<std::uint8_t, 512> kZeros{};
  WritePage(name, 0, kZeros);
  WritePage(name, 1, kZeros);
  std::array<std::uint8_t, kFixedParamsSize> record{};
  WriteVersionText(record);
  EncodeFixedParams(FixedParamsForSize(record_size), record);
  PutParameterRecord(name, record);
}

std::int32_t AddFixedRecord(const std::string& name, std::span<const std::uint8_t> record) {
  FixedFileParams p = ReadParams("AddFixedRecord", name);
  RequireRecordBytes("AddFixedRecord", name, p, record.size());
  std::int32_t number = p.hint;
  p.hint = AllocateNumber(name, p.bitmap_first, p.bitmap_last, number);
  RecordPlace place = PlaceOf("AddFixedRecord", name, p, number);
  if (place.last_page >= p.bitmap_first) {
    int k = p.bitmap_first <= 4 ? 1 : p.bitmap_first <= 10 ? 3 : 5;
    ShiftPages(name, p.bitmap_first, p.bitmap_last, k * p.pages_per_record);
  }
  WriteParams(name, p);
  PutFixedRecord(name, number, record);
  return number;
}

void PutFixedRecord(const std::string& name, std::int32_t number, std::span<const std::uint8_t> record) {
  if (number == 0) return;
  FixedFileParams p = ReadParams("PutFixedRecord", name);
  if (number < 0) return;
  RequireRecordBytes("PutFixedRecord", name, p, record.size());
  RecordPlace place = PlaceOf("PutFixedRecord", name, p, number);
  // A number never handed out could reach the bitmap; such a write is refused.
  std::int64_t bit_page = p.bitmap_first + BitmapBitOf(number).page;
  if (place.last_page >= p.bitmap_first || bit_page > p.bitmap_last) return;

  SetNumberBit(name, p.bitmap_first, number, 1);
  std::array<std::uint8_t, 512> page;
  if (p.record_size <= 512) {
    if (PageExists(name, place.first_page)) {
      ReadPage(name, place.first_page, page);
    } else {
      page.fill(0);
    }
    std::memcpy(page.data() + place.byte, record.data(), p.record_size);
    WritePage(name, place.first_page, page);
  } else {
    std::size_t done = 0;
    for (std::int32_t pg = place.first_page; pg <= place.last_page; ++pg) {
      std::size_t part = std::min<std::size_t>(512, p.record_size - done);
      page.fill(0);
      std::memcpy(page.data(), record.data() + done, part);
      WritePage(name, pg, page);
      done += part;
    }
  }
  if (number > p.highest) {
    p.highest = number;
    WriteParams(name, p);
  }
}

void GetFixedRecord(const std::string& name, std::int32_t number, std::span<std::uint8_t> buffer) {
  FixedFileParams p = ReadParams("GetFixedRecord", name);
  if (number < 1 || number > p.highest) return;
  if (TestNumberBit(name, p.bitmap_first, number) == 0) return;
  RequireRecordBytes("GetFixedRecord", name, p, buffer.size());
  RecordPlace place = PlaceOf("GetFixedRecord", name, p, number);
  std::array<std::uint8_t, 512> page;
  if (p.record_size <= 512) {
    ReadPage(name, place.first_page, page);
    std::memcpy(buffer.data(), page.data() + place.byte, p.record_size);
    return;
  }
  std::size_t done = 0;
  for (std::int32_t pg = place.first_page; pg <= place.last_page; ++pg) {
    std::size_t part = std::min<std::size_t>(512, p.record_size - done);
    ReadPage(name, pg, page);
    std::memcpy(buffer.data() + done, page.data(), part);
    done += part;
  }
}

void ListFixedRecords(const std::string& name, RecordList& list) {
  RecordList held = StartEmptyList(list);
  FixedFileParams p = ReadParams("ListFixedRecords", name);
  for (std::int64_t n = 1; n <= p.highest; ++n) {
    auto number = static_cast<std::int32_t>(n);
    if (TestNumberBit(name, p.bitmap_first, number)) AddToList(list, number);
  }
}

}  // namespace storage
