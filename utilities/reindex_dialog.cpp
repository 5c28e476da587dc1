#include "utilities/reindex_dialog.h"

#include <cstdint>

#include "console/screen_write.h"
#include "platform/clock.h"
#include "platform/video.h"
#include "screen/colours.h"
#include "screen/message_window.h"
#include "utilities/rebuild.h"

namespace utilities {
namespace {

constexpr screen::WindowArea kRebuildArea{20, 9, 60, 16};
constexpr std::string_view kFileListText = "Creating file list";
constexpr std::string_view kWhileText = "This may take a while!";
constexpr int kFileRow = 12;
constexpr int kRecordRow = 13;
constexpr int kLineCol1 = 21, kLineCol2 = 59;
constexpr std::uint64_t kRecordShowMs = 100;

}  // namespace

void ShowRebuild(cardfile::HeldKeys* made_keys) {
  const std::uint8_t notice = screen::Colours().notice;
  const screen::WorkNotice window(kRebuildArea,
                                  {{10, kRebuildingText}, {12, kFileListText}, {15, kWhileText}});
  std::uint64_t shown_at = platform::Millis();
  bool file_started = false;
  RebuildIndexes(
      [&](const RebuildEvent& event) {
        switch (event.step) {
          case RebuildStep::kClearFileLine:
            console::ClearRow(kFileRow, kLineCol1, kLineCol2, notice);
            break;
          case RebuildStep::kFileLine:
            console::WriteCentred(kFileRow, event.text, notice);
            platform::Refresh();
            shown_at = platform::Millis();
            file_started = true;
            break;
          case RebuildStep::kRecordLine:
            console::WriteCentred(kRecordRow, event.text, notice);
            if (file_started || platform::Millis() - shown_at >= kRecordShowMs) {
              platform::Refresh();
              shown_at = platform::Millis();
              file_started = false;
            }
            break;
          case RebuildStep::kClearRecordLine:
            console::ClearRow(kRecordRow, kLineCol1, kLineCol2, notice);
            break;
        }
      },
      made_keys);
}

}  // namespace utilities
