/*
 * Converts between calendar dates, day numbers and their text forms. Text is split into numbers
 * and passed to fromYmd, the one place that validates a calendar date and computes its day number;
 * the parts and texts are got back through ymd. Day number 0 stands for the empty date, so a
 * conversion that fails returns it instead of an error. fromJulian bypasses the validation.
 */
#include "rt/core/date.h"

#include <cstdio>

namespace rt {

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

Date Date::fromYmd(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return {};
  // Fliegel–Van Flandern, Gregorian calendar.
  int a = (14 - m) / 12;
  // The year is counted from March, so the leap day falls at its end and month lengths follow one
  // formula. For 01.01.2000: a = 1, yy = 6799, mm = 10, and 1 + 306 + 2481635 + 1699 - 67 + 16 -
  // 32045 = 2451545.
  int yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  int32_t jd = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  return fromJulian(jd);
}

void Date::ymd(int& y, int& m, int& d) const {
  if (empty()) {
    y = m = d = 0;
    return;
  }
  // Undoes fromYmd step by step: b counts centuries, dd years within the century, e days since 1
  // March. For 2451545 they are 67, 99 and 306, which gives mm = 10 and so 1 January 2000.
  int32_t a = jd_ + 32044;
  int32_t b = (4 * a + 3) / 146097;
  int32_t c = a - 146097 * b / 4;
  int32_t dd = (4 * c + 3) / 1461;
  int32_t e = c - 1461 * dd / 4;
  int32_t mm = (5 * e + 2) / 153;
  d = e - (153 * mm + 2) / 5 + 1;
  m = mm + 3 - 12 * (mm / 10);
  y = 100 * b + dd - 4800 + mm / 10;
}

int Date::year() const {
  int y, m, d;
  ymd(y, m, d);
  return y;
}
int Date::month() const {
  int y, m, d;
  ymd(y, m, d);
  return m;
}
int Date::day() const {
  int y, m, d;
  ymd(y, m, d);
  return d;
}
// Day 2451545, a Saturday: 2451546 % 7 is 6, plus 1 gives 7.
int Date::dow() const { return empty() ? 0 : static_cast<int>((jd_ + 1) % 7) + 1; }

// Takes digits only, so a sign or an inner blank fails; an empty text fails too, though out is
// then set to 0.
static bool digits(std::string_view s, int& out) {
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return !s.empty();
}

Date Date::fromDtos(std::string_view s) {
  int y, m, d;
  if (s.size() != 8 || !digits(s.substr(0, 4), y) || !digits(s.substr(4, 2), m) ||
      !digits(s.substr(6, 2), d))
    return {};
  return fromYmd(y, m, d);
}

Date Date::fromDtoc(std::string_view s) {
  auto trim = [](std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
  };
  s = trim(s);
  auto p1 = s.find('.');
  if (p1 == std::string_view::npos) return {};
  auto p2 = s.find('.', p1 + 1);
  if (p2 == std::string_view::npos) return {};
  int d, m, y;
  auto ys = trim(s.substr(p2 + 1));
  if (!digits(trim(s.substr(0, p1)), d) || !digits(trim(s.substr(p1 + 1, p2 - p1 - 1)), m) ||
      !digits(ys, y))
    return {};
  // "99" becomes 1999, "14" becomes 2014 and "5" becomes 2005; a year of three or more digits is
  // taken as written.
  if (ys.size() <= 2) y += (y >= 90 && y <= 99) ? 1900 : 2000;
  return fromYmd(y, m, d);
}

std::string Date::dtos() const {
  if (empty()) return std::string(8, ' ');
  int y, m, d;
  ymd(y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return buf;
}

std::string Date::dtoc() const {
  if (empty()) return "  .  .    ";
  int y, m, d;
  ymd(y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d, m, y);
  return buf;
}

namespace {
std::tm local(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}
}  // namespace

Date localDate(std::time_t t) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return Date();
  return Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string localTime(std::time_t t) {
  const std::tm tm = local(t);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace rt
