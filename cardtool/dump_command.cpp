#include <string>

#include "cardtool/card_dir.h"
#include "cardtool/cardtool.h"
#include "cardtool/file_kinds.h"
#include "cardtool/index_walk.h"
#include "cardtool/page_reader.h"
#include "storage/btree_index.h"
#include "storage/fixed_file.h"
#include "storage/index_keys.h"
#include "storage/var_file.h"

namespace cardtool {
namespace {

std::string PlaceText(const storage::Place& place) {
  return "page " + std::to_string(place.page) + " byte " + std::to_string(place.byte) + " length " +
         std::to_string(place.length);
}

void DumpFixed(const PageBytes& page0, std::ostream& out) {
  storage::FixedFileParams p = storage::DecodeFixedParams(page0);
  out << "hint: " << p.hint << "\n";
  out << "bitmap pages: " << p.bitmap_first << ".." << p.bitmap_last << "\n";
  out << "record size: " << p.record_size << "\n";
  out << (p.record_size < 512 ? "records per page: " : "pages per record: ") << p.per_page << "\n";
  out << "pages per record: " << p.pages_per_record << "\n";
  out << "highest record: " << p.highest << "\n";
}

int DumpVar(PageReader& reader, const PageBytes& page0, std::ostream& out) {
  storage::VarFileParams p = storage::DecodeVarParams(page0);
  out << "hint: " << p.hint << "\n";
  out << "directory pages: " << p.directory_first << ".." << p.free_first - 1 << "\n";
  out << "free-space pages: " << p.free_first << ".."
      << p.free_first + (std::int64_t{p.free_count} - 1) / storage::kPlacesPerPage << "\n";
  out << "highest record: " << p.highest << "\n";
  out << "free-space entries: " << p.free_count << "\n";
  int status = 0;
  // Entry n of a table starting at `first`, or nothing when its page is missing.
  auto entry = [&](std::int64_t first, std::int64_t n, storage::Place* place) {
    PageBytes page;
    const storage::PlaceSlot slot = storage::PlaceSlotOf(n);
    if (!reader.Read(first + slot.page, &page)) return false;
    *place = storage::DecodePlace(page.data() + slot.byte);
    return true;
  };
  storage::Place place;
  for (std::int64_t i = 1; i <= p.free_count; ++i) {
    if (!entry(p.free_first, i, &place)) {
      out << "  " << i << ": beyond the end of the file\n";
      status = 1;
      break;
    }
    out << "  " << i << ": " << PlaceText(place) << "\n";
  }
  out << "records:\n";
  for (std::int64_t n = 1; n <= p.highest; ++n) {
    if (!entry(p.directory_first, n, &place)) {
      out << "  " << n << ": beyond the end of the file\n";
      status = 1;
      break;
    }
    if (place.length != 0) out << "  " << n << ": " << PlaceText(place) << "\n";
  }
  return status;
}

int DumpIndex(PageReader& reader, const PageBytes& page0, std::ostream& out) {
  storage::IndexParams p = storage::DecodeIndexParams(page0);
  out << "hint: " << p.hint << "\n";
  out << "bitmap pages: " << p.bitmap_first << ".." << p.bitmap_last << "\n";
  out << "key length: " << int(p.key_length) << "\n";
  out << "key type: " << int(p.key_type) << "\n";
  out << "root: " << p.root << "\n";
  out << "first leaf: " << p.first_leaf << "\n";
  out << "last leaf: " << p.last_leaf << "\n";
  std::vector<std::string> problems = IndexParamProblems(p, reader.page_count());
  if (!problems.empty()) {
    for (const std::string& problem : problems) out << "cannot show the nodes: " << problem << "\n";
    return 1;
  }
  IndexWalk walk = WalkIndex(reader, p);
  int capacity = storage::NodeCapacity(p.key_length);
  for (std::size_t level = 0; level < walk.levels.size(); ++level) {
    out << "level " << level + 1 << ":\n";
    for (const WalkedNode& item : walk.levels[level]) {
      const storage::Node& node = item.node;
      bool leaf = node.Type() == storage::kLeafNode;
      out << "  node " << node.number() << ": "
          << (leaf                                 ? "leaf"
              : node.Type() == storage::kIndexNode ? "index"
                                                   : "type " + std::to_string(node.Type()))
          << ", " << node.Count() << " entries, prev " << node.Prev() << ", next " << node.Next() << "\n";
      int shown = std::min(node.Count(), capacity);
      for (int i = 1; i <= shown; ++i) {
        out << "    " << i << ": " << (leaf ? "record " : "child ") << node.Number(i) << " "
            << storage::KeyText(p.key_type, p.key_length, node.Key(i)) << "\n";
      }
      if (!leaf && node.Count() <= capacity) out << "    last child " << node.LastChild() << "\n";
    }
  }
  for (const std::string& problem : walk.problems) out << "cannot follow: " << problem << "\n";
  return walk.problems.empty() ? 0 : 1;
}

}  // namespace

int DumpCommand(CommandArgs args, std::ostream& out, std::ostream& err) {
  const std::string& name = args[0];
  platform::DirectoryLock lock;
  if (!LockCardFile(DirectoryOfFile(name), CardAccess::kRead, lock, err)) return 1;
  PageReader reader;
  std::string error;
  PageBytes page0;
  if (!reader.Open(name, &error)) {
    err << name << ": " << error << "\n";
    return 1;
  }
  if (!reader.Read(0, &page0)) {
    err << name << ": shorter than one page\n";
    return 1;
  }
  const std::uint8_t kind = FileKind(page0);
  out << "file: " << name << "\n";
  out << "kind: " << int(kind) << " (" << KindName(kind) << ")\n";
  out << "version: " << VersionText(page0) << "\n";
  out << "pages: " << reader.page_count() << "\n";
  switch (kind) {
    case storage::kIndexFileKind:
      return DumpIndex(reader, page0, out);
    case storage::kFixedFileKind:
      DumpFixed(page0, out);
      return 0;
    case storage::kVarFileKind:
      return DumpVar(reader, page0, out);
    default:
      return 1;
  }
}

}  // namespace cardtool
