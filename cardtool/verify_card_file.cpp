// cardtool verify DIR: the file checks on every file of the card file in DIR,
// then the checks between them: every card of CARD.DAT has exactly one entry
// in each of the fourteen indexes, under its field's value, and no index
// holds an entry for a record that is not a card.
//
// Like the file checks, these read the files straight from the disk, never
// through the engine, and only files that passed their own checks are
// compared (a damaged tree or directory cannot be trusted to walk).

#include <filesystem>
#include <system_error>
#include <vector>

#include "cardfile/card.h"
#include "cardfile/file_names.h"
#include "cardfile/packed_card.h"
#include "cardtool/card_dir.h"
#include "cardtool/cardtool.h"
#include "cardtool/index_walk.h"
#include "cardtool/page_reader.h"
#include "cardtool/verify.h"
#include "storage/btree_index.h"
#include "storage/index_keys.h"
#include "storage/var_file.h"

namespace cardtool {
namespace {

using cardfile::CardIndex;
using cardfile::FileId;

constexpr std::size_t kMaxLinesPerIndex = 200;

// The packed cards of CARD.DAT by record number; an empty entry is no card.
using PackedCards = std::vector<std::vector<std::uint8_t>>;

// Reads bytes of the data area, keeping the last page read.
class DataReader {
 public:
  explicit DataReader(PageReader& reader) : reader_(reader) {}
  // The byte at `offset` from the start of the file; false when unreadable.
  bool Byte(std::int64_t offset, std::uint8_t* byte) {
    const std::int64_t page = offset / 512;
    if (page != loaded_) {
      loaded_ = page;
      ok_ = reader_.Read(page, &bytes_);
    }
    *byte = bytes_[static_cast<std::size_t>(offset % 512)];
    return ok_;
  }

 private:
  PageReader& reader_;
  std::int64_t loaded_ = -1;
  bool ok_ = false;
  PageBytes bytes_{};
};

// REQUIRES: the file passed its own checks.
PackedCards ReadCards(PageReader& reader, const PageBytes& page0) {
  const storage::VarFileParams p = storage::DecodeVarParams(page0);
  PackedCards cards(static_cast<std::size_t>(p.highest) + 1);
  DataReader directory(reader);
  DataReader data(reader);
  for (std::int32_t n = 1; n <= p.highest; ++n) {
    std::array<std::uint8_t, storage::kPlaceSize> entry;
    const storage::PlaceSlot slot = storage::PlaceSlotOf(n);
    const std::int64_t at = (std::int64_t{p.directory_first} + slot.page) * 512 + slot.byte;
    bool ok = true;
    for (int i = 0; i < storage::kPlaceSize; ++i) ok = directory.Byte(at + i, &entry[i]) && ok;
    const storage::Place place = storage::DecodePlace(entry.data());
    if (!ok || place.length == 0) continue;
    // Linear position 1 is the first byte of page 1.
    const std::int64_t first = 512 + storage::LinearPosition(place) - 1;
    std::vector<std::uint8_t>& packed = cards[static_cast<std::size_t>(n)];
    packed.resize(static_cast<std::size_t>(place.length));
    for (std::int32_t i = 0; i < place.length; ++i) ok = data.Byte(first + i, &packed[i]) && ok;
    if (!ok) packed.clear();
  }
  return cards;
}

// Compares one index with the cards; one line per fault.
void CheckIndexEntries(PageReader& reader, const PageBytes& page0, CardIndex index, const PackedCards& cards,
                       Faults& faults) {
  const storage::IndexParams p = storage::DecodeIndexParams(page0);
  const cardfile::IndexFile& file = cardfile::IndexOf(index);
  if (p.key_length != file.key_length || p.key_type != cardfile::kIndexKeyType) {
    faults.push_back("key length " + std::to_string(p.key_length) + " and type " +
                     std::to_string(p.key_type) + ", but its cards need " + std::to_string(file.key_length) +
                     " and " + std::to_string(cardfile::kIndexKeyType));
    return;
  }
  const int key_length = p.key_length;
  auto key_text = [&](const std::uint8_t* key) { return storage::KeyText(p.key_type, key_length, key); };
  auto card_key = [&](std::size_t record) {
    cardfile::Card card;
    cardfile::UnpackCard(cards[record], card);
    return storage::StringKey(card.Get(file.key_field), key_length);
  };

  std::vector<int> entries(cards.size(), 0);
  const IndexWalk walk = WalkIndex(reader, p);
  if (!walk.levels.empty()) {
    for (const WalkedNode& leaf : walk.levels.back()) {
      const storage::Node& node = leaf.node;
      const int count = std::min(node.Count(), storage::NodeCapacity(key_length));
      for (int i = 1; i <= count; ++i) {
        const std::int32_t record = node.Number(i);
        const std::uint8_t* key = node.Key(i);
        if (record < 1 || static_cast<std::size_t>(record) >= cards.size() || cards[record].empty()) {
          faults.push_back("an entry under " + key_text(key) + " for record " + std::to_string(record) +
                           ", which holds no card");
          continue;
        }
        ++entries[record];
        const std::vector<std::uint8_t> want = card_key(static_cast<std::size_t>(record));
        if (storage::CompareStringKeys(key_length, key, want.data()) != 0) {
          faults.push_back("card " + std::to_string(record) + " is entered under " + key_text(key) +
                           ", but its field holds " + key_text(want.data()));
        }
      }
    }
  }
  for (std::size_t record = 1; record < cards.size(); ++record) {
    if (cards[record].empty() || entries[record] == 1) continue;
    if (entries[record] == 0) {
      faults.push_back("card " + std::to_string(record) + " has no entry (its key is " +
                       key_text(card_key(record).data()) + ")");
    } else {
      faults.push_back("card " + std::to_string(record) + " has " + std::to_string(entries[record]) +
                       " entries");
    }
  }
}

// The file's page 0, or nothing when it cannot be read.
bool OpenChecked(const std::string& name, PageReader& reader, PageBytes& page0) {
  std::string ignored;
  return reader.Open(name, &ignored, platform::FileGuard::kOwn) && reader.Read(0, &page0);
}

}  // namespace

int VerifyCardFileCommand(CommandArgs args, std::ostream& out, std::ostream& err) {
  std::error_code error;
  if (args.size() != 1 || !std::filesystem::is_directory(args[0], error)) {
    // A name ending in "/" can only mean a directory.
    if (args.size() == 1 && !args[0].empty() && args[0].back() == '/') {
      CheckCardDir(args[0], err);
      return kBadArgument;
    }
    return VerifyCommand(args, out, err);
  }

  platform::DirectoryLock lock;
  if (!LockCardFile(args[0], CardAccess::kRead, lock, err)) return 1;
  cardfile::FileNameTable names;
  names.SetProgramDir(args[0]);
  int status = 0;
  auto file_checks = [&](FileId id) {
    const std::string& name = names.Name(id);
    const bool ok = VerifyFiles(std::span<const std::string>(&name, 1), out, platform::FileGuard::kOwn) == 0;
    if (!ok) status = 1;
    return ok;
  };
  const bool cards_ok = file_checks(FileId::CardDat);
  file_checks(FileId::NotepadDat);
  std::vector<CardIndex> indexes_ok;
  for (CardIndex index : cardfile::kOpenCardFileOrder) {
    if (file_checks(cardfile::IndexOf(index).file)) indexes_ok.push_back(index);
  }
  if (!cards_ok) {
    out << names.Name(FileId::CardDat) << ": the cards are not compared with the indexes\n";
    return 1;
  }

  PageReader card_reader;
  PageBytes page0;
  if (!OpenChecked(names.Name(FileId::CardDat), card_reader, page0)) return 1;
  const PackedCards cards = ReadCards(card_reader, page0);
  for (CardIndex index : indexes_ok) {
    const std::string& name = names.Name(cardfile::IndexOf(index).file);
    PageReader reader;
    Faults faults;
    if (!OpenChecked(name, reader, page0)) {
      faults.push_back("cannot be read again");
    } else {
      CheckIndexEntries(reader, page0, index, cards, faults);
    }
    if (!faults.empty()) status = 1;
    for (std::size_t i = 0; i < faults.size() && i < kMaxLinesPerIndex; ++i)
      out << name << ": " << faults[i] << "\n";
    if (faults.size() > kMaxLinesPerIndex) {
      out << name << ": " << faults.size() - kMaxLinesPerIndex << " more faults\n";
    }
  }
  if (status == 0) {
    std::size_t count = 0;
    for (const auto& packed : cards) count += packed.empty() ? 0 : 1;
    out << names.ProgramDir() << ": " << count << " cards, each once in every index\n";
  }
  return status;
}

}  // namespace cardtool
