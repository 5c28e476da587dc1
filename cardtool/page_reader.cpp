#include "cardtool/page_reader.h"

#include "platform/dos_error.h"
#include "storage/page_file.h"

namespace cardtool {

bool PageReader::Open(const std::string& name, std::string* error, platform::FileGuard guard) {
  int code = file_.Assign(name, guard);
  if (code == 0) code = file_.Reset(platform::OpenMode::kRead);
  if (code == 0) code = file_.Size(&size_);
  if (code != 0) {
    *error = "cannot be opened (DOS error " + std::to_string(code) + ")";
    return false;
  }
  return true;
}

bool PageReader::Read(std::int64_t page, PageBytes* out) {
  if (page < 0 || page >= page_count()) return false;
  return file_.Seek(page * 512) == 0 && file_.ReadExact(out->data(), out->size()) == 0;
}

BitmapPages::BitmapPages(PageReader& reader, std::int64_t first, std::int64_t last) {
  for (std::int64_t page = first; page <= last; ++page) {
    PageBytes bytes{};
    if (!reader.Read(page, &bytes)) bytes.fill(0);
    pages_.push_back(bytes);
  }
}

std::int64_t BitmapPages::numbers() const {
  return static_cast<std::int64_t>(pages_.size()) * storage::kNumbersPerBitmapPage;
}

bool BitmapPages::Bit(std::int64_t n) const {
  const storage::BitmapBit at = storage::BitmapBitOf(n);
  return storage::BitmapBitSet(pages_[static_cast<std::size_t>(at.page)].data(), at);
}

}  // namespace cardtool
