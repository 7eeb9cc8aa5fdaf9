// Dates as day numbers (Julian Day Number, as in MEM files) with the empty
// date as a value of its own, and their text forms "dd.mm.yyyy" (screens)
// and "yyyymmdd" (tables and keys).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace rt {

class Date {
 public:
  constexpr Date() = default;  // the empty date
  static constexpr Date fromJulian(int32_t jd) {
    Date d;
    d.jd_ = jd;
    return d;
  }
  // Invalid y/m/d give the empty date.
  static Date fromYmd(int y, int m, int d);
  // "yyyymmdd"; blanks or anything invalid give the empty date.
  static Date fromDtos(std::string_view s);
  // "dd.mm.yyyy" (also "dd.mm.yy": 9x is 19xx, else 20xx); invalid gives empty.
  static Date fromDtoc(std::string_view s);

  bool empty() const { return jd_ == 0; }
  int32_t julian() const { return jd_; }
  void ymd(int& y, int& m, int& d) const;  // zeros for the empty date
  int year() const;
  int month() const;
  int day() const;
  int dow() const;  // 1 = Sunday … 7 = Saturday, 0 for empty (as DOW())

  std::string dtos() const;  // "yyyymmdd" or 8 blanks
  std::string dtoc() const;  // "dd.mm.yyyy" or "  .  .    "

  Date operator+(int days) const { return empty() ? *this : fromJulian(jd_ + days); }
  Date operator-(int days) const { return empty() ? *this : fromJulian(jd_ - days); }
  int operator-(Date o) const { return jd_ - o.jd_; }
  auto operator<=>(const Date&) const = default;

 private:
  int32_t jd_ = 0;
};

bool isLeapYear(int y);
int daysInMonth(int y, int m);

// The calendar date and the "hh:mm:ss" of a moment in local time, as the
// clock and the stamps of files show them.
Date localDate(std::time_t t);
std::string localTime(std::time_t t);

}  // namespace rt
