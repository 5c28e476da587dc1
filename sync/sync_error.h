// A sync that cannot go on: the message says why in the user's words (the
// server's status and reason where it gave one) and never holds a password.
#pragma once

#include <stdexcept>
#include <string>

namespace carddav {

class SyncError : public std::runtime_error {
 public:
  explicit SyncError(const std::string& message) : std::runtime_error(message) {}
};

// Text that came from outside (a server's reason, a file's line) made fit
// for a terminal: control characters and invalid UTF-8 become "?", and it
// is cut to `limit` bytes with "..." after it.
std::string PrintableText(std::string_view text, std::size_t limit = 200);

}  // namespace carddav
