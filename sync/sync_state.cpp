#include "sync/sync_state.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>

#include "cardfile/packed_card.h"
#include "sync/sync_error.h"

namespace carddav {
namespace {

void PutU16(std::string& out, std::size_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutText(std::string& out, std::string_view text, std::size_t limit) {
  text = text.substr(0, limit);
  PutU16(out, text.size());
  out += text;
}

bool GetU16(std::string_view bytes, std::size_t& at, std::size_t& value) {
  if (bytes.size() - at < 2 || at > bytes.size()) return false;
  value = static_cast<std::uint8_t>(bytes[at]) | (std::size_t{static_cast<std::uint8_t>(bytes[at + 1])} << 8);
  at += 2;
  return true;
}

bool GetU32(std::string_view bytes, std::size_t& at, std::uint32_t& value) {
  if (at > bytes.size() || bytes.size() - at < 4) return false;
  value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<std::uint8_t>(bytes[at + i])} << (8 * i);
  at += 4;
  return true;
}

bool GetText(std::string_view bytes, std::size_t& at, std::size_t limit, std::string& text) {
  std::size_t length = 0;
  if (!GetU16(bytes, at, length) || length > limit || bytes.size() - at < length) return false;
  text.assign(bytes.substr(at, length));
  at += length;
  return true;
}

// True when `packed` is a whole packed card: 25 fields, each within its
// capacity, and nothing after them.
bool IsPackedCard(std::string_view packed) {
  std::size_t at = 0;
  for (int i = 0; i < cardfile::kCardFieldCount; ++i) {
    if (at >= packed.size()) return false;
    std::size_t length = static_cast<std::uint8_t>(packed[at]);
    if (length > cardfile::FieldCapacity(static_cast<cardfile::CardField>(i))) return false;
    at += 1 + length;
  }
  return at == packed.size();
}

}  // namespace

bool SameFields(const cardfile::Card& a, const cardfile::Card& b) {
  for (int i = 0; i < cardfile::kCardFieldCount; ++i) {
    const auto field = static_cast<cardfile::CardField>(i);
    if (field != cardfile::CardField::Tag && a.Get(field) != b.Get(field)) return false;
  }
  return true;
}

std::uint32_t Crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> kTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char byte : bytes) crc = kTable[(crc ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string EncodeEntry(const StateEntry& entry) {
  std::string out;
  PutText(out, entry.uid, kMaxUidSize);
  PutText(out, entry.href, kMaxHrefSize);
  PutText(out, entry.etag, kMaxEtagSize);
  std::array<std::uint8_t, cardfile::kCardSize> buffer{};
  std::span<const std::uint8_t> packed = cardfile::PackCard(entry.base, buffer);
  PutU16(out, packed.size());
  out.append(reinterpret_cast<const char*>(packed.data()), packed.size());
  return out;
}

std::optional<StateEntry> DecodeEntry(std::string_view bytes, std::size_t& at) {
  StateEntry entry;
  std::size_t packed_length = 0;
  if (!GetText(bytes, at, kMaxUidSize, entry.uid) || !GetText(bytes, at, kMaxHrefSize, entry.href) ||
      !GetText(bytes, at, kMaxEtagSize, entry.etag) || !GetU16(bytes, at, packed_length) ||
      bytes.size() - at < packed_length) {
    return std::nullopt;
  }
  std::string_view packed = bytes.substr(at, packed_length);
  if (entry.uid.empty() || !IsPackedCard(packed)) return std::nullopt;
  cardfile::UnpackCard({reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size()}, entry.base);
  at += packed_length;
  return entry;
}

std::string EncodeState(const SyncState& state) {
  std::string out(kStateMagic);
  PutU32(out, static_cast<std::uint32_t>(state.entries.size()));
  PutText(out, state.collection, kMaxHrefSize);
  PutText(out, state.sync_token, kMaxHrefSize);
  for (const auto& [uid, entry] : state.entries) out += EncodeEntry(entry);
  PutU32(out, Crc32(out));
  return out;
}

std::optional<SyncState> DecodeState(std::string_view bytes) {
  if (bytes.size() < kStateMagic.size() + 8 || bytes.substr(0, kStateMagic.size()) != kStateMagic) {
    return std::nullopt;
  }
  std::size_t crc_at = bytes.size() - 4;
  std::uint32_t crc = 0;
  if (!GetU32(bytes, crc_at, crc) || crc != Crc32(bytes.substr(0, bytes.size() - 4))) return std::nullopt;
  std::string_view body = bytes.substr(0, bytes.size() - 4);
  std::size_t at = kStateMagic.size();
  std::uint32_t count = 0;
  SyncState state;
  if (!GetU32(body, at, count) || !GetText(body, at, kMaxHrefSize, state.collection) ||
      !GetText(body, at, kMaxHrefSize, state.sync_token)) {
    return std::nullopt;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    std::optional<StateEntry> entry = DecodeEntry(body, at);
    if (!entry) return std::nullopt;
    std::string uid = entry->uid;
    state.entries[uid] = std::move(*entry);
  }
  if (at != body.size() || state.entries.size() != count) return std::nullopt;
  return state;
}

bool ReadWholeFile(const std::string& file, std::string& bytes, int& error) {
  bytes.clear();
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

SyncState LoadState(const std::string& file, StateLoad& load) {
  std::string bytes;
  int error = 0;
  if (!ReadWholeFile(file, bytes, error)) {
    load = error == ENOENT ? StateLoad::kMissing : StateLoad::kDamaged;
    return {};
  }
  std::optional<SyncState> state = DecodeState(bytes);
  load = state ? StateLoad::kLoaded : StateLoad::kDamaged;
  return state ? std::move(*state) : SyncState{};
}

void ReplaceFile(const std::string& file, std::string_view bytes) {
  const std::string temporary = file + ".new";
  const auto fail = [&](const std::string& what) {
    int error = errno;
    ::unlink(temporary.c_str());
    throw SyncError(file + ": cannot be written (" + what + ": " + ::strerror(error) + ")");
  };
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail("open");
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      ::close(fd);
      fail("write");
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (::fsync(fd) != 0) {
    ::close(fd);
    fail("sync");
  }
  if (::close(fd) != 0) fail("close");
  if (::rename(temporary.c_str(), file.c_str()) != 0) fail("rename");
  std::string dir = std::filesystem::path(file).parent_path().string();
  int dir_fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
}

void SaveState(const std::string& file, const SyncState& state) { ReplaceFile(file, EncodeState(state)); }

}  // namespace carddav
