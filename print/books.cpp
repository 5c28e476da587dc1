// The address book (kind 7: a block per card, six to a page) and the phone
// book (kind 8: a condensed line per card, 55 to a page), each under a page
// header with the product name and the user's title; on the screen, the
// report and the scrolling phone list.
#include <algorithm>

#include "cardfile/card_format.h"
#include "cardfile/card_store.h"
#include "console/field_editor.h"
#include "console/screen_write.h"
#include "console/string_prompt.h"
#include "console/text_output.h"
#include "console/timed_wait.h"
#include "console/window_stack.h"
#include "print/form_text.h"
#include "print/job_steps.h"
#include "print/print_jobs.h"
#include "print/print_windows.h"
#include "screen/colours.h"

namespace print {
namespace {

constexpr WindowArea kTitleArea{10, 9, 70, 15};
constexpr std::string_view kTitleText = "Enter a Report Title (if desired)";
constexpr int kTitleLength = 40;
constexpr std::string_view kAlignPaper = "Align paper to top of form";

void LoadFormattedCard(std::int32_t record) {
  LoadJobCard(record);
  cardfile::Card& card = cardfile::Store().card;
  cardfile::FormatZip(card);
  cardfile::FormatPhone(card);
}

void EnterReportTitle(PrintJob& job) {
  const std::uint8_t dialog = screen::Colours().dialog;
  console::OpenWindow(kTitleArea.x1, kTitleArea.y1, kTitleArea.x2, kTitleArea.y2,
                      console::Border::kDoubleShadow, dialog);
  console::WriteCentred(11, kTitleText, dialog);
  console::StringEntry entry;
  entry.col = 20;
  entry.row = 13;
  entry.capacity = kTitleLength;
  entry.upper_case = true;
  // Esc keeps the title as it was, and the job goes on.
  console::EditString(entry, job.report_title);
  console::CloseWindow();
}

bool WriteAddressBook(PrintJob& job) {
  const cardfile::Card& card = cardfile::Store().card;
  std::int32_t record = job.first_card;
  while (record != 0) {
    int cards_on_page = 0;
    job.output.Write(AddressBookPageHeader(job.report_title));
    while (cards_on_page < kAddressBookCardsPerPage && record != 0) {
      ++cards_on_page;
      LoadFormattedCard(record);
      job.output.Write(AddressBookCardText(card));
      record = NextJobCard();
      if (!OutputStillGood()) return false;
    }
    job.output.Write(AddressBookPageEnd());
  }
  return OutputStillGood();
}

bool WritePhoneBook(PrintJob& job) {
  const cardfile::Card& card = cardfile::Store().card;
  std::int32_t record = job.first_card;
  for (;;) {
    job.output.Write(std::string(1, kCondensedOn));
    if (!OutputStillGood()) return false;
    job.output.Write(PhoneBookPageHeader(job.report_title));
    int lines_on_page = kPhoneBookHeaderLines;
    while (record != 0) {
      LoadFormattedCard(record);
      job.output.Write(PhoneBookLine(card));
      ++lines_on_page;
      record = NextJobCard();
      if (!OutputStillGood()) return false;
      if (lines_on_page >= kPhoneBookPageLines && record != 0) break;
    }
    if (record == 0) break;
    job.output.Write(std::string(1, kFormFeed));
  }
  job.output.Write(std::string{kFormFeed, kCondensedOff});
  return OutputStillGood();
}

bool WriteBook(PrintJob& job) {
  return job.kind == PrintKind::kAddressBook ? WriteAddressBook(job) : WritePhoneBook(job);
}

void ShowReport(PrintJob& job) {
  if (job.first_card == 0) return;
  if (!NoticeWaits(kScreenStartArea, {{12, kScreenStartText}})) return;
  const std::uint8_t screen = screen::Colours().screen;
  console::OpenWindow(3, 3, 77, 24, console::Border::kDoubleShadow, screen);
  console::SetOutputColour(screen);
  console::SetOutputWindow(5, 4, 75, 20);
  console::OutputLine(std::string(31, ' ') + "Cardello");
  console::OutputLine(std::string(36, ' ') + "Report");
  console::OutputGoto((80 - static_cast<int>(job.report_title.size())) / 2, console::OutputCursor().row);
  console::OutputLine(job.report_title);
  console::OutputLine();
  console::OutputLine();
  const cardfile::Card& card = cardfile::Store().card;
  for (std::int32_t record = job.first_card; record != 0; record = NextJobCard()) {
    LoadFormattedCard(record);
    console::OutputText(AddressBookScreenCardText(card));
  }
  console::WriteCentred(22, kAnyKeyText, screen);
  console::WaitForAnyKey();
  console::CloseWindow();
}

void ShowPhoneList(PrintJob& job) {
  if (!NoticeWaits(kScreenStartArea, {{12, kScreenStartText}})) return;
  const std::uint8_t screen = screen::Colours().screen;
  console::OpenWindow(1, 1, 80, 25, console::Border::kDouble, screen);
  console::SetOutputColour(screen);
  console::SetOutputWindow(2, 2, 79, 23);
  console::OutputText(PhoneBookScreenHeader(job.report_title));
  const cardfile::Card& card = cardfile::Store().card;
  for (std::int32_t record = job.first_card; record != 0; record = NextJobCard()) {
    LoadFormattedCard(record);
    console::OutputText(PhoneBookScreenLine(card));
  }
  console::WriteCentred(24, kAnyKeyText, screen);
  console::WaitForAnyKey();
  console::CloseWindow();
}

void RunBooks(PrintJob& job) {
  const RememberedSettings& kept = Printing().remembered;
  // A book always prints the tagged cards.
  SelectPrintList();
  if (job.cancelled) return;
  job.first_card = storage::FirstInList(job.print_list);
  job.job_count = std::max<std::int32_t>(1, storage::CountList(job.print_list));
  EnterReportTitle(job);
  ChooseDestination();
  if (job.cancelled) return;

  switch (kept.destination) {
    case Destination::kPrinter:
      if (StartPrinter(kAlignPaper)) WriteBook(job);
      break;
    case Destination::kFile:
      PrintToFile([&] { return WriteBook(job); });
      break;
    case Destination::kScreen:
      if (job.kind == PrintKind::kAddressBook) {
        ShowReport(job);
      } else {
        ShowPhoneList(job);
      }
      break;
  }
}

}  // namespace

void PrintBooks(PrintKind kind) {
  RunBooks(BeginJob(kind));
  EndJob();
}

}  // namespace print
