/*
 * Drives the calculator end to end through a scripted terminal without a real screen. A test
 * queues keys, pauses and actions first, then calls KALKULATOR or reads a form, and the script
 * plays back inside that call. Actions queued between keys look at the screen while the calculator
 * is still open, since it is gone once the call returns. Afterwards the tests check what stays
 * behind: session variables, field values, the restored screen, bells and unread script. The last
 * test calls the number formatting functions directly, with no terminal.
 */
#include "shell/base/kalk.h"

#include <gtest/gtest.h>

#include "rt/core/xtext.h"
#include "rt/io/clock.h"
#include "rt/term/headless.h"
#include "rt/ui/form.h"
#include "shell/base/session.h"

namespace shell {
namespace {

using rt::term::HeadlessTerminal;
namespace k = rt::term;

// The terminal and the clock are declared before the session because it is given their addresses:
// members are built in declaration order and destroyed in reverse, so both outlive it.
struct Station {
  HeadlessTerminal t;
  rt::io::FixedClock clock{rt::io::FixedClock::at(2026, 12, 15)};
  Session s{SessionOptions{.root = "/nonexistent", .term = &t, .clock = &clock}};
  Station() {
    // Each row gets its own letter, so a cell the calculator did not touch can be told by its row:
    // row 11 is all "l", row 12 all "m".
    for (int r = 0; r < 25; ++r) t.say(r, 0, std::string(80, static_cast<char>('a' + r)));
  }
  // The calculator drops keys typed before it opened: the script's keys
  // come after a moment.
  void opened() { t.pushWait(0.1); }
  void type(std::string_view keys) {
    // Enter and Backspace are written as \n and \b in the key strings; other characters go in as
    // their own code.
    for (char c : keys) t.pushKey(c == '\n' ? k::K_ENTER : c == '\b' ? k::K_BS : c);
  }
};

// What the calculator shows at column L: the entry line and the tape lines
// from the top, blanks trimmed.
struct Shown {
  std::string entry;
  std::vector<std::string> tape;
};

// Has to run from a queued action, while the calculator is open. `left` must be the strip's real
// first column, or the colour test below finds no paper and the tape comes back empty.
Shown look(const HeadlessTerminal& t, int left) {
  Shown out;
  out.entry = rt::trimAll(t.text(23, left, 19));
  for (int r = 0; r <= 22; ++r) {
    // Above the tape the screen's own letters show; the paper is black on white.
    if (t.attrAt(r, left) != rt::term::attrOr("N/W")) continue;
    std::string line = rt::trimAll(t.text(r, left, 19));
    // Blank paper rows are dropped, so the empty row between the tape and the entry line does not
    // appear in the expected lists.
    if (!line.empty()) out.tape.push_back(line);
  }
  return out;
}

const std::string kDash(19, '-');

TEST(ShellKalk, TapeEntryLineAndResults) {
  struct Case {
    const char* keys;
    std::string entry;
    std::vector<std::string> tape;
    int bells;
  };
  // An operation after "=" writes the result on the tape again as the new first number. That is
  // why "12+30=*2=" expects 42 twice: once as the sum under the dashes, once as the start of 42 *
  // 2 = 84.
  const std::vector<Case> cases = {
      {"12+30=", "42", {"12", "+", "30", kDash, "42"}, 0},
      {"12+30=*2=", "84", {"12", "+", "30", kDash, "42", "42", "*", "2", kDash, "84"}, 0},
      // "=" with a zero second number does nothing, so no division by zero.
      {"7/0=", "0", {"7", "/"}, 0},
      {"1234567.8912", "1 234 567.891 2", {}, 0},
      {"1,5*2=", "3", {"1.5", "*", "2", kDash, "3"}, 0},
      {"-5+3=", "-2", {"-5", "+", "3", kDash, "-2"}, 0},
      {"-+5", "5", {}, 0},  // "+" takes back the minus
      {"0.1+0.2=", "0.3", {"0.1", "+", "0.2", kDash, "0.3"}, 0},
      {"10/3=", "3.333 333", {"10", "/", "3", kDash, "3.333 333"}, 0},
      {"12.5.3", "12.53", {}, 0},
      {"123\b", "12", {}, 0},
      {"5\b\b", "0", {}, 0},
      {"007", "7", {}, 0},
      // The 16th digit would not fit the 19 columns: it is not taken.
      {"1234567890123456", "123 456 789 012 345", {}, 0},
      {"999999999999999+1=",
       "*** *** *** *** ***",
       {"999 999 999 999 999", "+", "1", kDash, "*** *** *** *** ***"},
       1},
      {"-99999999999999-2=",
       "*** *** *** *** ***",
       {"-99 999 999 999 999", "-", "2", kDash, "*** *** *** *** ***"},
       1},
      // Operation keys without a number: nothing, or only the sign changes.
      {"*/=", "0", {}, 0},
      {"5+*3=", "15", {"5", "*", "3", kDash, "15"}, 0},
      {"5*=", "0", {"5", "*"}, 0},
      // After "=" a digit does not start a new number; an operation does.
      {"2+3=7", "5", {"2", "+", "3", kDash, "5"}, 0},
      {"2+3=+4=", "9", {"2", "+", "3", kDash, "5", "5", "+", "4", kDash, "9"}, 0},
      {"2+3\n", "5", {"2", "+", "3", kDash, "5"}, 0},
      {"12+3c", "0", {}, 0},
      {"12+3C4*2=", "8", {"4", "*", "2", kDash, "8"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Station st;
    // The variable holds the strip's left column and is set before the call; look() below reads at
    // the same 40.
    st.s.vars().set(LX_KALK, rt::Value(40));
    Shown got;
    st.opened();
    st.type(c.keys);
    // Queued after the keys and before Esc, so it sees the final entry line and tape just before
    // the calculator closes.
    st.t.pushAction([&] { got = look(st.t, 40); });
    st.t.pushKey(k::K_ESC);
    EXPECT_TRUE(KALKULATOR(st.s));
    EXPECT_EQ(got.entry, c.entry);
    EXPECT_EQ(got.tape, c.tape);
    EXPECT_EQ(st.t.bells(), c.bells);
    // Nothing left in the script means that the calculator stayed open until the closing Esc and
    // took it.
    EXPECT_EQ(st.t.scriptLeft(), 0u);
  }
}

// Checks exact cells of the strip at its default column 60, then that closing it brings back the
// text, colours and cursor.
TEST(ShellKalk, StripLayoutAndScreenPutBack) {
  Station st;
  // Known cursor values, compared again after the call.
  st.t.screen().setCursor(7, 9);
  st.t.screen().setCursorVisible(true);
  const std::string before = st.t.screenText();
  const rt::term::Colors colors = st.t.colors();
  st.opened();
  // Leaves ten lines on the tape: 12, +, 30, dashes, 42, 42, *, 2, dashes, 84. They fill rows 12
  // to 21, with row 22 blank below them and the entry line on row 23.
  st.type("12+30=*2=");
  st.t.pushAction([&] {
    EXPECT_EQ(st.t.text(24, 60, 19), "+ - * /  KALKULATOR");
    EXPECT_EQ(st.t.attrAt(24, 60), rt::term::attrOr("N/B"));
    // Columns 59 and 79 are the borders on both sides of the 19 columns from 60 to 78.
    EXPECT_EQ(st.t.attrAt(22, 59), rt::term::attrOr("B/B"));
    EXPECT_EQ(st.t.attrAt(24, 79), rt::term::attrOr("B/B"));
    EXPECT_EQ(st.t.attrAt(23, 60), rt::term::attrOr("W+/RB"));
    // Numbers stand at the right edge: 17 blanks and two digits make up the 19 columns.
    EXPECT_EQ(st.t.text(23, 60, 19), std::string(17, ' ') + "84");
    // The tape grew ten lines above its first line; beside it the screen is untouched.
    EXPECT_EQ(st.t.text(12, 59, 1), "m");
    EXPECT_EQ(st.t.text(12, 60, 19), std::string(17, ' ') + "12");
    EXPECT_EQ(st.t.text(13, 60, 19), std::string(18, ' ') + "+");
    EXPECT_EQ(st.t.text(22, 60, 19), std::string(19, ' '));
    // Row 11 lies just above the tape and still shows its own letter.
    EXPECT_EQ(st.t.text(11, 60, 1), "l");
  });
  st.t.pushKey(k::K_ESC);
  KALKULATOR(st.s);
  EXPECT_EQ(st.t.screenText(), before);
  EXPECT_EQ(st.t.colors(), colors);
  EXPECT_EQ(st.t.screen().cursorRow(), 7);
  EXPECT_EQ(st.t.screen().cursorCol(), 9);
  EXPECT_TRUE(st.t.screen().cursorVisible());
}

// The strip is 19 columns wide with a border column on each side, so on an 80-column screen its
// left column can run from 1 to 60. Moves past either end change nothing.
TEST(ShellKalk, MovesLeftAndRightCarryingTheTape) {
  struct Case {
    int start;
    std::vector<int> moves;
    int end;
  };
  const std::vector<Case> cases = {
      {60, {k::K_LEFT, k::K_LEFT}, 58},
      {60, {k::K_RIGHT}, 60},
      {1, {k::K_LEFT}, 1},
      {1, {k::K_RIGHT, k::K_RIGHT, k::K_RIGHT}, 4},
      {75, {}, 60},  // a column the strip does not fit in is brought back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    Station st;
    st.s.vars().set(LX_KALK, rt::Value(c.start));
    Shown got;
    st.opened();
    st.type("7+");
    st.t.pushKeys(c.moves);
    // Reads at the final column, so a tape that had not moved along with the strip would not be
    // found there.
    st.t.pushAction([&] { got = look(st.t, c.end); });
    st.t.pushKey(k::K_ESC);
    // The script has only been queued so far, so this is still the untouched screen.
    const std::string before = st.t.screenText();
    KALKULATOR(st.s);
    EXPECT_EQ(got.tape, (std::vector<std::string>{"7", "+"}));
    EXPECT_EQ(got.entry, "0");
    // The case without moves checks only where the strip is shown, not the stored column.
    if (!c.moves.empty()) {
      EXPECT_EQ(st.s.vars()[LX_KALK], c.end);
    }
    EXPECT_EQ(st.t.screenText(), before);
  }
}

// One session serves all four calls, so what M stores in the first is there for the next. A later
// M replaces the number.
TEST(ShellKalk, MemoryKeepsANumberAcrossCalls) {
  Station st;
  // M keeps B when it is not zero, else A.
  st.opened();
  // A is 5 and B is 7, so 7 is stored, as text padded on the left to 19 characters. In the next
  // call there is only A, and 42 is stored.
  st.type("5+7m");
  st.t.pushKey(k::K_ESC);
  KALKULATOR(st.s);
  EXPECT_EQ(st.s.vars()[M_KALK], std::string(18, ' ') + "7");
  st.opened();
  st.type("42m");
  st.t.pushKey(k::K_ESC);
  KALKULATOR(st.s);
  EXPECT_EQ(st.s.vars()[M_KALK], std::string(17, ' ') + "42");

  // N types the memory in: Enter, then its digits; the memory is emptied.
  Shown got;
  st.opened();
  // The memory holds 42 from the call before, so this works out 3 * 42 = 126.
  st.type("3*n=");
  st.t.pushAction([&] { got = look(st.t, 60); });
  st.t.pushKey(k::K_ESC);
  KALKULATOR(st.s);
  EXPECT_EQ(got.entry, "126");
  EXPECT_EQ(st.s.vars()[M_KALK], "");
  // An empty memory types nothing.
  st.opened();
  // The memory was emptied by the N above, so B stays at zero and the entry line shows 0.
  st.type("3*n");
  st.t.pushAction([&] { got = look(st.t, 60); });
  st.t.pushKey(k::K_ESC);
  KALKULATOR(st.s);
  EXPECT_EQ(got.entry, "0");
}

// Opens the calculator with Alt+K from inside a form being read. The field's value becomes the
// first number, and on Esc the calculator's number goes back into that field only.
TEST(ShellKalk, StartsFromTheNumericFieldAndWritesTheResultBack) {
  struct Case {
    rt::Value start;
    const char* picture;
    const char* keys;
    std::string first_entry;
    double result;
  };
  // With 40 and "+2" there is no "=", so nothing is added: A is 40, B is 2, and Esc writes 2 to
  // the field, not 42.
  const std::vector<Case> cases = {
      {rt::Value(12.5), "99999.99", "*2=", "12.50", 25},
      {rt::Value(12.5), "99999.99", "", "12.50", 12.5},
      {rt::Value(40.0), "99999", "+2", "40", 2},  // B when not zero
      {rt::Value(3.0), "99999.99", "c", "3", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Station st;
    installKalkHotKey(st.s);
    // The second field is there to show that writing back leaves the form's other fields alone.
    rt::Value price = c.start, other("ABC");
    rt::ui::Form f(st.t);
    f.get(2, 5, price, c.picture);
    f.get(3, 5, other, "XXX");
    std::string entry;
    bool hot_key_off = false;
    st.t.pushKey(k::K_ALT_K);
    st.opened();
    // Runs before the case's own keys, so it sees the entry line as it was filled from the field.
    // The hot key is off while the calculator is open, so Alt+K cannot open a second one inside
    // it.
    st.t.pushAction([&] {
      entry = rt::trimAll(st.t.text(23, 60, 19));
      hot_key_off = !st.t.hasHotKey(k::K_ALT_K);
    });
    st.type(c.keys);
    st.t.pushKey(k::K_ESC);
    st.opened();
    // PgDn ends the form's reading, after the calculator has closed.
    st.t.pushKey(k::K_PGDN);
    f.read();
    EXPECT_EQ(entry, c.first_entry);
    EXPECT_TRUE(hot_key_off);
    EXPECT_TRUE(st.t.hasHotKey(k::K_ALT_K));
    EXPECT_DOUBLE_EQ(price.num(), c.result);
    EXPECT_EQ(other.text(), "ABC");
  }

  // From a text field the calculator starts at 0 and writes nothing back.
  Station st;
  installKalkHotKey(st.s);
  rt::Value name("ABC");
  rt::ui::Form f(st.t);
  f.get(2, 5, name, "XXX");
  std::string entry;
  st.t.pushKey(k::K_ALT_K);
  st.opened();
  st.t.pushAction([&] { entry = rt::trimAll(st.t.text(23, 60, 19)); });
  st.type("5*5=");
  st.t.pushKey(k::K_ESC);
  st.opened();
  st.t.pushKey(k::K_PGDN);
  f.read();
  EXPECT_EQ(entry, "0");
  EXPECT_EQ(name.text(), "ABC");
}

TEST(ShellKalk, GroupingAndResultText) {
  struct Group {
    const char* in;
    const char* out;
  };
  // Groups of three are counted away from the decimal point on both sides: 1234567.8912 gives 1
  // 234 567 to the left and 891 2 to the right. A star anywhere in the input turns the whole text
  // into the overflow pattern, as "12*" shows.
  for (const Group& c : std::vector<Group>{{"1234567.8912", "1 234 567.891 2"},
                                           {"-1234", "-1 234"},
                                           {"123", "123"},
                                           {"0.1234", "0.123 4"},
                                           {"12.", "12."},
                                           {"   1000", "1 000"},
                                           {"*******************", "*** *** *** *** ***"},
                                           {"12*", "*** *** *** *** ***"}})
    EXPECT_EQ(kalkGroup(c.in), c.out) << c.in;

  struct Result {
    double x;
    const char* out;
    bool overflow;
  };
  // Results are rounded to six decimals and lose trailing zeros, and a tiny negative number
  // becomes "0" without a minus. Fifteen digits plus four group blanks fill the 19 columns, so
  // 1e15 overflows. A minus takes one place, which leaves negative numbers fourteen digits.
  for (const Result& c : std::vector<Result>{{42, "42", false},
                                             {0.1 + 0.2, "0.3", false},
                                             {1.0 / 3, "0.333333", false},
                                             {2.0 / 3, "0.666667", false},
                                             {-0.0000001, "0", false},
                                             {999999999999999.0, "999999999999999", false},
                                             {1e15, "*******************", true},
                                             {-99999999999999.0, "-99999999999999", false},
                                             {-100000000000000.0, "*******************", true}}) {
    bool overflow = false;
    EXPECT_EQ(kalkResult(c.x, &overflow), c.out) << c.x;
    EXPECT_EQ(overflow, c.overflow) << c.x;
  }
}

}  // namespace
}  // namespace shell
