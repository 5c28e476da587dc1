#include <string>

#include "cardtool/verify.h"
#include "storage/fixed_file.h"

namespace cardtool {

void VerifyFixedFile(PageReader& reader, const PageBytes& page0, Faults& faults) {
  storage::FixedFileParams p = storage::DecodeFixedParams(page0);
  storage::FixedFileParams expected = storage::FixedParamsForSize(p.record_size);
  if (p.record_size == 0) {
    faults.push_back("record size 0");
    return;
  }
  if (p.per_page != expected.per_page || p.pages_per_record != expected.pages_per_record) {
    faults.push_back("record size " + std::to_string(p.record_size) + " gives " +
                     std::to_string(expected.per_page) + " and " + std::to_string(expected.pages_per_record) +
                     ", but the record holds " + std::to_string(p.per_page) + " and " +
                     std::to_string(p.pages_per_record));
    return;
  }
  if (p.bitmap_first < 1 || p.bitmap_last < p.bitmap_first || p.bitmap_last >= reader.page_count()) {
    faults.push_back("bitmap pages " + RunText(p.bitmap_first, p.bitmap_last) +
                     " do not lie within the file (" + std::to_string(reader.page_count()) + " pages)");
    return;
  }
  if (p.hint < 1 || p.highest < 0) {
    faults.push_back("hint " + std::to_string(p.hint) + ", highest record " + std::to_string(p.highest));
    return;
  }
  // The highest record's last page lies below the bitmap.
  std::int64_t last_record_page = p.highest == 0        ? 0
                                  : p.record_size < 512 ? (std::int64_t{p.highest} - 1) / p.per_page + 1
                                                        : std::int64_t{p.highest} * p.pages_per_record;
  if (last_record_page >= p.bitmap_first) {
    faults.push_back("record " + std::to_string(p.highest) + " reaches page " +
                     std::to_string(last_record_page) + ", into the bitmap at page " +
                     std::to_string(p.bitmap_first));
  }
  // Records are never deleted: the numbers in use are exactly 1 .. hint - 1.
  const BitmapPages bits(reader, p.bitmap_first, p.bitmap_last);
  std::int64_t lowest_free = 0, highest_used = 0;
  for (std::int64_t n = 1; n <= bits.numbers(); ++n) {
    bool used = bits.Bit(n);
    if (used) highest_used = n;
    if (!used && lowest_free == 0) lowest_free = n;
  }
  if (lowest_free != p.hint) {
    faults.push_back("hint " + std::to_string(p.hint) + ", but the lowest free record number is " +
                     std::to_string(lowest_free));
  }
  if (highest_used != p.highest) {
    faults.push_back("highest record " + std::to_string(p.highest) +
                     ", but the bitmap's highest number in use is " + std::to_string(highest_used));
  }
  if (highest_used >= lowest_free && lowest_free != 0) {
    faults.push_back("the bitmap has free numbers below numbers in use (from " + std::to_string(lowest_free) +
                     ")");
  }
}

}  // namespace cardtool
