// Runs cardtool's readers on a small card file with one of its files
// replaced by mutated bytes: verify of the card file's directory (each file,
// then the cards against the fourteen indexes), and verify and dump of the
// replaced file alone. They read the files straight from the disk, so
// whatever the bytes they must answer with lines and an exit code: never
// crash, hang or touch memory they do not own.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cardtool/cardtool.h"
#include "fuzz/sample_card_file.h"
#include "fuzz/work_dir.h"
#include "platform/clock.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Workplace {
  std::string cards;                   // the card file's directory, with "/"
  std::map<std::string, Bytes> files;  // the sample's bytes by full name
};

void WriteBytes(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::ofstream(name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

const Workplace& Place() {
  static const Workplace place = [] {
    platform::FixTimeOfDaySeed(1);
    Workplace w;
    w.cards = fuzzing::WorkDirectory("cardtool");
    fuzzing::MakeSampleCardFile(w.cards);
    for (const auto& entry : std::filesystem::directory_iterator(w.cards)) {
      std::ifstream in(entry.path(), std::ios::binary);
      w.files[w.cards + entry.path().filename().string()] = Bytes(std::istreambuf_iterator<char>(in), {});
    }
    return w;
  }();
  return place;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const Workplace& place = Place();
  const std::string name = place.cards + std::string(cardfile::BareFileName(fuzzing::CardFileOf(data[0])));
  WriteBytes(name, data + 1, size - 1);

  std::ostringstream out, err;
  const std::vector<std::vector<std::string>> commands = {
      {"cardtool", "verify", place.cards}, {"cardtool", "verify", name}, {"cardtool", "dump", name}};
  for (const std::vector<std::string>& words : commands) cardtool::RunCardtool(words, out, err);

  const Bytes& sample = place.files.at(name);
  WriteBytes(name, sample.data(), sample.size());
  return 0;
}
