// A page's bytes lent where they lie in the page pool.
//
// The pool lends a page's bytes (PeekPage, a tree node's view) for use until
// its next call that may load, write, move or drop a page: that call may give
// the bytes' slot to another page. In Debug and sanitizer builds (without
// NDEBUG) a lent page carries the pool's count of such calls at the lending
// and checks it at every use, so a page used after such a call stops the
// program at once, whatever the pool's size; in Release it is the bare
// pointer.
#pragma once

#include <cassert>
#include <cstdint>

namespace storage {

class LentPage {
 public:
  LentPage() = default;
  // Bytes that are not the pool's (a copy), never checked.
  explicit LentPage(const std::uint8_t* bytes) : bytes_(bytes) {}
#ifndef NDEBUG
  // Bytes lent now, when the pool's count of calls stands at *calls.
  LentPage(const std::uint8_t* bytes, const std::uint64_t* calls)
      : bytes_(bytes), calls_(calls), lent_at_(*calls) {}
#endif

  const std::uint8_t* get() const {
#ifndef NDEBUG
    assert((calls_ == nullptr || *calls_ == lent_at_) && "a lent page used after the pool's next call");
#endif
    return bytes_;
  }
  std::uint8_t operator[](std::size_t i) const { return get()[i]; }

 private:
  const std::uint8_t* bytes_ = nullptr;
#ifndef NDEBUG
  const std::uint64_t* calls_ = nullptr;
  std::uint64_t lent_at_ = 0;
#endif
};

}  // namespace storage
