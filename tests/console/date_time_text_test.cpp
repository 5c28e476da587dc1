#include "console/date_time_text.h"

#include <gtest/gtest.h>

#include "platform/headless_host.h"

namespace {

platform::DateTime At(int hour, int minute, int second) {
  platform::DateTime when;
  when.hour = hour;
  when.minute = minute;
  when.second = second;
  return when;
}

TEST(DateTimeTextTest, TimeTextFollowsTheTwelveHourRules) {
  struct Case {
    int hour, minute, second;
    const char* text;
  };
  const Case cases[] = {
      {0, 5, 0, "0:05:00 a.m."},  // midnight hour shows as 0
      {9, 5, 0, "9:05:00 a.m."},  // no leading zero, no padding
      {10, 0, 7, "10:00:07 a.m."},   {11, 59, 59, "11:59:59 a.m."},
      {12, 0, 0, "12:00:00 p.m."},                                 // noon is p.m. and stays 12
      {12, 30, 9, "12:30:09 p.m."},  {13, 5, 0, " 1:05:00 p.m."},  // afternoon hours padded to two
      {21, 45, 3, " 9:45:03 p.m."},  {22, 0, 0, "10:00:00 p.m."},
      {23, 59, 59, "11:59:59 p.m."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console::TimeText(At(c.hour, c.minute, c.second)), c.text)
        << c.hour << ":" << c.minute << ":" << c.second;
  }
}

TEST(DateTimeTextTest, DateTextNamesWeekdayAndMonth) {
  struct Case {
    int year, month, day, weekday;
    const char* text;
  };
  const Case cases[] = {
      {1993, 1, 4, 1, "Monday January 4, 1993"},      {2000, 2, 29, 2, "Tuesday February 29, 2000"},
      {2024, 12, 31, 2, "Tuesday December 31, 2024"}, {1999, 9, 12, 0, "Sunday September 12, 1999"},
      {2001, 6, 16, 6, "Saturday June 16, 2001"},
  };
  for (const Case& c : cases) {
    platform::DateTime when;
    when.year = c.year;
    when.month = c.month;
    when.day = c.day;
    when.weekday = c.weekday;
    EXPECT_EQ(console::DateText(when), c.text);
  }
}

TEST(DateTimeTextTest, NamesOutsideTheirRangeAreEmpty) {
  EXPECT_EQ(console::WeekdayName(7), "");
  EXPECT_EQ(console::WeekdayName(-1), "");
  EXPECT_EQ(console::MonthName(0), "");
  EXPECT_EQ(console::MonthName(13), "");
}

TEST(DateTimeTextTest, TextsWithoutArgumentReadTheClock) {
  platform::ScopedHeadlessHost host;  // Monday January 4, 1993, 10:00:00
  host->Advance(3 * 3600 * 1000 + 61 * 1000);
  EXPECT_EQ(console::DateText(), "Monday January 4, 1993");
  EXPECT_EQ(console::TimeText(), " 1:01:01 p.m.");
}

}  // namespace
