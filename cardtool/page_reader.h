// Read-only access to the pages of a page file, for the tools.
//
// The tools never go through the engine's table or pool: they open the file
// for reading only and read pages straight from it, so looking at a card file
// can neither change it nor end the program on a damaged page.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_file.h"

namespace cardtool {

using PageBytes = std::array<std::uint8_t, 512>;

class PageReader {
 public:
  // Opens the file; on failure *error says why. A file of a card file set
  // is opened guarded (platform/dos_file.h), a file named on the command
  // line as the user named it.
  bool Open(const std::string& name, std::string* error,
            platform::FileGuard guard = platform::FileGuard::kNone);

  // Whole pages in the file, and bytes after the last whole page.
  std::int64_t page_count() const { return size_ / 512; }
  std::int64_t trailing_bytes() const { return size_ % 512; }

  // False when the page lies beyond the file's whole pages.
  bool Read(std::int64_t page, PageBytes* out);

 private:
  platform::DosFile file_;
  std::int64_t size_ = 0;
};

// The bits of an allocation bitmap (storage/page_file.h), pages first..last
// of the file, read at once; a page that cannot be read counts as zero.
class BitmapPages {
 public:
  BitmapPages(PageReader& reader, std::int64_t first, std::int64_t last);
  // The numbers the pages cover.
  std::int64_t numbers() const;
  // Number n's bit. REQUIRES: 1 <= n <= numbers().
  bool Bit(std::int64_t n) const;

 private:
  std::vector<PageBytes> pages_;
};

}  // namespace cardtool
