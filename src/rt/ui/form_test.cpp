#include "rt/ui/form.h"

#include <gtest/gtest.h>

#include "rt/core/xtext.h"
#include "rt/term/headless.h"
#include "rt/text/codepage.h"

namespace rt::ui {
namespace {

using namespace rt::term;

// A small form of three text fields, a number and a date, as the entry
// screens have them.
struct FormFixture : testing::Test {
  HeadlessTerminal t;
  Value name{"          "};
  Value city{"     "};
  Value code{"    "};
  Form form{t};
  void SetUp() override {
    ASSERT_TRUE(t.setColor("W/N,N/W,N,N,W+/B").ok());
    form.setColors(t.colors());
    form.sayGet(2, 0, "Nazwa:", name);
    form.sayGet(3, 0, "Miasto:", city, "@!");
    form.sayGet(4, 0, "Kod:", code, "9999");
  }
};

TEST_F(FormFixture, EnterAndCursorKeysMoveBetweenFieldsAndValuesAreWritten) {
  t.pushText("Kowalski");
  t.pushKeys({K_ENTER});
  t.pushText("łódź");
  t.pushKeys({K_UP, K_END});
  t.pushText("ego");  // back in the first field, after the text
  t.pushKeys({K_DOWN, K_DOWN});
  t.pushText("12a34");    // the letter is refused by the mask
  t.pushKeys({K_DOWN});   // Down on the last field stays there
  t.pushKeys({K_ENTER});  // Enter on the last one ends the form
  EXPECT_TRUE(form.read());
  EXPECT_EQ(name.text(), "Kowalskieg");     // the rest is refused at the end
  EXPECT_EQ(toUtf8(city.text()), "ŁÓDŹ ");  // @! folds Polish letters too
  EXPECT_EQ(code.text(), "1234");
  EXPECT_EQ(form.lastKey(), K_ENTER);
  EXPECT_EQ(t.lastKey(), K_ENTER);
  EXPECT_FALSE(t.screen().cursorVisible());
  EXPECT_EQ(t.rowText(3).substr(0, 16), "Miasto: ŁÓDŹ ");
}

TEST_F(FormFixture, EndingKeysEndTheFormFromAnyField) {
  for (int k : {K_PGDN, K_PGUP, K_CTRL_W}) {
    name = "          ";
    t.pushText("X");
    t.pushKeys({k});
    form.read();
    EXPECT_EQ(form.lastKey(), k) << keyName(k);
    EXPECT_EQ(name.text(), "X         ");
  }
}

TEST_F(FormFixture, EscPutsBackEveryValueTheFormWrote) {
  name = "Stary     ";
  t.pushKeys({K_CTRL_Y});
  t.pushText("Nowy");
  t.pushKeys({K_ENTER});
  t.pushText("Kraków");
  t.pushKeys({K_ESC});
  EXPECT_FALSE(form.read());
  EXPECT_TRUE(form.abandoned());
  EXPECT_EQ(name.text(), "Stary     ");
  EXPECT_EQ(city.text(), "     ");
  EXPECT_TRUE(t.contains("Nazwa: Stary"));
}

TEST_F(FormFixture, ValidKeepsTheCursorInTheFieldAndMayCorrectTheValue) {
  int checks = 0;
  form.clear();
  form.get(2, 7, name).valid([&](Value& v) {
    ++checks;
    return !trimAll(v.text()).empty();
  });
  form.get(3, 8, code, "9999").valid([](Value& v) {
    v = Value(padLeft(trimAll(v.text()), 4));  // the screens right-align codes
    return true;
  });
  t.pushKeys({K_ENTER, K_DOWN, K_PGDN});  // refused three times: still the first field
  t.pushText("A");
  t.pushKeys({K_ENTER});
  t.pushText("12");
  t.pushKeys({K_ENTER});
  form.read();
  EXPECT_EQ(checks, 4);
  EXPECT_EQ(name.text(), "A         ");
  EXPECT_EQ(code.text(), "  12");
  EXPECT_TRUE(t.contains("Kod:"));
  EXPECT_EQ(t.text(3, 8, 4), "  12");
}

TEST_F(FormFixture, WhenFalsePassesTheFieldInBothDirections) {
  bool city_open = false;
  form.clear();
  form.get(2, 7, name);
  form.get(3, 8, city).when([&] { return city_open; });
  form.get(4, 5, code, "9999");
  t.pushKeys({K_ENTER});
  t.pushText("77");
  t.pushKeys({K_UP});  // back over the closed field to the first one
  t.pushText("Z");
  t.pushKeys({K_PGDN});
  form.read();
  EXPECT_EQ(name.text(), "Z         ");
  EXPECT_EQ(city.text(), "     ");
  EXPECT_EQ(code.text(), "77  ");
}

// A field that is not shown gives its place to the field that shares it.
TEST_F(FormFixture, AFieldNotShownLeavesItsPlaceToAnother) {
  Value date(std::string("03.01.2027"));
  Value remarks(std::string("UWAGI"));
  form.clear();
  form.get(6, 30, remarks);
  form.get(6, 21, date).when([] { return false; }).shown([] { return false; });
  t.pushKeys({K_PGDN});
  form.read();
  EXPECT_EQ(t.text(6, 21, 14), std::string(9, ' ') + "UWAGI");
}

TEST(Form, ConfirmDecidesWhetherTypingPastTheEndMovesOn) {
  struct Case {
    bool confirm;
    const char* first;
    const char* second;
  };
  const Case cases[] = {{true, "ABC", "   "}, {false, "ABC", "D  "}};
  for (const Case& c : cases) {
    HeadlessTerminal t;
    t.settings().confirm = c.confirm;
    Value a{"   "}, b{"   "};
    Form f(t);
    f.get(0, 0, a);
    f.get(1, 0, b);
    t.pushText("ABCD");
    t.pushKeys({K_PGDN});
    f.read();
    EXPECT_EQ(a.text(), c.first) << "confirm " << c.confirm;
    EXPECT_EQ(b.text(), c.second) << "confirm " << c.confirm;
  }
}

// A literal typed where the cursor has just jumped over it is the operator
// typing the literal, not the next character ("12.26" must not read "12..2").
TEST(Form, ALiteralTypedAfterTheJumpOverItIsSwallowed) {
  struct Case {
    const char* picture;
    const char* start;
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {
      {"!!.!!", "     ", "12.26", "12.26"},
      {"!!.!!", "     ", "1226", "12.26"},
      {"99-999", "      ", "00-950", "00-950"},
      {"!!.!!", "     ", "1.2", "1..2 "},  // no jump yet: the point is a character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    HeadlessTerminal t;
    Value v{c.start};
    Form f(t);
    f.get(0, 0, v, c.picture);
    t.pushText(c.typed);
    t.pushKeys({K_ENTER});
    f.read();
    EXPECT_EQ(v.text(), c.stored);
  }
}

TEST(Form, InsertShiftsAndOverwriteReplacesInsToggles) {
  HeadlessTerminal t;
  Value v{"ABCD  "};
  Form f(t);
  f.get(0, 0, v);
  ASSERT_TRUE(t.settings().insert);
  t.pushKeys({'X', K_INS, 'Y', K_END, K_BS, K_HOME, K_DEL, K_ENTER});
  f.read();
  // Insert: XABCD_, overwrite at 1: XYBCD_, End then Backspace: XYBC__,
  // Home, Del: YBC___.
  EXPECT_EQ(v.text(), "YBC   ");
  EXPECT_FALSE(t.settings().insert);  // Ins is one switch for every field
}

TEST(Form, NumbersDatesAndLogicals) {
  struct Case {
    Value start;
    const char* picture;
    std::vector<int> keys;
    Value want;
  };
  auto keys = [](const char* s) {
    std::vector<int> k;
    for (const char* p = s; *p; ++p) k.push_back(static_cast<unsigned char>(*p));
    k.push_back(K_ENTER);
    return k;
  };
  const Case cases[] = {
      {Value(12.5), "9999.99", keys("7"), Value(7.0)},        // typing replaces
      {Value(12.5), "9999.99", keys("123.4"), Value(123.4)},  // the point jumps
      {Value(12.5), "9999.99", keys("-3,25"), Value(-3.25)},  // comma counts as the point
      {Value(12.5), "9999.99", {K_RIGHT, K_RIGHT, K_RIGHT, '9', K_ENTER}, Value(19.5)},
      {Value(0.0), "9 999 999.99", keys("1234567.8"), Value(1234567.8)},
      {Value(Date()), "", keys("05032014"), Value(Date::fromYmd(2014, 3, 5))},
      {Value(false), "L", keys("t"), Value(true)},
      {Value(true), "Y", keys("n"), Value(false)},
  };
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Value v = c.start;
    Form f(t);
    f.get(0, 0, v, c.picture);
    t.pushKeys(c.keys);
    f.read();
    EXPECT_EQ(v.type(), c.want.type());
    EXPECT_EQ(v.num(), c.want.num()) << c.picture;
    EXPECT_EQ(v.date(), c.want.date());
    EXPECT_EQ(v.logic(), c.want.logic());
  }
}

TEST(Form, AnImpossibleDateCannotBeLeft) {
  HeadlessTerminal t;
  Value d{Date()};
  Form f(t);
  f.get(0, 0, d);
  t.pushText("31022024");
  t.pushKeys({K_ENTER, K_PGDN});  // refused with a bell
  t.pushKeys({K_HOME});
  t.pushText("29");
  t.pushKeys({K_ENTER});
  f.read();
  EXPECT_EQ(d.date(), Date::fromYmd(2024, 2, 29));
  EXPECT_EQ(t.bells(), 2);
}

TEST(Form, ScrollingWidthShowsTheCursorsPart) {
  HeadlessTerminal t;
  Value v{std::string(20, ' ')};
  Form f(t);
  f.get(0, 0, v, "@S5");
  t.pushText("abcdefgh");
  t.pushAction([&] {
    EXPECT_EQ(t.rowText(0).substr(0, 6), "efgh  ");
    EXPECT_EQ(t.screen().cursorCol(), 4);
  });
  t.pushKeys({K_ENTER});
  f.read();
  EXPECT_EQ(v.text(), "abcdefgh            ");
  EXPECT_EQ(t.rowText(0).substr(0, 6), "abcde ");
}

TEST(Form, ColoursStandardForSayEnhancedForTheActiveField) {
  HeadlessTerminal t;
  ASSERT_TRUE(t.setColor("GR+/B,W+/R,N,N,W/B").ok());
  Value a{"aa"}, b{"bb"};
  Form f(t);
  f.say(0, 0, "A:");
  f.get(0, 3, a);
  f.get(1, 3, b);
  t.pushAction([&] {
    EXPECT_EQ(t.attrAt(0, 0), (Attr{14, 1}));
    EXPECT_EQ(t.attrAt(0, 3), (Attr{15, 4}));  // being edited
    EXPECT_EQ(t.attrAt(1, 3), (Attr{7, 1}));   // waiting
    EXPECT_TRUE(t.screen().cursorVisible());
    EXPECT_EQ(t.screen().cursorRow(), 0);
    EXPECT_EQ(t.screen().cursorCol(), 3);
  });
  t.pushKeys({K_ENTER, K_ENTER});
  f.read();
  EXPECT_EQ(t.attrAt(0, 3), (Attr{7, 1}));
}

TEST(Form, CalculatorHotKeyReadsAndWritesTheActiveNumericField) {
  HeadlessTerminal t;
  Value price{12.5}, qty{3.0};
  Form f(t);
  f.get(0, 0, price, "99999.99");
  f.get(1, 0, qty, "999");
  Value seen;
  Type seen_type = Type::kNil;
  // What the calculator does: start from the field, put the result back.
  t.setHotKey(K_ALT_K, [&] {
    ActiveField* a = t.activeField();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, f.active());
    seen_type = a->type();
    seen = a->value();
    a->setValue(Value(seen.num() * 2 + 17));
  });
  t.pushText("2");  // the field reads 2 when the calculator opens
  t.pushKeys({K_ALT_K, K_ENTER, K_PGDN});
  f.read();
  EXPECT_EQ(seen_type, Type::kNum);
  EXPECT_EQ(seen.num(), 2.0);
  EXPECT_EQ(price.num(), 21.0);
  EXPECT_EQ(t.rowText(0).substr(0, 8), "   21.00");
  EXPECT_EQ(t.activeField(), nullptr);
  EXPECT_EQ(f.active(), nullptr);
}

TEST(Form, RecordFieldsThroughGetterAndSetter) {
  HeadlessTerminal t;
  std::string record = "ABC";
  int writes = 0;
  Form f(t);
  f.get(0, 0,
        Binding{[&] { return Value(record); },
                [&](const Value& v) {
                  ++writes;
                  record = v.text();
                }},
        "!!!");
  t.pushKeys({K_ENTER});  // left unchanged: nothing written
  f.read();
  EXPECT_EQ(writes, 0);
  t.pushText("x");
  t.pushKeys({K_ENTER});
  EXPECT_TRUE(f.read());
  EXPECT_EQ(record, "XAB");
  EXPECT_EQ(writes, 1);
}

}  // namespace
}  // namespace rt::ui
