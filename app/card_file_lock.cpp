#include "app/card_file_lock.h"

#include <string>

#include "cardfile/file_names.h"
#include "platform/exit_chain.h"

namespace app {
namespace {

constexpr std::string_view kInUseLine2 =
    "Another Cardello or cardtool is using it; only one may change it at a time.";

}  // namespace

void TakeCardFileLock(platform::DirectoryLock& lock, StartupText& text) {
  const std::string& dir = cardfile::ProgramFiles().ProgramDir();
  if (lock.Take(dir, platform::LockKind::kExclusive) != platform::LockResult::kBusy) return;
  text.ErrorBeep();
  text.High();
  text.Line("*** The card file in " + dir + " is in use ***");
  text.Line(kInUseLine2);
  text.Low();
  platform::EndProgram(1);
}

}  // namespace app
