#include "cardtool/card_dir.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <system_error>

#include "cardfile/card_store.h"
#include "platform/cp437.h"
#include "platform/exit_chain.h"
#include "platform/report_output.h"
#include "storage/engine.h"
#include "storage/file_helpers.h"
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

// The stream's word that marks it as a terminal.
int TerminalMark() {
  static const int index = std::ios_base::xalloc();
  return index;
}

std::string TempDirectory() {
  std::error_code error;
  std::filesystem::path dir = std::filesystem::temp_directory_path(error);
  return error ? std::string() : dir.string() + "/";
}

// Puts the settings a command changed back, also when it ends early.
class CardFileSession {
 public:
  CardFileSession(const std::string& dir, std::ostream& err)
      : old_dir_(cardfile::ProgramFiles().ProgramDir()), old_spill_(storage::SpillDirectory()) {
    cardfile::ProgramFiles().SetProgramDir(dir);
    storage::SetSpillDirectory(TempDirectory());
    storage::SetMaxOpenFiles(kOpenFiles);
    cardfile::SetUpCardStore();
    platform::SetReportOutput([&err](std::string_view line) { err << line << "\n"; }, [] {});
  }
  ~CardFileSession() {
    platform::SetReportOutput(nullptr, nullptr);
    storage::SetSpillDirectory(old_spill_);
    cardfile::ProgramFiles().SetProgramDir(old_dir_);
  }
  CardFileSession(const CardFileSession&) = delete;
  CardFileSession& operator=(const CardFileSession&) = delete;

 private:
  std::string old_dir_;
  std::string old_spill_;
};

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
  std::error_code error;
  for (int id = 0; id < cardfile::kFileCount; ++id) {
    const std::string bare(cardfile::BareFileName(static_cast<cardfile::FileId>(id)));
    if (std::filesystem::equivalent(std::filesystem::path(dir) / bare, name, error)) return true;
  }
  const std::string journal(cardfile::kJournalBareName);
  return std::filesystem::equivalent(std::filesystem::path(dir) / journal, name, error);
}

std::string DirectoryOfFile(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

bool LockCardFile(const std::string& dir, CardAccess access, platform::DirectoryLock& lock,
                  std::ostream& err) {
  using platform::LockKind;
  using platform::LockResult;
  CardFileSession session(dir, err);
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
  CardFileSession session(dir, err);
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
