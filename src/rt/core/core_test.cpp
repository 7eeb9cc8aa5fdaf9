/*
 * Pins down the core's date, text and value rules with tables of inputs and expected results.
 * Dates go through the day number and both text forms and back, so an error in either direction
 * shows. The text and value cases sit on the edges: blanks, empty strings, halves, signs and
 * widths that are too small.
 */
#include <gtest/gtest.h>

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
  const Case cases[] = {
      {2000, 1, 1, 2451545, "20000101", "01.01.2000"},
      {2024, 2, 29, 2460370, "20240229", "29.02.2024"},
      {1999, 12, 31, 2451544, "19991231", "31.12.1999"},
      {1900, 3, 1, 2415080, "19000301", "01.03.1900"},
  };
  // The rows sit on calendar edges: a leap day, a year's end with the day that follows it, and 1
  // March 1900, which comes right after 28 February because 1900 is no leap year.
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

TEST(CoreDate, EmptyAndInvalid) {
  // "20230230" has the right length but names no real day; "2023130" is one digit short.
  for (const char* s : {"        ", "20230230", "2023130", "abcdefgh", "00000000"})
    EXPECT_TRUE(Date::fromDtos(s).empty()) << s;
  for (const char* s : {"  .  .    ", "31.04.2023", "1.2", ""})
    EXPECT_TRUE(Date::fromDtoc(s).empty()) << s;
  EXPECT_EQ(Date().dtos(), "        ");
  EXPECT_EQ(Date().dtoc(), "  .  .    ");
  EXPECT_EQ(Date::fromDtoc("05.03.99"), Date::fromYmd(1999, 3, 5));
  EXPECT_EQ(Date::fromDtoc("05.03.14"), Date::fromYmd(2014, 3, 5));
  // Adding to the empty date leaves it empty instead of giving day number 5.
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
  const Case cases[] = {
      {"ABC", "AB", true, false}, {"AB", "ABC", false, false}, {"AB", "", true, false},
      {"", "", true, true},       {"AB ", "AB", true, false}, {"AB", "AB ", false, false},
      {"FV ", "FV ", true, true}, {"FV ", "FZ", false, false},
  };
  for (const auto& c : cases) {
    // A trailing blank is a byte like any other: "AB " begins with "AB", but "AB" does not begin
    // with "AB ".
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
  const Case cases[] = {
      {-1.5, 8, 2, "   -1.50"}, {-0.5, 7, 2, "  -0.50"}, {12.345, 8, 2, "   12.35"},
      {2.675, 6, 2, "  2.67"},   {1234567, 6, 0, "******"}, {0, 3, 0, "  0"},
      {-2.5, 4, 0, "  -3"},
  };
  // 1234567 needs seven places, so width 6 gives six stars; -2.5 goes away from zero to -3.
  for (const auto& c : cases) EXPECT_EQ(strNum(c.x, c.len, c.dec), c.out) << c.x;
  EXPECT_EQ(upperAscii("za\xBE\xA5"), "ZA\xBE\xA5");  // Polish bytes keep their case
  EXPECT_EQ(padRight("ab", 4), "ab  ");
  EXPECT_EQ(padLeft("abcdef", 3), "abc");
  EXPECT_EQ(trimAll("  a b  "), "a b");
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
  EXPECT_EQ(Value("x").num(), 0.0);
}

}  // namespace
}  // namespace rt
