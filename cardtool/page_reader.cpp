#include "cardtool/page_reader.h"

#include "platform/dos_error.h"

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

}  // namespace cardtool
