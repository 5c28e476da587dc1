#include "print/print_state.h"

#include "console/window_stack.h"

namespace print {
namespace {

PrintState g_print;

}  // namespace

PrintState& Printing() { return g_print; }

void ResetPrintState() {
  PrintJob& job = g_print.job;
  job.output.Reset();
  g_print.remembered = RememberedSettings();
  BeginJob(PrintKind::kLabelsSmall);
}

PrintJob& BeginJob(PrintKind kind) {
  PrintJob& job = g_print.job;
  job.output.Reset();
  storage::ClearList(job.print_list);
  storage::ClearList(job.index_order_list);
  storage::ClearList(job.tagged_list);
  job.kind = kind;
  job.side = kFrontSide;
  job.sort_order = 1;
  job.copies = 1;
  job.pause_between_forms = kNoChoice;
  job.file_name = std::string(kDefaultFileName);
  job.output_name.clear();
  job.overwrite = kNoChoice;
  job.report_title.clear();
  job.job_count = 1;
  job.card_counter = 1;
  job.copy_counter = 1;
  job.first_card = 0;
  job.cancelled = false;
  job.window_depth = console::WindowDepth();
  return job;
}

}  // namespace print
