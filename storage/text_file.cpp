#include "storage/text_file.h"

#include "storage/io_report.h"
#include "storage/open_file_table.h"

namespace storage {
namespace {

constexpr std::size_t kChunk = 4096;
constexpr std::string_view kRewriteText = kRewriteTextFileRoutine;
constexpr std::string_view kOpenText = kOpenTextFileRoutine;

}  // namespace

int FlushTextOutput(TextFileState& state) {
  if (!state.writing || !state.open || state.buffer.empty()) return 0;
  int error = state.file.Write(state.buffer.data(), state.buffer.size());
  state.buffer.clear();
  return error;
}

const std::string& TextFile::name() const {
  static const std::string kNone;
  return state_ ? state_->name : kNone;
}

void TextFile::Write(std::string_view text) {
  if (!state_ || state_->closed_for_good || !state_->writing) return;
  // Output only ever waits in the buffer while the file is in the table, so
  // CloseFile always finds it.
  if (!state_->open) ReopenTextFile(state_);
  state_->buffer.append(text);
  if (state_->buffer.size() >= kChunk) {
    CheckIo(FlushTextOutput(*state_), kRewriteText, state_->name, IoOperation::kWrite);
  }
}

void TextFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

bool TextFile::FillInput() {
  TextFileState& state = *state_;
  if (state.input_ended) return false;
  if (!state.open) ReopenTextFile(state_);
  CheckIo(state.file.Seek(state.next_read), kOpenText, state.name, IoOperation::kSeek);
  state.buffer.resize(kChunk);
  std::size_t got = 0;
  CheckIo(state.file.Read(state.buffer.data(), kChunk, &got), kOpenText, state.name, IoOperation::kRead);
  state.buffer.resize(got);
  state.taken = 0;
  state.next_read += static_cast<std::int64_t>(got);
  if (got == 0) state.input_ended = true;
  return got > 0;
}

bool TextFile::ReadLine(std::string* line) {
  line->clear();
  if (!state_ || state_->writing || state_->closed_for_good) return false;
  TextFileState& state = *state_;
  bool got_any = false;
  for (;;) {
    if (state.taken >= state.buffer.size() && !FillInput()) break;
    const std::size_t end = state.buffer.find_first_of("\r\n", state.taken);
    got_any = true;
    if (end == std::string::npos) {
      line->append(state.buffer, state.taken, std::string::npos);
      state.taken = state.buffer.size();
      continue;
    }
    line->append(state.buffer, state.taken, end - state.taken);
    state.taken = end + 1;
    // CR LF is one line end; its LF may lie in the next piece of input.
    if (state.buffer[end] == '\r' && (state.taken < state.buffer.size() || FillInput()) &&
        state.buffer[state.taken] == '\n') {
      ++state.taken;
    }
    break;
  }
  return got_any;
}

bool TextFile::AtEnd() {
  if (!state_ || state_->writing || state_->closed_for_good) return true;
  if (state_->taken < state_->buffer.size()) return false;
  return !FillInput();
}

}  // namespace storage
