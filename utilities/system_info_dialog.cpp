#include "utilities/system_info_dialog.h"

#include <string_view>

#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "console/screen_write.h"
#include "console/timed_wait.h"
#include "platform/dos_file.h"
#include "platform/system_figures.h"
#include "screen/colours.h"
#include "screen/message_window.h"
#include "storage/record_list.h"

namespace utilities {
namespace {

constexpr screen::WindowArea kInfoArea{15, 7, 65, 21};
constexpr std::string_view kTitle = "** System Information **";
constexpr int kTitleRow = 8;
constexpr int kLinesCol = 23;
constexpr int kFirstLineRow = 13;

// The name part of a full name: without its directory and extension.
std::string NamePart(const std::string& full_name) {
  const std::size_t slash = full_name.find_last_of('/');
  std::string name = slash == std::string::npos ? full_name : full_name.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::int64_t SizeOnDisk(const std::string& name) {
  platform::DosFile file;
  // Never through a link, as every open of the card file's files.
  if (file.Assign(name, platform::FileGuard::kOwn) != 0 || file.Reset(platform::OpenMode::kRead) != 0)
    return -1;
  std::int64_t bytes = -1;
  if (file.Size(&bytes) != 0) bytes = -1;
  file.Close();
  return bytes;
}

}  // namespace

SystemInfoFigures GatherSystemInfo() {
  SystemInfoFigures figures;
  figures.free_memory = platform::LargestFreeBlock();
  figures.disk_size = platform::DiskSize();
  figures.disk_free = platform::DiskFree();
  const platform::OsVersionNumbers version = platform::OsVersion();
  figures.os_major = version.major;
  figures.os_minor = version.minor;
  const std::string& data_file = cardfile::FileName(cardfile::FileId::CardDat);
  figures.data_file_name = NamePart(data_file);
  figures.data_file_size = SizeOnDisk(data_file);
  figures.cards = storage::CountList(cardfile::Store().browse_list);
  return figures;
}

std::vector<std::string> SystemInfoLines(const SystemInfoFigures& f) {
  return {
      "Free Memory     : " + std::to_string(f.free_memory) + " bytes",
      "Total Disk Size : " + std::to_string(f.disk_size) + " bytes",
      "Free Disk Space : " + std::to_string(f.disk_free) + " bytes",
      "DOS Version #   : " + std::to_string(f.os_major) + "." + std::to_string(f.os_minor),
      "Data File Name  : " + f.data_file_name + ".DAT",
      "Data File Size  : " + std::to_string(f.data_file_size) + " bytes",
      "Total Number of Cards : " + std::to_string(f.cards),
  };
}

void ShowSystemInfo() {
  const std::vector<std::string> lines = SystemInfoLines(GatherSystemInfo());
  const std::uint8_t notice = screen::Colours().notice;
  const screen::MessageWindow window(kInfoArea, notice, {{kTitleRow, kTitle}});
  int row = kFirstLineRow;
  for (const std::string& line : lines) console::WriteText(kLinesCol, row++, line, notice);
  console::WaitForAnyKey();
}

}  // namespace utilities
