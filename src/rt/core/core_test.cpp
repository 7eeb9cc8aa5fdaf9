/*
 * Checks the date, text and value primitives against tables of known answers, with no fixture and
 * no files. The date tests turn a day into its number and both text forms and back again, so an
 * error in either direction shows. The text tests give one input to paired rules, begins-with
 * against exact and folded against exact case, and expect a separate answer from each. Failure
 * messages carry the row's own text, because a whole table shares one assertion line.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "rt/core/date.h"
#include "rt/core/value.h"
#include "rt/core/xtext.h"

namespace rt {
namespace {

TEST(CoreDate, TextFormsAndJulian) {
  struct Case {
    int y, m, d;
    int32_t jd;
    const char* dtos;
    const char* dtoc;
  };
  // Chosen around the leap rules and a turn of the century: 31.12.1999 must be exactly one less
  // than 01.01.2000 (2451544 and 2451545), and 1900 is a century year without a 29 February.
  const Case cases[] = {
      {2000, 1, 1, 2451545, "20000101", "01.01.2000"},
      {2024, 2, 29, 2460370, "20240229", "29.02.2024"},
      {1999, 12, 31, 2451544, "19991231", "31.12.1999"},
      {1900, 3, 1, 2415080, "19000301", "01.03.1900"},
  };
  for (const auto& c : cases) {
    Date d = Date::fromYmd(c.y, c.m, c.d);
    EXPECT_EQ(d.julian(), c.jd) << c.dtos;
    EXPECT_EQ(d.dtos(), c.dtos);
    EXPECT_EQ(d.dtoc(), c.dtoc);
    EXPECT_EQ(Date::fromDtos(c.dtos), d);
    EXPECT_EQ(Date::fromDtoc(c.dtoc), d);
    EXPECT_EQ(Date::fromJulian(c.jd).year(), c.y);
  }
}

// A moment given in local time reads back as that day and time, on both
// sides of midnight at the turn of a month and of a year.
TEST(CoreDate, LocalDateAndTimeOfAMoment) {
  struct Row {
    int y, m, d, hh, mm, ss;
    const char* date;
    const char* time;
  };
  const Row rows[] = {
      {2013, 12, 31, 23, 59, 59, "31.12.2013", "23:59:59"},
      {2014, 1, 1, 0, 0, 0, "01.01.2014", "00:00:00"},
      {2024, 2, 29, 12, 5, 9, "29.02.2024", "12:05:09"},
      {2024, 3, 1, 0, 0, 1, "01.03.2024", "00:00:01"},
  };
  for (const Row& r : rows) {
    std::tm tm{};
    tm.tm_year = r.y - 1900;
    tm.tm_mon = r.m - 1;
    tm.tm_mday = r.d;
    tm.tm_hour = r.hh;
    tm.tm_min = r.mm;
    tm.tm_sec = r.ss;
    // With -1 mktime works out from the zone's own rules whether summer time applies, so the hour
    // given here is the wall clock hour that localTime has to read back.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    EXPECT_EQ(localDate(t).dtoc(), r.date) << r.date;
    EXPECT_EQ(localTime(t), r.time) << r.date;
  }
}

TEST(CoreDate, EmptyAndInvalid) {
  // Each fails at a different check: blanks and letters are not digits, "2023130" is a byte short,
  // 30 February passes the digit test but not the calendar, and "00000000" has year 0, below the
  // range fromYmd takes.
  for (const char* s : {"        ", "20230230", "2023130", "abcdefgh", "00000000"})
    EXPECT_TRUE(Date::fromDtos(s).empty()) << s;
  // "1.2" lacks the second dot. The blank form does have both, but nothing stands between them,
  // and an empty part is no number.
  for (const char* s : {"  .  .    ", "31.04.2023", "1.2", ""})
    EXPECT_TRUE(Date::fromDtoc(s).empty()) << s;
  EXPECT_EQ(Date().dtos(), "        ");
  EXPECT_EQ(Date().dtoc(), "  .  .    ");
  EXPECT_EQ(Date::fromDtoc("05.03.99"), Date::fromYmd(1999, 3, 5));
  EXPECT_EQ(Date::fromDtoc("05.03.14"), Date::fromYmd(2014, 3, 5));
  // Adding to the empty date must leave it empty; plain arithmetic on its 0 would give day number
  // 5, a real date.
  EXPECT_EQ((Date() + 5).empty(), true);
  EXPECT_EQ(Date::fromYmd(2024, 2, 28) + 1, Date::fromYmd(2024, 2, 29));
  EXPECT_EQ(Date::fromYmd(2026, 12, 15).dow(), 3);  // a Tuesday
}

TEST(CoreText, BeginsWithAndExact) {
  struct Case {
    const char* a;
    const char* b;
    bool begins, exact;
  };
  // Trailing blanks count under both rules: "AB " begins with "AB", but "AB" does not begin with
  // "AB ".
  const Case cases[] = {
      {"ABC", "AB", true, false}, {"AB", "ABC", false, false}, {"AB", "", true, false},
      {"", "", true, true},       {"AB ", "AB", true, false},  {"AB", "AB ", false, false},
      {"FV ", "FV ", true, true}, {"FV ", "FZ", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(beginsEq(c.a, c.b), c.begins) << c.a << "|" << c.b;
    EXPECT_EQ(exactEq(c.a, c.b), c.exact) << c.a << "|" << c.b;
  }
}

TEST(CoreText, NumbersToText) {
  struct Case {
    double x;
    int len, dec;
    const char* out;
  };
  // 12.345 is held slightly above the tie and rounds up, 2.675 slightly below and rounds down.
  // -2.5 is an exact tie and goes away from zero, and seven digits in a width of six become stars.
  const Case cases[] = {
      {-1.5, 8, 2, "   -1.50"}, {-0.5, 7, 2, "  -0.50"},   {12.345, 8, 2, "   12.35"},
      {2.675, 6, 2, "  2.67"},  {1234567, 6, 0, "******"}, {0, 3, 0, "  0"},
      {-2.5, 4, 0, "  -3"},
  };
  for (const auto& c : cases) EXPECT_EQ(strNum(c.x, c.len, c.dec), c.out) << c.x;
  EXPECT_EQ(upperAscii("za\xBE\xA5"), "ZA\xBE\xA5");  // Polish bytes keep their case
  EXPECT_EQ(padRight("ab", 4), "ab  ");
  // A text too long is cut at its end even when padding on the left.
  EXPECT_EQ(padLeft("abcdef", 3), "abc");
  EXPECT_EQ(trimAll("  a b  "), "a b");
}

// '*' and '?' with both case rules: SAVE ALL LIKE folds ASCII letters, the
// file masks compare the names they upper-cased themselves.
TEST(CoreText, WildcardsWithBothCaseRules) {
  struct Row {
    const char* pattern;
    const char* text;
    bool ignoring, exact;
  };
  const Row rows[] = {
      {"J_*", "J_FIRMA", true, true},
      {"J_*", "j_firma", true, false},
      {"j_*", "J_FIRMA", true, false},
      {"J_*", "J_", true, true},
      {"J_*", "JX", false, false},
      {"J_*", "M_J_X", false, false},
      {"*", "ANY", true, true},
      {"*", "", true, true},
      {"", "", true, true},
      {"", "A", false, false},
      {"?_A", "J_A", true, true},
      {"?_A", "_A", false, false},
      {"J?", "J", false, false},
      {"*_OLD", "X_OLD", true, true},
      {"*_OLD", "X_OLDER", false, false},
      {"A*B*C", "AXXBYYC", true, true},
      {"A*B*C", "AXXBYY", false, false},
      {"**X", "ABX", true, true},
      {"J_F*A", "J_FIRMA", true, true},
      {"J_F*A", "J_FIRMB", false, false},
      {"*.TXT", "A.TXT", true, true},
      {"*.TXT", "a.txt", true, false},
      {"?.DBF", "\xA5.DBF", true, true},  // a Polish letter is one character
      {"\xA5*", "\xA4X", false, false},   // and keeps its case
  };
  for (const Row& r : rows) {
    EXPECT_EQ(wildcardMatch(r.pattern, r.text, LetterCase::kIgnoreAscii), r.ignoring)
        << r.pattern << " ~ " << r.text;
    EXPECT_EQ(wildcardMatch(r.pattern, r.text, LetterCase::kExact), r.exact)
        << r.pattern << " ~ " << r.text;
  }
  // Backtracking stays linear: a hostile pattern answers at once.
  EXPECT_FALSE(
      wildcardMatch(std::string(50, '*') + "B", std::string(5000, 'A'), LetterCase::kIgnoreAscii));
}

TEST(CoreValue, EmptyRules) {
  EXPECT_TRUE(Value().empty());
  EXPECT_TRUE(Value("   ").empty());
  EXPECT_FALSE(Value(" x").empty());
  EXPECT_TRUE(Value(0.0).empty());
  EXPECT_TRUE(Value(Date()).empty());
  EXPECT_TRUE(Value(false).empty());
  EXPECT_FALSE(Value(true).empty());
  EXPECT_EQ(Value(3).num(), 3.0);
  // A text is not parsed by num(); it reads as the empty number.
  EXPECT_EQ(Value("x").num(), 0.0);
}

}  // namespace
}  // namespace rt
