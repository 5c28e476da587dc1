#include "storage/record_list.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "storage/byte_order.h"
#include "storage/engine.h"
#include "storage/file_helpers.h"
#include "storage/internal/pool_access.h"
#include "storage/page_pool.h"

namespace storage {
namespace {

constexpr char kSpillExtension[] = ".LRF";

// The navigation below serves a RecordList and a ListWalk's copy of one
// alike: both have the spill file's name, the current page, the position,
// the count and the buffer.

template <typename List>
std::int32_t Slot(const List& list, std::int32_t element) {
  return GetI32(list.buffer.data() + 4 * ((element - 1) % kListPageNumbers));
}

std::int32_t PageOf(std::int32_t element) { return (element - 1) / kListPageNumbers + 1; }

template <typename List>
void LoadPage(List& list, std::int32_t page) {
  ReadPage(list.spill_file, page, list.buffer);
  list.current_page = page;
}

void StorePage(const RecordList& list) { WritePage(list.spill_file, list.current_page, list.buffer); }

void MakeSpillFile(RecordList& list) {
  list.spill_file = MakeTempFileName(SpillDirectory(), kSpillExtension);
  CreatePageFile(list.spill_file);
  MarkScratchFile(list.spill_file);
}

template <typename List>
std::int32_t First(List& list) {
  if (list.count == 0) return 0;
  list.position = 1;
  if (list.current_page != 1) LoadPage(list, 1);
  return Slot(list, 1);
}

template <typename List>
std::int32_t Next(List& list) {
  if (list.position == 0 || list.position >= list.count) return 0;
  if (list.position % kListPageNumbers == 0) LoadPage(list, list.current_page + 1);
  ++list.position;
  return Slot(list, list.position);
}

// A list with nothing in it and no spill file, as a new one.
void MakeEmpty(RecordList& list) {
  list.spill_file.clear();
  list.current_page = 1;
  list.position = 0;
  list.count = 0;
  list.buffer.fill(0);
}

}  // namespace

RecordList::~RecordList() {
  if (!spill_file.empty()) DiscardStorageFile(spill_file);
}

RecordList::RecordList(RecordList&& other) noexcept
    : spill_file(std::move(other.spill_file)),
      current_page(other.current_page),
      position(other.position),
      count(other.count),
      buffer(other.buffer) {
  MakeEmpty(other);
}

RecordList& RecordList::operator=(RecordList&& other) noexcept {
  if (this == &other) return *this;
  if (!spill_file.empty()) DiscardStorageFile(spill_file);
  spill_file = std::move(other.spill_file);
  current_page = other.current_page;
  position = other.position;
  count = other.count;
  buffer = other.buffer;
  MakeEmpty(other);
  return *this;
}

RecordList StartEmptyList(RecordList& list) { return std::move(list); }

void RemoveLeftSpillFiles() { RemoveTempFiles(SpillDirectory(), kSpillExtension); }

bool IsSpillFileName(std::string_view bare) { return IsTempFileName(bare, kSpillExtension); }

void ClearList(RecordList& list) {
  std::string spill = std::move(list.spill_file);
  MakeEmpty(list);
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
  const std::size_t offset = 4 * ((static_cast<std::size_t>(list.count) - 1) % kListPageNumbers);
  PutI32(list.buffer.data() + offset, number);
  list.position = list.count;
  if (list.current_page <= 1) return;
  // A page's first number writes the whole page; the others only change
  // their four bytes of it.
  if (offset == 0) {
    StorePage(list);
  } else {
    PatchPage(PoolFileId(list.spill_file), list.current_page, offset,
              std::span<const std::uint8_t>(list.buffer.data() + offset, 4));
  }
}

void ListAppender::Add(std::int32_t number) {
  RecordList& list = list_;
  if (list.count == 0) {
    PutI32(list.buffer.data(), number);
    list.count = 1;
    list.position = 1;
    return;
  }
  const std::int32_t last_page = PageOf(list.count);
  if (list.current_page != last_page) {
    if (unstored_) StorePage(list);
    unstored_ = false;
    LoadPage(list, last_page);
  }
  if (list.count % kListPageNumbers == 0) {
    if (list.spill_file.empty()) {
      MakeSpillFile(list);
      StorePage(list);
    } else if (unstored_) {
      StorePage(list);  // the full page leaves the buffer
    }
    unstored_ = false;
    ++list.current_page;
    list.buffer.fill(0);
  }
  ++list.count;
  PutI32(list.buffer.data() + 4 * ((list.count - 1) % kListPageNumbers), number);
  list.position = list.count;
  if (list.current_page > 1) unstored_ = true;
}

ListAppender::~ListAppender() noexcept(false) {
  if (unstored_ && std::uncaught_exceptions() == 0) StorePage(list_);
}

std::int32_t FirstInList(RecordList& list) { return First(list); }

std::int32_t LastInList(RecordList& list) {
  if (list.count == 0) return 0;
  list.position = list.count;
  std::int32_t page = PageOf(list.count);
  if (list.current_page != page) LoadPage(list, page);
  return Slot(list, list.count);
}

std::int32_t NextInList(RecordList& list) { return Next(list); }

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
  const std::int32_t removed = list.position;
  std::int32_t k = 0;
  ForEachInList(list, [&](std::int32_t element) {
    if (++k != removed) AddToList(fresh, element);
  });
  if (removed == list.count) {
    fresh.position = 0;
    fresh.current_page = 1;
  } else {
    fresh.position = removed;
    fresh.current_page = fresh.spill_file.empty() ? 1 : list.current_page;
  }
  ClearList(list);
  list = std::move(fresh);
  if (!list.spill_file.empty()) LoadPage(list, list.current_page);
}

void CopyList(const RecordList& source, RecordList& destination) {
  // The copy is made apart first: the destination may be the source itself.
  RecordList copy;
  copy.current_page = source.current_page;
  copy.position = source.position;
  copy.count = source.count;
  copy.buffer = source.buffer;
  if (source.count > kListPageNumbers) {
    MakeSpillFile(copy);
    std::array<std::uint8_t, 512> page;
    for (std::int32_t p = 1; p <= PageOf(source.count); ++p) {
      ReadPage(source.spill_file, p, page);
      WritePage(copy.spill_file, p, page);
    }
    LoadPage(copy, source.current_page);
  }
  destination = std::move(copy);
}

std::int32_t LargestInList(const RecordList& list) {
  std::int32_t largest = 0;
  ForEachInList(list, [&](std::int32_t element) { largest = std::max(largest, element); });
  return largest;
}

bool ListContains(const RecordList& list, std::int32_t number) {
  ListWalk walk(list);
  std::int32_t element = walk.First();
  for (std::int32_t k = 1; k <= walk.Count(); ++k) {
    if (element == number) return true;
    element = walk.Next();
  }
  return false;
}

ListWalk::ListWalk(const RecordList& list)
    : state_{list.spill_file, list.current_page, list.position, list.count, list.buffer} {}

std::int32_t ListWalk::First() { return storage::First(state_); }

std::int32_t ListWalk::Next() { return storage::Next(state_); }

}  // namespace storage
