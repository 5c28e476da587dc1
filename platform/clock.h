// Time of day, date, and every wait of the program.
//
// All waiting goes through Delay(), so the headless host can run a 9.9-second
// timed wait in no real time.
#pragma once

#include <cstdint>

namespace platform {

struct DateTime {
  int year = 1993;
  int month = 1;    // 1..12
  int day = 4;      // 1..31
  int weekday = 1;  // 0 = Sunday .. 6 = Saturday
  int hour = 0;     // 0..23
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

DateTime Now();

// Milliseconds on a clock that only moves forward.
std::uint64_t Millis();

// Waits ms milliseconds (the screen is shown first). Ends the program when a
// termination signal arrived.
void Delay(int ms);

// The real time of day in microseconds, cut to 32 bits: a seed for random
// numbers. It is read from the machine, not the host, so that two runs
// started one after the other (or side by side) get different seeds.
std::uint32_t TimeOfDaySeed();
// From now on TimeOfDaySeed() gives `seed`: for fuzz targets, whose runs
// must take the same paths every time.
void FixTimeOfDaySeed(std::uint32_t seed);

}  // namespace platform
