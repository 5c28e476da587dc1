#include "transfer/export_dialog.h"

#include <optional>
#include <string>
#include <vector>

#include "cardfile/card_store.h"
#include "console/choice_prompt.h"
#include "console/field_editor.h"
#include "console/list_choice.h"
#include "console/screen_write.h"
#include "console/timed_wait.h"
#include "platform/keys.h"
#include "screen/colours.h"
#include "screen/message_window.h"
#include "screen/output_file.h"
#include "screen/save_failure.h"
#include "storage/file_helpers.h"
#include "transfer/export_run.h"
#include "transfer/transfer_dialog.h"

namespace transfer {
namespace {

namespace keys = platform::keys;
using screen::Colours;
using screen::MessageWindow;
using screen::WindowArea;
using screen::WorkNotice;

constexpr WindowArea kChoiceArea{20, 10, 60, 14};
constexpr std::string_view kChoicePrompt = "Export : ";
constexpr std::string_view kChoiceWords = "(A)ll_cards (T)agged_cards";

constexpr WindowArea kWorkArea{20, 10, 60, 14};
constexpr std::string_view kLocatingText = "Locating Cards";
constexpr std::string_view kSortingText = "Sorting Cards";

constexpr WindowArea kOrderArea{20, 8, 60, 18};
constexpr std::string_view kOrderAbort = "* Press ESC to Abort *";
constexpr std::string_view kOrderPrompt = "Sort in Order by :   ";
constexpr std::string_view kOrderEntries[] = {"Last Name", "Company", "City", "State",
                                              "Zip Code",  "Code",    "Note"};

constexpr WindowArea kNoCardsArea{20, 9, 60, 15};
constexpr std::string_view kContinueText = "Press any key to continue.";

constexpr std::string_view kFileNamePrompt = "Enter the File Name: ";

constexpr WindowArea kWritingArea{20, 9, 60, 15};
constexpr std::string_view kWritingLine1 = "Writing to File";
constexpr std::string_view kWritingLine2 = "Please Wait";

constexpr WindowArea kCompleteArea{20, 9, 60, 15};
constexpr std::string_view kCompleteText = "Export Complete";

// The three lists are cleared however the export ends.
struct ClearedLists {
  ExportLists lists;
  ClearedLists() = default;
  ClearedLists(const ClearedLists&) = delete;
  ClearedLists& operator=(const ClearedLists&) = delete;
  ~ClearedLists() { ClearExportLists(lists); }
};

std::optional<ExportChoice> AskChoice() {
  const MessageWindow window(kChoiceArea, Colours().dialog, {});
  const console::ChoiceResult result = console::ChoicePrompt(
      23, 12, kChoicePrompt, kChoiceWords, 1,
      {keys::kEnter, keys::kEsc, keys::kMouseRightButton, keys::kMouseLeftButton, 'A', 'a', 'T', 't'});
  if (console::IsCancelKey(result.key) || result.answer == 0) return std::nullopt;
  return static_cast<ExportChoice>(result.answer);
}

std::optional<ExportOrder> AskOrder() {
  const MessageWindow window(kOrderArea, Colours().dialog, {});
  console::WriteText(23, 15, kOrderAbort, Colours().dialog);
  const std::vector<std::string> entries(std::begin(kOrderEntries), std::end(kOrderEntries));
  const console::ChoiceResult result =
      console::ListChoice(28, 10, kOrderPrompt, entries, 1,
                          {keys::kEnter, keys::kEsc, keys::kMouseRightButton, keys::kMouseLeftButton});
  if (console::IsCancelKey(result.key)) return std::nullopt;
  return static_cast<ExportOrder>(result.choice);
}

void RunExport(ExportLists& lists) {
  const std::optional<ExportChoice> choice = AskChoice();
  if (!choice) return;
  {
    const WorkNotice notice(kWorkArea, {{12, kLocatingText}});
    LocateExportCards(*choice, lists);
  }
  const std::optional<ExportOrder> order = AskOrder();
  if (!order) return;
  {
    const WorkNotice notice(kWorkArea, {{12, kSortingText}});
    SortExportCards(*order, lists);
  }
  if (storage::CountList(lists.export_list) == 0) {
    screen::ShowTimedMessage(kNoCardsArea, Colours().alert,
                             {{11, kNoCardsToExportText}, {13, kContinueText}});
    return;
  }

  std::optional<std::string> typed = AskFileName(kFileNamePrompt, kDefaultExportName);
  const auto ask_again = [](std::string& name) {
    const std::optional<std::string> again = AskFileName(kFileNamePrompt, name);
    if (again) name = *again;
    return again.has_value();
  };
  screen::OutputFile file;
  if (!typed || !screen::OpenOutputFile(*typed, ask_again, file)) return;
  {
    const WorkNotice notice(kWritingArea, {{11, kWritingLine1}, {13, kWritingLine2}});
    WriteExportLines(lists, [&file](std::string_view line) { file.Write(line); });
  }
  if (file.Close() != 0) {
    screen::ReportFailedOutput(*typed, file);
    return;
  }
  if (storage::FileExists(file.name())) {
    const MessageWindow window(kCompleteArea, Colours().notice, {{11, kCompleteText}, {13, kContinueText}});
    console::WaitForAnyKey();
  }
}

}  // namespace

bool ExportCards() {
  // The export starts from a save. One that fails is the window of every
  // failed save, the changes kept for the next Ctrl+S, and no export.
  storage::SaveFailure failure;
  WhilePleaseWait([&failure] { failure = cardfile::SaveCardFile(); });
  if (failure) {
    screen::ShowSaveFailure(failure);
    return false;
  }
  ClearedLists cleared;
  RunExport(cleared.lists);
  return true;
}

}  // namespace transfer
