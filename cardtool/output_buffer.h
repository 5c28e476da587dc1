// cardtool's standard output: a buffer of its own over descriptor 1, which
// keeps the reason of the first write that failed, so that a command can say
// why its output did not arrive ("No space left on device", "Broken pipe").
// After a failure every further write fails at once.
#pragma once

#include <array>
#include <streambuf>

namespace cardtool {

class OutputBuffer : public std::streambuf {
 public:
  explicit OutputBuffer(int fd);
  ~OutputBuffer() override;  // writes what is left
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // The errno value of the first write that failed; 0 while none has.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool WriteOut();

  int fd_;
  int error_ = 0;
  std::array<char, 65536> buffer_;
};

}  // namespace cardtool
