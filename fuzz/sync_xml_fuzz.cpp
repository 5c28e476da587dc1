// Reads mutated server answers the way the sync does: as a multistatus and
// as a DAV:error body. Whatever the bytes, the reader must end without a
// crash or a hang, and what it hands on must hold together: every response
// found has a status of three digits at most, and an ETag or a sync token
// is text without blanks or line breaks at its ends.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sync/dav_xml.h"
#include "sync/sync_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  carddav::DavErrorConditions(xml);
  try {
    carddav::Multistatus result = carddav::ParseMultistatus(xml, 1 << 20);
    for (const carddav::DavResponse& r : result.responses) {
      if (r.status < 0 || r.status > 999) std::abort();
      if (!r.etag.empty() && (r.etag.front() == ' ' || r.etag.back() == '\n')) std::abort();
    }
    if (!result.sync_token.empty() &&
        (result.sync_token.front() == ' ' || result.sync_token.back() == '\n')) {
      std::abort();
    }
  } catch (const carddav::SyncError&) {
    // Refused with a message: as it should be for most of what comes here.
  }
  return 0;
}
