#include "print/job_steps.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "cardfile/card.h"
#include "cardfile/card_store.h"
#include "cardfile/file_names.h"
#include "console/beeps.h"
#include "console/field_editor.h"
#include "console/list_choice.h"
#include "console/number_prompt.h"
#include "console/screen_write.h"
#include "console/string_prompt.h"
#include "console/text_output.h"
#include "console/timed_wait.h"
#include "console/window_stack.h"
#include "platform/keys.h"
#include "platform/printer_port.h"
#include "print/form_pictures.h"
#include "print/print_windows.h"
#include "screen/colours.h"
#include "screen/message_window.h"
#include "screen/output_file.h"
#include "storage/btree_index.h"
#include "storage/list_sets.h"

namespace print {
namespace {

namespace keys = platform::keys;
using cardfile::CardIndex;

const Question kCurrentCardOnly{{22, 10, 58, 14}, 23, 12, "Print Current Card only? ", console::kYesNoWords};
const Question kSide{{15, 9, 65, 13}, 20, 11, "Which side of card to print? ", "(F)ront (B)ack "};
const Question kIncludeCompany{{22, 10, 58, 14}, 25, 12, "Include Company Name? ", console::kYesNoWords};
const Question kPause{{19, 9, 61, 13}, 20, 11, "Pause Between Forms?  ", "(Y)es (N)o "};
const Question kPort{{19, 10, 61, 14}, 20, 12, "Send to which port?  ", "LPT(1) LPT(2) LPT(3)"};
const Question kReturnAddress{{22, 10, 58, 14}, 23, 12, "Enter a return address ? ", console::kYesNoWords};
const Question kConfirm{{26, 3, 54, 5}, 27, 4, "Is this correct? ", console::kYesNoWords};

constexpr WindowArea kSortArea{20, 8, 60, 20};
constexpr std::string_view kSortAbort = "* Press ESC to Abort *";
constexpr std::string_view kSortPrompt = "Sort in Order by :   ";
// The sort list's entries and the index each orders by: "Keyword" by the
// first keyword line only, "Address" by the first address line only.
struct SortEntry {
  std::string_view text;
  CardIndex index;
};
constexpr SortEntry kSortEntries[] = {
    {"Last Name", CardIndex::LName}, {"Company", CardIndex::Company},  {"City", CardIndex::City},
    {"State", CardIndex::State},     {"Zip Code", CardIndex::ZipCode}, {"Code", CardIndex::Code},
    {"Keyword", CardIndex::Notes1},  {"Phone", CardIndex::Phone},      {"Address", CardIndex::Addr1},
};

constexpr WindowArea kCopiesArea{20, 10, 60, 14};
constexpr std::string_view kCopiesPrompt = "How many copies of each? ";

constexpr WindowArea kDestinationArea{19, 9, 61, 15};
constexpr std::string_view kDestinationPrompt = "Send to where?  ";
constexpr std::string_view kDestinationWords = "(P)rinter (F)ile (S)creen";

constexpr WindowArea kFileNameArea{15, 10, 65, 14};
constexpr std::string_view kFileNamePrompt = "Enter the File Name: ";
constexpr int kFileNameWidth = 26;  // up to column 63

constexpr WindowArea kReturnLinesArea{4, 8, 74, 15};
constexpr WindowArea kShippingPreviewArea{10, 9, 70, 16};
constexpr WindowArea kEnvelopePreviewArea{12, 8, 70, 20};

constexpr WindowArea kPrinterStartArea{3, 9, 78, 15};
constexpr std::string_view kPrinterStartText =
    "Press Esc to quit or Turn printer on and press any other key to contuine ";

constexpr WindowArea kPrinterErrorArea{20, 9, 60, 15};
constexpr std::string_view kPrinterError = "**** Printer ERROR ****";
constexpr std::string_view kPrinterErrorKey = "Press any key continue";
constexpr std::size_t kReasonLength = kPrinterErrorArea.x2 - kPrinterErrorArea.x1 - 1;

constexpr WindowArea kFileCreatedArea{20, 9, 60, 15};

constexpr std::uint8_t kReadyMask = 0xB8;

PrintJob& Job() { return Printing().job; }
RememberedSettings& Remembered() { return Printing().remembered; }

// A yes/no answer kept in `setting`; Esc cancels the job.
void AskKept(const Question& question, int& setting) {
  const int answer = AskYesNoQuestion(question, setting);
  if (answer == 0) {
    Job().cancelled = true;
  } else {
    setting = answer;
  }
}

bool IsShipping(PrintKind kind) { return kind == PrintKind::kShippingLabels; }

// The file-name entry on `name`, kept as typed; false after Esc or the
// right mouse button.
bool EnterFileName(std::string& name) {
  return screen::EnterFileName(kFileNameArea, 17, 12, kFileNamePrompt, kFileNameWidth, name);
}

// The four lines, each edited in place; false when the fourth ended with
// Esc or the right mouse button (on lines 1 to 3 those keep the line).
bool EditReturnLines(ReturnLines& lines) {
  const std::uint8_t attr = screen::Colours().dialog;
  console::OpenWindow(kReturnLinesArea.x1, kReturnLinesArea.y1, kReturnLinesArea.x2, kReturnLinesArea.y2,
                      console::Border::kDoubleShadow, attr);
  int key = keys::kNone;
  for (int i = 0; i < kReturnLines; ++i) {
    const std::string prompt = "Line " + std::to_string(i + 1) + ": ";
    console::StringEntry entry;
    entry.col = 5;
    entry.row = 10 + i;
    entry.prompt = prompt;
    entry.capacity = kReturnLineLength;
    entry.upper_case = true;
    key = console::EditString(entry, lines[static_cast<std::size_t>(i)]);
  }
  console::CloseWindow();
  return !console::IsCancelKey(key);
}

void ShowReturnPreview() {
  const RememberedSettings& kept = Remembered();
  const std::uint8_t notice = screen::Colours().notice;
  if (IsShipping(Job().kind)) {
    const WindowArea& a = kShippingPreviewArea;
    console::OpenWindow(a.x1, a.y1, a.x2, a.y2, console::Border::kDoubleShadow, notice);
    for (int i = 0; i < kReturnLines; ++i) console::WriteCentred(11 + i, kept.ReturnAddress[i], notice);
  } else {
    OpenPictureWindow(kEnvelopePreviewArea, notice);
    EnvelopePreview(kept.ReturnAddress, kept.include_company == kYesChoice,
                    kept.return_address_wanted == kYesChoice);
  }
}

}  // namespace

void AskCurrentCardOnly(bool with_side) {
  AskKept(kCurrentCardOnly, Remembered().current_card_only);
  if (!with_side || Job().cancelled) return;
  const Reply reply = AskQuestion(
      kSide, Job().side,
      {keys::kEnter, keys::kEsc, keys::kMouseRightButton, keys::kMouseLeftButton, 'F', 'f', 'B', 'b'});
  if (reply.answer == 0) {
    Job().cancelled = true;
  } else {
    Job().side = reply.answer;
  }
}

void SelectPrintList() {
  PrintJob& job = Job();
  cardfile::FindTagged(job.tagged_list);

  const std::uint8_t attr = screen::Colours().dialog;
  console::OpenWindow(kSortArea.x1, kSortArea.y1, kSortArea.x2, kSortArea.y2, console::Border::kDoubleShadow,
                      attr);
  console::WriteText(23, 15, kSortAbort, attr);
  std::vector<std::string> entries;
  for (const SortEntry& entry : kSortEntries) entries.emplace_back(entry.text);
  const console::ChoiceResult result =
      console::ListChoice(28, 10, kSortPrompt, entries, job.sort_order,
                          {keys::kEnter, keys::kEsc, keys::kMouseRightButton, keys::kMouseLeftButton});
  console::CloseWindow();
  if (console::IsCancelKey(result.key)) {
    job.cancelled = true;
    return;
  }
  job.sort_order = result.choice;
  const SortEntry& order = kSortEntries[job.sort_order - 1];
  storage::FindKeys(cardfile::IndexName(order.index), std::string_view(), storage::KeyCondition::kAllKeys,
                    job.index_order_list);
  storage::IntersectLists(job.index_order_list, job.tagged_list, job.print_list);
}

void ChooseJobCards() {
  PrintJob& job = Job();
  if (Remembered().current_card_only == kYesChoice) {
    job.first_card = cardfile::Store().CurrentRecNo;
    job.job_count = 1;
    return;
  }
  job.first_card = storage::FirstInList(job.print_list);
  job.job_count = std::max<std::int32_t>(1, storage::CountList(job.print_list));
}

void AskCopies() {
  PrintJob& job = Job();
  console::OpenWindow(kCopiesArea.x1, kCopiesArea.y1, kCopiesArea.x2, kCopiesArea.y2,
                      console::Border::kDoubleShadow, screen::Colours().dialog);
  console::NumberEntry entry;
  entry.col = 27;
  entry.row = 12;
  entry.prompt = kCopiesPrompt;
  entry.digits = 3;
  entry.min = 1;
  entry.max = 999;
  const int key = console::EditNumber(entry, job.copies);
  console::CloseWindow();
  if (console::IsCancelKey(key)) job.cancelled = true;
}

void AskIncludeCompany() { AskKept(kIncludeCompany, Remembered().include_company); }

void EnterReturnAddress() {
  PrintJob& job = Job();
  RememberedSettings& kept = Remembered();
  AskKept(kReturnAddress, kept.return_address_wanted);
  if (job.cancelled || kept.return_address_wanted != kYesChoice) return;
  for (;;) {
    if (!EditReturnLines(kept.ReturnAddress)) {
      job.cancelled = true;
      return;
    }
    ShowReturnPreview();
    const int answer = AskYesNoQuestion(kConfirm, kept.return_address_confirmed);
    console::CloseWindow();  // the preview
    if (answer == 0) {
      job.cancelled = true;
      return;
    }
    kept.return_address_confirmed = answer;
    if (answer == kYesChoice) return;
  }
}

void AskPauseBetweenForms() {
  PrintJob& job = Job();
  job.pause_between_forms = kYesChoice;
  AskKept(kPause, job.pause_between_forms);
}

void ChooseDestination() {
  PrintJob& job = Job();
  RememberedSettings& kept = Remembered();
  const Question destination{kDestinationArea,
                             20,
                             13,
                             kDestinationPrompt,
                             kDestinationWords,
                             std::to_string(job.job_count) + std::string(PreparedText(job.kind)),
                             11};
  const Reply where = AskQuestion(destination, static_cast<int>(kept.destination),
                                  {keys::kEnter, keys::kEsc, keys::kMouseRightButton, keys::kMouseLeftButton,
                                   'P', 'p', 'F', 'f', 'S', 's'});
  if (where.answer == 0) {
    job.cancelled = true;
    return;
  }
  kept.destination = static_cast<Destination>(where.answer);
  switch (kept.destination) {
    case Destination::kPrinter: {
      const Reply port =
          AskQuestion(kPort, kept.port,
                      {keys::kEnter, keys::kEsc, keys::kMouseRightButton, keys::kMouseLeftButton, '1', '2',
                       '3', keys::kF1, keys::kF2, keys::kF3});
      int answer = port.answer;
      if (port.key >= keys::kF1 && port.key <= keys::kF3) answer = port.key - keys::kF1 + 1;
      if (answer == 0) {
        job.cancelled = true;
        return;
      }
      kept.port = answer;
      job.output_name = "lpt" + std::to_string(answer);
      break;
    }
    case Destination::kFile:
      job.file_name = std::string(kDefaultFileName);
      if (!EnterFileName(job.file_name)) {
        job.cancelled = true;
        return;
      }
      job.output_name = job.file_name;
      break;
    case Destination::kScreen:
      job.output_name = "con";
      break;
  }
}

void PrepareOutputFile() {
  PrintJob& job = Job();
  std::string typed = job.output_name;
  bool existed = false;
  if (!screen::OpenOutputFile(typed, EnterFileName, job.output.File(), &existed)) {
    job.cancelled = true;
    return;
  }
  job.file_name = job.output_name = typed;
  if (existed) job.overwrite = kYesChoice;
  job.output.UseFile(typed);
}

bool StartPrinter(std::string_view align) {
  PrintJob& job = Job();
  const int port = Remembered().port;
  job.output.OpenPort(port);
  if (!align.empty() && !NoticeWaits(kPrinterStartArea, {{11, align}, {13, kPrinterStartText}})) return false;
  return PrinterReadyOrSaid(port);
}

void PrintToFile(const std::function<bool()>& write) {
  PrintJob& job = Job();
  PrepareOutputFile();
  if (job.cancelled || !write() || !FinishOutputFile()) return;
  ShowFileCreated();
}

bool FinishOutputFile() {
  PrintJob& job = Job();
  if (!job.output.IsFile()) return true;
  if (job.output.Close() == 0) return true;
  job.output.ReportFileFailure();
  return false;
}

bool PrinterReady(int port, std::string* reason) {
  const platform::PrinterCheck check = platform::CheckPrinter(port);
  const bool ready = (check.status & kReadyMask) == platform::kPrinterReadyStatus;
  if (reason != nullptr) *reason = ready ? std::string() : check.reason;
  return ready;
}

bool PrinterReadyOrSaid(int port) {
  std::string reason;
  if (PrinterReady(port, &reason)) return true;
  ShowPrinterError(reason);
  return false;
}

void ShowPrinterError(std::string_view reason) {
  const std::string shown(reason.substr(0, kReasonLength));
  screen::OpenMessageWindow(kPrinterErrorArea, screen::Colours().alert,
                            {{11, kPrinterError}, {12, shown}, {13, kPrinterErrorKey}});
  console::ErrorBeep();
  console::WaitForAnyKey();
  console::CloseWindow();
}

void ShowFileCreated() {
  screen::ShowTimedMessage(kFileCreatedArea, screen::Colours().notice,
                           {{11, "File created"}, {13, "Press any key to continue"}});
}

std::string_view PreparedText(PrintKind kind) {
  switch (kind) {
    case PrintKind::kAddressBook:
    case PrintKind::kPhoneBook:
      return " Card(s) prepared.";
    case PrintKind::kPostCards:
      return " Post Card(s) prepared.";
    case PrintKind::kIndexCards:
      return " Index Card(s) prepared.";
    default:
      return " Envelope(s) prepared.";
  }
}

void LoadJobCard(std::int32_t record) { cardfile::ReadCard(record); }

std::int32_t NextJobCard() { return storage::NextInList(Job().print_list); }

bool EachCopy(const std::function<bool()>& form) {
  PrintJob& job = Job();
  bool going = form();
  while (going && job.copies > 1 && job.copy_counter < job.copies) {
    ++job.copy_counter;
    going = form();
  }
  ++job.card_counter;
  job.copy_counter = 1;
  return going;
}

void ShowProgress(std::string_view what) {
  const PrintJob& job = Job();
  const std::uint8_t notice = screen::Colours().notice;
  console::ClearRow(23, 21, 59, notice);
  console::WriteCentred(
      23, std::string(what) + std::to_string(job.card_counter) + " of " + std::to_string(job.job_count),
      notice);
}

bool OutputStillGood() {
  PrintJob& job = Job();
  if (job.output.IoResult() == 0) return true;
  if (job.output.IsFile()) {
    job.output.ReportFileFailure();
    return false;
  }
  job.output.Close();
  if (Remembered().destination == Destination::kPrinter) ShowPrinterError(job.output.PortFailure());
  return false;
}

void EndJob() {
  PrintJob& job = Job();
  job.output.Close();
  storage::ClearList(job.print_list);
  storage::ClearList(job.index_order_list);
  storage::ClearList(job.tagged_list);
  console::CloseWindowsTo(job.window_depth);
  console::SetOutputColour(screen::Colours().screen);
  console::SetOutputWindow(1, 1, 80, 25);
}

}  // namespace print
