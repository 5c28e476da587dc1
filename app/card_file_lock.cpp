#include "app/card_file_lock.h"

#include "cardfile/file_names.h"
#include "platform/exit_chain.h"

namespace app {
namespace {

platform::DirectoryLock& ResidentHold() {
  static platform::DirectoryLock lock;
  return lock;
}

}  // namespace

std::string CardFileInUseLine(const std::string& dir) {
  return "*** The card file in " + dir + " is in use ***";
}

void TakeCardFileLock(platform::DirectoryLock& lock, StartupText& text) {
  const std::string& dir = cardfile::ProgramFiles().ProgramDir();
  if (lock.Take(dir, platform::LockKind::kExclusive) != platform::LockResult::kBusy) return;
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

}  // namespace app
