#include "app/card_file_lock.h"

#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "platform/exit_chain.h"
#include "storage/engine.h"
#include "storage/record_list.h"

namespace app {
namespace {

platform::DirectoryLock& ResidentHold() {
  static platform::DirectoryLock lock;
  return lock;
}

bool SpillsBeside(const std::string& dir) {
  const std::string& spill = storage::SpillDirectory();
  const std::string folder = platform::ResolvedFileName(dir.empty() ? std::string(".") : dir);
  return !folder.empty() && platform::ResolvedFileName(spill.empty() ? std::string(".") : spill) == folder;
}

}  // namespace

std::string CardFileRefusedLine(const std::string& dir) {
  return "*** The card file in " + dir + " cannot be used ***";
}

std::string_view CardFileRefusedReason(platform::FolderTrust trust) {
  return trust == platform::FolderTrust::kOtherOwner ? kOtherOwnerLine : kOthersMayWriteLine;
}

std::string CardFileInUseLine(const std::string& dir) {
  return "*** The card file in " + dir + " is in use ***";
}

void TakeCardFileLock(platform::DirectoryLock& lock, StartupText& text) {
  const std::string& dir = cardfile::ProgramFiles().ProgramDir();
  if (const platform::FolderTrust trust = platform::CheckFolderTrust(dir);
      trust != platform::FolderTrust::kTrusted) {
    text.ErrorBeep();
    text.High();
    text.Line(CardFileRefusedLine(dir));
    text.Line(std::string(CardFileRefusedReason(trust)));
    text.Low();
    platform::EndProgram(1);
  }
  if (!platform::MayChangeFiles(dir, cardfile::JournalFileParts())) {
    text.ErrorBeep();
    text.High();
    text.Line(CardFileRefusedLine(dir));
    text.Line(std::string(kCannotWriteLine));
    text.Low();
    platform::EndProgram(1);
  }
  const platform::LockResult taken = lock.Take(dir, platform::LockKind::kExclusive);
  // Held alone, no other run spills beside the card file: what killed runs
  // left there goes. (Spill files in another folder, the current one, are
  // not under this lock.)
  if (taken == platform::LockResult::kTaken && SpillsBeside(dir)) storage::RemoveLeftSpillFiles();
  if (taken != platform::LockResult::kBusy) return;
  text.ErrorBeep();
  text.High();
  text.Line(CardFileInUseLine(dir));
  text.Line(kCardFileInUseLine2);
  text.Low();
  platform::EndProgram(1);
}

void HoldCardFileForResident(StartupText& text) { TakeCardFileLock(ResidentHold(), text); }

bool TryHoldCardFileForResident(const std::string& dir) {
  return ResidentHold().Take(dir, platform::LockKind::kExclusive) != platform::LockResult::kBusy;
}

void ReleaseResidentHold() { ResidentHold().Release(); }

bool ResidentHoldsCardFile() { return ResidentHold().held(); }

}  // namespace app
