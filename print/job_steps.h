// The steps every print job shares: the questions that choose the cards,
// the options and the destination; the printer check; the loading of the
// job's cards; the notices; and the clean-up.
//
// Every question step works on the job of Printing() and sets its cancelled
// flag when the user answers with Esc or the right mouse button; the
// drivers test the flag after each step. Remembered answers are offered
// again (highlighted, or as the text to edit) by the next job.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "print/print_state.h"
#include "print/print_windows.h"
#include "screen/output_file.h"

namespace print {

// Texts that several jobs show.
inline constexpr std::string_view kScreenStartText = "Press Esc to quit or press any other key to contuine ";
inline constexpr std::string_view kAnyKeyText = "Press any key to continue";
inline constexpr std::string_view kAnyKeyOrEscText = "Press any key to continue or \"ESC\" to Abort";
inline constexpr WindowArea kScreenStartArea{10, 10, 70, 14};

// "Print Current Card only? "; with the side question ("Which side of card
// to print? ") after it unless it was cancelled.
void AskCurrentCardOnly(bool with_side = false);
// The tagged cards in the order of the index the user chooses.
void SelectPrintList();
// After "Print Current Card only?": the job's first card and its count,
// from the print list when it is used (an empty list counts 1), else the
// card shown.
void ChooseJobCards();
void AskCopies();
void AskIncludeCompany();
// The return address, its preview (the centred lines for shipping labels,
// the envelope picture for envelopes and post cards) and its confirmation.
void EnterReturnAddress();
void AskPauseBetweenForms();
// The destination, then the port or the file name.
void ChooseDestination();
// The file destination's notice, the overwrite question and the creation
// of the file (screen/output_file.h): a name that cannot be used is said and
// asked for again.
void PrepareOutputFile();

// The printer destination's start: the port opened, the alignment prompt
// (none for an empty `align`) and the printer check. False when the job is
// to end: Esc at the prompt, or a printer not ready (after the printer
// error).
bool StartPrinter(std::string_view align);
// The file destination: PrepareOutputFile, then `write` (false when it
// stopped), then, when all was written, the file closed and the "File
// created" notice.
void PrintToFile(const std::function<bool()>& write);
// The file destination's file closed after the last form; a failure (the
// last block could not be written) removes it and says so. False then.
bool FinishOutputFile();

// The port's printer answers ready; `reason` (when given) says why not.
bool PrinterReady(int port, std::string* reason = nullptr);
// PrinterReady, or else the printer error with its reason.
bool PrinterReadyOrSaid(int port);
// The printer error window, with the reason (when known) on its second line.
void ShowPrinterError(std::string_view reason = {});
// "File created", closed by a key or after the timed wait.
void ShowFileCreated();

// The "prepared" text of the destination dialog for a kind.
std::string_view PreparedText(PrintKind kind);
// The drive message of PrepareOutputFile for an output name.
using screen::DestinationNotice;

// Loads the card into `Card` as the job reads it (a card cleared first).
void LoadJobCard(std::int32_t record);
// The card after the one being printed: the next of the print list, none
// when only the current card prints.
std::int32_t NextJobCard();

// The form of the card once, and again for each further copy, with the
// copy counter counting; `form` returns false to stop the job. Then the card
// counter goes on and the copy counter is back at 1. False when stopped.
bool EachCopy(const std::function<bool()>& form);

// `what` + the card counter + " of " + the job count, centred on row 23 in
// the progress window.
void ShowProgress(std::string_view what);

// After the forms of a card: the output's I/O result. A failure stops the
// job: the output is closed (a printer's failure is shown with the printer
// error, a file's with its own window, the part written removed). True
// while the job may go on.
bool OutputStillGood();

// The clean-up of every job, whichever way it ended: the output closed, the
// lists cleared, the windows it left closed, the text colours and the
// output window back to the screen colours and the whole screen.
void EndJob();

}  // namespace print
