#include "console/date_time_text.h"

#include <array>
#include <cstdio>

namespace console {
namespace {

constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonths = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};

std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value % 100);
  return text;
}

}  // namespace

std::string WeekdayName(int weekday) {
  if (weekday < 0 || weekday >= static_cast<int>(kWeekdays.size())) return {};
  return kWeekdays[static_cast<std::size_t>(weekday)];
}

std::string MonthName(int month) {
  if (month < 1 || month > static_cast<int>(kMonths.size())) return {};
  return kMonths[static_cast<std::size_t>(month - 1)];
}

std::string DateText(const platform::DateTime& when) {
  return WeekdayName(when.weekday) + " " + MonthName(when.month) + " " + std::to_string(when.day) + ", " +
         std::to_string(when.year);
}

std::string DateText() { return DateText(platform::Now()); }

std::string TimeText(const platform::DateTime& when) {
  std::string hours;
  if (when.hour >= 13) {
    hours = std::to_string(when.hour - 12);
    if (hours.size() < 2) hours.insert(0, 1, ' ');
  } else {
    hours = std::to_string(when.hour);
  }
  return hours + ":" + TwoDigits(when.minute) + ":" + TwoDigits(when.second) +
         (when.hour < 12 ? " a.m." : " p.m.");
}

std::string TimeText() { return TimeText(platform::Now()); }

}  // namespace console
