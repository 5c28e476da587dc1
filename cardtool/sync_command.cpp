// cardtool sync DIR: the two-way sync of the card file in DIR with the
// CardDAV address book of the sync settings (sync/sync_settings.h), as the
// program runs it at its start and its end. It holds the card file's lock
// as the import does (a card file in use is not touched), makes the card
// file when DIR holds none, and changes it through the card store, each
// stretch of cards saved together with the sync state (CARDSYNC.DAT,
// sync/card_file_cards.h).
//
// The progress goes to the error stream: on a terminal one line that is
// written over, elsewhere (a log, a timer's journal) a line where each stage
// begins and where it ends. The summary goes to the output stream. Exit
// code 0 after a completed sync, 1 when it failed (the reason, the server's
// where it gave one, after "Sync failed: "; what was done before stays done
// and is told), or when the settings cannot be used or the card file is in
// use; 2 for a bad command line.

#include <unistd.h>

#include <iostream>
#include <string>

#include "cardfile/card_store.h"
#include "cardtool/card_dir.h"
#include "cardtool/cardtool.h"
#include "sync/card_file_cards.h"
#include "sync/sync_error.h"
#include "sync/sync_run.h"
#include "sync/sync_settings.h"

namespace cardtool {
namespace {

constexpr std::string_view kDamagedStateText =
    ": the sync state (CARDSYNC.DAT) was damaged: this sync pairs the cards by their UIDs as a first "
    "sync does, and deletes nothing";

// The progress lines on the error stream.
class ProgressLines {
 public:
  ProgressLines(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}
  ~ProgressLines() { Done(); }

  void Show(const carddav::SyncProgress& progress) {
    const std::string text = carddav::ProgressText(progress);
    if (terminal_) {
      // Written over the last one, blanks where it was longer.
      err_ << "\r" << text << std::string(text.size() < width_ ? width_ - text.size() : 0, ' ') << std::flush;
      width_ = text.size();
      return;
    }
    const bool new_stage = !shown_ || progress.phase != last_.phase;
    if (new_stage && pending_) err_ << pending_text_ << "\n";
    pending_ = false;
    if (new_stage || (progress.total > 0 && progress.done == progress.total)) {
      err_ << text << "\n";
    } else {
      pending_ = true;  // the stage's last count is told when it ends
      pending_text_ = text;
    }
    shown_ = true;
    last_ = progress;
  }

  // The last line ends.
  void Done() {
    if (terminal_ && width_ > 0) err_ << "\n";
    if (!terminal_ && pending_) err_ << pending_text_ << "\n";
    width_ = 0;
    pending_ = false;
    err_.flush();
  }

 private:
  std::ostream& err_;
  bool terminal_;
  std::size_t width_ = 0;
  bool shown_ = false;
  carddav::SyncProgress last_;
  bool pending_ = false;
  std::string pending_text_;
};

bool ErrorIsTerminal(std::ostream& err) { return &err == &std::cerr && ::isatty(STDERR_FILENO) == 1; }

bool SomethingDone(const carddav::SyncSummary& s) {
  return s.sent_new + s.sent_changed + s.got_new + s.got_changed + s.deleted_here + s.deleted_there > 0 ||
         !s.conflicts.empty() || !s.came_back.empty();
}

}  // namespace

int SyncCommand(CommandArgs args, std::ostream& out, std::ostream& err) {
  const std::string& dir = args[0];
  if (!CheckCardDir(dir, err)) return kBadArgument;
  carddav::SyncSettings settings;
  try {
    settings = carddav::ReadSettings(carddav::SettingsFileName());
  } catch (const carddav::SyncError& error) {
    err << "cardtool: " << error.what() << "\n";
    return 1;
  }
  return RunOnCardFile(dir, CardAccess::kWrite, err, [&] {
    cardfile::OpenCardFile();
    carddav::SyncState state;
    carddav::StateLoad load;
    carddav::SyncRun run;
    {
      carddav::CardFileCards cards(state, load);
      if (load == carddav::StateLoad::kDamaged) err << "cardtool: " << dir << kDamagedStateText << "\n";
      ProgressLines progress(err, ErrorIsTerminal(err));
      run = carddav::RunSync(settings, cards, state,
                             [&progress](const carddav::SyncProgress& p) { progress.Show(p); });
    }
    // After a failure what was done before it, without the line that says
    // the sync was made.
    const std::vector<std::string> lines = carddav::SummaryLines(run.summary);
    const bool done = run.exit_code == carddav::kSyncDone;
    if (done || SomethingDone(run.summary)) {
      for (std::size_t i = done ? 0 : 1; i < lines.size(); ++i) out << lines[i] << "\n";
    }
    if (run.exit_code != carddav::kSyncDone) {
      err << "cardtool: " << carddav::FailureText(run) << "\n";
      return 1;
    }
    return 0;
  });
}

}  // namespace cardtool
