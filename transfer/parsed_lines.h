// The records of an import file read and parsed on a thread of their own,
// ahead of the conversion that stores them, so that reading and parsing the
// next records overlaps storing the cards of the last ones.
//
// The records come back in file order, in batches handed from the thread to
// the caller; a few batches at most wait ahead. Each record's card comes in
// its stored form (cardfile::PackCard), a fraction of the card's size, which
// the conversion stores as it is. A record longer than kImportLineMax
// characters is not parsed. Parsing has no effect beyond its card, so
// records parsed ahead of a conversion that stops early are simply not
// used. A failure on the thread (no memory) is thrown again from Next.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "cardfile/card.h"
#include "transfer/comma_reader.h"
#include "transfer/import_line.h"

namespace transfer {

struct ParsedLine {
  bool too_long = false;                 // longer than kImportLineMax: not parsed
  std::int64_t line = 0;                 // its first line in the file
  ImportLineResult result;               // the parse, for a record that is not too long
  CardNotes notes;                       // what the parse changed or left out
  std::span<const std::uint8_t> packed;  // the card it parsed into, packed
};

// Reads the next record and parses it into `parsed` (its packed card into
// `buffer`, kCardSize bytes at least); false at the end of the file.
// `parse` false: the record is only read.
bool ReadParsedLine(CommaRecordReader& reader, const ImportMapping& mapping, bool utf8, CommaRecord& record,
                    cardfile::Card& card, std::span<std::uint8_t> buffer, ParsedLine& parsed,
                    bool parse = true);

class ParsedLines {
 public:
  // Starts reading `reader` with `mapping`; `utf8`: the file is UTF-8.
  // REQUIRES: nothing else uses the reader while this lives.
  ParsedLines(CommaRecordReader& reader, const ImportMapping& mapping, bool utf8);
  // Stops the thread, wherever it is.
  ~ParsedLines();
  ParsedLines(const ParsedLines&) = delete;
  ParsedLines& operator=(const ParsedLines&) = delete;

  // The next line; null at the end of the file. The line stays valid until
  // the next call.
  const ParsedLine* Next();

 private:
  static constexpr std::size_t kBatchLines = 64;
  // The thread reads until this many batches are ready, then waits until
  // the caller has taken half of them: one wake-up serves several batches
  // rather than each batch taken waking it for one more.
  static constexpr std::size_t kBatchesAhead = 8;
  static constexpr std::size_t kWakeAt = kBatchesAhead / 2;
  struct Batch {
    std::vector<ParsedLine> lines = std::vector<ParsedLine>(kBatchLines);
    std::vector<std::uint8_t> packed = std::vector<std::uint8_t>(kBatchLines * cardfile::kCardSize);
    std::size_t count = 0;
  };

  void Run();

  CommaRecordReader& reader_;
  const ImportMapping mapping_;
  const bool utf8_;
  cardfile::Card card_;             // the thread's
  CommaRecord record_;              // the thread's
  std::unique_ptr<Batch> current_;  // the caller's
  std::size_t at_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Batch>> ready_;   // guarded by mutex_
  std::vector<std::unique_ptr<Batch>> spare_;  // guarded by mutex_
  bool ended_ = false;                         // guarded by mutex_: the thread sent its last batch
  bool full_ = false;                          // guarded by mutex_: the thread waits for kWakeAt
  bool stopping_ = false;                      // guarded by mutex_
  std::exception_ptr failure_;                 // guarded by mutex_
  std::thread thread_;
};

}  // namespace transfer
