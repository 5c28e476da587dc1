// The print jobs of the Print menu. Each runs one whole job, from its first
// question to its clean-up, and returns to the browse loop; printing reads
// the card file and changes nothing in it.
//
//   PrintLabels      A, B, C: labels of 6 and 9 lines, shipping labels of 18
//   PrintForms       D, E, F: envelopes; I: post cards (front or back)
//   PrintBooks       G: the address book; H: the phone book
//   PrintIndexCards  J: index cards (front or back)
#pragma once

#include "print/print_state.h"

namespace print {

void PrintLabels(PrintKind kind);
void PrintForms(PrintKind kind);
void PrintBooks(PrintKind kind);
void PrintIndexCards();

// The job of the Print menu's sub-entry 1..10; any other number does
// nothing.
void RunPrintJob(int sub_entry);

}  // namespace print
