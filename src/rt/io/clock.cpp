/*
 * Turns the seconds given by now() into a local date or time of day, and with FixedClock::at a
 * local date and time back into seconds.
 */
#include "rt/io/clock.h"

#include <cstdio>

namespace rt::io {

namespace {
class RealClock : public Clock {
 public:
  std::time_t now() const override { return std::time(nullptr); }
};

std::tm local(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}
}  // namespace

Clock& Clock::real() {
  static RealClock c;
  return c;
}

Date Clock::today() const {
  std::tm tm = local(now());
  // struct tm counts years from 1900 and months from 0.
  return Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string Clock::time() const {
  std::tm tm = local(now());
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::time_t FixedClock::at(int y, int m, int d, int hh, int mm, int ss) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = hh;
  tm.tm_min = mm;
  tm.tm_sec = ss;
  // A negative value lets mktime find out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace rt::io
