// Labels: kinds 1 and 2 (address labels of 6 and 9 lines) and 3 (shipping
// labels of 18 lines with the "  FROM: " block).
#include "cardfile/card_format.h"
#include "cardfile/card_store.h"
#include "console/field_editor.h"
#include "console/screen_write.h"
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

constexpr std::string_view kAlignLabels = "Align Labels where first line should print";

bool IncludeCompany() { return Printing().remembered.include_company == kYesChoice; }

// Printer and file: every label of the job; false when a write failed.
bool WriteLabels(PrintJob& job) {
  cardfile::Card& card = cardfile::Store().card;
  for (std::int32_t record = job.first_card; record != 0;) {
    LoadJobCard(record);
    cardfile::FormatZip(card);
    const std::string label =
        LabelText(job.kind, card, IncludeCompany(), Printing().remembered.ReturnAddress);
    EachCopy([&] {
      job.output.Write(label);
      return true;
    });
    record = NextJobCard();
    if (!OutputStillGood()) return false;
  }
  return true;
}

// Kinds 1 and 2 on the screen: the labels one after another in a
// scrolling area, without a pause.
void ShowLabels(PrintJob& job) {
  if (job.first_card == 0) return;
  if (!NoticeWaits(kScreenStartArea, {{12, kScreenStartText}})) return;
  const std::uint8_t screen = screen::Colours().screen;
  console::OpenWindow(15, 3, 65, 24, console::Border::kDoubleShadow, screen);
  console::SetOutputColour(screen);
  console::SetOutputWindow(17, 4, 63, 20);
  cardfile::Card& card = cardfile::Store().card;
  for (std::int32_t record = job.first_card; record != 0; record = NextJobCard()) {
    LoadJobCard(record);
    cardfile::FormatZip(card);
    const std::string label = LabelScreenText(card, IncludeCompany());
    EachCopy([&] {
      console::OutputText(label);
      return true;
    });
  }
  console::WriteCentred(22, kAnyKeyText, screen);
  console::WaitForAnyKey();
  console::CloseWindow();
}

// Shipping labels on the screen: one card at a time, its copies below each
// other, with the label number in a box.
void ShowShippingLabels(PrintJob& job) {
  const screen::ColourSet& colours = screen::Colours();
  job.card_counter = 1;
  console::OpenWindow(3, 2, 15, 5, console::Border::kDoubleShadow, colours.notice);
  console::OpenWindow(19, 5, 61, 24, console::Border::kDouble, colours.screen);
  console::OpenWindow(32, 2, 78, 4, console::Border::kDoubleShadow, colours.notice);
  console::WriteCentredBetween(33, 77, 3, kAnyKeyOrEscText, colours.notice);
  console::SetOutputColour(colours.screen);
  console::SetOutputWindow(20, 6, 60, 23);
  cardfile::Card& card = cardfile::Store().card;
  for (std::int32_t record = job.first_card; record != 0; record = NextJobCard()) {
    console::ClearRow(3, 4, 14, colours.notice);
    console::ClearRow(4, 4, 14, colours.notice);
    console::WriteCentredBetween(4, 14, 3, "Label " + std::to_string(job.card_counter), colours.notice);
    console::WriteCentredBetween(4, 14, 4, "of " + std::to_string(job.job_count), colours.notice);
    console::ClearOutput();
    LoadJobCard(record);
    cardfile::FormatZip(card);
    const std::string label = ShippingScreenText(card, IncludeCompany(), Printing().remembered.ReturnAddress);
    EachCopy([&] {
      console::OutputText(label);
      return true;
    });
    if (console::IsCancelKey(console::WaitForAnyKey())) return;
  }
}

void RunLabels(PrintJob& job) {
  const RememberedSettings& kept = Printing().remembered;
  AskCurrentCardOnly();
  if (job.cancelled) return;
  if (kept.current_card_only == kNoChoice) {
    SelectPrintList();
    if (job.cancelled) return;
  }
  ChooseJobCards();
  AskIncludeCompany();
  if (job.cancelled) return;
  if (job.kind == PrintKind::kShippingLabels) {
    EnterReturnAddress();
    if (job.cancelled) return;
  }
  AskCopies();
  if (job.cancelled) return;
  ChooseDestination();
  if (job.cancelled) return;

  switch (kept.destination) {
    case Destination::kPrinter:
      if (StartPrinter(kAlignLabels)) WriteLabels(job);
      break;
    case Destination::kFile:
      PrintToFile([&] { return WriteLabels(job); });
      break;
    case Destination::kScreen:
      if (job.kind == PrintKind::kShippingLabels) {
        ShowShippingLabels(job);
      } else {
        ShowLabels(job);
      }
      break;
  }
}

}  // namespace

void PrintLabels(PrintKind kind) {
  RunLabels(BeginJob(kind));
  EndJob();
}

}  // namespace print
