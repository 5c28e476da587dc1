// Envelopes (kinds 4 to 6) and post cards (kind 9): single forms, each
// shown as a picture first and, when the user asked for it, waited for
// until it is aligned in the printer. The printer is checked and opened
// again before every form, and each form is closed as its own job.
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
constexpr WindowArea kPromptArea{3, 2, 79, 5};
constexpr std::string_view kAlignKeys =
    "Press \"Esc\" to quit, or Turn printer on and press any other key to continue";

std::string_view AlignText(PrintKind kind) {
  switch (kind) {
    case PrintKind::kPostCards:
      return "Align Post Card so top is at printer head";
    case PrintKind::kIndexCards:
      return "Align Index Card so top is at printer head";
    default:
      return "Align Envelope so top is at printer head";
  }
}

void OpenBox(const WindowArea& a, console::Border border, std::uint8_t attr) {
  console::OpenWindow(a.x1, a.y1, a.x2, a.y2, border, attr);
}

}  // namespace

bool AlignFormPrompt(PrintKind kind) {
  PrintJob& job = Printing().job;
  if (job.pause_between_forms != kYesChoice) return true;
  const std::uint8_t notice = screen::Colours().notice;
  OpenBox(kPromptArea, console::Border::kDoubleShadow, notice);
  console::WriteCentred(3, AlignText(kind), notice);
  console::WriteText(4, 4, kAlignKeys, notice);
  const int key = console::WaitForAnyKey();
  console::CloseWindow();
  if (console::IsCancelKey(key)) job.cancelled = true;
  return !job.cancelled;
}

void WriteFormBody(PrintKind kind) {
  PrintJob& job = Printing().job;
  const RememberedSettings& kept = Printing().remembered;
  cardfile::Card& card = cardfile::Store().card;
  if (!(kind == PrintKind::kPostCards && job.side == kBackSide)) cardfile::FormatZip(card);
  job.output.Write(FormBodyText(kind, job.side, card, kept.include_company == kYesChoice,
                                kept.return_address_wanted == kYesChoice, kept.ReturnAddress));
}

namespace {

bool FormOfCard(PrintJob& job) {
  const RememberedSettings& kept = Printing().remembered;
  if (job.side == kFrontSide) {
    EnvelopePreview(kept.ReturnAddress, kept.include_company == kYesChoice,
                    kept.return_address_wanted == kYesChoice);
  } else {
    CardBackPreview();
  }
  if (!AlignFormPrompt(job.kind)) return false;
  switch (kept.destination) {
    case Destination::kPrinter:
      if (!PrinterReadyOrSaid(kept.port)) return false;
      // Each form is a job of its own, finished before the printer is asked
      // again (the print service's connection carries one at a time).
      job.output.OpenPort(kept.port);
      WriteFormBody(job.kind);
      job.output.Close();
      break;
    case Destination::kFile:
      WriteFormBody(job.kind);
      break;
    case Destination::kScreen:
      break;  // the picture is the output
  }
  return true;
}

void RunForms(PrintJob& job) {
  const RememberedSettings& kept = Printing().remembered;
  AskCurrentCardOnly(job.kind == PrintKind::kPostCards);
  if (job.cancelled) return;
  if (kept.current_card_only == kNoChoice) {
    SelectPrintList();
    if (job.cancelled) return;
  }
  AskCopies();
  if (job.cancelled) return;
  if (job.side == kFrontSide) {
    AskIncludeCompany();
    if (job.cancelled) return;
    EnterReturnAddress();
    if (job.cancelled) return;
  }
  ChooseJobCards();
  ChooseDestination();
  if (job.cancelled) return;
  if (kept.destination == Destination::kFile) {
    PrepareOutputFile();
  } else {
    AskPauseBetweenForms();
  }
  if (job.cancelled) return;

  job.card_counter = 1;
  const std::uint8_t notice = screen::Colours().notice;
  OpenBox(kProgressArea, console::Border::kDouble, notice);
  OpenPictureWindow(kPictureArea, notice);
  OpenBox(kPromptArea, console::Border::kDoubleShadow, notice);
  const std::string_view what = job.kind == PrintKind::kPostCards ? "Post Card " : "Envelope ";
  for (std::int32_t record = job.first_card; record != 0;) {
    ShowProgress(what);
    LoadJobCard(record);
    if (!EachCopy([&] { return FormOfCard(job); })) return;
    record = NextJobCard();
    if (!OutputStillGood()) return;
    console::ClearOutput();
  }
  FinishOutputFile();
}

}  // namespace

void PrintForms(PrintKind kind) {
  RunForms(BeginJob(kind));
  EndJob();
}

}  // namespace print
