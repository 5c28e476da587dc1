// Index cards (kind 10): the front (name, phone, address and keywords) or
// the back (the eleven back lines) of each card, 18 lines a side, with a
// picture of each before it is printed.
#include "cardfile/card_format.h"
#include "cardfile/card_store.h"
#include "console/field_editor.h"
#include "console/screen_write.h"
#include "console/text_output.h"
#include "console/timed_wait.h"
#include "console/window_stack.h"
#include "print/form_pictures.h"
#include "print/form_steps.h"
#include "print/form_text.h"
#include "print/job_steps.h"
#include "print/print_jobs.h"
#include "print/print_windows.h"
#include "screen/colours.h"

namespace print {
namespace {

constexpr WindowArea kProgressArea{20, 22, 60, 24};
constexpr WindowArea kPictureArea{9, 8, 71, 20};
constexpr WindowArea kKeysArea{15, 2, 65, 4};
constexpr std::string_view kCardOf = "Card ";

void OpenBox(const WindowArea& a, console::Border border, std::uint8_t attr) {
  console::OpenWindow(a.x1, a.y1, a.x2, a.y2, border, attr);
}

void ShowSide(int side) {
  if (side == kFrontSide) {
    CardFrontPreview();
  } else {
    CardBackPreview();
  }
}

void FormatCard() {
  cardfile::Card& card = cardfile::Store().card;
  cardfile::FormatZip(card);
  cardfile::FormatPhone(card);
}

// Printer and file: each form pictured, aligned when asked, and written.
// False when the job stopped before its end.
bool WriteIndexCards(PrintJob& job) {
  const std::uint8_t notice = screen::Colours().notice;
  OpenBox(kProgressArea, console::Border::kDouble, notice);
  OpenPictureWindow(kPictureArea, notice);
  console::SetOutputColour(notice);
  console::SetOutputWindow(13, 9, 69, 19);
  const cardfile::Card& card = cardfile::Store().card;
  for (std::int32_t record = job.first_card; record != 0;) {
    LoadJobCard(record);
    ShowProgress(kCardOf);
    FormatCard();
    const bool going = EachCopy([&] {
      console::ClearOutput();
      ShowSide(job.side);
      if (!AlignFormPrompt(PrintKind::kIndexCards)) return false;
      job.output.Write(job.side == kFrontSide ? IndexCardFrontText(card) : IndexCardBackText(card));
      return true;
    });
    if (!going) return false;
    record = NextJobCard();
    if (!OutputStillGood()) return false;
  }
  console::CloseWindowsTo(job.window_depth);
  return true;
}

// The screen: each picture waits for a key.
void ShowIndexCards(PrintJob& job) {
  const std::uint8_t notice = screen::Colours().notice;
  OpenBox(kProgressArea, console::Border::kDouble, notice);
  OpenBox(kKeysArea, console::Border::kDoubleShadow, notice);
  console::WriteCentred(3, kAnyKeyOrEscText, notice);
  OpenPictureWindow(kPictureArea, notice);
  console::SetOutputColour(notice);
  console::SetOutputWindow(13, 9, 69, 19);
  for (std::int32_t record = job.first_card; record != 0; record = NextJobCard()) {
    console::ClearOutput();
    LoadJobCard(record);
    FormatCard();
    const bool going = EachCopy([&] {
      if (job.copy_counter > 1) console::ClearOutput();
      ShowSide(job.side);
      // The counter of the card being shown: EachCopy moves it on only after
      // the last copy.
      ShowProgress(kCardOf);
      return !console::IsCancelKey(console::WaitForAnyKey());
    });
    if (!going) return;
  }
}

void RunIndexCards(PrintJob& job) {
  const RememberedSettings& kept = Printing().remembered;
  AskCurrentCardOnly(true);
  if (job.cancelled) return;
  if (kept.current_card_only == kNoChoice) {
    SelectPrintList();
    if (job.cancelled) return;
  }
  ChooseJobCards();
  AskCopies();
  if (job.cancelled) return;
  ChooseDestination();
  if (job.cancelled) return;

  switch (kept.destination) {
    case Destination::kPrinter:
      // Index cards have no alignment prompt here: each form has its own.
      if (!StartPrinter("")) return;
      AskPauseBetweenForms();
      if (!job.cancelled) WriteIndexCards(job);
      break;
    case Destination::kFile:
      PrintToFile([&] { return WriteIndexCards(job); });
      break;
    case Destination::kScreen:
      ShowIndexCards(job);
      break;
  }
}

}  // namespace

void PrintIndexCards() {
  RunIndexCards(BeginJob(PrintKind::kIndexCards));
  EndJob();
}

}  // namespace print
