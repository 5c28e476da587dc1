#include "cardtool/card_dir.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include "cardfile/card_store.h"
#include "cardtool/spill_folder.h"
#include "platform/cp437.h"
#include "platform/exit_chain.h"
#include "platform/file_trust.h"
#include "platform/report_output.h"
#include "storage/engine.h"
#include "storage/file_helpers.h"
#include "storage/io_report.h"
#include "storage/journal.h"
#include "storage/open_file_table.h"
#include "storage/page_pool.h"

namespace cardtool {
namespace {

constexpr std::uint8_t kOpenFiles = 10;

constexpr std::string_view kCardFileInUseText =
    "the card file is in use by another program (only one may change it at a time)";
constexpr std::string_view kRolledBackText =
    "the card file was put back as it was at its last save (a run had ended before saving)";
constexpr std::string_view kNotChangedText = ": the card file in it is not changed";
constexpr std::string_view kForeignJournalText =
    "a run ended before saving, but its journal (CARD.JNL), or a file it would put back, is a link or "
    "not yours: it is not played back, and the card file is not used";
constexpr std::string_view kReadOnlyText =
    "a run ended before saving, and the card file must be put back as it was at its last save before it "
    "is used, but it cannot be written here";
constexpr std::string_view kCannotWriteText =
    "the card file cannot be changed here (a read-only file system, or files you may not write)";

// The stream's word that marks it as a terminal.
int TerminalMark() {
  static const int index = std::ios_base::xalloc();
  return index;
}

// Puts the settings a command changed back, also when it ends early. A
// reader's session opens the card file's files for reading only; spill
// files go to `spill_dir` when one is given.
class CardFileSession {
 public:
  CardFileSession(const std::string& dir, std::ostream& err, CardAccess access,
                  const std::string* spill_dir = nullptr)
      : old_dir_(cardfile::ProgramFiles().ProgramDir()), old_spill_(storage::SpillDirectory()) {
    cardfile::ProgramFiles().SetProgramDir(dir);
    if (spill_dir != nullptr) storage::SetSpillDirectory(*spill_dir);
    storage::SetMaxOpenFiles(kOpenFiles);
    if (access == CardAccess::kRead) storage::SetReadOnlyFiles(cardfile::JournalFileParts());
    cardfile::SetUpCardStore();
    // A command waits for no key after the report.
    platform::SetReportOutput(
        [&err](std::string_view line) {
          if (line != storage::kReportKeyLine) err << line << "\n";
        },
        [] {});
  }
  ~CardFileSession() {
    platform::SetReportOutput(nullptr, nullptr);
    storage::SetReadOnlyFiles({});
    storage::SetSpillDirectory(old_spill_);
    cardfile::ProgramFiles().SetProgramDir(old_dir_);
  }
  CardFileSession(const CardFileSession&) = delete;
  CardFileSession& operator=(const CardFileSession&) = delete;

 private:
  std::string old_dir_;
  std::string old_spill_;
};

// True when the folder may hold a card file that this run changes;
// otherwise the one-line message naming it.
bool TrustedFolder(const std::string& dir, std::ostream& err) {
  const platform::FolderTrust trust = platform::CheckFolderTrust(dir);
  if (trust == platform::FolderTrust::kTrusted) return true;
  err << "cardtool: " << dir << ": " << platform::FolderTrustReason(trust) << kNotChangedText << "\n";
  return false;
}

// Whether what a crash left may be put back now: a journal that is not the
// user's is never played; one that is needs a folder it may change. False
// after the one-line message.
bool MayRecover(const std::string& dir, std::ostream& err) {
  const std::vector<std::string> parts = cardfile::JournalFileParts();
  switch (storage::CheckJournal(cardfile::JournalFileName(), parts)) {
    case storage::JournalCheck::kNone:
      return true;
    case storage::JournalCheck::kForeign:
      err << "cardtool: " << dir << ": " << kForeignJournalText << "\n";
      return false;
    case storage::JournalCheck::kOwn:
      break;
  }
  if (!TrustedFolder(dir, err)) return false;
  if (platform::MayChangeFiles(dir, parts)) return true;
  err << "cardtool: " << dir << ": " << kReadOnlyText << "\n";
  return false;
}

}  // namespace

bool CheckCardDir(const std::string& dir, std::ostream& err) {
  std::error_code error;
  if (std::filesystem::is_directory(dir, error)) return true;
  err << "cardtool: " << dir << ": no such directory\n";
  return false;
}

bool CheckCardFilePresent(const std::string& dir, cardfile::FileId file, std::ostream& err) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::path(dir) / std::string(cardfile::BareFileName(file));
  if (std::filesystem::is_regular_file(path, error)) return true;
  err << "cardtool: " << dir << ": no " << cardfile::BareFileName(file) << " (not a card file)\n";
  return false;
}

bool IsCardFilePart(const std::string& dir, const std::string& name) {
  return cardfile::NamesCardFileSetFile(dir, name);
}

std::string DirectoryOfFile(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

bool LockCardFile(const std::string& dir, CardAccess access, platform::DirectoryLock& lock,
                  std::ostream& err) {
  using platform::LockKind;
  using platform::LockResult;
  RemoveLeftSpillFolders();
  // Playing a journal back writes, whatever the command.
  CardFileSession session(dir, err, CardAccess::kWrite);
  if (access == CardAccess::kWrite && !TrustedFolder(dir, err)) return false;
  if (access == CardAccess::kWrite && !platform::MayChangeFiles(dir, cardfile::JournalFileParts())) {
    err << "cardtool: " << dir << ": " << kCannotWriteText << kNotChangedText << "\n";
    return false;
  }
  LockResult taken = lock.Take(dir, LockKind::kExclusive);
  if (taken == LockResult::kBusy && access == CardAccess::kRead) {
    // Another reader shares it: it put back what a crash left before it did.
    if (lock.Take(dir, LockKind::kShared) == LockResult::kTaken &&
        !storage::FileExists(cardfile::JournalFileName())) {
      return true;
    }
    lock.Release();
  }
  if (taken == LockResult::kBusy) {
    err << "cardtool: " << dir << ": " << kCardFileInUseText << "\n";
    return false;
  }
  // Taken alone, or a file system without locks: nobody else is at work.
  if (!MayRecover(dir, err)) {
    lock.Release();
    return false;
  }
  try {
    if (cardfile::RecoverCardFile() == storage::Recovery::kRolledBack) {
      err << "cardtool: " << dir << ": " << kRolledBackText << "\n";
    }
  } catch (const platform::ProgramEnd&) {
    storage::ResetStorageEngine();
    lock.Release();
    return false;
  }
  if (taken == LockResult::kTaken && access == CardAccess::kRead &&
      lock.Change(LockKind::kShared) != LockResult::kTaken) {
    err << "cardtool: " << dir << ": " << kCardFileInUseText << "\n";
    return false;
  }
  return true;
}

int RunOnCardFile(const std::string& dir, CardAccess access, std::ostream& err,
                  const std::function<int()>& work) {
  platform::DirectoryLock lock;
  if (!LockCardFile(dir, access, lock, err)) return 1;
  SpillFolder spill;
  if (!spill.Make(err)) return 1;
  CardFileSession session(dir, err, access, &spill.dir());
  try {
    const int code = work();
    cardfile::CloseCardFile();
    storage::CloseAllFiles();
    return code;
  } catch (const platform::ProgramEnd&) {
    // The report has been written; what the pool still holds is not trusted.
    storage::ResetStorageEngine();
    cardfile::ResetCardStore();
    if (access == CardAccess::kWrite) {
      // Unsaved changes go now if they can; if not, the next start does it.
      try {
        cardfile::RecoverCardFile();
      } catch (const platform::ProgramEnd&) {
        storage::ResetStorageEngine();
      }
    }
    return 1;
  }
}

bool IsTerminal(std::ostream& out) {
  if (out.iword(TerminalMark()) != 0) return true;
  return &out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
}

void MarkAsTerminal(std::ostream& out) { out.iword(TerminalMark()) = 1; }

std::string TerminalText(std::string_view bytes) { return platform::Cp437StringToUtf8(bytes); }

std::string PrintableText(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '?';
  }
  return text;
}

}  // namespace cardtool
