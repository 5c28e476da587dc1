// cardtool's own folder for record lists' spill files.
//
// A command that reads a card file through the engine spills long lists to
// files; they go into a folder of this run's own, never beside the card
// file and never loose in the shared temporary folder: "cardtool-" and six
// random characters in the system's temporary folder ($TMPDIR or /tmp),
// made for its owner only (0700). The run holds the folder's lock
// (platform/file_lock.h) while it lasts and removes it, with everything in
// it, at its end. A run that was killed leaves its folder behind; the next
// command on a card file removes every such folder of this user's that no
// running cardtool holds (RemoveLeftSpillFolders).
#pragma once

#include <ostream>
#include <string>

#include "platform/file_lock.h"

namespace cardtool {

inline constexpr std::string_view kSpillFolderPrefix = "cardtool-";

// Removes the folders that killed runs left in the temporary folder.
void RemoveLeftSpillFolders();

class SpillFolder {
 public:
  SpillFolder() = default;
  ~SpillFolder();  // removes the folder and everything in it
  SpillFolder(const SpillFolder&) = delete;
  SpillFolder& operator=(const SpillFolder&) = delete;

  // Makes the folder. False, after the one-line message, when it cannot be
  // made.
  bool Make(std::ostream& err);
  // The folder with a trailing "/" (empty before Make).
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  platform::DirectoryLock lock_;
};

}  // namespace cardtool
