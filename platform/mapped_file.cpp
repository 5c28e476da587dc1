#include "platform/mapped_file.h"

#include <sys/mman.h>

#include <utility>

#include "platform/dos_error.h"
#include "platform/file_fault.h"

namespace platform {

MappedFile::~MappedFile() { Unmap(); }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void MappedFile::Unmap() {
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

int MappedFile::Map(DosFile& file, std::size_t bytes, bool whole) {
  Unmap();
  if (int fault = TakeFileFault(FileOp::kRead, file.name())) return fault;
  if (file.fd_ < 0) return kDosFileNotOpen;
  if (bytes == 0) return kDosInvalidFunction;
  void* at = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED | (whole ? MAP_POPULATE : 0), file.fd_, 0);
  if (at == MAP_FAILED) return kDosNotEnoughMemory;
  data_ = static_cast<const std::uint8_t*>(at);
  size_ = bytes;
  return kDosOk;
}

}  // namespace platform
