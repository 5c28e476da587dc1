// The journal's file and the names beside it (journal.h says what the journal
// is for).
//
// The journal file, little-endian: a header, written whole when the journal
// is made and again each time it is emptied, then records appended to it.
//
//   header  offset  size  field
//           0       8     "CDLREDO1"
//           8       4     salt: a random number of this header
//           12      4     header length H in bytes, this checksum included
//           16      2     number of files n
//           18      ...   n times: name length (1 byte), the name within the
//                         journal's directory, its length in bytes when the
//                         header was written (8 bytes, signed; -1: the file did
//                         not exist)
//           H - 4   4     CRC-32 of bytes 0 .. H - 5
//
//   record  offset  size  field
//           0       1     kind: 1 a saved page, 2 a file set aside, 3 a new
//                         page, 4 a commit
//           1       1     file number, in the header's order (0 for kind 4)
//           2       4     page number (signed; 0 for kind 2; for kind 4 the
//                         commit's number, from 1, since the header)
//           6       512   kinds 1 and 3: the page's bytes (1: as saved, 3: as
//                         the next commit saves it)
//           6       8n    kind 4: each file's length in bytes after the commit
//                         (8 bytes, signed; -1: the file does not exist)
//           then    4     CRC-32 of the previous record's checksum (for the
//                         first record, the header's) and the record's bytes
//                         before it
//
// Each checksum covers the one before it, so the records check only as the
// chain they were written in: neither zeros, nor the records of an earlier
// header, nor those a failed write left past the end can pass for records of
// this one. The saved version of file number k is set aside as the journal's
// name with its extension replaced by ".J" and two digits of k ("CARD.J03").
//
// A journal of the earlier format ("CDLJRNL1", the same header) holds kinds 1
// and 2 only, each record's checksum covering the salt and the record's
// bytes; it is read as a journal without commits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

inline constexpr std::string_view kJournalMagic = "CDLREDO1";
inline constexpr std::string_view kRollbackJournalMagic = "CDLJRNL1";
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
inline constexpr std::uint8_t kNewPageRecord = 3;
inline constexpr std::uint8_t kCommitRecord = 4;
inline constexpr std::size_t kRecordKindOffset = 0;
inline constexpr std::size_t kRecordFileOffset = 1;
inline constexpr std::size_t kRecordPageOffset = 2;
inline constexpr std::size_t kRecordHeadSize = 6;  // kind, file number, page number
inline constexpr std::size_t kSavedPageSize = 512;
inline constexpr std::size_t kPageRecordSize = kRecordHeadSize + kSavedPageSize + kJournalCrcSize;
inline constexpr std::size_t kAsideRecordSize = kRecordHeadSize + kJournalCrcSize;
inline constexpr std::size_t kCommitSizeBytes = 8;  // per file
// The largest record: a commit of kJournalMaxFiles files.
inline constexpr std::size_t kMaxRecordSize =
    kRecordHeadSize + kJournalMaxFiles * kCommitSizeBytes + kJournalCrcSize;

// The header's fields: the files by their names within the journal's
// directory, each with its length when the header was written (-1: it had
// none). `rollback_only`: a journal of the earlier format (whose records
// then each chain to the salt).
struct JournalHeader {
  std::uint32_t salt = 0;
  std::size_t length = 0;  // H; set by the decoder
  std::vector<std::string> names;
  std::vector<std::int64_t> sizes;
  bool rollback_only = false;
  std::uint32_t crc = 0;  // set by the decoder: the first record's chain
};

// REQUIRES: at most kJournalMaxFiles files, names of at most kJournalMaxName
// bytes. The header's CRC (the first record's chain) goes to *crc.
std::vector<std::uint8_t> EncodeJournalHeader(const JournalHeader& header, std::uint32_t* crc = nullptr);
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

// The record's size by its kind in a journal of `files` files (0 for a kind
// that is none).
std::size_t JournalRecordSize(std::uint8_t kind, std::size_t files);
// Appends the record (its head, the page's bytes for kinds 1 and 3, the
// files' lengths for kind 4, the checksum over `chain` and the bytes) to
// `out`; returns its checksum, the chain of the record after it.
std::uint32_t AppendJournalRecord(std::vector<std::uint8_t>& out, std::uint32_t chain,
                                  const JournalRecordHead& head, std::span<const std::uint8_t> page);
std::uint32_t AppendCommitRecord(std::vector<std::uint8_t>& out, std::uint32_t chain, std::int32_t number,
                                 std::span<const std::int64_t> sizes);
// The head of a record, or nothing when it cannot be one of a journal of
// `files` files (of the earlier format: kinds 1 and 2 only).
std::optional<JournalRecordHead> DecodeJournalRecordHead(std::span<const std::uint8_t> head,
                                                         std::size_t files, bool rollback_only = false);
// Whether the whole record (JournalRecordSize bytes) checks against the
// chain before it (for a journal of the earlier format: against the salt).
bool JournalRecordChecks(std::span<const std::uint8_t> record, std::uint32_t chain);
// A record's checksum, the chain of the record after it.
std::uint32_t JournalRecordCrc(std::span<const std::uint8_t> record);
// The files' lengths of a commit record.
std::vector<std::int64_t> CommitSizes(std::span<const std::uint8_t> record, std::size_t files);

// The journal's directory with its trailing "/" (empty: the current one).
std::string JournalDirectory(const std::string& journal_name);
// Where the saved version of file number k is set aside.
std::string AsideName(const std::string& journal_name, std::size_t k);
// The files' names as the header holds them: within the journal's directory.
std::vector<std::string> BareNames(const std::string& journal_name, const std::vector<std::string>& files);

}  // namespace storage
