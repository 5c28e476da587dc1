#include "storage/record_packing.h"

#include <algorithm>
#include <cstring>

namespace storage {
namespace {

// Calls step(field) for each field up to the ending pair.
template <typename Step>
void ForEachField(FieldList fields, Step step) {
  std::size_t pairs = std::min<std::size_t>(fields.size(), kMaxFieldPairs);
  for (std::size_t i = 0; i < pairs && fields[i].size != 0; ++i) step(fields[i]);
}

// Copies up to n bytes from source[from] to target[to], inside both spans.
// Overlap is allowed (the engine's copies run backwards when they must).
std::size_t CopyInside(std::span<const std::uint8_t> source, std::size_t from, std::span<std::uint8_t> target,
                       std::size_t to, std::size_t n) {
  if (from >= source.size() || to >= target.size()) return 0;
  n = std::min({n, source.size() - from, target.size() - to});
  std::memmove(target.data() + to, source.data() + from, n);
  return n;
}

}  // namespace

std::size_t RecordSize(FieldList fields) {
  std::size_t size = 0;
  ForEachField(fields, [&](FieldSpec f) { size += f.size; });
  return size;
}

std::uint16_t PackFields(std::span<const std::uint8_t> record, std::span<std::uint8_t> packed,
                         FieldList fields) {
  std::size_t in = 0, out = 0;
  // With room for every field in both (the usual case: a record and a
  // buffer of its size at least) no copy needs cutting.
  const std::size_t size = RecordSize(fields);
  if (record.size() >= size && packed.size() >= size) {
    ForEachField(fields, [&](FieldSpec f) {
      if (f.type == kStringField) {
        const std::size_t length = std::min<std::size_t>(record[in], f.size - 1u);
        packed[out] = static_cast<std::uint8_t>(length);
        std::memmove(packed.data() + out + 1, record.data() + in + 1, length);
        out += length + 1;
      } else {
        std::memmove(packed.data() + out, record.data() + in, f.size);
        out += f.size;
      }
      in += f.size;
    });
    return static_cast<std::uint16_t>(std::min<std::size_t>(out, 0xFFFF));
  }
  ForEachField(fields, [&](FieldSpec f) {
    if (f.type == kStringField) {
      std::size_t length = in < record.size() ? record[in] : 0;
      length = std::min<std::size_t>(length, f.size - 1u);  // a string never leaves its field
      if (out < packed.size()) packed[out] = static_cast<std::uint8_t>(length);
      CopyInside(record, in + 1, packed, out + 1, length);
      out += length + 1;
    } else {
      CopyInside(record, in, packed, out, f.size);
      out += f.size;
    }
    in += f.size;
  });
  return static_cast<std::uint16_t>(std::min<std::size_t>(out, 0xFFFF));
}

void UnpackFields(std::span<const std::uint8_t> packed, std::span<std::uint8_t> record, FieldList fields) {
  std::size_t in = 0, out = 0;
  ForEachField(fields, [&](FieldSpec f) {
    if (f.type == kStringField) {
      std::size_t length = in < packed.size() ? packed[in] : 0;
      std::size_t fits = std::min<std::size_t>(length, f.size - 1u);
      if (out < record.size()) record[out] = static_cast<std::uint8_t>(fits);
      CopyInside(packed, in + 1, record, out + 1, fits);
      in += length + 1;
    } else {
      CopyInside(packed, in, record, out, f.size);
      in += f.size;
    }
    out += f.size;
  });
}

std::uint16_t PackedLength(std::span<const std::uint8_t> packed, FieldList fields) {
  std::size_t in = 0;
  ForEachField(fields, [&](FieldSpec f) {
    if (f.type == kStringField) {
      in += (in < packed.size() ? packed[in] : 0) + 1u;
    } else {
      in += f.size;
    }
  });
  return static_cast<std::uint16_t>(std::min<std::size_t>(in, 0xFFFF));
}

}  // namespace storage
