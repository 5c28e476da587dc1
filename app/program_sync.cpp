#include "app/program_sync.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "browser/browser_run.h"
#include "console/beeps.h"
#include "console/screen_write.h"
#include "console/timed_wait.h"
#include "platform/exit_chain.h"
#include "platform/video.h"
#include "screen/colours.h"
#include "screen/message_window.h"
#include "sync/card_file_cards.h"
#include "sync/sync_error.h"
#include "sync/sync_run.h"
#include "transfer/vcard_text.h"

namespace app {
namespace {

constexpr std::string_view kSyncingLine = "Syncing the cards with the address book";
constexpr std::string_view kSyncedLine = "The cards are synced with the address book";
constexpr std::string_view kFailedLine = "The sync with the address book failed:";
constexpr std::string_view kSettingsLine = "The sync settings cannot be used:";
constexpr std::string_view kAsTheyAreLine = "The cards here stay as they are.";

constexpr screen::WindowArea kProgressArea = {8, 9, 72, 15};
constexpr int kProgressRow = 13;
constexpr screen::WindowArea kMessageArea = {5, 8, 75, 17};
constexpr screen::WindowArea kSummaryArea = {8, 9, 72, 16};
constexpr int kReasonRow = 12;
constexpr int kReasonRows = 3;
constexpr int kReasonWidth = 66;

// Text from outside (a server's reason, a url, card names) as the screen's
// code page 437 bytes, cut to `width` with "..." at the end.
std::string ScreenText(std::string_view utf8, std::size_t width) {
  int replaced = 0;
  std::string text = transfer::Utf8ToCard(carddav::PrintableText(utf8, 4 * width), replaced);
  if (text.size() > width) text = text.substr(0, width - 3) + "...";
  return text;
}

// `text` in lines of at most `width`, broken at blanks; at most `rows`
// lines, the last one cut with "..." when more is left.
std::vector<std::string> Wrapped(const std::string& text, std::size_t width, int rows) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size() && static_cast<int>(lines.size()) < rows) {
    std::size_t end = at + width;
    if (end >= text.size()) {
      lines.push_back(text.substr(at));
      return lines;
    }
    std::size_t blank = text.rfind(' ', end);
    if (blank == std::string::npos || blank <= at) blank = end;
    lines.push_back(text.substr(at, blank - at));
    at = blank;
    while (at < text.size() && text[at] == ' ') ++at;
  }
  if (at < text.size() && !lines.empty()) {
    std::string& last = lines.back();
    last = last.substr(0, std::min(last.size(), width - 3)) + "...";
  }
  return lines;
}

// The progress window, its line written over as the sync goes on.
class ProgressWindow {
 public:
  ProgressWindow() : window_(kProgressArea, screen::Colours().notice, {{11, kSyncingLine}}) {
    platform::Refresh();
  }
  void Show(const carddav::SyncProgress& progress) {
    const std::uint8_t attr = screen::Colours().notice;
    console::ClearRow(kProgressRow, kProgressArea.x1 + 1, kProgressArea.x2 - 1, attr);
    console::WriteCentred(
        kProgressRow, ScreenText(carddav::ProgressText(progress), kProgressArea.x2 - kProgressArea.x1 - 5),
        attr);
    platform::Refresh();
  }

 private:
  screen::MessageWindow window_;
};

// The error beep, `head` and the reason in the alert colours, until the
// timed wait ends.
void ShowFailure(std::string_view head, const std::string& reason) {
  const std::uint8_t attr = screen::Colours().alert;
  const screen::MessageWindow window(kMessageArea, attr, {{10, head}, {16, kAsTheyAreLine}});
  const std::vector<std::string> lines =
      Wrapped(ScreenText(reason, 4 * kReasonWidth), kReasonWidth, kReasonRows);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    console::WriteCentred(kReasonRow + static_cast<int>(i), lines[i], attr);
  }
  console::ErrorBeep();
  console::TimedWait();
}

std::string Count(int n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// What a sync that moved cards did, until the timed wait ends; at the quit
// only when a card was in conflict or came back.
void ShowSummary(const carddav::SyncSummary& s, bool quitting) {
  const int up = s.sent_new + s.sent_changed;
  const int down = s.got_new + s.got_changed;
  const int conflicts = static_cast<int>(s.conflicts.size());
  const bool notable = conflicts > 0 || !s.came_back.empty();
  if (quitting ? !notable : up + down + s.deleted_here + s.deleted_there == 0 && !notable) return;
  const std::string counts = "Up " + std::to_string(up) + ", down " + std::to_string(down) + ", deleted " +
                             std::to_string(s.deleted_here) + " here and " + std::to_string(s.deleted_there) +
                             " there";
  const std::string conflict_line =
      conflicts == 0 ? std::string()
                     : Count(conflicts, "conflict", "conflicts") + ": ours kept as a new tagged card";
  const int kept = static_cast<int>(s.came_back.size());
  const std::string kept_line =
      kept == 0 ? std::string()
                : Count(kept, "deleted card", "deleted cards") + " kept: changed on the other side";
  const screen::MessageWindow window(kSummaryArea, screen::Colours().notice,
                                     {{11, kSyncedLine}, {13, counts}, {14, conflict_line}, {15, kept_line}});
  console::TimedWait();
}

void SettingsRefused(const std::string& reason) { ShowFailure(kSettingsLine, reason); }

}  // namespace

void SyncInWindow(const carddav::SyncSettings& settings, bool quitting) {
  carddav::SyncRun run;
  {
    ProgressWindow window;
    carddav::SyncState state;
    carddav::StateLoad load;
    carddav::CardFileCards cards(state, load);
    carddav::RunOptions options;
    options.off_terminal = true;
    options.stop = [] { return platform::TerminationRequested(); };
    run = carddav::RunSync(
        settings, cards, state,
        [&window](const carddav::SyncProgress& progress) {
          if (platform::TerminationRequested()) throw carddav::SyncError(std::string(carddav::kStoppedText));
          window.Show(progress);
        },
        options);
  }
  if (run.exit_code != carddav::kSyncDone) {
    ShowFailure(kFailedLine, run.error);
    return;
  }
  ShowSummary(run.summary, quitting);
}

void SetUpProgramSync() {
  browser::SetSyncHooks({});
  const std::string file = carddav::SettingsFileName();
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return;  // no settings: no sync
  carddav::SyncSettings settings;
  try {
    settings = carddav::ReadSettings(file);
  } catch (const carddav::SyncError& error) {
    const std::string reason = error.what();
    browser::SetSyncHooks({[reason] { SettingsRefused(reason); }, {}});
    return;
  }
  browser::SyncHooks hooks;
  if (settings.sync_on_start) hooks.after_open = [settings] { SyncInWindow(settings, false); };
  if (settings.sync_on_quit) hooks.at_quit = [settings] { SyncInWindow(settings, true); };
  browser::SetSyncHooks(std::move(hooks));
}

}  // namespace app
