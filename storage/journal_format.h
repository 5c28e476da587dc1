// The rollback journal's file and the names beside it (journal.h says what
// the journal is for).
//
// The journal file, little-endian, written whole at the first change of an
// interval, then appended to:
//
//   header  offset  size  field
//           0       8     "CDLJRNL1"
//           8       4     salt: a random number of this journal
//           12      4     header length H in bytes, this checksum included
//           16      2     number of files n
//           18      ...   n times: name length (1 byte), the name within the
//                         journal's directory, its length in bytes at the last
//                         save (8 bytes, signed; -1: the file did not exist)
//           H - 4   4     CRC-32 of bytes 0 .. H - 5
//
//   record  offset  size  field
//           0       1     kind: 1 a saved page, 2 a file set aside
//           1       1     file number, in the header's order
//           2       4     page number (signed; 0 for kind 2)
//           6       512   kind 1 only: the page's saved bytes
//           then    4     CRC-32 of the salt (4 bytes) and the record's bytes
//                         before it
//
// A record's checksum covers the journal's salt, so neither zeros nor the
// records of an older journal can pass for its own. The saved version of file
// number k is set aside as the journal's name with its extension replaced by
// ".J" and two digits of k ("CARD.J03").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

inline constexpr std::string_view kJournalMagic = "CDLJRNL1";
inline constexpr std::size_t kJournalSaltOffset = 8;
inline constexpr std::size_t kJournalHeaderLengthOffset = 12;
inline constexpr std::size_t kJournalFileCountOffset = 16;
inline constexpr std::size_t kJournalHeaderFixed = 18;  // the file entries follow
inline constexpr std::size_t kJournalCrcSize = 4;
inline constexpr std::size_t kJournalMaxFiles = 100;  // two digits in the set-aside names
inline constexpr std::size_t kJournalMaxName = 255;
inline constexpr std::size_t kJournalMaxHeader =
    kJournalHeaderFixed + kJournalMaxFiles * (1 + kJournalMaxName + 8) + kJournalCrcSize;

inline constexpr std::uint8_t kSavedPageRecord = 1;
inline constexpr std::uint8_t kAsideRecord = 2;
inline constexpr std::size_t kRecordKindOffset = 0;
inline constexpr std::size_t kRecordFileOffset = 1;
inline constexpr std::size_t kRecordPageOffset = 2;
inline constexpr std::size_t kRecordHeadSize = 6;  // kind, file number, page number
inline constexpr std::size_t kSavedPageSize = 512;
inline constexpr std::size_t kSavedPageRecordSize = kRecordHeadSize + kSavedPageSize + kJournalCrcSize;
inline constexpr std::size_t kAsideRecordSize = kRecordHeadSize + kJournalCrcSize;

// The header's fields: the files by their names within the journal's
// directory, each with its length at the last save (-1: it had none).
struct JournalHeader {
  std::uint32_t salt = 0;
  std::size_t length = 0;  // H; set by the decoder
  std::vector<std::string> names;
  std::vector<std::int64_t> sizes;
};

// REQUIRES: at most kJournalMaxFiles files, names of at most kJournalMaxName
// bytes.
std::vector<std::uint8_t> EncodeJournalHeader(const JournalHeader& header);
// H from the header's first kJournalHeaderFixed bytes, or 0 when they are not
// a journal's (the magic, or a length no header can have).
std::size_t JournalHeaderLength(std::span<const std::uint8_t> fixed);
// The whole header of H bytes, or nothing when it does not check.
std::optional<JournalHeader> DecodeJournalHeader(std::span<const std::uint8_t> bytes);

struct JournalRecordHead {
  std::uint8_t kind = 0;
  std::size_t file = 0;
  std::int32_t page = 0;
};

// The record's size by its kind (0 for a kind that is none).
std::size_t JournalRecordSize(std::uint8_t kind);
// Appends the record (its head, for a saved page the page's bytes, the
// checksum) to `out`.
void AppendJournalRecord(std::vector<std::uint8_t>& out, std::uint32_t salt, const JournalRecordHead& head,
                         std::span<const std::uint8_t> saved);
// The head of a record, or nothing when it cannot be one of a journal of
// `files` files.
std::optional<JournalRecordHead> DecodeJournalRecordHead(std::span<const std::uint8_t> head,
                                                         std::size_t files);
// Whether the whole record (JournalRecordSize bytes) checks.
bool JournalRecordChecks(std::span<const std::uint8_t> record, std::uint32_t salt);

// The journal's directory with its trailing "/" (empty: the current one).
std::string JournalDirectory(const std::string& journal_name);
// Where the saved version of file number k is set aside.
std::string AsideName(const std::string& journal_name, std::size_t k);
// The files' names as the header holds them: within the journal's directory.
std::vector<std::string> BareNames(const std::string& journal_name, const std::vector<std::string>& files);

}  // namespace storage
