#include "storage/journal_format.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdio>

#include "storage/byte_order.h"

namespace storage {
namespace {

// CRC-32 (the polynomial of zlib and Ethernet, reflected), eight bytes a
// step: a save checksums every page it commits.
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  static const std::array<std::array<std::uint32_t, 256>, 8> kTables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      tables[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n) {
      for (std::size_t t = 1; t < 8; ++t)
        tables[t][n] = (tables[t - 1][n] >> 8) ^ tables[0][tables[t - 1][n] & 0xFF];
    }
    return tables;
  }();
  crc = ~crc;
  const std::uint8_t* p = bytes.data();
  std::size_t size = bytes.size();
  for (; size >= 8; size -= 8, p += 8) {
    const std::uint32_t low = crc ^ GetU32(p);
    const std::uint32_t high = GetU32(p + 4);
    crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
          kTables[4][low >> 24] ^ kTables[3][high & 0xFF] ^ kTables[2][(high >> 8) & 0xFF] ^
          kTables[1][(high >> 16) & 0xFF] ^ kTables[0][high >> 24];
  }
  for (; size > 0; --size, ++p) crc = kTables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// The checksum of a record's bytes after `chain` (the previous checksum, or
// for the earlier format the salt), as 4 bytes then the bytes.
std::uint32_t RecordCrc(std::uint32_t chain, std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 4> chain_bytes;
  PutU32(chain_bytes.data(), chain);
  return Crc32(Crc32(0, chain_bytes), bytes);
}

std::uint32_t FinishRecord(std::vector<std::uint8_t>& out, std::size_t start, std::uint32_t chain) {
  const std::uint32_t crc =
      RecordCrc(chain, std::span<const std::uint8_t>(out.data() + start, out.size() - start));
  std::array<std::uint8_t, kJournalCrcSize> bytes;
  PutU32(bytes.data(), crc);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return crc;
}

std::size_t AppendHead(std::vector<std::uint8_t>& out, const JournalRecordHead& head) {
  const std::size_t start = out.size();
  out.resize(start + kRecordHeadSize);
  out[start + kRecordKindOffset] = head.kind;
  out[start + kRecordFileOffset] = static_cast<std::uint8_t>(head.file);
  PutI32(out.data() + start + kRecordPageOffset, head.page);
  return start;
}

}  // namespace

std::vector<std::uint8_t> EncodeJournalHeader(const JournalHeader& header, std::uint32_t* crc_out) {
  assert(header.names.size() <= kJournalMaxFiles && header.sizes.size() == header.names.size());
  std::vector<std::uint8_t> bytes(kJournalHeaderFixed);
  const std::string_view magic = header.rollback_only ? kRollbackJournalMagic : kJournalMagic;
  std::copy(magic.begin(), magic.end(), bytes.begin());
  PutU32(bytes.data() + kJournalSaltOffset, header.salt);
  PutU16(bytes.data() + kJournalFileCountOffset, static_cast<std::uint16_t>(header.names.size()));
  for (std::size_t k = 0; k < header.names.size(); ++k) {
    const std::string& name = header.names[k];
    assert(name.size() <= kJournalMaxName);
    bytes.push_back(static_cast<std::uint8_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    std::array<std::uint8_t, 8> size;
    PutI64(size.data(), header.sizes[k]);
    bytes.insert(bytes.end(), size.begin(), size.end());
  }
  PutU32(bytes.data() + kJournalHeaderLengthOffset,
         static_cast<std::uint32_t>(bytes.size() + kJournalCrcSize));
  const std::uint32_t crc = Crc32(0, bytes);
  std::array<std::uint8_t, kJournalCrcSize> crc_bytes;
  PutU32(crc_bytes.data(), crc);
  bytes.insert(bytes.end(), crc_bytes.begin(), crc_bytes.end());
  if (crc_out != nullptr) *crc_out = crc;
  return bytes;
}

std::size_t JournalHeaderLength(std::span<const std::uint8_t> fixed) {
  if (fixed.size() < kJournalHeaderFixed) return 0;
  if (!std::equal(kJournalMagic.begin(), kJournalMagic.end(), fixed.begin()) &&
      !std::equal(kRollbackJournalMagic.begin(), kRollbackJournalMagic.end(), fixed.begin())) {
    return 0;
  }
  const std::size_t length = GetU32(fixed.data() + kJournalHeaderLengthOffset);
  if (length < kJournalHeaderFixed + kJournalCrcSize || length > kJournalMaxHeader) return 0;
  return length;
}

std::optional<JournalHeader> DecodeJournalHeader(std::span<const std::uint8_t> bytes) {
  const std::size_t length = JournalHeaderLength(bytes);
  if (length == 0 || bytes.size() < length) return std::nullopt;
  const std::span<const std::uint8_t> body = bytes.first(length - kJournalCrcSize);
  const std::uint32_t crc = Crc32(0, body);
  if (GetU32(bytes.data() + body.size()) != crc) return std::nullopt;
  JournalHeader header;
  header.salt = GetU32(bytes.data() + kJournalSaltOffset);
  header.length = length;
  header.crc = crc;
  header.rollback_only =
      std::equal(kRollbackJournalMagic.begin(), kRollbackJournalMagic.end(), bytes.begin());
  const std::size_t count = GetU16(bytes.data() + kJournalFileCountOffset);
  if (count > kJournalMaxFiles) return std::nullopt;
  std::size_t at = kJournalHeaderFixed;
  for (std::size_t k = 0; k < count; ++k) {
    if (at + 1 > body.size()) return std::nullopt;
    const std::size_t name_length = bytes[at];
    if (at + 1 + name_length + 8 > body.size()) return std::nullopt;
    header.names.emplace_back(reinterpret_cast<const char*>(bytes.data() + at + 1), name_length);
    header.sizes.push_back(GetI64(bytes.data() + at + 1 + name_length));
    at += 1 + name_length + 8;
  }
  if (at != body.size()) return std::nullopt;
  return header;
}

std::size_t JournalRecordSize(std::uint8_t kind, std::size_t files) {
  switch (kind) {
    case kSavedPageRecord:
    case kNewPageRecord:
      return kPageRecordSize;
    case kAsideRecord:
      return kAsideRecordSize;
    case kCommitRecord:
      return kRecordHeadSize + files * kCommitSizeBytes + kJournalCrcSize;
    default:
      return 0;
  }
}

std::uint32_t AppendJournalRecord(std::vector<std::uint8_t>& out, std::uint32_t chain,
                                  const JournalRecordHead& head, std::span<const std::uint8_t> page) {
  assert(head.kind != kCommitRecord);
  const std::size_t start = AppendHead(out, head);
  out.insert(out.end(), page.begin(), page.end());
  return FinishRecord(out, start, chain);
}

std::uint32_t AppendCommitRecord(std::vector<std::uint8_t>& out, std::uint32_t chain, std::int32_t number,
                                 std::span<const std::int64_t> sizes) {
  const std::size_t start = AppendHead(out, {kCommitRecord, 0, number});
  for (const std::int64_t size : sizes) {
    std::array<std::uint8_t, kCommitSizeBytes> bytes;
    PutI64(bytes.data(), size);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return FinishRecord(out, start, chain);
}

std::optional<JournalRecordHead> DecodeJournalRecordHead(std::span<const std::uint8_t> head,
                                                         std::size_t files, bool rollback_only) {
  if (head.size() < kRecordHeadSize) return std::nullopt;
  JournalRecordHead decoded{head[kRecordKindOffset], head[kRecordFileOffset],
                            GetI32(head.data() + kRecordPageOffset)};
  if (JournalRecordSize(decoded.kind, files) == 0) return std::nullopt;
  if (rollback_only && decoded.kind != kSavedPageRecord && decoded.kind != kAsideRecord) return std::nullopt;
  if (decoded.kind == kCommitRecord) {
    if (decoded.file != 0 || decoded.page < 1) return std::nullopt;
  } else if (decoded.file >= files || decoded.page < 0) {
    return std::nullopt;
  }
  return decoded;
}

bool JournalRecordChecks(std::span<const std::uint8_t> record, std::uint32_t chain) {
  if (record.size() < kRecordHeadSize + kJournalCrcSize) return false;
  const std::span<const std::uint8_t> body = record.first(record.size() - kJournalCrcSize);
  return GetU32(record.data() + body.size()) == RecordCrc(chain, body);
}

std::uint32_t JournalRecordCrc(std::span<const std::uint8_t> record) {
  return GetU32(record.data() + record.size() - kJournalCrcSize);
}

std::vector<std::int64_t> CommitSizes(std::span<const std::uint8_t> record, std::size_t files) {
  std::vector<std::int64_t> sizes(files);
  for (std::size_t k = 0; k < files; ++k) {
    sizes[k] = GetI64(record.data() + kRecordHeadSize + k * kCommitSizeBytes);
  }
  return sizes;
}

std::string JournalDirectory(const std::string& journal_name) {
  const std::size_t slash = journal_name.rfind('/');
  return slash == std::string::npos ? std::string() : journal_name.substr(0, slash + 1);
}

std::string AsideName(const std::string& journal_name, std::size_t k) {
  std::string base = journal_name;
  const std::size_t slash = base.rfind('/');
  const std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%02zu", k);
  return base + ".J" + digits;
}

std::vector<std::string> BareNames(const std::string& journal_name, const std::vector<std::string>& files) {
  const std::string dir = JournalDirectory(journal_name);
  std::vector<std::string> bare;
  for (const std::string& name : files) {
    bare.push_back(name.compare(0, dir.size(), dir) == 0 ? name.substr(dir.size()) : name);
  }
  return bare;
}

}  // namespace storage
