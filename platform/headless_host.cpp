#include "platform/headless_host.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/video.h"

namespace platform {
namespace {

constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int year, int month) { return month == 2 && IsLeap(year) ? 29 : kDaysInMonth[month - 1]; }

}  // namespace

HeadlessHost::HeadlessHost() {
  start_.year = 1993;
  start_.month = 1;
  start_.day = 4;
  start_.weekday = 1;
  start_.hour = 10;
}

void HeadlessHost::PushKey(int code) {
  queue_.push_back(Pending{code, std::max(next_due_, millis_)});
  dry_tried_ = false;
}

void HeadlessHost::PushClick(int col, int row, int button) {
  PushKey(button);
  queue_.back().place = ScreenPlace{col, row};
}

void HeadlessHost::PushKeys(std::initializer_list<int> codes) {
  for (int code : codes) PushKey(code);
}

void HeadlessHost::PushText(std::string_view text) {
  for (char ch : text) PushKey(keys::KeyForByte(static_cast<std::uint8_t>(ch)));
}

void HeadlessHost::PushDelay(int ms) {
  const std::uint64_t base = queue_.empty() ? millis_ : std::max(next_due_, millis_);
  next_due_ = base + static_cast<std::uint64_t>(std::max(ms, 0));
}

void HeadlessHost::OnDry(std::function<void()> callback) { on_dry_ = std::move(callback); }

void HeadlessHost::SetNow(const DateTime& now) {
  start_ = now;
  millis_ = 0;
  next_due_ = 0;
}

void HeadlessHost::Advance(int ms) {
  if (ms > 0) millis_ += static_cast<std::uint64_t>(ms);
}

bool HeadlessHost::FrontDue() const { return !queue_.empty() && queue_.front().due <= millis_; }

void HeadlessHost::Present(const VideoState&) { ++presents_; }

bool HeadlessHost::EnsureInput() {
  if (queue_.empty() && on_dry_ && !in_dry_ && !dry_tried_) {
    in_dry_ = true;
    on_dry_();
    in_dry_ = false;
    dry_tried_ = queue_.empty();  // asked once for this empty stretch
  }
  return !queue_.empty();
}

bool HeadlessHost::InputClosed() { return !EnsureInput(); }

int HeadlessHost::WaitKey(int timeout_ms) {
  if (!EnsureInput()) return -1;
  if (!FrontDue()) {
    const std::uint64_t limit = millis_ + static_cast<std::uint64_t>(std::max(timeout_ms, 0));
    millis_ = std::min(limit, queue_.front().due);
    if (!FrontDue()) return -1;
  }
  const int code = queue_.front().code;
  SetClickPlace(queue_.front().place);
  queue_.pop_front();
  return code;
}

bool HeadlessHost::KeyWaiting() { return FrontDue(); }

void HeadlessHost::FlushKeys() {
  while (FrontDue()) queue_.pop_front();
}

void HeadlessHost::Sleep(int ms) { Advance(ms); }

DateTime HeadlessHost::Now() {
  DateTime dt = start_;
  std::uint64_t total_ms = static_cast<std::uint64_t>(dt.hundredths) * 10 + millis_;
  dt.hundredths = static_cast<int>(total_ms % 1000 / 10);
  std::uint64_t seconds = static_cast<std::uint64_t>(dt.second) + total_ms / 1000;
  dt.second = static_cast<int>(seconds % 60);
  std::uint64_t minutes = static_cast<std::uint64_t>(dt.minute) + seconds / 60;
  dt.minute = static_cast<int>(minutes % 60);
  std::uint64_t hours = static_cast<std::uint64_t>(dt.hour) + minutes / 60;
  dt.hour = static_cast<int>(hours % 24);
  std::uint64_t days = hours / 24;
  while (days > 0) {
    --days;
    dt.weekday = (dt.weekday + 1) % 7;
    if (++dt.day > DaysIn(dt.year, dt.month)) {
      dt.day = 1;
      if (++dt.month > 12) {
        dt.month = 1;
        ++dt.year;
      }
    }
  }
  return dt;
}

std::string HeadlessHost::Row(int row) const { return Text(1, row, kScreenCols); }

std::string HeadlessHost::Text(int col, int row, int length) const {
  std::string out;
  for (int c = col; c < col + length && c <= kScreenCols; ++c) {
    out += Cp437ToUtf8(GetCell(c, row).ch);
  }
  return out;
}

std::uint8_t HeadlessHost::Char(int col, int row) const { return GetCell(col, row).ch; }

std::uint8_t HeadlessHost::Attr(int col, int row) const { return GetCell(col, row).attr; }

std::string HeadlessHost::Dump() const {
  std::string out;
  for (int row = 1; row <= kScreenRows; ++row) {
    out += Row(row);
    out += '\n';
  }
  return out;
}

ScopedHeadlessHost::ScopedHeadlessHost() {
  ResetVideo();
  SetColourDisplay(true);
  SetHost(&host_);
}

ScopedHeadlessHost::~ScopedHeadlessHost() { SetHost(nullptr); }

}  // namespace platform
