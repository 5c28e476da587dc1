// The state of printing: the settings a job offers again as defaults (kept
// for the life of the program, or of the resident installation), and the
// job being run (set up anew by every job).
//
// A choice value is 1 for the first choice and 2 for the second, as the
// dialogs number them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "print/job_output.h"
#include "storage/record_list.h"

namespace print {

// The Print menu entry, A to J.
enum class PrintKind : int {
  kLabelsSmall = 1,     // "A) Labels 3 1/2 X 15/16"
  kLabelsLarge = 2,     // "B) Labels 4 X 1 7/16"
  kShippingLabels = 3,  // "C) Shipping Labels 4 X 2 15/16"
  kBusinessEnvelopes = 4,
  kSmallEnvelopes = 5,
  kChristmasEnvelopes = 6,
  kAddressBook = 7,
  kPhoneBook = 8,
  kPostCards = 9,
  kIndexCards = 10,
};

inline constexpr int kYesChoice = 1;
inline constexpr int kNoChoice = 2;
inline constexpr int kFrontSide = 1;
inline constexpr int kBackSide = 2;

enum class Destination : int { kPrinter = 1, kFile = 2, kScreen = 3 };

inline constexpr int kReturnLines = 4;
inline constexpr int kReturnLineLength = 60;
using ReturnLines = std::array<std::string, kReturnLines>;

// Offered again by the next job.
struct RememberedSettings {
  int current_card_only = kYesChoice;
  int include_company = kYesChoice;
  int return_address_wanted = kYesChoice;
  ReturnLines ReturnAddress;  // upper case, empty at start
  int return_address_confirmed = kYesChoice;
  Destination destination = Destination::kPrinter;
  int port = 1;  // LPT1..LPT3
};

// The name the file entry starts with, in the capitals the entry once
// turned it into, so that accepting it makes the same file as ever.
inline constexpr std::string_view kDefaultFileName = "REPORT.TXT";

// One job, from the menu choice to its end.
struct PrintJob {
  PrintKind kind = PrintKind::kLabelsSmall;
  int side = kFrontSide;
  int sort_order = 1;                   // 1..9, the entries of the sort list
  long copies = 1;                      // 1..999
  int pause_between_forms = kNoChoice;  // kYesChoice only when asked and answered so
  std::string file_name{kDefaultFileName};
  std::string output_name;  // "lpt1".."lpt3", the file name, or "con"
  int overwrite = kNoChoice;
  std::string report_title;
  std::int32_t job_count = 1;
  std::int32_t card_counter = 1;
  std::int32_t copy_counter = 1;
  std::int32_t first_card = 0;
  bool cancelled = false;
  int window_depth = 0;  // the windows open when the job began

  // The print list and the two lists it is made of; the job owns them.
  storage::RecordList print_list;
  storage::RecordList index_order_list;
  storage::RecordList tagged_list;

  JobOutput output;
};

struct PrintState {
  RememberedSettings remembered;
  PrintJob job;
};

// The program-wide state.
PrintState& Printing();
// Forgets every remembered setting and any job (for the start of the
// program and for tests); record lists are emptied without touching files.
void ResetPrintState();

// The job's settings set up for a new job of `kind`: every setting that is
// not remembered back at its default, the counters at 1, the lists cleared.
PrintJob& BeginJob(PrintKind kind);

}  // namespace print
