#include "storage/var_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "storage/byte_order.h"
#include "storage/file_helpers.h"
#include "storage/internal/pool_access.h"
#include "storage/io_report.h"
#include "storage/page_file.h"
#include "storage/page_pool.h"

namespace storage {
namespace {

constexpr std::int64_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();

using Page = std::array<std::uint8_t, 512>;

// One operation on one file: its parameter record in memory and the table
// routines, which keep D, F and E up to date there. The caller writes the
// parameter record back at the end.
class VarFile {
 public:
  VarFile(const std::string& name, std::string_view routine)
      : name_(name), file_(PoolFileId(name)), routine_(routine) {
    Reload();
  }

  void Reload() {
    p = DecodeVarParams(std::span<const std::uint8_t>(PeekPage(file_, 0).get(), kVarParamsSize));
    if (p.directory_first < 1 || p.free_first <= p.directory_first || p.free_count < 0 || p.highest < 0 ||
        p.hint < 1 || LastTablePage() > kMaxInt32) {
      Damaged(kDamagedParameters);
    }
  }

  // The fields from the hint on; the bytes before them stay as page 0 holds
  // them.
  void Save() {
    std::array<std::uint8_t, kVarParamsSize> record{};
    EncodeVarParams(p, record);
    PatchPage(file_, 0, kHintOffset, std::span<const std::uint8_t>(record).subspan(kHintOffset));
  }

  [[noreturn]] void Damaged(int code) const { ReportDamage(routine_, name_, code); }
  // The routine that reports damage found from here on.
  void ReportAs(std::string_view routine) { routine_ = routine; }

  std::int64_t LastTablePage() const {
    return std::int64_t{p.free_first} + (std::int64_t{p.free_count} - 1) / kPlacesPerPage;
  }

  std::int64_t DataAreaEnd() const { return (std::int64_t{p.directory_first} - 1) * 512; }

  // A place must lie inside the data area.
  bool Fits(const Place& place) const {
    return place.page >= 1 && place.byte >= 1 && place.byte <= 512 && place.length >= 1 &&
           LinearPosition(place) + place.length - 1 <= DataAreaEnd();
  }

  // Record n's place when it exists.
  std::optional<Place> Record(std::int32_t n) {
    if (n < 1 || n > p.highest) return std::nullopt;
    Place place = ReadDirectory(n);
    if (place.length == 0) return std::nullopt;
    if (place.length > kMaxVarRecord || !Fits(place)) Damaged(kDamagedDirectory);
    return place;
  }

  Place ReadDirectory(std::int32_t n) {
    return DecodePlace(PeekPage(file_, DirectoryPage(n)).get() + EntryByte(n));
  }

  // The directory page that holds entry n, copied.
  void CopyDirectoryPage(std::int32_t n, Page& page) {
    std::memcpy(page.data(), PeekPage(file_, DirectoryPage(n)).get(), page.size());
  }
  // Record n's place as Record(n) gives it, from a copy of its directory page.
  std::optional<Place> Entry(const Page& page, std::int32_t n) const {
    if (n < 1 || n > p.highest) return std::nullopt;
    Place place = DecodePlace(page.data() + EntryByte(n));
    if (place.length == 0) return std::nullopt;
    if (place.length > kMaxVarRecord || !Fits(place)) Damaged(kDamagedDirectory);
    return place;
  }

  void WriteDirectory(std::int32_t n, const Place& place) {
    std::int32_t page_number = DirectoryPage(n);
    if (page_number > p.free_first) Damaged(kDamagedDirectory);
    if (page_number == p.free_first) {
      // The directory grows by a page: the free-space table moves up first.
      std::int32_t last = static_cast<std::int32_t>(LastTablePage());
      ShiftPages(name_, p.free_first, last, 1);
      WriteEntryInZeroPage(page_number, EntryByte(n), place);
    } else {
      PatchEntry(page_number, EntryByte(n), place);
    }
  }

  Place ReadFree(std::int32_t i) {
    Place gap = DecodePlace(PeekPage(file_, FreePage(i)).get() + EntryByte(i));
    if (!Fits(gap)) Damaged(kDamagedFreeSpace);
    return gap;
  }

  void WriteFree(std::int32_t i, const Place& gap) {
    if (i > p.free_count && i % kPlacesPerPage == 1 && i != 1) {
      WriteEntryInZeroPage(FreePage(i), EntryByte(i), gap);  // a new page at the end of the file
    } else {
      PatchEntry(FreePage(i), EntryByte(i), gap);
    }
    if (i > p.free_count) p.free_count = i;
  }

  void OpenFreeSlot(std::int32_t i) {
    for (std::int32_t k = p.free_count; k >= i; --k) WriteFree(k + 1, ReadFree(k));
  }

  void RemoveFree(std::int32_t i) {
    for (std::int32_t k = i + 1; k <= p.free_count; ++k) WriteFree(k - 1, ReadFree(k));
    WriteFree(p.free_count, Place{});
    --p.free_count;
  }

  void Release(const Place& gap) {
    std::int64_t at = LinearPosition(gap);
    std::int32_t i = 0;
    for (std::int32_t k = p.free_count; k >= 1; --k) {
      if (LinearPosition(ReadFree(k)) < at) {
        i = k;
        break;
      }
    }
    bool merged = false;
    Place before;
    if (i > 0) {
      before = ReadFree(i);
      if (LinearPosition(before) + before.length == at) {
        before.length = Sum(before.length, gap.length);
        WriteFree(i, before);
        merged = true;
      }
    }
    if (i < p.free_count) {
      Place after = ReadFree(i + 1);
      if (at + gap.length == LinearPosition(after)) {
        if (merged) {
          before.length = Sum(before.length, after.length);
          WriteFree(i, before);
          RemoveFree(i + 1);
        } else {
          after.page = gap.page;
          after.byte = gap.byte;
          after.length = Sum(after.length, gap.length);
          WriteFree(i + 1, after);
          merged = true;
        }
      }
    }
    if (!merged) {
      OpenFreeSlot(i + 1);
      WriteFree(i + 1, gap);
    }
  }

  Place Allocate(std::int32_t length) {
    for (int pass = 0; pass < 2; ++pass) {
      for (std::int32_t i = p.free_count; i >= 1; --i) {
        Place gap = ReadFree(i);
        if (length > gap.length) continue;
        Place place{gap.page, gap.byte, length};
        if (length == gap.length) {
          RemoveFree(i);
        } else {
          std::int32_t offset = gap.byte - 1 + length;
          gap.page += offset / 512;
          gap.byte = static_cast<std::uint16_t>(offset % 512 + 1);
          gap.length -= length;
          WriteFree(i, gap);
        }
        return place;
      }
      if (pass == 1) break;
      // No gap fits: the data area grows by whole pages below the tables.
      std::int32_t pages = (length - 1) / 512 + 1;
      if (LastTablePage() + pages > kMaxInt32) Damaged(kPageOutOfRange);
      Place fresh{p.directory_first, 1, pages * 512};
      std::int32_t last = static_cast<std::int32_t>(LastTablePage());
      ShiftPages(name_, p.directory_first, last, pages);
      p.free_first += pages;
      Release(fresh);
    }
    Damaged(kDamagedFreeSpace);  // a released gap that cannot be found again
  }

  void WriteBytes(const Place& place, std::span<const std::uint8_t> bytes) {
    ForEachPagePart(place, bytes.size(),
                    [&](std::int32_t page_number, std::size_t byte, std::size_t done, std::size_t part) {
                      PatchPage(file_, page_number, byte, bytes.subspan(done, part));
                    });
  }

  void ReadBytes(const Place& place, std::span<std::uint8_t> bytes) {
    ForEachPagePart(place, bytes.size(),
                    [&](std::int32_t page_number, std::size_t byte, std::size_t done, std::size_t part) {
                      std::memcpy(bytes.data() + done, PeekPage(file_, page_number).get() + byte, part);
                    });
  }

  VarFileParams p;

 private:
  std::int32_t DirectoryPage(std::int32_t n) const { return TablePage(p.directory_first, n); }
  std::int32_t FreePage(std::int32_t i) const { return TablePage(p.free_first, i); }

  // The page of entry n of the table whose first page is `first`.
  std::int32_t TablePage(std::int32_t first, std::int32_t n) const {
    std::int64_t page = std::int64_t{first} + PlaceSlotOf(n).page;
    if (n < 1 || page > kMaxInt32) Damaged(kPageOutOfRange);
    return static_cast<std::int32_t>(page);
  }

  // Calls part(page, byte in page, bytes done, bytes here) for each page a
  // run of `size` bytes from the place crosses.
  template <typename Part>
  static void ForEachPagePart(const Place& place, std::size_t size, Part part) {
    std::int32_t page_number = place.page;
    std::size_t byte = place.byte - 1u;
    for (std::size_t done = 0; done < size; byte = 0, ++page_number) {
      std::size_t here = std::min(512 - byte, size - done);
      part(page_number, byte, done, here);
      done += here;
    }
  }

  static int EntryByte(std::int32_t n) { return PlaceSlotOf(n).byte; }

  // A table entry written into its page as it is (read, change, write) or
  // into a page of zeros that is not read first.
  void PatchEntry(std::int32_t page_number, int byte, const Place& place) {
    std::array<std::uint8_t, kPlaceSize> entry;
    EncodePlace(entry.data(), place);
    PatchPage(file_, page_number, static_cast<std::size_t>(byte), entry);
  }

  void WriteEntryInZeroPage(std::int32_t page_number, int byte, const Place& place) {
    Page page{};
    EncodePlace(page.data() + byte, place);
    WritePageOf(file_, page_number, page);
  }

  std::int32_t Sum(std::int32_t a, std::int32_t b) const {
    std::int64_t sum = std::int64_t{a} + b;
    if (sum > kMaxInt32) Damaged(kDamagedFreeSpace);
    return static_cast<std::int32_t>(sum);
  }

  const std::string& name_;
  FileNameId file_;
  std::string_view routine_;
};

std::int32_t CheckedLength(std::string_view routine, const std::string& name,
                           std::span<const std::uint8_t> record) {
  if (record.size() > static_cast<std::size_t>(kMaxVarRecord)) {
    ReportDamage(routine, name, kRecordTooLong);
  }
  return static_cast<std::int32_t>(record.size());
}

// PutVarRecord's work on `file`, which holds the parameter record as the
// file has it now. A number that names no record is written only when
// AddVarRecord has just handed it out (`new_number`).
// REQUIRES: number >= 1, 1 <= length <= 65535.
void StoreInto(VarFile& file, const std::string& name, std::int32_t number,
               std::span<const std::uint8_t> record, std::int32_t length, bool new_number) {
  assert(number >= 1 && length >= 1 && length <= kMaxVarRecord);
  std::optional<Place> existing = file.Record(number);
  if (!existing && !new_number) file.Damaged(kRecordMissing);
  Place place;
  if (existing && existing->length == length) {
    place = *existing;
  } else {
    if (existing) {
      std::int32_t hint = file.p.hint;
      DeleteVarRecord(name, number);
      file.Reload();
      file.p.hint = hint;
    }
    place = file.Allocate(length);
  }
  file.WriteDirectory(number, place);
  file.WriteBytes(place, record);
  if (number > file.p.highest) file.p.highest = number;
  file.Save();
}

void StoreVarRecord(const std::string& name, std::int32_t number, std::span<const std::uint8_t> record,
                    bool new_number) {
  std::int32_t length = CheckedLength("PutVarRecord", name, record);
  if (number <= 0 || length == 0) return;
  VarFile file(name, "PutVarRecord");
  StoreInto(file, name, number, record, length, new_number);
}

}  // namespace

VarFileParams DecodeVarParams(std::span<const std::uint8_t> record) {
  assert(record.size() >= kVarParamsSize);
  const ParameterHead head = DecodeParameterHead(record);
  const std::uint8_t* b = record.data();
  VarFileParams p;
  p.hint = head.hint;
  p.directory_first = head.first_page;
  p.free_first = head.second_page;
  p.kind = head.kind;
  p.highest = GetI32(b + kVarHighestOffset);
  p.free_count = GetI32(b + kVarFreeCountOffset);
  return p;
}

void EncodeVarParams(const VarFileParams& p, std::span<std::uint8_t> record) {
  assert(record.size() >= kVarParamsSize);
  EncodeParameterHead({p.hint, p.directory_first, p.free_first, p.kind}, record);
  std::uint8_t* b = record.data();
  PutI32(b + kVarHighestOffset, p.highest);
  PutI32(b + kVarFreeCountOffset, p.free_count);
}

Place DecodePlace(const std::uint8_t* bytes) {
  return Place{GetI32(bytes + kPlacePageOffset), GetU16(bytes + kPlaceByteOffset),
               GetI32(bytes + kPlaceLengthOffset)};
}

void EncodePlace(std::uint8_t* bytes, const Place& place) {
  PutI32(bytes + kPlacePageOffset, place.page);
  PutU16(bytes + kPlaceByteOffset, place.byte);
  PutI32(bytes + kPlaceLengthOffset, place.length);
}

void CreateVarFile(const std::string& name) {
  CreatePageFile(name);
  static constexpr std::array<std::uint8_t, 512> kZeros{};
  for (std::int32_t page = 0; page <= 2; ++page) WritePage(name, page, kZeros);
  std::array<std::uint8_t, kVarParamsSize> record{};
  WriteVersionText(record);
  EncodeVarParams(VarFileParams{}, record);
  PutParameterRecord(name, record);
}

std::int32_t AddVarRecord(const std::string& name, std::span<const std::uint8_t> record) {
  CheckedLength("AddVarRecord", name, record);
  VarFile file(name, "AddVarRecord");
  std::int32_t number = file.p.hint;
  do {
    if (file.p.hint == std::numeric_limits<std::int32_t>::max()) file.Damaged(kDamagedParameters);
    ++file.p.hint;
  } while (file.Record(file.p.hint));
  file.Save();
  // The record goes in as PutVarRecord would store it, from the parameter
  // record just saved rather than reading it again.
  const std::int32_t length = static_cast<std::int32_t>(record.size());
  if (length == 0) return number;
  file.ReportAs("PutVarRecord");
  StoreInto(file, name, number, record, length, true);
  return number;
}

void PutVarRecord(const std::string& name, std::int32_t number, std::span<const std::uint8_t> record) {
  StoreVarRecord(name, number, record, false);
}

void RequireVarRecord(const std::string& name, std::int32_t number, std::string_view routine) {
  VarFile file(name, routine);
  if (!file.Record(number)) file.Damaged(kRecordMissing);
}

std::size_t GetVarRecord(const std::string& name, std::int32_t number, std::span<std::uint8_t> buffer) {
  VarFile file(name, "GetVarRecord");
  std::optional<Place> place = file.Record(number);
  if (!place) return 0;
  const auto length = static_cast<std::size_t>(place->length);
  if (length > buffer.size()) file.Damaged(kRecordTooLong);
  file.ReadBytes(*place, buffer.first(length));
  return length;
}

void DeleteVarRecord(const std::string& name, std::int32_t number) {
  VarFile file(name, "DeleteVarRecord");
  std::optional<Place> place = file.Record(number);
  if (!place) return;
  file.WriteDirectory(number, Place{});
  if (number < file.p.hint) file.p.hint = number;
  if (number == file.p.highest) {
    do {
      --file.p.highest;
    } while (file.p.highest > 0 && !file.Record(file.p.highest));
  }
  file.Release(*place);
  file.Save();
}

void ListVarRecords(const std::string& name, RecordList& list) {
  RecordList held = StartEmptyList(list);
  VarFile file(name, "ListVarRecords");
  // A copy of each directory page serves its entries: adding to the list
  // may move pages in the pool.
  Page page{};
  for (std::int64_t n = 1; n <= file.p.highest; ++n) {
    auto number = static_cast<std::int32_t>(n);
    if ((number - 1) % kPlacesPerPage == 0) file.CopyDirectoryPage(number, page);
    if (file.Entry(page, number)) AddToList(list, number);
  }
}

std::int32_t LastVarRecordNumber(const std::string& name) {
  return VarFile(name, "LastVarRecordNumber").p.highest;
}

std::int32_t VarRecordLength(const std::string& name, std::int32_t number) {
  VarFile file(name, "VarRecordLength");
  std::optional<Place> place = file.Record(number);
  return place ? place->length : 0;
}

}  // namespace storage
