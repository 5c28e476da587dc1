// A file's bytes mapped into memory for reading, for walks that read much of
// a file in no order of its pages: the bytes come from the system's file
// cache as they are, with no copy and no fresh memory to fill.
//
// Mapping the first `bytes` of an open file counts as the read of those
// bytes that it replaces (a fault armed for reads fails it, with its error). The mapping lasts until the
// object goes; it is only ever read, and the file must not be cut shorter than the mapped bytes meanwhile
// (the program holds its card file's lock, and drops the mapping whenever it changes a file behind it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos_file.h"

namespace platform {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the file's first `bytes` (at least 1): 0 when mapped, a fault's DOS
  // error number, or kDosNotEnoughMemory when the system will not map them
  // (the caller then reads the bytes instead). `whole`: every page is made
  // present at once, for a reader that will read them all; otherwise each
  // comes when first read.
  int Map(DosFile& file, std::size_t bytes, bool whole = true);

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void Unmap();

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace platform
