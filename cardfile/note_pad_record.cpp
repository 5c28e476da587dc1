#include "cardfile/note_pad_record.h"

#include <algorithm>

#include "cardfile/file_names.h"
#include "storage/fixed_file.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"
#include "storage/record_list.h"

namespace cardfile {
namespace {

constexpr std::size_t kStoredLine = kNotePadLineWidth + 1;

static_assert(kNotePadLines * kStoredLine == kNotePadRecordSize);

const std::string& NotePadFile() { return FileName(FileId::NotepadDat); }

}  // namespace

NotePadRecord PackNotePad(const NotePadLines& lines) {
  NotePadRecord record{};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t length = std::min<std::size_t>(line.size(), kNotePadLineWidth);
    record[i * kStoredLine] = static_cast<std::uint8_t>(length);
    std::copy_n(line.begin(), length, record.begin() + static_cast<std::ptrdiff_t>(i * kStoredLine + 1));
  }
  return record;
}

NotePadLines UnpackNotePad(const NotePadRecord& record) {
  NotePadLines lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::uint8_t* stored = record.data() + i * kStoredLine;
    const std::size_t length = std::min<std::size_t>(stored[0], kNotePadLineWidth);
    lines[i].assign(reinterpret_cast<const char*>(stored + 1), length);
  }
  return lines;
}

std::int32_t LoadNotePad(NotePadLines& lines) {
  for (std::string& line : lines) line.clear();
  storage::RecordList list;
  storage::ListFixedRecords(NotePadFile(), list);
  const std::int32_t record_number = storage::FirstInList(list);
  storage::ClearList(list);
  if (record_number != 0) {
    NotePadRecord record = PackNotePad(lines);
    storage::GetFixedRecord(NotePadFile(), record_number, record);
    lines = UnpackNotePad(record);
  }
  return record_number;
}

void StoreNotePad(std::int32_t record, const NotePadLines& lines) {
  const std::string& file = NotePadFile();
  const NotePadRecord packed = PackNotePad(lines);
  if (record == 0) {
    storage::AddFixedRecord(file, packed);
  } else {
    storage::PutFixedRecord(file, record, packed);
  }
  storage::FlushFilePages(file);
  storage::DropFilePages(file);
  storage::CloseFile(file);
}

}  // namespace cardfile
