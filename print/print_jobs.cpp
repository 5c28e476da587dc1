#include "print/print_jobs.h"

namespace print {

void RunPrintJob(int sub_entry) {
  if (sub_entry < 1 || sub_entry > 10) return;
  const auto kind = static_cast<PrintKind>(sub_entry);
  switch (kind) {
    case PrintKind::kLabelsSmall:
    case PrintKind::kLabelsLarge:
    case PrintKind::kShippingLabels:
      PrintLabels(kind);
      break;
    case PrintKind::kBusinessEnvelopes:
    case PrintKind::kSmallEnvelopes:
    case PrintKind::kChristmasEnvelopes:
    case PrintKind::kPostCards:
      PrintForms(kind);
      break;
    case PrintKind::kAddressBook:
    case PrintKind::kPhoneBook:
      PrintBooks(kind);
      break;
    case PrintKind::kIndexCards:
      PrintIndexCards();
      break;
  }
}

}  // namespace print
