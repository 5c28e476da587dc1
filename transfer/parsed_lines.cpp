#include "transfer/parsed_lines.h"

#include <string>
#include <utility>

#include "cardfile/packed_card.h"

namespace transfer {

bool ReadParsedLine(CommaRecordReader& reader, const ImportMapping& mapping, bool utf8, CommaRecord& record,
                    cardfile::Card& card, std::span<std::uint8_t> buffer, ParsedLine& parsed, bool parse) {
  if (!reader.ReadRecord(record)) return false;
  parsed.too_long = record.too_long;
  parsed.line = record.line;
  parsed.packed = {};
  parsed.result = ImportLineResult{};
  parsed.notes = CardNotes{};
  if (parsed.too_long || !parse) return true;
  parsed.result = ParseImportRecord(record, mapping, utf8, card, parsed.notes);
  parsed.packed = cardfile::PackCard(card, buffer);
  return true;
}

ParsedLines::ParsedLines(CommaRecordReader& reader, const ImportMapping& mapping, bool utf8)
    : reader_(reader), mapping_(mapping), utf8_(utf8), thread_([this] { Run(); }) {}

ParsedLines::~ParsedLines() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ParsedLines::Run() {
  try {
    for (bool end = false; !end;) {
      std::unique_ptr<Batch> batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (ready_.size() >= kBatchesAhead) {
          full_ = true;
          changed_.wait(lock, [&] { return stopping_ || !full_; });
        }
        if (stopping_) return;
        if (!spare_.empty()) {
          batch = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      if (!batch) batch = std::make_unique<Batch>();
      batch->count = 0;
      std::size_t at = 0;  // in batch->packed
      while (batch->count < kBatchLines) {
        ParsedLine& parsed = batch->lines[batch->count];
        if (!ReadParsedLine(reader_, mapping_, utf8_, record_, card_,
                            std::span<std::uint8_t>(batch->packed).subspan(at), parsed)) {
          end = true;
          break;
        }
        ++batch->count;
        at += parsed.packed.size();
      }
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        ready_.push_back(std::move(batch));
        ended_ = end;
      }
      changed_.notify_all();
    }
  } catch (...) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      failure_ = std::current_exception();
      ended_ = true;
    }
    changed_.notify_all();
  }
}

const ParsedLine* ParsedLines::Next() {
  while (!current_ || at_ == current_->count) {
    bool wake = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (current_) spare_.push_back(std::move(current_));
      changed_.wait(lock, [&] { return !ready_.empty() || ended_; });
      if (ready_.empty()) {
        if (failure_) std::rethrow_exception(failure_);
        return nullptr;
      }
      current_ = std::move(ready_.front());
      ready_.pop_front();
      if (full_ && ready_.size() <= kWakeAt) {
        full_ = false;
        wake = true;
      }
    }
    if (wake) changed_.notify_all();  // room for more batches ahead
    at_ = 0;
  }
  return &current_->lines[at_++];
}

}  // namespace transfer
