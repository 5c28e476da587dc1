#include "transfer/import_dialog.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cardfile/card.h"
#include "cardfile/file_names.h"
#include "console/beeps.h"
#include "console/field_editor.h"
#include "console/pick_list.h"
#include "console/prompt_settings.h"
#include "console/screen_write.h"
#include "console/text_output.h"
#include "console/timed_wait.h"
#include "console/window_stack.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "screen/card_view.h"
#include "screen/colours.h"
#include "screen/message_window.h"
#include "storage/file_helpers.h"
#include "transfer/comma_reader.h"
#include "transfer/export_line.h"
#include "transfer/import_columns.h"
#include "transfer/import_line.h"
#include "transfer/import_run.h"
#include "transfer/transfer_dialog.h"
#include "transfer/vcard_import.h"
#include "transfer/vcard_read.h"
#include "transfer/vcard_text.h"

namespace transfer {
namespace {

namespace keys = platform::keys;
using cardfile::CardField;
using screen::Colours;
using screen::MessageWindow;
using screen::WindowArea;
using screen::WindowText;
using screen::WorkNotice;

constexpr WindowArea kImportArea{4, 3, 77, 23};

constexpr std::string_view kFileNamePrompt = "Enter file to Import: ";

constexpr WindowArea kNotFoundArea{20, 9, 60, 15};
constexpr std::string_view kReturnText = "Press any key to return";

constexpr WindowArea kCardelloArea{10, 9, 70, 14};
constexpr std::string_view kAutomaticText = "(Y)es will start the Automatic Conversion procedure";
constexpr std::string_view kCardelloQuestion = "Was this file created by Cardello? (Y/N) ";

constexpr WindowArea kNotCommaArea{15, 9, 65, 15};
constexpr std::string_view kAbortingProcedureText = "Aborting Import procedure";

constexpr WindowArea kBackupArea{20, 10, 60, 14};
constexpr std::string_view kCreatingBackupText = "Creating Backup file";
constexpr WindowArea kBackupFailedArea{20, 9, 60, 15};
constexpr std::string_view kHaltingText = "Halting program!";
constexpr int kBackupFailedBeeps = 3;
constexpr int kBackupFailedWaitMs = 3000;

constexpr std::string_view kDataImportText = "Data Import";
constexpr std::string_view kFieldQuestionText = "of the Import File?";
constexpr int kHintCol1 = 52, kHintCol2 = 75;
constexpr WindowText kHints[] = {{9, "highlight your selection"},
                                 {10, "and press enter"},
                                 {12, "press \"Esc\" to cancel"},
                                 {13, "program"}};
constexpr int kPickCol1 = 28, kPickCol2 = 50, kPickTopRow = 5, kPickLines = 15;
// The column's name from the file's first line, left of the pick list.
constexpr int kColumnNameCol = 7, kColumnNameRow = 12;
constexpr std::size_t kColumnNameWidth = 20;
constexpr WindowArea kCanceledArea{20, 9, 60, 15};
constexpr std::string_view kCanceledText = "Program Canceled";
constexpr std::string_view kReturnLowerText = "press any key to return";

constexpr WindowArea kProgressArea{15, 4, 65, 23};
// These bounds lie inside kProgressArea, which keeps the running list off the window's border.
constexpr int kOutputCol1 = 17, kOutputRow1 = 5, kOutputCol2 = 63, kOutputRow2 = 20;
// The progress list reaches the terminal with its first card, then this
// often while cards go by.
constexpr std::uint64_t kProgressShowMs = 100;

constexpr WindowArea kWritingArea{20, 9, 60, 15};
constexpr std::string_view kWritingLine1 = "Please Wait";
constexpr std::string_view kWritingLine2 = "Writing Data to File";

constexpr WindowArea kSummaryArea{10, 7, 70, 15};
constexpr std::size_t kSummaryWidth = 58;
constexpr std::string_view kConvertedText = "Your data has been converted.";
constexpr std::string_view kContinueText = "press any key to continue";

constexpr WindowArea kAbortArea{10, 9, 70, 15};
constexpr std::string_view kAbortingText = "Aborting Import Procedure";
constexpr int kAbortBeeps = 2;

// kYes keeps the automatic mapping, kNo leads to the column questions and kCancel ends the import.
enum class YesNo { kYes, kNo, kCancel };

// The yes/no entry: the question, then a field of one letter holding the
// answer, `preset` (Y or N) at the start. Y or N (either case) answer at
// once; Enter and the left mouse button take the letter shown; Esc and the
// right mouse button cancel. Any other key is refused with the form beep.
YesNo AskYesNoEntry(int col, int row, std::string_view question, char preset) {
  const console::PromptSettings& prompts = console::Prompts();
  console::WriteText(col, row, question, prompts.prompt_attr);
  const int field = col + static_cast<int>(question.size());
  console::WriteText(field, row, std::string(1, preset), prompts.input_attr);
  const console::SavedCursor cursor = console::SaveCursor();
  platform::SetCursorPos(field, row);
  platform::SetCursorVisible(true);
  YesNo answer = YesNo::kCancel;
  for (bool answered = false; !answered;) {
    const int key = platform::ReadKey();
    answered = true;
    if (key == 'Y' || key == 'y') {
      answer = YesNo::kYes;
    } else if (key == 'N' || key == 'n') {
      answer = YesNo::kNo;
    } else if (key == keys::kEnter || key == keys::kMouseLeftButton) {
      answer = preset == 'N' ? YesNo::kNo : YesNo::kYes;
    } else if (console::IsCancelKey(key)) {
      answer = YesNo::kCancel;
    } else {
      console::FormBeep();
      answered = false;
    }
  }
  console::RestoreCursor(cursor);
  return answer;
}

// A window that waits for any key.
void ShowAndWait(const WindowArea& area, std::uint8_t attr, std::initializer_list<WindowText> lines) {
  // The window is a local object and stays up until the function returns, which is after the key
  // press.
  const MessageWindow window(area, attr, lines);
  console::WaitForAnyKey();
}

// What the progress list shows of a phone and a zip, which are stored bare.
std::string ShownPhone(const std::string& phone) {
  return phone.size() > 1 ? screen::HeaderPhone(phone) : phone;
}

std::string ShownZip(std::string zip) {
  // The hyphen goes in behind the fifth character: "123456789" shows as "12345-6789", while
  // "12345" and a zip that already has its hyphen there stay unchanged. The string is a copy, so
  // the card keeps its bare zip.
  if (zip.size() > 5 && zip[5] != '-') zip.insert(5, 1, '-');
  return zip;
}

// Writes eight lines for a card, the last one blank to part it from the next, into an output
// window of 16 rows. Convert must have set that window first.
void ShowStoredCard(const cardfile::Card& card) {
  const auto get = [&card](CardField field) { return card.Get(field); };
  console::OutputLine("Name    :" + get(CardField::LastName) + ", " + get(CardField::FirstName) + " " +
                      get(CardField::Company));
  console::OutputLine("Address :" + get(CardField::Address1) + " " + get(CardField::Address2));
  console::OutputLine("City,St.:" + get(CardField::City) + ", " + get(CardField::State) + "  " +
                      ShownZip(get(CardField::Zip)));
  console::OutputLine("Notes 1 :" + get(CardField::Note1));
  console::OutputLine("Notes 2 :" + get(CardField::Note2));
  console::OutputLine("Notes 3 :" + get(CardField::Note3));
  console::OutputLine("Phone   :" + ShownPhone(get(CardField::Phone)) + "   Code: " + get(CardField::Code));
  console::OutputLine();
}

// The file as the import reads it: not there, there but not to be read, or
// open.
enum class Opened { kNotFound, kUnreadable, kOpen };

Opened OpenImportFile(const std::string& typed, std::ifstream& in) {
  const std::optional<std::string> name = platform::HostFileName(typed);
  // No host name and an empty one are both reported as a file that is not there.
  if (!name || name->empty()) return Opened::kNotFound;
  std::error_code error;
  // The overload with an error code does not throw; what went wrong is judged from the returned
  // status alone. Links are followed, so a link to a regular file is accepted.
  const std::filesystem::file_status status = std::filesystem::status(*name, error);
  if (!std::filesystem::exists(status)) return Opened::kNotFound;
  // This test comes before the open, because opening a pipe for reading can block until something
  // writes to it.
  if (!std::filesystem::is_regular_file(status)) return Opened::kUnreadable;
  // Binary mode leaves the line ends untouched for ImportLineReader, which tells CR, LF and CR LF
  // apart itself.
  in.open(*name, std::ios::binary);
  return in.is_open() ? Opened::kOpen : Opened::kUnreadable;
}

// The mapping screen for column `column` (its name from the file's first
// line, "" without one), the entry `highlighted` at the start: the field
// code chosen, or nothing when the user cancelled.
std::optional<std::uint8_t> AskColumnField(int column, const std::string& name, std::uint8_t highlighted) {
  const std::uint8_t screen = Colours().screen;
  const std::uint8_t dialog = Colours().dialog;
  console::WriteCentred(4, kDataImportText, screen);
  console::WriteText(7, 9, "What is Field # " + std::to_string(column) + " ", dialog);
  console::WriteText(7, 10, kFieldQuestionText, dialog);
  console::ClearRow(kColumnNameRow, kColumnNameCol, kPickCol1 - 1, screen);
  if (!name.empty()) {
    int replaced = 0;
    std::string shown = "\"" + Utf8ToCard(name, replaced) + "\"";
    if (shown.size() > kColumnNameWidth) shown = shown.substr(0, kColumnNameWidth - 4) + "...\"";
    console::WriteText(kColumnNameCol, kColumnNameRow, shown, dialog);
  }
  for (const WindowText& hint : kHints) {
    console::WriteCentredBetween(kHintCol1, kHintCol2, hint.row, hint.text, screen);
  }
  console::PickListSettings settings;
  settings.visible_lines = kPickLines;
  settings.top_row = kPickTopRow;
  settings.left_col = kPickCol1;
  settings.right_col = kPickCol2;
  settings.esc_allowed = true;
  settings.box_attr = screen;
  const std::vector<std::string> entries(kImportFieldNames.begin(), kImportFieldNames.end());
  const console::PickResult picked = console::PickList(entries, settings, highlighted);
  if (picked.choice == 0) return std::nullopt;
  return static_cast<std::uint8_t>(picked.choice);
}

// The columns of a file the user describes one by one, starting from
// `given` (a first line's names, or nothing read); nothing when the user
// cancelled (after the window that says so). An entry left as it was
// keeps what the names said ("Home City" stays the home address's city);
// "Start Conversion" keeps the rest as it stands.
std::optional<ImportMapping> AskMapping(ImportMapping mapping) {
  const std::size_t columns =
      mapping.header ? mapping.columns.size() : static_cast<std::size_t>(kLineColumns);
  mapping.columns.resize(std::max(mapping.columns.size(), columns));
  for (std::size_t k = 0; k < columns; ++k) {
    const ColumnTarget given = mapping.columns[k];
    const std::uint8_t start = mapping.header ? CodeOfTarget(given) : 1;
    const std::string name = k < mapping.names.size() ? mapping.names[k] : std::string();
    const std::optional<std::uint8_t> code = AskColumnField(static_cast<int>(k) + 1, name, start);
    if (!code) {
      ShowAndWait(kCanceledArea, Colours().notice, {{11, kCanceledText}, {13, kReturnLowerText}});
      return std::nullopt;
    }
    if (*code == kStartConversionCode) break;
    if (!(mapping.header && *code == start)) mapping.columns[k] = TargetOfCode(*code);
  }
  return mapping;
}

// The line of the summary that says what the cards changed or left out;
// "" when nothing.
std::string ChangesLine(const ImportNotes& notes, std::int64_t skipped) {
  std::vector<std::string> parts;
  const auto part = [&parts](std::int64_t count, std::string_view one, std::string_view many) {
    if (count > 0) parts.push_back(std::to_string(count) + " " + std::string(count == 1 ? one : many));
  };
  part(skipped, "card skipped", "cards skipped");
  part(notes.fields_cut, "field cut", "fields cut");
  part(notes.characters_replaced, "character as \"?\"", "characters as \"?\"");
  part(notes.items_not_kept, "item left out", "items left out");
  part(notes.uids_taken, "new UID", "new UIDs");
  std::string line;
  for (const std::string& p : parts) line += (line.empty() ? " " : ", ") + p;
  return line.substr(0, kSummaryWidth);
}

// What a file is to be read as.
struct ImportFile {
  bool vcard = false;
  bool utf8 = false;      // a comma-delimited file in UTF-8
  ImportMapping mapping;  // a comma-delimited file's columns
};

// The conversion with its progress list, the closing write and the summary.
void Convert(std::ifstream& in, const ImportFile& file, ImportRun& run) {
  std::optional<console::ScopedWindow> progress;
  progress.emplace(kProgressArea.x1, kProgressArea.y1, kProgressArea.x2, kProgressArea.y2,
                   console::Border::kDoubleShadow, Colours().screen);
  console::SetOutputColour(Colours().screen);
  console::SetOutputWindow(kOutputCol1, kOutputRow1, kOutputCol2, kOutputRow2);
  const auto end_progress = [&progress] {
    progress.reset();
    console::SetOutputWindow(1, 1, platform::kScreenCols, platform::kScreenRows);
  };
  const auto abort_window = [&end_progress](std::initializer_list<WindowText> lines) {
    for (int i = 0; i < kAbortBeeps; ++i) console::ErrorBeep();
    screen::ShowTimedMessage(kAbortArea, Colours().alert, lines);
    end_progress();
  };

  bool stopped = false;
  bool first = true;
  std::uint64_t shown_at = platform::Millis();
  std::optional<WorkNotice> writing;
  ImportObserver observer;
  observer.card_stored = [&](const cardfile::Card& card, std::int32_t) {
    if (stopped) return;  // the abort window has closed the list
    ShowStoredCard(card);
    if (first || platform::Millis() - shown_at >= kProgressShowMs) {
      platform::Refresh();
      shown_at = platform::Millis();
      first = false;
    }
  };
  observer.line_short = [&](std::int32_t, int) {
    stopped = true;
    abort_window({{11, kTooManyFieldsText}, {13, kAbortingText}});
  };
  observer.line_too_long = [&](std::int32_t) {
    stopped = true;
    abort_window({{11, kLineTooLongText}, {12, kLineLimitText}, {13, kAbortingText}});
  };
  observer.writing = [&] {
    if (stopped) return;
    end_progress();
    writing.emplace(kWritingArea,
                    std::initializer_list<WindowText>{{11, kWritingLine1}, {13, kWritingLine2}});
  };

  std::int64_t skipped = 0;
  if (file.vcard) {
    VCardReader reader(in);
    VCardImportReport report;
    run = ConvertVCardFile(reader, report, observer);
    skipped = report.unfinished_cards.count + report.nameless_cards.count;
  } else {
    CommaRecordReader reader(in);
    run = ConvertImportFile(reader, file.mapping, file.utf8, observer);
  }
  writing.reset();
  end_progress();
  if (run.aborted) return;

  platform::FlushKeyboard();
  const std::string processed = " " + std::to_string(run.lines_read) + " records were processed.";
  const std::string in_file = " There are " + std::to_string(run.last_card) + " records in your data file";
  const MessageWindow window(kSummaryArea, Colours().notice,
                             {{9, kConvertedText}, {10, processed}, {11, in_file}, {13, kContinueText}});
  if (const std::string changes = ChangesLine(run.notes, skipped); !changes.empty())
    console::WriteCentred(12, changes, Colours().notice);
  console::WaitForAnyKey();
}

// Everything between the "Please Wait a Moment." window and the end of the
// import; it returns from wherever the import ends.
void RunImport(ImportRun& run) {
  platform::FlushKeyboard();
  const std::optional<std::string> name = AskFileName(kFileNamePrompt, "");
  if (!name) return;

  std::ifstream in;
  switch (OpenImportFile(*name, in)) {
    case Opened::kNotFound:
      console::ErrorBeep();
      ShowAndWait(kNotFoundArea, Colours().alert, {{11, kFileNotFoundText}, {13, kReturnText}});
      return;
    case Opened::kUnreadable:
      console::ErrorBeep();
      ShowAndWait(kNotFoundArea, Colours().alert, {{11, kFileUnreadableText}, {13, kReturnText}});
      return;
    case Opened::kOpen:
      break;
  }

  // A vCard file needs no question; a comma-delimited file's first line may
  // name its columns.
  ImportFile file;
  file.vcard = LooksLikeVCard(in);
  in.clear();
  in.seekg(0);
  CommaRecord first;
  std::optional<ImportMapping> named;
  if (!file.vcard) {
    file.utf8 = IsUtf8Text(in);
    CommaRecordReader reader(in);
    if (!reader.ReadRecord(first)) first = CommaRecord{};
    std::vector<std::string> names;
    for (const std::string& field : first.fields) names.push_back(file.utf8 ? field : Cp437TextToUtf8(field));
    named = MappingOfHeader(names);
    in.clear();
    in.seekg(0);  // the conversion starts again with the first line
  }

  YesNo automatic = YesNo::kYes;
  if (!file.vcard) {
    platform::FlushKeyboard();
    const MessageWindow window(kCardelloArea, Colours().dialog, {{13, kAutomaticText}});
    automatic = AskYesNoEntry(16, 11, kCardelloQuestion, named ? 'N' : 'Y');
  }
  if (automatic == YesNo::kCancel) return;
  if (!file.vcard && !IsCommaDelimited(first)) {
    screen::ShowRefusal(kNotCommaArea, {{11, kNotCommaDelimitedText}, {13, kAbortingProcedureText}});
    return;
  }

  BackupOutcome backup;
  if (storage::FileExists(cardfile::FileName(cardfile::FileId::CardDat))) {
    const WorkNotice notice(kBackupArea, {{12, kCreatingBackupText}});
    backup = BackUpCardData();
  } else {
    backup = BackUpCardData();
  }
  if (!backup.ok()) {
    for (int i = 0; i < kBackupFailedBeeps; ++i) console::ErrorBeep();
    const MessageWindow window(kBackupFailedArea, Colours().alert,
                               {{11, kBackupFailedText}, {13, kHaltingText}});
    platform::Delay(kBackupFailedWaitMs);
    return;
  }

  if (!file.vcard) {
    // The first line of names is no card, whatever the columns are taken as.
    std::optional<ImportMapping> mapping = AutomaticMapping();
    mapping->header = named.has_value();
    if (automatic == YesNo::kNo) mapping = AskMapping(named ? *named : ImportMapping{});
    if (!mapping) return;
    file.mapping = *mapping;
  }
  Convert(in, file, run);
}

}  // namespace

bool ImportCards(std::shared_ptr<cardfile::HeldKeys>* made_keys) {
  WhilePleaseWait(StartImport);
  ImportRun run;
  {
    const std::uint8_t attr = platform::IsColourDisplay() ? Colours().screen : Colours().dialog;
    const console::ScopedWindow import_window(kImportArea.x1, kImportArea.y1, kImportArea.x2, kImportArea.y2,
                                              console::Border::kDoubleShadow, attr);
    RunImport(run);
  }
  FinishImport(run);
  // The pointer is set on every call that passes one: without a rebuild it becomes null, so the
  // caller cannot be left with keys from an earlier import.
  if (made_keys != nullptr) *made_keys = run.rebuild_after_import ? run.keys : nullptr;
  return run.rebuild_after_import;
}

}  // namespace transfer
