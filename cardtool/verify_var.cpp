#include <algorithm>
#include <string>
#include <vector>

#include "cardtool/verify.h"
#include "storage/var_file.h"

namespace cardtool {
namespace {

struct Span {
  std::int64_t first;  // linear positions, both ends inside
  std::int64_t last;
  std::string what;
};

std::string PlaceText(const storage::Place& place) {
  return "page " + std::to_string(place.page) + " byte " + std::to_string(place.byte) + " length " +
         std::to_string(place.length);
}

bool IsZero(const std::uint8_t* bytes, int size) {
  return std::all_of(bytes, bytes + size, [](auto b) { return b == 0; });
}

class TableReader {
 public:
  TableReader(PageReader& reader, std::int64_t first) : reader_(reader), first_(first) {}
  // Entry n's bytes, or nullptr when its page is missing.
  const std::uint8_t* Entry(std::int64_t n) {
    const storage::PlaceSlot slot = storage::PlaceSlotOf(n);
    std::int64_t page = first_ + slot.page;
    if (page != loaded_) {
      loaded_ = page;
      ok_ = reader_.Read(page, &bytes_);
    }
    return ok_ ? bytes_.data() + slot.byte : nullptr;
  }

 private:
  PageReader& reader_;
  std::int64_t first_;
  std::int64_t loaded_ = -1;
  bool ok_ = false;
  PageBytes bytes_{};
};

}  // namespace

void VerifyVarFile(PageReader& reader, const PageBytes& page0, Faults& faults) {
  storage::VarFileParams p = storage::DecodeVarParams(page0);
  const std::int64_t d = p.directory_first, f = p.free_first, e = p.free_count;
  if (d < 1 || f <= d || e < 0 || p.highest < 0 || p.hint < 1) {
    faults.push_back("parameter record: directory page " + std::to_string(d) + ", free-space page " +
                     std::to_string(f) + ", " + std::to_string(e) + " free-space entries, highest record " +
                     std::to_string(p.highest) + ", hint " + std::to_string(p.hint) + " do not fit together");
    return;
  }
  const std::int64_t table_last = f + (e - 1) / storage::kPlacesPerPage;
  if (table_last >= reader.page_count()) {
    faults.push_back("the free-space table ends at page " + std::to_string(table_last) +
                     ", beyond the end of the file (" + std::to_string(reader.page_count()) + " pages)");
    return;
  }
  const std::int64_t data_end = (d - 1) * 512;
  auto fits = [&](const storage::Place& place) {
    return place.page >= 1 && place.byte >= 1 && place.byte <= 512 && place.length >= 1 &&
           storage::LinearPosition(place) + place.length - 1 <= data_end;
  };
  std::vector<Span> spans;

  // The directory.
  const std::int64_t directory_entries = (f - d) * storage::kPlacesPerPage;
  if (p.highest > directory_entries) {
    faults.push_back("highest record " + std::to_string(p.highest) + ", but the directory holds " +
                     std::to_string(directory_entries) + " entries");
  }
  TableReader directory(reader, d);
  std::int64_t lowest_missing = 0;
  bool highest_exists = p.highest == 0;
  std::vector<std::int64_t> stray;
  for (std::int64_t n = 1; n <= directory_entries; ++n) {
    const std::uint8_t* bytes = directory.Entry(n);
    if (bytes == nullptr) break;
    storage::Place place = storage::DecodePlace(bytes);
    if (n > p.highest) {
      if (!IsZero(bytes, storage::kPlaceSize)) stray.push_back(n);
      continue;
    }
    if (place.length == 0) {
      if (lowest_missing == 0) lowest_missing = n;
      continue;
    }
    if (n == p.highest) highest_exists = true;
    if (place.length > storage::kMaxVarRecord || !fits(place)) {
      faults.push_back("record " + std::to_string(n) + " at " + PlaceText(place) +
                       " lies outside the data area (" + std::to_string(d - 1) + " pages)");
      continue;
    }
    std::int64_t first = storage::LinearPosition(place);
    spans.push_back(Span{first, first + place.length - 1, "record " + std::to_string(n)});
  }
  if (!highest_exists) faults.push_back("highest record " + std::to_string(p.highest) + " does not exist");
  if (lowest_missing == 0) lowest_missing = std::min<std::int64_t>(p.highest, directory_entries) + 1;
  if (lowest_missing != p.hint) {
    faults.push_back("hint " + std::to_string(p.hint) + ", but the lowest record number not in use is " +
                     std::to_string(lowest_missing));
  }
  for (std::size_t i = 0; i < stray.size();) {
    std::size_t j = i;
    while (j + 1 < stray.size() && stray[j + 1] == stray[j] + 1) ++j;
    faults.push_back("directory entries " + RunText(stray[i], stray[j]) +
                     " beyond the highest record are not empty");
    i = j + 1;
  }

  // The free-space table.
  TableReader table(reader, f);
  const std::int64_t table_entries = (table_last - f + 1) * storage::kPlacesPerPage;
  std::int64_t previous_end = -1;
  for (std::int64_t i = 1; i <= table_entries; ++i) {
    const std::uint8_t* bytes = table.Entry(i);
    if (bytes == nullptr) break;
    storage::Place gap = storage::DecodePlace(bytes);
    std::string name = "gap " + std::to_string(i);
    if (i > e) {
      if (!IsZero(bytes, storage::kPlaceSize))
        faults.push_back("free-space entry " + std::to_string(i) + " beyond the " + std::to_string(e) +
                         " in use is not empty");
      continue;
    }
    if (!fits(gap)) {
      faults.push_back(name + " at " + PlaceText(gap) + " lies outside the data area");
      continue;
    }
    std::int64_t first = storage::LinearPosition(gap);
    if (previous_end >= 0 && first <= previous_end) {
      faults.push_back(name + " does not lie above gap " + std::to_string(i - 1));
    } else if (previous_end >= 0 && first == previous_end + 1) {
      faults.push_back("gaps " + std::to_string(i - 1) + " and " + std::to_string(i) +
                       " are adjacent, not merged");
    }
    previous_end = first + gap.length - 1;
    spans.push_back(Span{first, previous_end, name});
  }
  for (std::int64_t page = table_last + 1; page < reader.page_count(); ++page) {
    PageBytes bytes;
    if (reader.Read(page, &bytes) && !IsZero(bytes.data(), 512)) {
      faults.push_back("page " + std::to_string(page) + " above the free-space table is not empty");
    }
  }

  // Records and gaps cover the data area once.
  // Records were listed before gaps; a stable sort keeps that order for equal starts.
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Span& a, const Span& b) { return a.first < b.first; });
  std::int64_t covered = 0;  // the data area is covered from 1 to here
  const Span* last_span = nullptr;
  for (const Span& span : spans) {
    if (span.first > covered + 1) {
      faults.push_back("data bytes " + RunText(covered + 1, span.first - 1) +
                       " are neither a record nor a gap");
    } else if (span.first <= covered && last_span != nullptr) {
      faults.push_back(span.what + " overlaps " + last_span->what);
    }
    if (span.last > covered) {
      covered = span.last;
      last_span = &span;
    }
  }
  if (covered < data_end) {
    faults.push_back("data bytes " + RunText(covered + 1, data_end) + " are neither a record nor a gap");
  }
}

}  // namespace cardtool
