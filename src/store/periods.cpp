/*
 * Steps a period one month forward or back in its two text forms. The public functions check the
 * shape, read both numbers with twoDigits, move them with monthBefore or monthAfter and write them
 * out again; a text that fails a check gives an empty string.
 */
#include "store/periods.h"

#include "shell/base/textutil.h"

namespace store {

namespace {

// Refuses signs and blanks as well as letters; n is left as it was when the text is refused.
bool twoDigits(std::string_view t, int& n) {
  if (t.size() != 2 || t[0] < '0' || t[0] > '9' || t[1] < '0' || t[1] > '9') return false;
  n = (t[0] - '0') * 10 + (t[1] - '0');
  return true;
}

// The month before (rr, mm); false when mm is no month.
bool monthBefore(int& rr, int& mm) {
  if (mm < 1 || mm > 12) return false;
  if (--mm == 0) {
    mm = 12;
    rr = rr == 0 ? 99 : rr - 1;
  }
  return true;
}

bool monthAfter(int& rr, int& mm) {
  if (mm < 1 || mm > 12) return false;
  // From month 12 of year 99 the month wraps to 1 and the year to 0, so "12.99" gives "01.00".
  if (++mm == 13) {
    mm = 1;
    rr = rr == 99 ? 0 : rr + 1;
  }
  return true;
}

}  // namespace

std::string nextPeriod(std::string_view bmr) {
  int mm = 0, rr = 0;
  if (bmr.size() != 5 || bmr[2] != '.' || !twoDigits(bmr.substr(0, 2), mm) ||
      !twoDigits(bmr.substr(3, 2), rr) || !monthAfter(rr, mm))
    return "";
  return shell::STR2(mm) + "." + shell::STR2(rr);
}

std::string nextPeriodDir(std::string_view hh) {
  int rr = 0, mm = 0;
  // Text after the fifth character is ignored here, while the "mm.rr" form must be exactly five
  // long.
  if (hh.size() < 5 || !twoDigits(hh.substr(0, 2), rr) || !twoDigits(hh.substr(3, 2), mm) ||
      !monthAfter(rr, mm))
    return "";
  return shell::STR2(rr) + "\\" + shell::STR2(mm);
}

std::string previousPeriod(std::string_view bmr) {
  int mm = 0, rr = 0;
  if (bmr.size() != 5 || bmr[2] != '.' || !twoDigits(bmr.substr(0, 2), mm) ||
      !twoDigits(bmr.substr(3, 2), rr) || !monthBefore(rr, mm))
    return "";
  return shell::STR2(mm) + "." + shell::STR2(rr);
}

std::string previousPeriodDir(std::string_view hh) {
  int rr = 0, mm = 0;
  if (hh.size() < 5 || !twoDigits(hh.substr(0, 2), rr) || !twoDigits(hh.substr(3, 2), mm) ||
      !monthBefore(rr, mm))
    return "";
  return shell::STR2(rr) + "\\" + shell::STR2(mm);
}

}  // namespace store
