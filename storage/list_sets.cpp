#include "storage/list_sets.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "storage/engine.h"

namespace storage {
namespace {

using PresenceMap = std::vector<std::uint8_t>;

bool InMap(const PresenceMap& map, std::int32_t number) {
  return number >= 1 && static_cast<std::size_t>(number) <= map.size() && map[number - 1] != 0;
}

// The map of the second list's numbers, when one can be had.
std::optional<PresenceMap> BuildMap(const RecordList& first, const RecordList& second) {
  std::int32_t largest = std::max(LargestInList(first), LargestInList(second));
  auto size = static_cast<std::size_t>(std::max<std::int32_t>(largest, 0));
  if (size > PresenceMapLimit()) return std::nullopt;
  std::optional<PresenceMap> map;
  try {
    map.emplace(size, 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  ForEachInList(second, [&](std::int32_t e) {
    if (e >= 1) (*map)[e - 1] = 1;
  });
  return map;
}

// The result started empty, the inputs, and the map when one can be had.
// An input that is also the result is read from what the result held,
// which stays (spill file and all) until the operation is done.
struct SetOperands {
  SetOperands(const RecordList& first, const RecordList& second, RecordList& result)
      : held(StartEmptyList(result)),
        a(&first == &result ? held : first),
        b(&second == &result ? held : second),
        map(BuildMap(a, b)) {}
  RecordList held;
  const RecordList& a;
  const RecordList& b;
  std::optional<PresenceMap> map;
};

}  // namespace

void IntersectLists(const RecordList& first, const RecordList& second, RecordList& result) {
  SetOperands in(first, second, result);
  const std::optional<PresenceMap>& map = in.map;
  const RecordList& b = in.b;
  ForEachInList(in.a, [&](std::int32_t e) {
    bool present = map ? InMap(*map, e) : ListContains(b, e);
    if (present) AddToList(result, e);
  });
}

void UnionLists(const RecordList& first, const RecordList& second, RecordList& result) {
  SetOperands in(first, second, result);
  std::optional<PresenceMap>& map = in.map;
  const RecordList& a = in.a;
  const RecordList& b = in.b;
  ForEachInList(a, [&](std::int32_t e) {
    AddToList(result, e);
    if (map && InMap(*map, e)) (*map)[e - 1] = 0;
  });
  if (map) {
    for (std::size_t n = 1; n <= map->size(); ++n) {
      if ((*map)[n - 1]) AddToList(result, static_cast<std::int32_t>(n));
    }
  } else {
    ForEachInList(b, [&](std::int32_t e) {
      if (!ListContains(result, e)) AddToList(result, e);
    });
  }
}

}  // namespace storage
