// The date and time texts of the title row.
//
// DateText: weekday, blank, month, blank, day, comma and blank, year, as in
// "Monday January 4, 1993". TimeText: the twelve-hour clock with " a.m." or
// " p.m." (see the examples at TimeText). Both read a platform::DateTime; the
// overloads without an argument use the clock's current time.
#pragma once

#include <string>

#include "platform/clock.h"

namespace console {

// "Sunday" .. "Saturday" for weekday 0..6 and "January" .. "December" for
// month 1..12; an empty text outside those ranges.
std::string WeekdayName(int weekday);
std::string MonthName(int month);

std::string DateText(const platform::DateTime& when);
std::string DateText();

// Hours 0 to 12 without a leading zero, hours 13 to 23 as the hour minus 12
// padded on the left with a blank to two characters; two-digit minutes and
// seconds; " a.m." before noon, " p.m." from 12:00 on. So:
//   0:05:00  -> "0:05:00 a.m."     9:05:00 -> "9:05:00 a.m."
//   12:00:00 -> "12:00:00 p.m."   13:05:00 -> " 1:05:00 p.m."
// Midnight shows as hour 0, not 12, and the text is 12 or 13 characters long.
std::string TimeText(const platform::DateTime& when);
std::string TimeText();

}  // namespace console
