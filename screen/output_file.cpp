#include "screen/output_file.h"

#include <sys/resource.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>

#include "cardfile/file_names.h"
#include "console/beeps.h"
#include "console/choice_prompt.h"
#include "console/field_editor.h"
#include "console/string_prompt.h"
#include "console/timed_wait.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/keys.h"
#include "screen/colours.h"
#include "screen/message_window.h"
#include "storage/file_helpers.h"

namespace screen {
namespace {

namespace keys = platform::keys;

constexpr WindowArea kSendingArea{15, 9, 65, 15};
constexpr std::string_view kSendingAbort = "Press \"ESC\" to Abort or any other key to continue";

constexpr WindowArea kCardFileArea{15, 9, 65, 15};
constexpr std::string_view kCardFileLine1 = "That file belongs to the card file!";
constexpr std::string_view kCardFileLine2 = "Choose another name for the output.";

constexpr WindowArea kOverwriteArea{25, 9, 55, 15};
constexpr std::string_view kFileExists = "File already Exists";
constexpr std::string_view kOverwritePrompt = "Overwrite it ? ";
constexpr int kOverwriteBeeps = 2;

// Writes go out in blocks of this size, so a long export holds little.
constexpr std::size_t kBlockSize = 64 * 1024;

constexpr WindowArea kFailureArea{5, 8, 76, 16};
constexpr std::string_view kCannotMake = "The file could not be made:";
constexpr std::string_view kCannotWrite = "The file could not be written:";
constexpr std::string_view kRemovedText = "The part that was written has been removed.";
constexpr std::string_view kFailureKey = "Press any key to continue";
// The name as it fits between the window's borders.
constexpr std::size_t kShownNameLength = 66;

constexpr std::string_view kNoFolder = "A folder in that name does not exist.";
constexpr std::string_view kNoName = "No file name was given.";
constexpr std::string_view kIsFolder = "That name is a folder, not a file.";
constexpr std::string_view kNoPermission = "You have no permission to write there.";
constexpr std::string_view kReadOnly = "The disk is read-only.";
constexpr std::string_view kDiskFull = "The disk is full.";
constexpr std::string_view kTooLarge = "The file would pass the size limit of this session (ulimit -f).";
constexpr std::string_view kTooManyFiles = "Too many files are open.";
constexpr std::string_view kDeviceError = "The disk reported an error.";

std::string ShownName(std::string_view name) {
  if (name.size() <= kShownNameLength) return std::string(name);
  return "..." + std::string(name.substr(name.size() - (kShownNameLength - 3)));
}

bool IsFolder(const std::string& name) {
  std::error_code error;
  return !name.empty() && std::filesystem::is_directory(name, error);
}

// A file that failed a write has reached the session's size limit (rather
// than filled the disk): the two fail the same way.
bool AtSizeLimit(platform::DosFile& file) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  std::int64_t size = 0;
  if (file.Size(&size) != 0) return false;
  return static_cast<std::uint64_t>(size) >= static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace

bool EnterFileName(const WindowArea& area, int col, int row, std::string_view prompt, int width,
                   std::string& name) {
  const MessageWindow window(area, Colours().dialog, {});
  std::string typed = name;
  console::StringEntry entry;
  entry.col = col;
  entry.row = row;
  entry.prompt = prompt;
  entry.capacity = kTypedFileNameLength;
  entry.width = width;
  entry.upper_case = false;
  if (console::IsCancelKey(console::EditString(entry, typed))) return false;
  // A blank inside is part of the name (a Linux name may hold one); blanks
  // around it are not.
  const std::size_t begin = typed.find_first_not_of(' ');
  name = begin == std::string::npos ? std::string()
                                    : typed.substr(begin, typed.find_last_not_of(' ') - begin + 1);
  return true;
}

std::string DestinationNotice(std::string_view typed_name) {
  const std::size_t end = typed_name.find_last_of("\\/:");
  const std::string_view dir =
      end == std::string_view::npos ? std::string_view() : typed_name.substr(0, end + 1);
  if (dir.size() >= 2 && dir[1] == ':' && std::isalpha(static_cast<unsigned char>(dir[0]))) {
    return "Place Disk in " +
           std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(dir[0])))) + " drive.";
  }
  std::string_view bare = dir;
  if (!bare.empty() && (bare.back() == '\\' || bare.back() == '/')) bare.remove_suffix(1);
  if (!bare.empty()) return "Sending to " + std::string(typed_name);
  return "Sending to current directory";
}

bool ConfirmDestination(std::string_view typed_name) {
  // A long name shows its end, which says most about where the file goes.
  std::string notice = DestinationNotice(typed_name);
  const std::size_t width = static_cast<std::size_t>(kSendingArea.x2 - kSendingArea.x1 - 1);
  if (notice.size() > width) {
    constexpr std::string_view kSendingTo = "Sending to ...";
    notice = std::string(kSendingTo) + notice.substr(notice.size() - (width - kSendingTo.size()));
  }
  const MessageWindow window(kSendingArea, Colours().notice, {{11, notice}, {13, kSendingAbort}});
  return !console::IsCancelKey(console::WaitForAnyKey());
}

bool IsCardFileFile(const std::string& name) {
  if (cardfile::NamesCardFileSetFile(cardfile::ProgramFiles().ProgramDir(), name)) return true;
  std::error_code error;
  if (!std::filesystem::exists(name, error)) return false;
  for (int id = 0; id < cardfile::kFileCount; ++id) {
    const std::string& own = cardfile::FileName(static_cast<cardfile::FileId>(id));
    if (std::filesystem::equivalent(name, own, error)) return true;
  }
  return false;
}

void RefuseCardFileName() { ShowRefusal(kCardFileArea, {{11, kCardFileLine1}, {13, kCardFileLine2}}); }

bool AskOverwrite() {
  const MessageWindow window(kOverwriteArea, Colours().dialog, {{11, kFileExists}});
  for (int i = 0; i < kOverwriteBeeps; ++i) console::ErrorBeep();
  const console::ChoiceResult result = console::ChoicePrompt(
      28, 13, kOverwritePrompt, console::kYesNoWords, console::kNo,
      {keys::kEnter, keys::kEsc, keys::kMouseRightButton, keys::kMouseLeftButton, 'Y', 'y', 'N', 'n'});
  return !console::IsCancelKey(result.key) && result.answer == console::kYes;
}

OutputFile::~OutputFile() { file_.Close(); }

int OutputFile::Create(const std::string& host_name) {
  Close();
  name_ = host_name;
  held_.clear();
  error_ = 0;
  too_large_ = false;
  if (host_name.empty()) return error_ = platform::kDosPathNotFound;
  error_ = file_.Assign(host_name);
  if (error_ == 0) error_ = file_.Rewrite();
  if (error_ != 0) file_.Close();
  return error_;
}

void OutputFile::Write(std::string_view bytes) {
  if (!file_.IsOpen() || error_ != 0) return;
  held_.append(bytes);
  if (held_.size() >= kBlockSize) Send();
}

void OutputFile::Send() {
  if (held_.empty() || error_ != 0 || !file_.IsOpen()) {
    held_.clear();
    return;
  }
  error_ = file_.Write(held_.data(), held_.size());
  if (error_ == platform::kDosShortWrite) too_large_ = AtSizeLimit(file_);
  held_.clear();
}

int OutputFile::Flush() {
  Send();
  return error_;
}

int OutputFile::Close() {
  if (!file_.IsOpen()) return error_;
  Send();
  const int closed = file_.Close();
  if (error_ == 0) error_ = closed;
  return error_;
}

bool OutputFile::Remove() {
  file_.Close();
  held_.clear();
  if (name_.empty()) return false;
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(name_, error))) return true;
  return platform::EraseFile(name_) == platform::kDosOk;
}

std::string OutputFailureReason(int error, const std::string& host_name, bool too_large) {
  if (host_name.empty()) return std::string(kNoName);
  switch (error) {
    case platform::kDosFileNotFound:
    case platform::kDosPathNotFound:
      return std::string(kNoFolder);
    case platform::kDosAccessDenied:
      return std::string(IsFolder(host_name) ? kIsFolder : kNoPermission);
    case platform::kDosWriteProtected:
      return std::string(kReadOnly);
    case platform::kDosShortWrite:
      return std::string(too_large ? kTooLarge : kDiskFull);
    case platform::kDosTooManyOpenFiles:
      return std::string(kTooManyFiles);
    case platform::kDosDeviceWriteFault:
    case platform::kDosDeviceReadFault:
    case platform::kDosHardwareFailure:
      return std::string(kDeviceError);
    default:
      return "The system reported error " + std::to_string(error) + ".";
  }
}

std::string NoDriveFolderReason(char drive) {
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
  return "Drive " + std::string(1, letter) + ": has no folder: set " +
         std::string(platform::kDriveVariablePrefix) + letter + ".";
}

void ShowOutputFailure(OutputStep step, std::string_view typed_name, std::string_view reason, bool removed) {
  const std::string name = ShownName(typed_name);
  const MessageWindow window(kFailureArea, Colours().alert,
                             {{10, step == OutputStep::kMake ? kCannotMake : kCannotWrite},
                              {11, name},
                              {12, reason},
                              {13, removed ? kRemovedText : std::string_view()},
                              {14, kFailureKey}});
  console::ErrorBeep();
  console::WaitForAnyKey();
}

bool OpenOutputFile(std::string& typed, const std::function<bool(std::string& typed)>& ask_again,
                    OutputFile& file, bool* existed) {
  for (;;) {
    if (!ConfirmDestination(typed)) return false;
    const std::optional<std::string> host = platform::HostFileName(typed);
    if (!host) {
      ShowOutputFailure(OutputStep::kMake, typed, NoDriveFolderReason(*platform::MappedDriveOf(typed)));
    } else if (IsFolder(*host)) {
      ShowOutputFailure(OutputStep::kMake, typed, kIsFolder);
    } else if (IsCardFileFile(*host)) {
      RefuseCardFileName();
    } else {
      const bool there = storage::FileExists(*host);
      if (there && !AskOverwrite()) return false;
      if (existed != nullptr) *existed = there;
      const int error = file.Create(*host);
      if (error == 0) return true;
      ShowOutputFailure(OutputStep::kMake, typed, OutputFailureReason(error, *host, false));
    }
    if (!ask_again(typed)) return false;
  }
}

void ReportFailedOutput(std::string_view typed_name, OutputFile& file) {
  const int error = file.error();
  const bool too_large = file.too_large();
  const std::string host = file.name();
  const bool removed = file.Remove();
  ShowOutputFailure(OutputStep::kWrite, typed_name, OutputFailureReason(error, host, too_large), removed);
}

}  // namespace screen
