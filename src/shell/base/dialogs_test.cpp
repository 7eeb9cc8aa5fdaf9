/*
 * Runs the dialogs on a headless terminal with scripted keys, waits and actions, and compares
 * cells, colours, cursor and elapsed time. Each Station starts with a known letter pattern, so a
 * window that fails to put the screen back shows up as a difference. Actions look at the screen
 * while a dialog waits, because a waiting window is gone by the time the call returns. Standing
 * windows do not wait and are inspected afterwards instead. The script has to be filled before the
 * dialog is called.
 */
#include "shell/base/dialogs.h"

#include <gtest/gtest.h>

#include <variant>

#include "rt/core/xtext.h"
#include "rt/io/clock.h"
#include "rt/term/headless.h"
#include "rt/text/codepage.h"
#include "shell/base/hooks.h"
#include "shell/base/session.h"

namespace shell {
namespace {

using rt::term::Attr;
using rt::term::attrOr;
using rt::term::HeadlessTerminal;
namespace k = rt::term;

// The session holds pointers to the terminal and the clock, so both are declared before it: they
// are built first and destroyed last.
struct Station {
  HeadlessTerminal t;
  rt::io::FixedClock clock{rt::io::FixedClock::at(2026, 12, 15, 12, 0, 0)};
  Session s{SessionOptions{.root = "/nonexistent", .term = &t, .clock = &clock}};
  Station() {
    // Each of the 25 rows gets its own letter, a to y, so text restored to the wrong row is
    // noticed as well.
    for (int r = 0; r < 25; ++r) t.say(r, 0, std::string(80, static_cast<char>('a' + r % 26)));
    // An unusual cursor position, so that putting the cursor back can be told from leaving it at
    // the origin.
    t.screen().setCursor(3, 4);
  }
};

std::string screenOf(const HeadlessTerminal& t) { return t.screenText(); }

// The expected times are exact binary fractions or whole numbers, so they can be compared without
// a tolerance.
TEST(ShellDialogs, MessageWindowWaitsColoursAndRestores) {
  struct Case {
    const char* name;
    // The alternative held here picks the overload: none for the short call, a number for seconds,
    // a string for the standing form.
    std::variant<std::monostate, double, std::string> second;
    double key_after;  // <0: no key
    double elapsed;
    const char* frame;
    const char* text;
    bool stays;
  };
  const std::vector<Case> cases = {
      {"one second", {}, -1, 1, "0/7", "W+/N", false},
      {"one second ended by a key", {}, 0.25, 0.25, "0/7", "W+/N", false},
      {"given 1 keeps the plain colours", 1.0, -1, 1, "0/7", "W+/N", false},
      {"three seconds, red frame", 3.0, -1, 3, "W+/R", "R+/N", false},
      {"three seconds shortened", 3.0, 0.5, 0.5, "W+/R", "R+/N", false},
      {"until a key, yellow", 0.0, 100, 100, "W+/R", "RG+/N", false},
      {"standing", std::string("..."), -1, 0, "0/7", "W+/N", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    const std::string before = screenOf(st.t);
    std::string during;  // the three cells where the text belongs
    Attr frame, text;
    // The action runs at the dialog's first wait, when the window is drawn and not yet removed.
    // Row 17, column 50 is where centring puts ABC, and row 15, column 30 is the corner of the
    // frame.
    st.t.pushAction([&] {
      during = st.t.text(17, 50, 3);
      frame = st.t.attrAt(15, 30);
      text = st.t.attrAt(17, 50);
    });
    // A wait followed by a key makes the key arrive that many seconds into the pause. Without one
    // the pause runs its full time.
    if (c.key_after >= 0) {
      st.t.pushWait(c.key_after);
      st.t.pushKey('x');
    }
    if (c.second.index() == 0)
      EXPECT_TRUE(u_OKNO_(st.s, "ABC"));
    else if (c.second.index() == 1)
      EXPECT_TRUE(u_OKNO_(st.s, "ABC", std::get<double>(c.second)));
    else
      EXPECT_TRUE(u_OKNO_(st.s, "ABC", std::string_view(std::get<std::string>(c.second))));
    if (c.stays) {
      // Nothing waited: the action is still in the script; the window is there.
      EXPECT_EQ(st.t.scriptLeft(), 1u);
      EXPECT_EQ(st.t.text(17, 50, 3), "ABC");
      EXPECT_EQ(st.t.attrAt(15, 30), attrOr(c.frame));
      EXPECT_EQ(st.t.attrAt(17, 50), attrOr(c.text));
      EXPECT_EQ(st.t.text(15, 30, 1), "╔");
      continue;
    }
    EXPECT_EQ(st.t.now(), c.elapsed);
    EXPECT_EQ(st.t.scriptLeft(), 0u);  // a key that ended the wait is consumed
    // Zero means that no key is left over for the next reader.
    EXPECT_EQ(st.t.inkey(), 0);
    EXPECT_EQ(during, "ABC");
    EXPECT_EQ(frame, attrOr(c.frame));
    EXPECT_EQ(text, attrOr(c.text));
    EXPECT_EQ(screenOf(st.t), before);
    EXPECT_EQ(st.t.screen().cursorRow(), 3);
    EXPECT_EQ(st.t.screen().cursorCol(), 4);
  }
}

// The standing window announces long work that follows at once: it is on
// the terminal before the work starts.
TEST(ShellDialogs, AStandingWindowIsDrawnAtOnce) {
  // The draw count is taken before the call, so any draw after it must come from the window
  // itself.
  Station st;
  const int draws = st.t.draws();
  u_OKNO_(st.s, "Indeksowanie - prosze czekac ...", "...");
  EXPECT_GT(st.t.draws(), draws);
}

TEST(ShellDialogs, WindowTextIsCentredInsideTheFrame) {
  struct Case {
    std::string text;
    int col;
  };
  // In a 41-column inside, AB starts at 31 + 39 / 2 = 50, the same column as ABC, since the odd
  // blank goes to the right. 41 letters fill the inside from column 31, and an empty text would
  // start at 31 + 20 = 51.
  const std::vector<Case> cases = {{"ABC", 50}, {"AB", 50}, {std::string(41, 'Y'), 31}, {"", 51}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Station st;
    u_OKNO_(st.s, c.text, "...");
    EXPECT_EQ(st.t.text(17, c.col, static_cast<int>(c.text.size())), c.text);
    EXPECT_EQ(st.t.text(17, 30, 1), "║");
    EXPECT_EQ(st.t.text(17, 72, 1), "║");
    // At column 31 the left neighbour is the frame, not a blank, so the full-width text skips this
    // check.
    if (c.col > 31) {
      EXPECT_EQ(st.t.byteAt(17, c.col - 1), ' ');
    }
  }
}

// The text rows inside the window's frame, trimmed and joined by blanks:
// what the operator reads.
std::string windowText(const HeadlessTerminal& t) {
  std::string out;
  for (int r = 0; r < 25; ++r) {
    const std::string row = t.rowText(r);
    const size_t l = row.find("║"), rr = row.rfind("║");
    // Rows with fewer than two side characters are passed over, which covers the rows outside the
    // window as well as its top and bottom lines, drawn with other characters.
    if (l == std::string::npos || rr == l) continue;
    // The side character is three bytes long in UTF-8, so the text begins at l + 3 and the length
    // is shortened by the same 3.
    const std::string inside = rt::trimAll(row.substr(l + 3, rr - l - 3));
    if (inside.empty()) continue;
    if (!out.empty()) out += ' ';
    out += inside;
  }
  return out;
}

// The longest messages of the system are read whole: the window widens up
// to the screen and then wraps, never cutting a reason off.
TEST(ShellDialogs, LongMessagesAreShownWhole) {
  // This reason has 56 characters. With the 20 of "Zapis nie wykonany: " it makes exactly 76, the
  // longest line that still fits without wrapping.
  const std::string reason = "/srv/sklad/dane/14/03/dowod.dbf: No space left on device";
  const std::vector<std::string> texts = {
      "Kartoteka zajęta na innym stanowisku - zapis nie wykonany",
      "Zapis nie wykonany: " + reason,
      "Nie przebudowano 14\\03\\dowod - zostaje jak byl: " + reason + " (zapis 4096 bajtow)",
      "Wydruk nie zapisany w pliku rob\\wydruk01.prn: " + reason,
      "FAKTURY_CYKLICZNE - funkcja jeszcze niedostepna",
      std::string(100, 'X'),
  };
  for (const std::string& utf8 : texts) {
    SCOPED_TRACE(utf8);
    for (int form = 0; form < 3; ++form) {
      Station st;
      // The screen takes one byte per character, while the rows read back are UTF-8, so the
      // converted text goes in and the original is compared.
      const std::string text = rt::fromUtf8(utf8);
      std::string seen;
      // In the standing form nothing waits and this action never runs, so the window is read
      // directly after the call below.
      st.t.pushAction([&] { seen = windowText(st.t); });
      if (form == 0) u_OKNO_(st.s, text);
      if (form == 1) u_OKNO_(st.s, text, 0.0);
      if (form == 2) {
        u_OKNO_(st.s, text, "...");
        seen = windowText(st.t);
      }
      // Just the text of 100 X meets this: with no blank to wrap at, it is cut after 76
      // characters, and windowText joins the remaining 24 with a blank. Elsewhere the wrap drops
      // one blank and windowText puts it back, so the text comes out unchanged.
      if (utf8.size() > 76 && utf8.find(' ') == std::string::npos)
        EXPECT_EQ(seen, utf8.substr(0, 76) + " " + utf8.substr(76)) << screenOf(st.t);
      else
        EXPECT_EQ(seen, utf8) << screenOf(st.t);
      if (form < 2) {
        EXPECT_EQ(windowText(st.t), "") << "the screen under the window comes back";
      }
    }
  }
}

TEST(ShellDialogs, ALongQuestionKeepsItsAnswerBoxBelowTheText) {
  Station st;
  // The 104 characters wrap after "wraz z ich", at 74 characters. Two lines take rows 17 and 18,
  // the frame ends on row 20, and the answer box covers rows 19 to 21.
  const std::string q =
      "Czy na pewno skasowac wszystkie zaznaczone kartoteki magazynowe wraz z "
      "ich historia w biezacym okresie ?";
  std::string seen;
  st.t.pushAction([&] { seen = st.t.screenText(); });
  st.t.pushKey('T');
  EXPECT_TRUE(OKNO(st.s, q, " "));
  EXPECT_NE(seen.find("historia w biezacym okresie ?"), std::string::npos) << seen;
  EXPECT_NE(seen.find("[T/N]  ?"), std::string::npos) << seen;
  // A fresh Station shows the untouched pattern and serves as the expected screen.
  EXPECT_EQ(st.t.screenText(), Station().t.screenText());
}

TEST(ShellDialogs, YesNoWindowAnswers) {
  struct Case {
    const char* proposed;
    const char* force;
    std::vector<int> keys;
    bool answer;
    size_t left;  // keys not read
  };
  const std::vector<Case> cases = {
      // A blank proposal forces a typed answer: Enter is ignored.
      {" ", "", {k::K_ENTER, k::K_ENTER, 'n'}, false, 0},
      {" ", "", {k::K_ENTER, 't'}, true, 0},
      {"T", "", {k::K_ENTER}, true, 0},
      {"N", "", {k::K_ENTER}, false, 0},
      {"N", "", {'t'}, true, 0},
      {"T", "", {'x', k::K_ESC, k::K_F2, 'N', 'T'}, false, 1},
      {"", "", {k::K_ENTER, 'T'}, true, 0},
      {"t", "", {k::K_ENTER}, true, 0},
      // Forced yes: nothing shown, nothing read.
      {" ", "T", {'N'}, true, 1},
  };
  // Keys left in the script show where reading stopped. In the case with x, Esc and F2 the N
  // decides and the T after it stays unread.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("proposed '") + c.proposed + "' force '" + c.force + "'");
    Station st;
    const std::string before = screenOf(st.t);
    st.t.pushKeys(c.keys);
    EXPECT_EQ(OKNO(st.s, "Czy na pewno ?", c.proposed, c.force), c.answer);
    EXPECT_EQ(st.t.scriptLeft(), c.left);
    EXPECT_EQ(screenOf(st.t), before);
    EXPECT_EQ(st.t.screen().cursorRow(), 3);
    EXPECT_EQ(st.t.screen().cursorCol(), 4);
  }
}

TEST(ShellDialogs, YesNoWindowLayout) {
  Station st;
  // The checks inside the action would pass unnoticed if it never ran; this flag proves that it
  // did.
  bool seen = false;
  st.t.pushAction([&] {
    seen = true;
    // The question has 14 characters, so it starts at 31 + (41 - 14) / 2 = 44.
    EXPECT_EQ(st.t.text(17, 44, 14), "Czy na pewno ?");
    EXPECT_EQ(st.t.text(19, 38, 16), "      [T/N]  ? N");
    EXPECT_EQ(st.t.attrAt(19, 53), attrOr("W+/R"));
    EXPECT_EQ(st.t.attrAt(15, 30), attrOr("0/7"));
    EXPECT_EQ(st.t.text(18, 37, 1), "┌");
    EXPECT_EQ(st.t.text(20, 65, 1), "┘");
    EXPECT_EQ(st.t.screen().cursorRow(), 19);
    EXPECT_EQ(st.t.screen().cursorCol(), 53);
    EXPECT_TRUE(st.t.screen().cursorVisible());
  });
  st.t.pushKey(k::K_ENTER);
  EXPECT_FALSE(OKNO(st.s, "Czy na pewno ?", "N"));
  EXPECT_TRUE(seen);
  // The cursor was hidden before the question and must be hidden again after it.
  EXPECT_FALSE(st.t.screen().cursorVisible());
}

TEST(ShellDialogs, MenuFrameOpenAtTheTop) {
  Station st;
  // The screen colours are set to something else on purpose: the frame must still come out as
  // W+/N.
  st.t.setColors(rt::term::colorsOr("W/B"));
  RAMKA(st.s, 1, 10, 8, 30, {4, 6});
  EXPECT_EQ(st.t.text(1, 10, 1), "│");  // the entry's row: only the sides
  EXPECT_EQ(st.t.text(1, 11, 1), "b");
  // The empty string in the middle turns the expression into string concatenation, as two literals
  // cannot be added. The width of 21 is two sides and 19 half blocks.
  EXPECT_EQ(st.t.text(2, 10, 21), "│" + std::string() + "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀" + "│");
  EXPECT_EQ(st.t.text(8, 10, 3), "└──");
  EXPECT_EQ(st.t.text(8, 30, 1), "┘");
  EXPECT_EQ(st.t.text(4, 11, 19), "───────────────────");
  EXPECT_EQ(st.t.text(6, 11, 1), "─");
  EXPECT_EQ(st.t.text(5, 11, 1), "f");  // inside is left alone
  EXPECT_EQ(st.t.attrAt(8, 10), attrOr("W+/N"));
}

TEST(ShellDialogs, MonthNamesCentringAndMenuColours) {
  struct Month {
    const char* m;
    const char* y;
    const char* want;
  };
  for (const Month& c : std::vector<Month>{{"03", "2014", "     Marzec '2014"},
                                           {"10", "14", "Pazdziernik '14"},
                                           {"13", "2014", "  Trzynasty '2014"},
                                           {"00", "14", "nieznany    '14"},
                                           {"14", "14", "nieznany    '14"},
                                           {"3", "14", "nieznany    '14"}})
    EXPECT_EQ(MIESIAC(c.m, c.y), c.want) << c.m;

  EXPECT_EQ(CENTRUJ("ABCD"), std::string(38, ' ') + "ABCD");
  EXPECT_EQ(CENTRUJ("ABC"), std::string(38, ' ') + "ABC");
  EXPECT_EQ(CENTRUJ(""), std::string(40, ' '));
  EXPECT_EQ(CENTRUJ(std::string(100, 'Z')), std::string(80, 'Z'));

  Station st;
  MONITOR(st.s);
  EXPECT_EQ(st.t.colors().standard, attrOr("W"));
  EXPECT_EQ(st.t.colors().enhanced, attrOr("W+"));
  MONITOR(st.s, true);
  EXPECT_EQ(st.t.colors().standard, attrOr("N/W"));
  // The replaced hook makes the session monochrome, so the same call has to choose the other
  // colour pair.
  hooks(st.s).isColor = [](Session&) { return false; };
  MONITOR(st.s);
  EXPECT_EQ(st.t.colors().standard, attrOr("U"));
}

TEST(ShellDialogs, RoutinesCalledByName) {
  Station st;
  registerDialogs(st.s.routines());
  // A failed call is reported by name and yields an empty value, so the result is never read from
  // an error.
  auto call = [&](const char* name, std::vector<rt::Value> args) {
    auto r = st.s.routines().call(st.s, name, args);
    EXPECT_TRUE(r.ok()) << name;
    return r.ok() ? *r : rt::Value();
  };
  // The lower-case name checks that the lookup ignores case.
  EXPECT_EQ(call("str2", {rt::Value(7)}).text(), "07");
  EXPECT_EQ(call("MIESIAC", {rt::Value(3), rt::Value("2014")}).text(), "     Marzec '2014");
  EXPECT_EQ(call("K_MIES", {rt::Value("02"), rt::Value(2024)}).text(), "29");
  EXPECT_TRUE(call("_OKNO_", {rt::Value("Prosze czekac ..."), rt::Value("...")}).logic());
  EXPECT_TRUE(st.t.contains("Prosze czekac ..."));
  // The forced answer keeps this call from waiting for a key.
  EXPECT_TRUE(call("OKNO", {rt::Value("?"), rt::Value(" "), rt::Value("T")}).logic());
  // These routines are only looked up, not run.
  for (const char* name :
       {"KALK", "KALKULATOR", "MEDIT", "NORTON", "USTAW_CZAS", "FILE_X", "DOKLEJ_TXT", "FDOKLEJ",
        "RAMKA", "MONITOR", "CENTRUJ", "DTOC_X", "A_DO_N", "STR3", "USUN_SPACJE"})
    EXPECT_TRUE(st.s.routines().has(name)) << name;
}

}  // namespace
}  // namespace shell
