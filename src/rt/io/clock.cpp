/*
 * Derives the local date and time text from now(), so a clock that overrides now() alone controls
 * both.
 */
#include "rt/io/clock.h"

namespace rt::io {

namespace {
class RealClock : public Clock {
 public:
  std::time_t now() const override { return std::time(nullptr); }
};
}  // namespace

Clock& Clock::real() {
  static RealClock c;
  return c;
}

Date Clock::today() const { return localDate(now()); }

std::string Clock::time() const { return localTime(now()); }

std::time_t FixedClock::at(int y, int m, int d, int hh, int mm, int ss) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = hh;
  tm.tm_min = mm;
  tm.tm_sec = ss;
  // A negative value lets mktime work out whether daylight saving applies.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace rt::io
