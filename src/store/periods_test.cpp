/*
 * Checks the period functions against tables whose rows give one period in both text forms, each
 * with the result expected. The rows cover a step inside a year, the change of year, the wrap
 * between the years 99 and 00, and texts that must give an empty string.
 */
#include "store/periods.h"

#include <gtest/gtest.h>

namespace store {
namespace {

// The month before, across January and the year "00", in both forms; a
// text that names no month gives none.
TEST(StorePeriods, MonthBefore) {
  struct Row {
    const char* bmr;
    const char* before;
    const char* hh;
    const char* hh_before;
  };
  const Row rows[] = {
      {"03.14", "02.14", "14\\03", "14\\02"},
      {"01.14", "12.13", "14\\01", "13\\12"},
      {"12.14", "11.14", "14\\12", "14\\11"},
      {"01.00", "12.99", "00\\01", "99\\12"},
      {"10.09", "09.09", "09\\10", "09\\09"},
      {"00.14", "", "14\\00", ""},
      {"13.14", "", "14\\13", ""},
      {"3.14", "", "14\\3", ""},
      {"", "", "", ""},
      {"ab.cd", "", "cd\\ab", ""},
  };
  // The input is printed with a failure, because the rows share these two expectations and the
  // line number alone would not tell them apart.
  for (const Row& r : rows) {
    EXPECT_EQ(previousPeriod(r.bmr), r.before) << r.bmr;
    EXPECT_EQ(previousPeriodDir(r.hh), r.hh_before) << r.hh;
  }
}

TEST(StorePeriods, MonthAfter) {
  struct Row {
    const char* bmr;
    const char* after;
    const char* hh;
    const char* hh_after;
  };
  const Row rows[] = {
      {"03.14", "04.14", "14\\03", "14\\04"},
      {"12.14", "01.15", "14\\12", "15\\01"},
      {"12.99", "01.00", "99\\12", "00\\01"},
      {"09.09", "10.09", "09\\09", "09\\10"},
      {"13.14", "", "14\\13", ""},
      {"", "", "", ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(nextPeriod(r.bmr), r.after) << r.bmr;
    EXPECT_EQ(nextPeriodDir(r.hh), r.hh_after) << r.hh;
  }
}

}  // namespace
}  // namespace store
