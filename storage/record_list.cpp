#include "storage/record_list.h"

#include <algorithm>

#include "storage/byte_order.h"
#include "storage/engine.h"
#include "storage/file_helpers.h"
#include "storage/page_pool.h"

namespace storage {
namespace {

constexpr char kSpillExtension[] = ".LRF";

std::int32_t Slot(const RecordList& list, std::int32_t element) {
  return GetI32(list.buffer.data() + 4 * ((element - 1) % kListPageNumbers));
}

std::int32_t PageOf(std::int32_t element) { return (element - 1) / kListPageNumbers + 1; }

void LoadPage(RecordList& list, std::int32_t page) {
  ReadPage(list.spill_file, page, list.buffer);
  list.current_page = page;
}

void StorePage(const RecordList& list) { WritePage(list.spill_file, list.current_page, list.buffer); }

void MakeSpillFile(RecordList& list) {
  list.spill_file = MakeTempFileName(SpillDirectory(), kSpillExtension);
  CreatePageFile(list.spill_file);
}

}  // namespace

void StartEmptyList(RecordList& list) {
  list.spill_file.clear();
  list.current_page = 1;
  list.position = 0;
  list.count = 0;
  list.buffer.fill(0);
}

void ClearList(RecordList& list) {
  std::string spill = list.spill_file;
  StartEmptyList(list);
  if (!spill.empty()) DeleteStorageFile(spill);
}

void AddToList(RecordList& list, std::int32_t number) {
  if (list.count == 0) {
    PutI32(list.buffer.data(), number);
    list.count = 1;
    list.position = 1;
    return;
  }
  std::int32_t last_page = PageOf(list.count);
  if (list.current_page != last_page) LoadPage(list, last_page);
  if (list.count % kListPageNumbers == 0) {
    if (list.spill_file.empty()) {
      MakeSpillFile(list);
      StorePage(list);
    }
    ++list.current_page;
    list.buffer.fill(0);
  }
  ++list.count;
  PutI32(list.buffer.data() + 4 * ((list.count - 1) % kListPageNumbers), number);
  list.position = list.count;
  if (list.current_page > 1) StorePage(list);
}

std::int32_t FirstInList(RecordList& list) {
  if (list.count == 0) return 0;
  list.position = 1;
  if (list.current_page != 1) LoadPage(list, 1);
  return Slot(list, 1);
}

std::int32_t LastInList(RecordList& list) {
  if (list.count == 0) return 0;
  list.position = list.count;
  std::int32_t page = PageOf(list.count);
  if (list.current_page != page) LoadPage(list, page);
  return Slot(list, list.count);
}

std::int32_t NextInList(RecordList& list) {
  if (list.position == 0 || list.position >= list.count) return 0;
  if (list.position % kListPageNumbers == 0) LoadPage(list, list.current_page + 1);
  ++list.position;
  return Slot(list, list.position);
}

std::int32_t PrevInList(RecordList& list) {
  if (list.position <= 1) return 0;
  if ((list.position - 1) % kListPageNumbers == 0) LoadPage(list, list.current_page - 1);
  --list.position;
  return Slot(list, list.position);
}

std::int32_t CurrentInList(const RecordList& list) {
  return list.position <= 0 ? 0 : Slot(list, list.position);
}

std::int32_t CountList(const RecordList& list) { return list.count; }

void DeleteCurrentFromList(RecordList& list) {
  RecordList fresh;
  RecordList walk = list;
  std::int32_t removed = list.position;
  std::int32_t element = FirstInList(walk);
  for (std::int32_t k = 1; k <= walk.count; ++k) {
    if (k != removed) AddToList(fresh, element);
    element = NextInList(walk);
  }
  if (removed == list.count) {
    fresh.position = 0;
    fresh.current_page = 1;
  } else {
    fresh.position = removed;
    fresh.current_page = fresh.spill_file.empty() ? 1 : list.current_page;
  }
  ClearList(list);
  list = fresh;
  if (!list.spill_file.empty()) LoadPage(list, list.current_page);
}

void CopyList(const RecordList& source, RecordList& destination) {
  RecordList copy = source;  // the destination may be the source itself
  copy.spill_file.clear();
  if (source.count > kListPageNumbers) {
    MakeSpillFile(copy);
    std::array<std::uint8_t, 512> page;
    for (std::int32_t p = 1; p <= PageOf(source.count); ++p) {
      ReadPage(source.spill_file, p, page);
      WritePage(copy.spill_file, p, page);
    }
    LoadPage(copy, source.current_page);
  }
  destination = copy;
}

std::int32_t LargestInList(const RecordList& list) {
  if (list.count == 0) return 0;
  std::int32_t largest = 0;
  if (list.spill_file.empty()) {
    for (std::int32_t k = 1; k <= list.count; ++k) largest = std::max(largest, Slot(list, k));
    return largest;
  }
  RecordList walk = list;
  for (std::int32_t p = 1; p <= PageOf(list.count); ++p) {
    LoadPage(walk, p);
    std::int32_t last = std::min(list.count, p * kListPageNumbers);
    for (std::int32_t k = (p - 1) * kListPageNumbers + 1; k <= last; ++k) {
      largest = std::max(largest, Slot(walk, k));
    }
  }
  LoadPage(walk, list.current_page);
  return largest;
}

bool ListContains(const RecordList& list, std::int32_t number) {
  RecordList walk = list;
  std::int32_t element = FirstInList(walk);
  for (std::int32_t k = 1; k <= walk.count; ++k) {
    if (element == number) return true;
    element = NextInList(walk);
  }
  return false;
}

}  // namespace storage
