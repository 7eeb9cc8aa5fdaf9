/*
 * Exercises display formatting and field editing of pictures with tables of cases. The first tests
 * run values through transform() and compare the text, covering numbers, text, dates, logicals and
 * the function letters; then come the picture parser and the letter tables. The remaining tests
 * build an EditMask and check which keys it takes, where the cursor may go, and how buffers are
 * written and read back. Polish letters are written in UTF-8 and converted to CP852 before use,
 * because the code under test works on single bytes.
 */
#include "rt/text/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "rt/core/xtext.h"
#include "rt/text/codepage.h"

namespace rt {
namespace {

// Cases name the picture as the system writes it; the expected text is
// given in UTF-8 where Polish letters appear and compared in CP852.
struct Case {
  Value v;
  const char* picture;
  std::string expected;
  Shape shape = {};
};

void checkAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string got = transform(c.v, c.picture, c.shape);
    EXPECT_EQ(toUtf8(got), toUtf8(c.expected))
        << "picture \"" << c.picture << "\" value " << toUtf8(transform(c.v, ""));
  }
}

TEST(TextPicture, NumbersInTheSystemsMasks) {
  // Commas show the separator rule best: 1234.5 in "9,999,999.99" keeps the comma after the 1,
  // while the one further left gives way to a blank. Blanks at the end of a mask pass through, and
  // a percent sign is a literal.
  checkAll({
      {1234567.5, "9 999 999.99", "1 234 567.50"},
      {1234.5, "9 999 999.99", "    1 234.50"},
      {999.99, "9 999 999.99", "      999.99"},
      {0, "9 999 999.99", "        0.00"},
      {0.5, "999.99", "  0.50"},
      {12.0, "99 999 999.99", "        12.00"},
      {1234567.891, "9999999.999", "1234567.891"},
      {7, "99 999 999 999    ", "             7    "},
      {12345678901.0, "99 999 999 999    ", "12 345 678 901    "},
      {1234567.5, "9,999,999.99", "1,234,567.50"},
      {1234.5, "9,999,999.99", "    1,234.50"},
      {12.34, "99999.9 %", "   12.3 %"},
      {-42, "####", " -42"},
      {5, "999", "  5"},
      {5.7, "999", "  6"},
  });
}

TEST(TextPicture, RoundingFollowsStr) {
  // Half away from zero on the stored double, as STR(): 2.675 is held as
  // 2.67499… and stays 2.67; an exact half goes away from zero.
  checkAll({
      {2.675, "9.99", "2.67"},
      {2.5, "9", "3"},
      {-2.5, "99", "-3"},
      {0.125, "9.99", "0.13"},
      {-0.004, "9.99", "0.00"},  // no negative zero
      {-0.005, "9.99", "-.01"},
  });
  // The mask has eight integer places, a point and two decimals, 11 columns in all, so its output
  // must equal strNum() at width 11 with 2 decimals, byte for byte.
  for (double x : {0.0, 1.0, 1.005, 12.345, -7.125, 99999.995, 1e6 + 0.5}) {
    EXPECT_EQ(transform(x, "99999999.99"), strNum(x, 11, 2)) << x;
  }
}

TEST(TextPicture, NegativeSignFloatsBeforeTheFirstDigit) {
  // In "9 999" the three digits of -123 reach the separator, so the minus takes its place. With
  // one integer place, -0.5 gives up its zero to make room for the sign; with two places both fit.
  checkAll({
      {-1234.5, "9 999 999.99", "   -1 234.50"},
      {-123, "9 999", " -123"},
      {-123, "9,999", " -123"},
      {-5, "999.99", " -5.00"},
      {-0.5, "9.99", "-.50"},
      {-0.5, "99.99", "-0.50"},
      {-999999.99, "9 999 999.99", " -999 999.99"},
  });
}

TEST(TextPicture, NumbersThatDoNotFitShowStars) {
  // The test for fit covers the sign too: -5 has its digit in "9" but no place for the minus.
  // Values from 1e300 up, infinity and NaN go to stars without any digits being laid out.
  checkAll({
      {12345, "999", "***"},
      {1234.5, "99.99", "**.**"},
      {-1234, "9 999", "*****"},  // no room for the sign
      {-5, "9", "*"},
      {12345678.0, "9 999 999.99", "*********.**"},
      {12.34, "9.9 %", "*.* %"},
      {std::numeric_limits<double>::infinity(), "999", "***"},
      {std::nan(""), "99.9", "**.*"},
      {1e300, "999", "***"},
  });
}

TEST(TextPicture, NumberFunctions) {
  // @( and @C add their columns for both signs, so 5 under "@( 999.99" ends in a blank where -5
  // ends in a parenthesis. In the @S2 case the cut comes after layout: four places hold three
  // blanks and the 3, and two blanks remain.
  checkAll({
      {0, "@Z 999.99", "      "},
      {0, "@Z 9 999", "     "},
      {-0.0, "@Z 999", "   "},
      {5, "@Z 999.99", "  5.00"},
      {0.001, "@Z 999.99", "  0.00"},  // only a true zero is blank
      {0, "@Z 99999.9 %", "         "},
      {5, "@B 9 999.99", "5.00    "},
      {-1234.5, "@B 9 999 999.99", "-1 234.50   "},
      {-5, "@( 999.99", " (5.00)"},
      {5, "@( 999.99", "  5.00 "},
      {5, "@C 999.99", "  5.00 CR"},
      {-5, "@C 999.99", " -5.00   "},
      {-5, "@X 999.99", "  5.00 DB"},
      {5, "@X 999.99", "  5.00   "},
      {12.5, "$$$$.99", "$$12.50"},
      {12.5, "***9.99", "**12.50"},
      {1234.5, "**,***.99", "*1,234.50"},
      {3, "@S2 9999", "  "},
      {3, "@z 999", "  3"},  // function letters in either case
  });
}

TEST(TextPicture, NumbersWithoutAMask) {
  // A default shape gives ten integer places, and 1.5 adds a point and two decimals for 13
  // columns; 1234567890123 widens to 14, its digits plus a sign place. With a numeric shape the
  // length is the whole width, so 8 with 2 decimals gives "99999.99".
  checkAll({
      {5, "", "         5"},
      {-5, "", "        -5"},
      {1.5, "", "         1.50"},
      {1234567890123.0, "", " 1234567890123"},
      {5, "", "    5.00", {Type::kNum, 8, 2}},
      {-5, "", "  -5", {Type::kNum, 4, 0}},
      {0, "@Z", "      ", {Type::kNum, 6, 2}},
      {5, "@B", "5.00    ", {Type::kNum, 8, 2}},
      {5, "XX", "         5"},  // a mask without digit places is no mask
  });
}

TEST(TextPicture, Text) {
  // Without @R each mask character uses up one data byte, so the dash in "XX-XX" swallows the c;
  // with @R the data waits. Short data is padded with blanks, and a mask shorter than the data
  // cuts it.
  checkAll({
      {"abc", "", "abc"},
      {"abc", "!!!", "ABC"},
      {"abc", "@!", "ABC"},
      {"abc", "!XX", "Abc"},
      {"abc", "XXXXX", "abc  "},
      {"abcdef", "XXX", "abc"},
      {"abcdef", "XX-XX", "ab-de"},  // the literal takes a data position
      {"abcd", "@R XX-XX", "ab-cd"},
      {"12345", "@R 999.99.99.9999", "123.45.  .    "},
      {"12", "@R 99 lat", "12 lat"},  // lower-case letters are literals
      {"abc", "A!x", "aBx"},
      {"abcdefgh", "@S5", "abcde"},
      {"ab", "@S5", "ab   "},
      {"ab", "@!S4", "AB  "},
      {"pl61 1090", "@S5!!!!!!!!!!", "PL61 "},  // "@S38" + "!"…: no blank, "!" is a function
      {"abcd", "@S2 !!!", "AB"},
      {Value::memo("note"), "@!", "NOTE"},
      {fromUtf8("zażółć gęślą jaźń"), "@!", fromUtf8("ZAŻÓŁĆ GĘŚLĄ JAŹŃ")},
      {fromUtf8("łódź"), "!XXX", fromUtf8("Łódź")},
      {fromUtf8("čšžő"), "@!", fromUtf8("ČŠŽŐ")},  // other CP852 letters fold too
  });
}

TEST(TextPicture, DatesLogicalsAndNil) {
  Date d = Date::fromYmd(2014, 3, 5);
  // The @Z case for an empty date has blanks where the points would be. In "@R [Y]" the brackets
  // are literals and the Y slot turns false into N; a nil value gives empty text even with a mask.
  checkAll({
      {d, "", "05.03.2014"},
      {d, "@D", "05.03.2014"},
      {d, "99.99.9999", "05.03.2014"},
      {Date(), "", "  .  .    "},
      {Date(), "@Z", "          "},
      {d, "@Z", "05.03.2014"},
      {true, "", "T"},
      {false, "", "F"},
      {true, "L", "T"},
      {true, "Y", "Y"},
      {false, "Y", "N"},
      {false, "@R [Y]", "[N]"},
      {Value(), "999", ""},
  });
}

TEST(TextPicture, ParsesFunctionPart) {
  // Function letters may come in any order without separators; the digits after S belong to the
  // width, and the blank after them starts the mask.
  Picture p = Picture::parse("@RZ!KB(CXAS12 99-99");
  EXPECT_TRUE(p.insert_literals && p.zero_blank && p.upper && p.clear_first && p.left_justify &&
              p.parens && p.credit && p.debit && p.alpha_only);
  EXPECT_EQ(p.width, 12);
  EXPECT_EQ(p.mask, "99-99");

  Picture q = Picture::parse("@S50 ");
  EXPECT_EQ(q.width, 50);
  EXPECT_EQ(q.mask, "");
  Picture r = Picture::parse("9 999");
  EXPECT_FALSE(r.zero_blank);
  EXPECT_EQ(r.mask, "9 999");
  Picture s = Picture::parse("@S99999999999999999999");  // no overflow of the width
  EXPECT_GT(s.width, 0);
}

TEST(TextPicture, UpperAndLetterTablesCoverPolish) {
  std::string lower = fromUtf8("ąćęłńóśźż"), upper = fromUtf8("ĄĆĘŁŃÓŚŹŻ");
  // Nine bytes for nine letters shows that each converted to a single byte, which the index
  // pairing below relies on.
  ASSERT_EQ(lower.size(), 9u);
  for (size_t i = 0; i < lower.size(); ++i) {
    unsigned char lo = static_cast<unsigned char>(lower[i]);
    unsigned char up = static_cast<unsigned char>(upper[i]);
    EXPECT_EQ(upperPicture(lo), up) << i;
    EXPECT_EQ(upperPicture(up), up) << i;
    EXPECT_TRUE(isLetterCp852(lo) && isLetterCp852(up)) << i;
  }
  // Box drawing and signs are no letters and keep their bytes.
  for (const char* s : {"│", "┼", "§", "°", "×", "÷", "1", " ", "-"}) {
    unsigned char b = static_cast<unsigned char>(fromUtf8(s)[0]);
    EXPECT_FALSE(isLetterCp852(b)) << s;
    EXPECT_EQ(upperPicture(b), b) << s;
  }
}

// --- edit masks -------------------------------------------------------------

struct KeyCase {
  const char* picture;
  Shape shape;
  int pos;
  const char* key;  // UTF-8, one character
  bool accepted;
  const char* stored = "";  // UTF-8; checked when accepted
};

TEST(TextEditMask, AcceptsAndConvertsKeys) {
  // In the cases below, text5 supplies the width for "@!" and "@A", which have no mask: position 4
  // is the last one and 5 lies outside.
  const Shape text5{Type::kChar, 5, 0};
  const Shape num{Type::kNum, 12, 2};
  const Shape date{Type::kDate, 8, 0};
  const Shape logic{Type::kLogic, 1, 0};
  std::vector<KeyCase> cases = {
      {"999", text5, 0, "5", true, "5"},
      {"999", text5, 0, "a", false},
      {"999", text5, 0, "-", false},  // a minus only in numbers
      {"9 999.99", num, 0, "-", true, "-"},
      {"9 999.99", num, 0, "7", true, "7"},
      {"9 999.99", num, 1, "7", false},  // the separator
      {"9 999.99", num, 5, "7", false},  // the point
      {"9 999.99", num, 2, "x", false},
      {"####", text5, 1, " ", true, " "},
      {"####", text5, 1, "+", true, "+"},
      {"!!!", text5, 0, "a", true, "A"},
      {"!!!", text5, 0, "ą", true, "Ą"},
      {"XXX", text5, 0, "ą", true, "ą"},
      {"XXX", text5, 0, "\x07", false},
      {"@!", text5, 4, "ż", true, "Ż"},
      {"@!", text5, 5, "a", false},  // past the width
      {"@A", text5, 0, "1", false},
      {"@A", text5, 0, "ł", true, "ł"},
      {"AAA", text5, 0, "ł", true, "ł"},
      {"AAA", text5, 0, "1", false},
      {"NNN", text5, 0, "1", true, "1"},
      {"NNN", text5, 0, "-", false},
      {"@R 99-99", text5, 2, "1", false},
      {"99-99", text5, 2, "1", false},
      {"", date, 0, "3", true, "3"},
      {"", date, 2, "3", false},
      {"", date, 3, "a", false},
      {"L", logic, 0, "t", true, "T"},
      {"L", logic, 0, "n", true, "F"},
      {"L", logic, 0, "y", true, "T"},
      {"L", logic, 0, "x", false},
      {"Y", logic, 0, "t", true, "Y"},
      {"Y", logic, 0, "F", true, "N"},
  };
  for (const KeyCase& c : cases) {
    EditMask m = EditMask::make(c.picture, c.shape);
    unsigned char key = static_cast<unsigned char>(fromUtf8(c.key)[0]);
    EXPECT_EQ(m.accepts(c.pos, key), c.accepted) << c.picture << " pos " << c.pos << " " << c.key;
    // Testing accepts() again keeps a wrongly refused key from adding a second failure about its
    // stored byte.
    if (c.accepted && m.accepts(c.pos, key)) {
      EXPECT_EQ(toUtf8(std::string(1, m.convert(c.pos, key))), c.stored)
          << c.picture << " pos " << c.pos << " " << c.key;
    }
  }
}

TEST(TextEditMask, CursorPositionsSkipLiterals) {
  // The dash at position 2 is a literal, leaving 0, 1, 3 and 4 editable; the width counts it, and
  // so exceeds the field length of 4.
  EditMask m = EditMask::make("@R 99-99", {Type::kChar, 4, 0});
  EXPECT_EQ(m.width(), 5);
  EXPECT_EQ(m.firstEditable(), 0);
  EXPECT_EQ(m.nextEditable(1), 3);
  EXPECT_EQ(m.prevEditable(3), 1);
  EXPECT_EQ(m.lastEditable(), 4);
  EXPECT_EQ(m.nextEditable(4), -1);
  EXPECT_EQ(m.prevEditable(0), -1);
  EXPECT_EQ(m.decimalPos(), -1);

  EditMask n = EditMask::make("@K 9 999.99", {Type::kNum, 8, 2});
  EXPECT_EQ(n.decimalPos(), 5);
  EXPECT_TRUE(n.clearOnFirstKey());
  EXPECT_EQ(n.displayWidth(), 8);

  EditMask s = EditMask::make("@S20", {Type::kChar, 40, 0});
  EXPECT_EQ(s.width(), 40);
  EXPECT_EQ(s.displayWidth(), 20);

  EditMask none = EditMask::make("@R ---", {Type::kChar, 3, 0});
  EXPECT_EQ(none.firstEditable(), -1);
  EXPECT_EQ(none.lastEditable(), -1);
}

// One value with the buffer it should give and the value that buffer should read back as. The last
// may differ from the first: "1234" in "99-99" loses its 3 under the dash and gains a trailing
// blank.
struct RoundTrip {
  const char* picture;
  Shape shape;
  Value value;
  std::string buffer;
  Value parsed;
};


TEST(TextEditMask, FormatsAndParsesBuffers) {
  const Date d = Date::fromYmd(2014, 3, 5);
  std::vector<RoundTrip> cases = {
      {"9 999 999.99", {Type::kNum, 12, 2}, 1234567.5, "1 234 567.50", 1234567.5},
      {"9 999 999.99", {Type::kNum, 12, 2}, -1234.5, "   -1 234.50", -1234.5},
      {"9 999", {Type::kNum, 4, 0}, -123, " -123", -123},  // the sign on a separator
      {"@Z 999.99", {Type::kNum, 6, 2}, 0, "      ", 0},
      {"@B 999.99", {Type::kNum, 6, 2}, 5, "  5.00", 5},  // display-only functions
      {"", {Type::kNum, 6, 2}, 5, "  5.00", 5},
      {"", {Type::kNum, 4, 0}, 17, "  17", 17},
      {"", {Type::kDate, 8, 0}, d, "05.03.2014", d},
      {"", {Type::kDate, 8, 0}, Date(), "  .  .    ", Date()},
      {"", {Type::kLogic, 1, 0}, true, "T", true},
      {"Y", {Type::kLogic, 1, 0}, false, "N", false},
      {"@R 99-99", {Type::kChar, 4, 0}, "1234", "12-34", "1234"},
      {"99-99", {Type::kChar, 5, 0}, "1234", "12-4 ", "12-4 "},
      {"@!", {Type::kChar, 5, 0}, fromUtf8("łódź"), fromUtf8("ŁÓDŹ "), fromUtf8("ŁÓDŹ ")},
      {"!!!", {Type::kChar, 8, 0}, "abc", "ABC", "ABC     "},  // padded to the field
      {"@S3", {Type::kChar, 6, 0}, "abcdef", "abcdef", "abcdef"},
      {"", {Type::kMemo, 4, 0}, Value::memo("ab"), "ab  ", Value::memo("ab  ")},
      {"***9.99", {Type::kNum, 7, 2}, 12.5, "**12.50", 12.5},
      {"$$$$.99", {Type::kNum, 7, 2}, -12.5, "$-12.50", -12.5},
  };
  for (const RoundTrip& c : cases) {
    EditMask m = EditMask::make(c.picture, c.shape);
    EXPECT_EQ(toUtf8(m.format(c.value)), toUtf8(c.buffer)) << c.picture;
    // Parsing starts from the expected buffer, not from the text just formatted, so the two
    // directions are checked independently.
    Result<Value> back = m.parse(c.buffer);
    ASSERT_TRUE(back.ok()) << c.picture << ": " << back.status().message();
    EXPECT_TRUE(identical(*back, c.parsed)) << c.picture << " \"" << toUtf8(c.buffer) << "\"";
  }
}

TEST(TextEditMask, ParsesWhatTheOperatorTyped) {
  struct Typed {
    const char* picture;
    Shape shape;
    const char* buffer;
    Value parsed;
  };
  // Blanks count for nothing in a number, so an operator may leave gaps, and an empty decimal
  // place reads as no digit. A year of two digits is taken as 2014 here, and a blank logical field
  // means false.
  std::vector<Typed> cases = {
      {"9 999.99", {Type::kNum, 8, 2}, "1 2  .5 ", 12.5},  // blanks between digits drop out
      {"9 999.99", {Type::kNum, 8, 2}, "    -.50", -0.5},
      {"9999.99", {Type::kNum, 7, 2}, " -12.50", -12.5},
      {"####", {Type::kNum, 4, 0}, "+ 12", 12},
      {"9999.999", {Type::kNum, 8, 3}, "   1.   ", 1.0},
      {"", {Type::kDate, 8, 0}, "05.03.14", Date::fromYmd(2014, 3, 5)},
      {"", {Type::kDate, 8, 0}, "29.02.2016", Date::fromYmd(2016, 2, 29)},
      {"", {Type::kLogic, 1, 0}, " ", false},
  };
  for (const Typed& c : cases) {
    Result<Value> v = EditMask::make(c.picture, c.shape).parse(c.buffer);
    ASSERT_TRUE(v.ok()) << c.buffer << ": " << v.status().message();
    EXPECT_TRUE(identical(*v, c.parsed)) << c.picture << " \"" << c.buffer << "\"";
  }
}

TEST(TextEditMask, RejectsBuffersThatHoldNoValue) {
  struct Bad {
    const char* picture;
    Shape shape;
    const char* buffer;
  };
  // Impossible days and months, a partly blank date and a stray letter all fail. Stars are refused
  // under "999" because they match no mask character; under a "*" mask they would pass as fill.
  std::vector<Bad> cases = {
      {"", {Type::kDate, 8, 0}, "31.02.2014"}, {"", {Type::kDate, 8, 0}, "05.13.2014"},
      {"", {Type::kDate, 8, 0}, "05.  .2014"}, {"9999.99", {Type::kNum, 7, 2}, "12a4.00"},
      {"999", {Type::kNum, 3, 0}, "***"},  // an overflowed value shown for editing
  };
  for (const Bad& c : cases) {
    Result<Value> v = EditMask::make(c.picture, c.shape).parse(c.buffer);
    ASSERT_FALSE(v.ok()) << c.buffer;
    EXPECT_EQ(v.status().code(), Code::kInvalid);
    EXPECT_NE(v.status().message().find(c.buffer), std::string::npos) << v.status().message();
  }
}

}  // namespace
}  // namespace rt
