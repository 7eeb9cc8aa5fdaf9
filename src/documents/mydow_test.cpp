// The line screen on a headless terminal, read as the operator reads it:
// a sale of three items with its total, a quantity cut to what is free, a
// zero quantity refused, a package multiple, a sale line at a rate the
// fiscal printer lacks refused, and a receipt line opening the item form.
#include "documents/mydow.h"

#include <gtest/gtest.h>

#include <fstream>

#include "documents/documents_testing.h"
#include "documents/doget.h"
#include "documents/loop.h"
#include "documents/numbering.h"
#include "documents/reserve.h"
#include "rt/table/dbf.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "shell/base/hooks.h"
#include "store/edit.h"
#include "store/views.h"

namespace documents {
namespace {

using rt::Value;
using namespace rt::term;
namespace as = store::as;

// Every test follows one pattern: it builds a station, queues keys, waits and checks on the
// headless terminal, then calls MYDOW, which works through the queue in order. An action queued
// between keys runs when the screen gets that far, so it sees the working table and the screen as
// they are at that moment. Whatever comes after the MYDOW call sees the state once the screen has
// been left. A queue that doesn't end by leaving the screen gives MYDOW nothing to return on.
struct LineStation : testing::DocStation {
  Document d;
  // Indexed by screen row, 0 to 24, and empty until a queued capture has run.
  std::vector<std::string> seen;  // rows captured while the screen is up

  // The marker files go to the base first, so they are in place before the items and the document
  // are made. The kind is chosen last, and a test may choose another one afterwards with useKind.
  explicit LineStation(const char* rd = "FV ", std::initializer_list<const char*> markers = {})
      : DocStation(markers) {
    // Codes A, B and C are plain items with ample stock; the tests' sums rest on these prices and
    // rates.
    item("A", "TOWAR A", 10.0, "23", 100);
    item("B", "TOWAR B", 5.0, " 8", 100);
    item("C", "TOWAR C", 2.5, "23", 100);
    // The last argument is the package size, six pieces, which matters only once J_MOD_OPA is
    // switched on.
    item("P", "W PACZKACH", 1.0, "23", 100, 6);
    // The rate 19 is the point of this item: a sale line must be refused for it.
    item("Z", "STARA STAWKA", 1.0, "19", 100);
    // Only 10 in stock, so that a quantity of 12 goes beyond what is free.
    item("M", "MALO", 1.0, "23", 10);
    // No discount field: each line is code, quantity, price.
    s->vars().set(shell::J_UPUST, Value("N"));
    useKind(rd);
  }
  // Looks the kind up in the session and fills the smallest header a line needs. The number is
  // right-aligned and the party left-aligned, both to eight characters. publish comes last, when
  // the header is complete. It returns void because ASSERT_TRUE leaves the function with a plain
  // return, which a constructor doesn't allow.
  void useKind(const char* rd) {
    auto k = findKind(*s, rd);
    ASSERT_TRUE(k) << rd;
    d.kind = *k;
    d.h.M_RD = rd;
    d.h.M_NRD = "       1";
    d.h.M_DATA = s->today();
    d.h.M_MAG = "1";
    d.h.M_ODB = "KLIENT  ";
    publish(*s, d);
  }
  // Writes one register record in warehouse 1. CENA2 is worked out from the net price and the
  // rate: A at 10.00 with 23 gets 10 × 1.23 = 12.30. An op of 0 stands for an item without a
  // package size.
  void item(const char* indeks, const char* name, double price, const char* rate, double stock,
            double op = 0) {
    // Nothing is in the register until write() succeeds; the chained calls only gather the fields.
    store::Edit e(*s);
    e.append(area(store::kAsArea))
        .set(as::MAG, Value("1"))
        .set(as::INDEKS, Value(indeks))
        .set(as::NAZWA, Value(name))
        .set(as::JM, Value("SZT"))
        .set(as::PODATEK0, Value(rate))
        .set(as::CENA, Value(price))
        .set(as::CENA2, Value(stored(price * (1 + vatRate(rate) / 100), 2)))
        .set(as::OP, Value(op))
        .set(as::PKWIU, Value("10.11.11"))
        .set(as::ILOSC, Value(stock));
    ASSERT_TRUE(e.write().ok());
  }
  // A line typed: the code, the quantity (blank: the proposal kept), the price kept.
  void type(const char* code, const char* qty) {
    // Stops after the quantity on purpose, leaving the price field open. Some tests go on with
    // keepPrice, others press Up there, and a refused line never reaches the price at all.
    term.pushText(code);
    term.pushKey(K_ENTER);
    if (*qty) term.pushText(qty);
    term.pushKey(K_ENTER);
  }
  // One Enter is enough to end a line, because J_UPUST is "N" and no discount field follows the
  // price.
  void keepPrice() { term.pushKey(K_ENTER); }
  // Queues the reading rather than doing it: the rows are taken when the keys queued before it
  // have been used up. A later capture replaces an earlier one. Trailing blanks are cut, so the
  // last characters of a row are its last printed ones.
  void capture() {
    term.pushAction([this] {
      seen.clear();
      for (int r = 0; r <= 24; ++r) seen.push_back(rt::trimRight(term.rowText(r)));
    });
  }
  // Leaves the screen giving the document up: the end of editing
  // confirmed, posting refused.
  void leave() { term.pushKeys({K_ESC, 'T', 'N'}); }
  // Gives an empty string for a row not captured, so a capture that never ran doesn't read past
  // the end of the vector.
  std::string row(int r) const { return r < int(seen.size()) ? seen[r] : ""; }
  // Reads one field of an item in warehouse 1. The seek key is the warehouse followed by the code
  // padded to eight characters, so "A" is looked up as "1A" and seven blanks. The register area is
  // left on that item's record.
  double stock(const char* indeks, std::string_view field) {
    rt::table::WorkArea& a = area(store::kAsArea);
    EXPECT_TRUE(a.seek(Value(std::string("1") + rt::padRight(indeks, 8))).ok());
    return rt::table::number(a, field);
  }
};

// The first line needs no key to open, since an empty document starts an entry by itself. Each
// further line is opened by Down from the last one, and the lines land on rows 11, 12 and 13.
TEST(LineScreen, ASaleOfThreeItemsShowsItsLinesAndTotal) {
  LineStation st;
  st.type("A", "2");
  st.keepPrice();
  st.term.pushKey(K_DOWN);
  st.type("B", "3");
  st.keepPrice();
  st.term.pushKey(K_DOWN);
  st.type("C", "4");
  st.keepPrice();
  st.capture();
  st.leave();
  // All of the typing above happens inside this call. Giving the document up counts as finishing
  // it, hence true.
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  // A: 2 × 10 = 20 + 4.60; B: 3 × 5 = 15 + 1.20; C: 4 × 2.5 = 10 + 2.30.
  EXPECT_EQ(st.row(9).find(" Lp\xE2\x94\x82INDEKS  \xE2\x94\x82NAZWA"), 0u) << st.row(9);
  EXPECT_NE(st.row(11).find("  1\xE2\x94\x82"
                            "A       \xE2\x94\x82TOWAR A"),
            std::string::npos)
      << st.row(11);
  // Quantity and price are right-aligned in their columns, so the blanks before the numbers are
  // part of the check.
  EXPECT_NE(st.row(11).find("     2.00\xE2\x94\x82    10.00"), std::string::npos) << st.row(11);
  EXPECT_NE(st.row(12).find("  2\xE2\x94\x82"
                            "B"),
            std::string::npos)
      << st.row(12);
  EXPECT_NE(st.row(13).find("  3\xE2\x94\x82"
                            "C"),
            std::string::npos)
      << st.row(13);
  // The gross total is 24.60 + 16.20 + 12.30 = 53.10. The row is trimmed, so taking its last 13
  // characters also proves that the total is the last thing on it.
  EXPECT_EQ(st.row(23).substr(st.row(23).size() - 13), "        53.10") << st.row(23);
  EXPECT_EQ(st.row(24).substr(0, 21), "F1-Pomoc    F2-Rabat ") << st.row(24);
  // Each line held its quantity while the screen was up; leaving gave it all back.
  EXPECT_EQ(st.stock("A", as::REZERWA0), 0);
}

// Free stock and package size both limit a quantity. M has 10 pieces, so 12 becomes 10. P comes in
// sixes, so 14 becomes 2 × 6 = 12, while 4 doesn't fill one package and the line is dropped. A
// zero drops the line as well. Each case gets a station of its own because MYDOW ends with the
// document.
TEST(LineScreen, QuantityRulesOnTheScreen) {
  struct Case {
    const char* what;
    const char* code;
    const char* qty;
    // A corrected quantity takes two Enters here where an accepted one takes only the price's; a
    // dropped line takes none.
    std::vector<int> then;  // keys after the quantity
    std::string told;
    double kept;  // the line's quantity, 0 when the line went
    double reserved;
  } cases[] = {
      {"above what is free", "M", "12", {K_ENTER, K_ENTER}, "NIE MASZ TAKIEJ ILOSCI !", 10, 10},
      {"zero refused", "A", "0", {}, "", 0, 0},
      {"to whole packages", "P", "14", {K_ENTER, K_ENTER}, rt::pl("ZMIENIŁEM ILOSC"), 12, 12},
      {"less than a package", "P", "4", {}, "TO NIE JEST DETAL", 0, 0},
  };
  for (const Case& c : cases) {
    LineStation st;
    // Whole packages are demanded only with this setting, so it is switched on just for the cases
    // of item P.
    if (std::string(c.code) == "P") st.s->vars().set(shell::J_MOD_OPA, Value("T"));
    st.type(c.code, c.qty);
    st.term.pushKeys(c.then);
    // Capturing by reference is sound because the action runs inside the MYDOW call below, while
    // the station and the case still exist.
    st.term.pushAction([&] {
      rt::table::WorkArea& dd = lines(*st.s);
      // A kept quantity of 0 stands for no line at all, so the table must be empty and there is no
      // record to read.
      EXPECT_EQ(lineCount(*st.s), c.kept ? 1 : 0) << c.what;
      if (c.kept) {
        EXPECT_TRUE(dd.goTop().ok());
        EXPECT_EQ(rt::table::number(dd, "ILOSC"), c.kept) << c.what;
        EXPECT_EQ(held(dd), c.reserved) << c.what;
      }
      // The reservation is kept twice, on the line and in the register. With a single line in the
      // document the two figures have to be equal, otherwise leaving would give back the wrong
      // amount.
      EXPECT_EQ(st.stock(c.code, as::REZERWA0), c.reserved) << c.what;
    });
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d)) << c.what;
    if (!c.told.empty()) {
      EXPECT_TRUE(st.messages.has(c.told)) << c.what;
    }
    // Giving the document up returns the reservation, including one that was cut down during
    // entry.
    EXPECT_EQ(st.stock(c.code, as::REZERWA0), 0) << c.what;
  }
}

// The refusal comes straight after the code: no quantity is queued, and the line is gone while the
// screen is still up.
TEST(LineScreen, ASaleLineAtARateThePrinterLacksIsRefused) {
  LineStation st;
  st.term.pushText("Z");
  st.term.pushKey(K_ENTER);
  // Checked before leaving, so it is the refusal that removed the line and not the giving up of
  // the document.
  st.term.pushAction([&] { EXPECT_EQ(lineCount(*st.s), 0); });
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_TRUE(st.messages.has("Zla stawka podatku VAT 19"));
  EXPECT_TRUE(st.messages.has("NIE ZNAM INDEKSU: 1 Q") == false);
}

// The message names the key that was looked up, warehouse 1 of the header and then the code. The
// line is dropped without a second question for the code, so the keys for leaving follow at once.
TEST(LineScreen, AnUnknownCodeOnAnIssueIsRefused) {
  LineStation st;
  st.term.pushText("Q");
  st.term.pushKey(K_ENTER);
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_TRUE(st.messages.has("NIE ZNAM INDEKSU: 1 Q"));
  EXPECT_EQ(lineCount(*st.s), 0);
}

// Deleting must touch only the deleted line's share: A's 2 pieces return at once, while B's 3 stay
// reserved until the document is left. B then moves up to row 11 and takes number 1.
TEST(LineScreen, ALineDeletedGivesBackItsReservationAndRenumbers) {
  LineStation st("WZ ");
  st.type("A", "2");
  st.keepPrice();
  st.term.pushKey(K_DOWN);
  st.type("B", "3");
  st.keepPrice();
  st.term.pushAction([&] { EXPECT_EQ(st.stock("A", as::REZERWA0), 2); });
  // Up goes from the second line back to the first, which F8 deletes without asking for
  // confirmation.
  st.term.pushKeys({K_UP, K_F8});
  st.capture();
  st.term.pushAction([&] {
    EXPECT_EQ(st.stock("A", as::REZERWA0), 0);
    EXPECT_EQ(st.stock("B", as::REZERWA0), 3);
  });
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_NE(st.row(11).find("  1\xE2\x94\x82"
                            "B"),
            std::string::npos)
      << st.row(11);
  EXPECT_EQ(st.stock("B", as::REZERWA0), 0);
}

// Works on the working table directly, without the screen. The number field is three characters
// wide, so 1000 doesn't fit. It becomes "99:", and since the colon follows 9 in ASCII, text order
// still puts that line after "999".
TEST(LineScreen, LineOneThousandIsNumbered99Colon) {
  LineStation st("WZ ");
  rt::table::WorkArea& dd = lines(*st.s);
  // Fills up to the last number that fits; the append after the loop is the first to run past it.
  for (int i = 0; i < 999; ++i) ASSERT_TRUE(appendLine(*st.s, st.d).ok());
  ASSERT_TRUE(appendLine(*st.s, st.d).ok());
  EXPECT_EQ(rt::table::text(dd, "LP"), "99:");
  // Removes the thousandth line, which is still the current one after the append. Removing the
  // first line next makes the renumbering visible on the 998 lines that remain.
  ASSERT_TRUE(KASUJ_POZYCJE(*st.s, Removal::kNoCode).ok());
  ASSERT_TRUE(dd.goTo(1).ok());
  ASSERT_TRUE(KASUJ_POZYCJE(*st.s, Removal::kNoCode).ok());
  ASSERT_TRUE(dd.goTo(dd.lastRec() - 1).ok());
  EXPECT_EQ(rt::table::text(dd, "LP"), "998") << "renumbered from 1";
}

// On a receipt the code doesn't lead to the quantity field but to the item form, laid over the
// line screen.
TEST(LineScreen, AReceiptLineOpensTheItemForm) {
  LineStation st("PZ ");
  st.term.pushText("A");
  st.term.pushKey(K_ENTER);
  bool form = false;
  st.term.pushAction([&] {
    // The item form is up over the line screen, on the line's item.
    form = st.term.contains("Cena netto") && st.term.contains("Marza %");
  });
  // A single Esc gives up the form and the new line together; the Esc in leave() is then already
  // meant for the line screen.
  st.term.pushKeys({K_ESC});
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_TRUE(form) << st.term.screenText();
  EXPECT_EQ(lineCount(*st.s), 0) << "the form given up removes the new line";
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// A line put into the working table as entry leaves it.
void putLine(LineStation& st, const char* code, double qty, double price, double minimum) {
  // Bypasses DOGET, so nothing is checked, valued or reserved: WARTOSC and PODATEK aren't filled
  // in, and a test that needs a reservation has to make it with holdOnLine. The fields go to the
  // line just appended, which is the current record. With a line already in the table, the screen
  // waits for a key instead of opening an entry.
  ASSERT_TRUE(appendLine(*st.s, st.d).ok());
  ASSERT_TRUE(store::putFields(lines(*st.s), {{"INDEKS", Value(code)},
                                              {"NAZWA", Value("TOWAR")},
                                              {"PODATEK0", Value("23")},
                                              {"NB", Value("N")},
                                              {"ILOSC", Value(qty)},
                                              {"CENA", Value(price)},
                                              {"CENAM", Value(minimum)}})
                  .ok());
}

// CENAM holds the minimum. Line A at 10 lies below its 12 and must be red; line B at 13 lies above
// the same minimum and must not be.
TEST(LineScreen, APriceBelowTheMinimumIsShownRed) {
  LineStation st;
  putLine(st, "A", 1, 10, 12);
  putLine(st, "B", 1, 13, 12);
  rt::term::Attr below, above;
  st.term.pushKey(K_DOWN);  // off the first line: both cells in their normal colour
  st.term.pushAction([&] {
    // The colours are copied while the screen is up and compared after it has closed.
    below = st.term.attrAt(11, kPriceCol);
    above = st.term.attrAt(12, kPriceCol);
  });
  st.term.pushKey(K_UP);
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  // Bright red is 4 + 8 = 12 in the PC colour numbers; 7 on the other line is the ordinary light
  // grey.
  EXPECT_EQ(below.fg, 12) << "R+/N";
  EXPECT_EQ(above.fg, 7);
}

// With J_SD_POPRA at "N" and right 7 missing, three ways of taking something back are closed: a
// smaller quantity, F8 and giving up the document. The refusals carry different numbers in their
// messages, and all three numbers are looked for at the end.
TEST(LineScreen, WhatWasEnteredMayNotBeReducedWithoutTheRight) {
  LineStation st("SD ");
  st.s->vars().set(shell::J_SD_POPRA, Value("N"));
  // Grants every right but number 7, so nothing else can be the cause of a refusal.
  shell::hooks(*st.s).PRAWA = [](shell::Session&, int n) { return n != 7; };
  st.type("A", "5");
  st.keepPrice();
  st.term.pushKeys({K_ENTER, K_ENTER});  // the line again, its code kept
  // Going from 5 down to 3 is refused, and both the line and the register must still show 5. No
  // key for the price is queued, because the refusal ends the change.
  st.term.pushText("3");
  st.term.pushKey(K_ENTER);
  st.term.pushAction([&] {
    rt::table::WorkArea& dd = lines(*st.s);
    EXPECT_TRUE(dd.goTop().ok());
    EXPECT_EQ(rt::table::number(dd, "ILOSC"), 5);
    EXPECT_EQ(st.stock("A", as::REZERWA0), 5);
  });
  st.term.pushKey(K_F8);
  st.term.pushAction([&] { EXPECT_EQ(lineCount(*st.s), 1) << "F8 refused too"; });
  // Nor may the document be given up: only posted.
  st.d.h.M_SPZ = "G";
  // N keeps the document on the screen with its line. After T, in the next step, no further key is
  // queued: the document is posted without the second question that leave() answers.
  st.term.pushKeys({K_ESC, 'N'});
  st.term.pushAction([&] { EXPECT_EQ(lineCount(*st.s), 1) << "given up"; });
  st.term.pushKeys({K_ESC, 'T'});
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_TRUE(st.messages.has("1. Blokada kombinacji przy SD"));
  EXPECT_TRUE(st.messages.has("9. Blokada kombinacji przy SD"));
  EXPECT_TRUE(st.messages.has("8. Blokada kombinacji przy SD"));
  // A number is taken when a document is posted, which tells this ending from a document given up,
  // for which MYDOW returns true as well.
  EXPECT_TRUE(st.d.number_taken) << "posted";
  EXPECT_EQ(st.stock("A", as::REZERWA0), 0);
  // Posting turns the reservation into an issue: 100 − 5 = 95 in stock and nothing reserved any
  // more.
  EXPECT_EQ(st.stock("A", as::ILOSC), 95);
}

// The restriction is the same as in the test before, but a line of 2 at price 0 is worth nothing,
// so Esc alone leaves the screen and returns what was reserved.
TEST(LineScreen, ARestrictedOperatorLeavesADocumentOfValueZeroWithoutAQuestion) {
  LineStation st("SD ");
  st.s->vars().set(shell::J_SD_POPRA, Value("N"));
  shell::hooks(*st.s).PRAWA = [](shell::Session&, int n) { return n != 7; };
  putLine(st, "A", 2, 0, 0);
  // putLine reserves nothing, so the 2 pieces have to be held here; otherwise the final check for
  // 0 would prove nothing.
  ASSERT_TRUE(holdOnLine(*st.s, 2).ok());
  bool asked = false;
  st.term.pushKey(K_ESC);
  // Had a question been asked, this key would have answered it.
  st.term.pushAction([&] { asked = true; });
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_FALSE(asked);
  EXPECT_EQ(st.stock("A", as::REZERWA0), 0) << "what the line held is given back";
}

// Puts in exactly kReceiptLines lines, then enters one more on the screen, which makes 191. The
// entry isn't blocked: the operator is told, and the line stands.
TEST(LineScreen, AReceiptPastItsLineLimitIsToldToEnd) {
  LineStation st("SD ");
  for (int i = 0; i < kReceiptLines; ++i) putLine(st, "A", 1, 12.3, 0);
  // Down opens a new line only from the last one, so the cursor has to go to the end first.
  st.term.pushKey(K_CTRL_PGDN);
  st.term.pushKey(K_DOWN);
  st.type("B", "1");
  st.keepPrice();
  st.term.pushAction([&] { EXPECT_EQ(lineCount(*st.s), kReceiptLines + 1); });
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  // Counting the message, rather than only looking for it, also catches one that is lost or
  // repeated for every line already there.
  int told = 0;
  for (const std::string& m : st.messages.shown) told += m == "KONCZ PARAGON i pisz nastepny !";
  EXPECT_EQ(told, 2);
}

// Reaches the screen as the document loop does, through the service installed by fillLineEntry,
// and not by calling MYDOW directly.
TEST(LineScreen, TheDocumentLoopEntersTheLineScreenByName) {
  LineStation st;
  registerLineEntry(st.s->routines());
  fillLineEntry(*st.s);
  bool shown = false;
  // The text comes from the key row, so seeing it shows that the line screen itself came up.
  st.term.pushAction([&] { shown = st.term.contains("F5-DRUK"); });
  st.term.pushKey(K_ESC);  // no code: the new line goes
  st.leave();
  EXPECT_TRUE(loopServices(*st.s).lines(*st.s, st.d));
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

TEST(LineScreen, AltBMergesTheLinesOfOneItemOnAReceipt) {
  LineStation st("PZ ");
  putLine(st, "B", 1, 5, 0);
  putLine(st, "A", 2, 10, 0);
  putLine(st, "B", 3, 5, 0);
  st.term.pushKey(rt::term::altKey('B'));
  st.capture();
  st.term.pushAction([&] { EXPECT_EQ(lineCount(*st.s), 2); });
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_NE(st.row(11).find("  1\xE2\x94\x82"
                            "A"),
            std::string::npos)
      << st.row(11);
  EXPECT_NE(st.row(11).find("     2.00"), std::string::npos) << st.row(11);
  EXPECT_NE(st.row(12).find("  2\xE2\x94\x82"
                            "B"),
            std::string::npos)
      << st.row(12);
  EXPECT_NE(st.row(12).find("     4.00"), std::string::npos) << st.row(12);
}

// The price of 90 is taken as already discounted, and the list price is worked back from it: 90 /
// (1 − 0.10) = 100. The 10 typed here is also kept in the session, where it is still found after
// the screen has closed.
TEST(LineScreen, AltRSetsTheListPricesOfASymbolicDiscount) {
  LineStation st;
  st.s->vars().set(shell::JEST_CENA_N, Value("T"));
  putLine(st, "A", 1, 90, 0);
  st.term.pushKey(rt::term::altKey('R'));
  st.term.pushText("10");
  st.term.pushKey(K_ENTER);
  st.term.pushAction([&] {
    rt::table::WorkArea& dd = lines(*st.s);
    ASSERT_TRUE(dd.goTop().ok());
    EXPECT_EQ(rt::table::number(dd, "CENA_N"), 100);
  });
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_EQ(double(st.s->vars()[shell::M_SRAB]), 10);
}

// The line has already reserved 2 when Up is pressed. Taking 7 must replace that reservation, not
// add to it: 9 in the register would mean the first 2 were never returned.
TEST(LineScreen, UpInThePriceGoesBackToTheQuantity) {
  LineStation st("WZ ");
  st.type("A", "2");
  st.term.pushKey(K_UP);  // in the price field
  // The first character typed replaces the proposed quantity, so the result is 7 and not 27.
  st.term.pushText("7");
  st.term.pushKeys({K_ENTER, K_ENTER});
  st.term.pushAction([&] {
    rt::table::WorkArea& dd = lines(*st.s);
    EXPECT_TRUE(dd.goTop().ok());
    EXPECT_EQ(rt::table::number(dd, "ILOSC"), 7);
    EXPECT_EQ(held(dd), 7);
    EXPECT_EQ(st.stock("A", as::REZERWA0), 7);
  });
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// Up in the quantity field leads to the line's name and unit, and from there back to the quantity.
// A name left empty doesn't stick: the item's own name returns.
TEST(LineScreen, UpInTheQuantityOpensTheLineNameThenAsksTheQuantityAgain) {
  struct Case {
    const char* typed;  // over the name, after it was cleared
    const char* name;   // the line's name after
  } cases[] = {{"NOWA NAZWA", "NOWA NAZWA"}, {"", "TOWAR A"}};
  for (const Case& c : cases) {
    LineStation st("WZ ");
    st.term.pushText("A");
    // Enter accepts the code, Up leaves the quantity, and Ctrl-Y clears the name, so the text that
    // follows isn't mixed with the old one.
    st.term.pushKeys({K_ENTER, K_UP, K_CTRL_Y});
    st.term.pushText(c.typed);
    st.term.pushKeys({K_ENTER, K_ENTER});  // the name, the unit
    st.term.pushText("2");
    st.term.pushKeys({K_ENTER, K_ENTER});  // the quantity, the price
    st.term.pushAction([&] {
      rt::table::WorkArea& dd = lines(*st.s);
      EXPECT_TRUE(dd.goTop().ok());
      EXPECT_EQ(rt::trimRight(rt::table::text(dd, "NAZWA")), c.name);
      EXPECT_EQ(rt::table::number(dd, "ILOSC"), 2);
    });
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d));
  }
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// With J_DOW1_MAG at "N" every line carries its own warehouse, so a warehouse is typed before the
// code. The items exist only in warehouse 1, so code A isn't found in 2, and the message shows the
// warehouse that was typed, not the header's.
TEST(LineScreen, WithTheWarehouseColumnTheWarehouseIsAskedFirst) {
  LineStation st;
  st.s->vars().set(shell::J_DOW1_MAG, Value("N"));
  st.term.pushText("2");
  st.term.pushKey(K_ENTER);
  st.term.pushText("A");
  st.term.pushKey(K_ENTER);  // not in warehouse 2
  st.capture();
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_TRUE(st.messages.has("NIE ZNAM INDEKSU: 2 A"));
  // The heading now starts with the warehouse column in the place where the line number stands
  // otherwise.
  EXPECT_EQ(st.row(9).substr(0, 3), "MAG") << st.row(9);
  EXPECT_EQ(lineCount(*st.s), 0);
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// Covers the ways from a scan to an item. 0004006381 matches B's 4006381 once the leading zeros
// are off. 2701230012345 matches C by its first six digits, 270123. The pack's code is looked up
// in as_zb.dbf, which leads to 5901234123457 and so to A. In every case that finds an item, the
// quantity is asked next and not the code.
TEST(LineScreen, ABarCodeScannedFindsTheItemAndSkipsItsCode) {
  struct Case {
    const char* what;
    const char* scan;
    const char* code;  // typed when the scan finds nothing
    std::string indeks;
    int bells;
  } cases[] = {{"scanned", "5901234123457", "", "A", 0},
               {"with leading zeros", "0004006381", "", "B", 0},
               {"unknown: nine beeps, then the code", "1111", "B", "B", 9},
               {"a scale's label: the weight after the item's part", "2701230012345", "", "C", 0},
               {"a pack's own code", "5900000000017", "", "A", 0},
               {"given up", nullptr, "", "", 0}};
  for (const Case& c : cases) {
    LineStation st("WZ ", {"KOD13.TXT"});
    // Without this flag the bar-code field isn't offered, and the scans below would land in the
    // code field.
    ASSERT_TRUE(bool(st.s->vars()[shell::JEST_KOD13]));
    ASSERT_TRUE(rt::table::DbfFile::create(st.s->fs(), (st.dir / "as_zb.dbf").string(),
                                           {{"KOD13DISP", rt::Type::kChar, 13, 0},
                                            {"KOD13", rt::Type::kChar, 13, 0},
                                            {"ILOSC", rt::Type::kNum, 6, 0}})
                    .ok());
    {
      // The block closes the table before the screen starts: it is opened exclusively here, and no
      // one else could open it meanwhile.
      rt::table::WorkArea packs;
      ASSERT_TRUE(
          packs.open((st.dir / "as_zb.dbf").string(), "", rt::table::Share::kExclusive).ok());
      ASSERT_TRUE(packs.appendBlank().ok());
      ASSERT_TRUE(store::putFields(packs, {{"KOD13DISP", Value("5900000000017")},
                                           {"KOD13", Value("5901234123457")},
                                           {"ILOSC", Value(12.0)}})
                      .ok());
      ASSERT_TRUE(packs.close().ok());
    }
    for (auto [indeks, code] :
         {std::pair{"A", "5901234123457"}, {"B", "4006381"}, {"C", "270123"}}) {
      // The codes are added to records that the station has already written, so each one is found
      // first and then changed by its record number.
      rt::table::WorkArea& a = st.area(store::kAsArea);
      ASSERT_TRUE(a.seek(Value(std::string("1") + rt::padRight(indeks, 8))).ok() && a.found());
      store::Edit e(*st.s);
      e.record(a, a.recno()).set(as::KOD13, Value(code));
      ASSERT_TRUE(e.write().ok());
    }
    // Bells are counted from here, so that anything rung while the station was being built doesn't
    // spoil the count.
    const int bells = st.term.bells();
    if (!c.scan) {
      st.term.pushKey(K_ESC);
    } else {
      st.term.pushText(c.scan);
      st.term.pushKey(K_ENTER);
      // Only a scan that finds nothing falls back to the code field, so only that case has a code
      // to type.
      if (*c.code) {
        st.term.pushText(c.code);
        st.term.pushKey(K_ENTER);
      }
      // The quantity is typed in all of these cases, so what is checked is 2, whatever number the
      // scan may have proposed.
      st.term.pushText("2");
      st.term.pushKeys({K_ENTER, K_ENTER});
    }
    st.term.pushAction([&] {
      EXPECT_EQ(lineCount(*st.s), c.indeks.empty() ? 0 : 1) << c.what;
      if (!c.indeks.empty()) {
        rt::table::WorkArea& dd = lines(*st.s);
        EXPECT_TRUE(dd.goTop().ok());
        EXPECT_EQ(rt::trimRight(rt::table::text(dd, "INDEKS")), c.indeks) << c.what;
        EXPECT_EQ(rt::table::number(dd, "ILOSC"), 2) << c.what;
      }
      EXPECT_EQ(st.term.bells() - bells, c.bells) << c.what;
    });
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d)) << c.what;
  }
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// The question comes after the price, and only for a line at 8 whose item has no PKWiU. An empty
// answer is asked again, and Esc removes the line, so such a line can't stay without one.
TEST(LineScreen, AReducedRateSaleLineNeedsItsPkwiu) {
  struct Case {
    const char* what;
    std::vector<int> keys;  // in the PKWiU field
    const char* pkwiu;      // the line's after, null when the line went
  } cases[] = {{"typed", {'2', '1', K_ENTER}, "21"},
               {"an empty one asked again", {K_ENTER, '2', '1', K_ENTER}, "21"},
               {"given up", {K_ESC}, nullptr}};
  for (const Case& c : cases) {
    LineStation st;
    // item() gives every item a PKWiU, so it has to be blanked in the block below for the question
    // to come up.
    st.item("R", "BEZ PKWIU", 4.0, " 8", 100);
    {
      rt::table::WorkArea& a = st.area(store::kAsArea);
      ASSERT_TRUE(a.seek(Value(std::string("1") + rt::padRight("R", 8))).ok() && a.found());
      store::Edit e(*st.s);
      e.record(a, a.recno()).set(as::PKWIU, Value(""));
      ASSERT_TRUE(e.write().ok());
    }
    st.type("R", "1");
    st.keepPrice();
    st.term.pushKeys(c.keys);
    st.term.pushAction([&] {
      EXPECT_EQ(lineCount(*st.s), c.pkwiu ? 1 : 0) << c.what;
      if (c.pkwiu) {
        rt::table::WorkArea& dd = lines(*st.s);
        EXPECT_TRUE(dd.goTop().ok());
        EXPECT_EQ(rt::trimRight(rt::table::text(dd, "PKWIU")), c.pkwiu) << c.what;
      }
    });
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d)) << c.what;
  }
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// Both refusals depend on the line's warehouse, 1. A transfer may not go to the warehouse it comes
// from, and for a transfer the target stands in the party field. The invoice is refused because
// J_MAG_KOMI names that same warehouse.
TEST(LineScreen, WarehousesALineMayNotTake) {
  struct Case {
    const char* rd;
    const char* party;
    const char* komis;
    std::string told;
  } cases[] = {{"MM ", "1       ", "\xB3", "Z mag 1 na mag 1 ?  Nie kombinuj !"},
               {"FV ", "KLIENT  ", "1", "1 - jest magazynem KOMISU"}};
  for (const Case& c : cases) {
    LineStation st(c.rd);
    st.d.h.M_ODB = c.party;
    // In the transfer case this value differs from the line's warehouse, so only the transfer rule
    // can be what refuses the line.
    st.s->vars().set(shell::J_MAG_KOMI, Value(c.komis));
    st.term.pushText("A");
    st.term.pushKey(K_ENTER);
    st.term.pushAction([&] { EXPECT_EQ(lineCount(*st.s), 0) << c.rd; });
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d)) << c.rd;
    EXPECT_TRUE(st.messages.has(c.told)) << c.rd;
  }
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// The search starts from the last line, so finding B proves that it looks at lines above the
// current one too. When nothing matches, the current line must stay where it was, on C.
TEST(LineScreen, ShiftF7GoesToTheLineOfAnItem) {
  struct Case {
    const char* code;
    std::string current;  // the item code of the current line after
    bool told;
  } cases[] = {{"B", "B", false}, {"Q", "C", true}};
  for (const Case& c : cases) {
    LineStation st("WZ ");
    putLine(st, "A", 1, 10, 0);
    putLine(st, "B", 1, 10, 0);
    putLine(st, "C", 1, 10, 0);
    st.term.pushKey(K_CTRL_PGDN);
    st.term.pushKey(rt::term::shiftF(7));
    st.term.pushKey(K_ENTER);  // the warehouse proposed
    st.term.pushText(c.code);
    st.term.pushKey(K_ENTER);
    std::string current;
    // The working table stands on the record of the current line, so its code shows where the
    // cursor is.
    st.term.pushAction([&] { current = rt::trimRight(rt::table::text(lines(*st.s), "INDEKS")); });
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d));
    EXPECT_EQ(current, c.current) << c.code;
    EXPECT_EQ(st.messages.has("Nie znalazlem"), c.told) << c.code;
  }
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// The count in brackets in M_ODBIORCA switches the receipt to quick entry: the item form doesn't
// open, the 3 is proposed as the quantity, and the price comes from CENA_PZ. The line's value is 3
// × 6.5 = 19.5.
TEST(LineScreen, AQuickReceiptAsksOnlyTheQuantityAtThePurchasePrice) {
  LineStation st("PZ ");
  st.d.h.M_ODBIORCA = "DOSTAWA [3]";
  {
    rt::table::WorkArea& a = st.area(store::kAsArea);
    ASSERT_TRUE(a.seek(Value(std::string("1") + rt::padRight("A", 8))).ok() && a.found());
    store::Edit e(*st.s);
    // Set to something other than the sale price of 10, so that the check can tell which of the
    // two was used.
    e.record(a, a.recno()).set(as::CENA_PZ, Value(6.5));
    ASSERT_TRUE(e.write().ok());
  }
  st.term.pushText("A");
  st.term.pushKeys({K_ENTER, K_ENTER});  // the code, the count proposed
  st.term.pushAction([&] {
    rt::table::WorkArea& dd = lines(*st.s);
    EXPECT_EQ(lineCount(*st.s), 1);
    EXPECT_TRUE(dd.goTop().ok());
    EXPECT_EQ(rt::table::number(dd, "ILOSC"), 3);
    EXPECT_EQ(rt::table::number(dd, "CENA"), 6.5);
    EXPECT_EQ(rt::table::number(dd, "WARTOSC"), 19.5);
  });
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// The advance is taken off by repeating its line with the opposite sign, so 1 piece becomes -1.00.
// It goes in first, and the line of A entered earlier moves from number 1 to 2.
TEST(LineScreen, AltZPutsTheAdvanceInvoiceBeforeTheDocumentsOwnLines) {
  LineStation st("SD ");
  // Both conditions are checked before anything is typed: the test rests on the document being of
  // group "RS" with its prices counted gross.
  ASSERT_EQ(st.d.kind.group(), "RS");
  ASSERT_TRUE(rt::beginsEq(st.d.kind.NB, "B"));
  {
    // The header and its line are written in one edit and belong together by kind and number, so
    // both carry the same RD and NRD. The 100.00 is gross: the tax in it at 8 is 100 × 8 / 108 =
    // 7.41.
    store::Edit e(*st.s);
    e.append(st.area(store::kDowodArea))
        .set(store::dowod::RD, Value("FZ "))
        .set(store::dowod::NRD, Value(formatNumber(158)))
        .set(store::dowod::DATA, Value(st.s->today()))
        .set(store::dowod::MAG, Value("1"))
        .set(store::dowod::ODB, Value("KLIENT  "));
    e.append(st.area(store::kDowArea))
        .set(store::dow::RD, Value("FZ "))
        .set(store::dow::NRD, Value(formatNumber(158)))
        .set(store::dow::LP, Value("  1"))
        .set(store::dow::MAG, Value("1"))
        .set(store::dow::INDEKS, Value("B"))
        .set(store::dow::NAZWA, Value("ZALICZKA"))
        .set(store::dow::ILOSC, Value(1.0))
        .set(store::dow::CENA, Value(100.0))
        .set(store::dow::NB, Value("B"))
        .set(store::dow::WARTOSC, Value(100.0))
        .set(store::dow::PODATEK0, Value(" 8"))
        .set(store::dow::PODATEK, Value(7.41));
    ASSERT_TRUE(e.write().ok());
  }
  putLine(st, "A", 2, 12.3, 0);
  st.term.pushKey(rt::term::altKey('Z'));
  // Answers the question that comes before the invoice number is asked.
  st.term.pushKey('T');
  st.term.pushText("FZ 158");
  st.term.pushKey(K_ENTER);
  st.capture();
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_TRUE(st.messages.has("Koryguje FZ"));
  EXPECT_NE(st.row(11).find("  1\xE2\x94\x82"
                            "B"),
            std::string::npos)
      << st.row(11);
  EXPECT_NE(st.row(11).find("    -1.00"), std::string::npos) << st.row(11);
  EXPECT_NE(st.row(12).find("  2\xE2\x94\x82"
                            "A"),
            std::string::npos)
      << st.row(12);
  // The document keeps a reference to the invoice it settles, in its header and not on the line.
  EXPECT_EQ(st.d.h.M_ODBIORC1, "FZ 158");
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// A correction of sales takes goods back, so the quantity may be below zero, and nothing is
// reserved for it.
TEST(LineScreen, ASaleCorrectionTakesANegativeQuantity) {
  LineStation st;
  {
    store::Edit e(*st.s);
    e.append(st.area(store::kSlowArea))
        .set(store::slow::RD, Value("KS "))
        .set(store::slow::OPIS, Value("KOREKTA SPRZEDAZY"))
        .set(store::slow::R_P, Value("K"))
        .set(store::slow::S_Z, Value("S"))
        .set(store::slow::CUV, Value("U"))
        .set(store::slow::NB, Value("N"));
    ASSERT_TRUE(e.write().ok());
  }
  // The kind has to be in the table before it is looked up, so the station starts as an invoice
  // and changes over only now.
  st.useKind("KS ");
  ASSERT_TRUE(salesCorrection(st.d));
  st.type("A", "-2");
  st.keepPrice();
  st.capture();
  st.term.pushAction([&] {
    rt::table::WorkArea& dd = lines(*st.s);
    ASSERT_TRUE(dd.goTop().ok());
    EXPECT_EQ(rt::table::number(dd, "ILOSC"), -2);
    EXPECT_EQ(held(dd), 0) << "a return reserves nothing";
  });
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_NE(st.row(11).find("    -2.00\xE2\x94\x82"), std::string::npos) << st.row(11);
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// The key list covers the lines while it is open. The capture comes after the viewer is closed,
// and so checks that the screen underneath was drawn again.
TEST(LineScreen, AltF1ShowsTheKeyListInTheViewer) {
  LineStation st("WZ ");
  putLine(st, "A", 1, 10, 0);
  bool shown = false;
  st.term.pushKey(rt::term::altF(1));
  st.term.pushAction([&] {
    shown = st.term.contains("EDYCJA DOWODOW") && st.term.contains("F8         - kasowanie");
  });
  st.term.pushKey(K_ESC);  // the viewer
  st.capture();
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_TRUE(shown);
  EXPECT_NE(st.row(11).find("  1\xE2\x94\x82"
                            "A"),
            std::string::npos)
      << "the lines again";
}

// A count scanned in brackets becomes the remarks' count for the next
// lines; the finishing code ends the entry as F5 once there is a total.
TEST(LineScreen, AScannedCountAndTheFinishingCode) {
  // Calls DOGET directly instead of through MYDOW, to see the key each entry ends with: Enter for
  // a finished line, Esc for one that was dropped. Called with true, it adds the new line itself.
  LineStation st("WZ ", {"KOD13.TXT"});
  shell::Session& s = *st.s;
  s.vars().set(shell::J_KOD13ZN, Value("T"));  // codes of any characters, brackets too
  rt::table::WorkArea& a = st.area(store::kAsArea);
  ASSERT_TRUE(a.seek(Value(std::string("1") + rt::padRight("A", 8))).ok() && a.found());
  {
    store::Edit e(s);
    e.record(a, a.recno()).set(as::KOD13, Value("5901234123457"));
    ASSERT_TRUE(e.write().ok());
  }
  st.term.pushText("[6]");
  st.term.pushKey(K_ENTER);
  st.term.pushText("131313131313");  // nothing to finish yet: asked again
  st.term.pushKey(K_ENTER);
  st.term.pushKey(K_ESC);
  // Neither scan makes a line. The count goes to the remarks and the field is asked again; the
  // finishing code is passed over while the total is still zero. Esc then drops the line that was
  // opened.
  EXPECT_EQ(DOGET(s, st.d, kFirstLineRow, true), K_ESC);
  EXPECT_NE(st.d.h.M_ODBIORCA.find("[6]"), std::string::npos) << st.d.h.M_ODBIORCA;
  EXPECT_EQ(lineCount(s), 0);
  st.term.pushText("5901234123457");
  st.term.pushKey(K_ENTER);
  st.term.pushText("2");
  st.term.pushKeys({K_ENTER, K_ENTER});
  // This line gives the document a total, without which the finishing code below would again be
  // ignored.
  ASSERT_EQ(DOGET(s, st.d, kFirstLineRow, true), K_ENTER);
  st.term.pushText("131313131313");
  st.term.pushKey(K_ENTER);
  EXPECT_EQ(DOGET(s, st.d, kFirstLineRow + 1, true), K_ESC);
  EXPECT_EQ(lineCount(s), 1) << "the line the code was scanned on goes";
  // The finishing code leaves F5 in the keyboard queue, so the caller goes on as if the operator
  // had pressed that key.
  EXPECT_EQ(st.term.nextKey(), K_F5);
}

// The header alone decides this: no key is pressed for it. The rate is shown with six decimals, so
// 4.3125 appears as 4.312500.
TEST(LineScreen, ADocumentInACurrencyShowsItsRateAboveTheLines) {
  LineStation st;
  st.d.h.M_WALUTA = "EUR";
  st.d.h.M_KURS = 4.3125;
  st.type("A", "2");
  st.keepPrice();
  st.capture();
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_EQ(st.row(6).substr(41, 22), "EUR,Kurs:     4.312500") << st.row(6);
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// Up in the quantity with GET_VAT.TXT: the rate typed over the line values
// it anew; the PKWiU goes to the item too.
TEST(LineScreen, UpInTheQuantityTakesTheLineRateAndPkwiu) {
  // The rate is a text of two characters, so 8 is stored as " 8". Anything above 23 is brought
  // down to 23, and only with NORWEGIA.TXT is 25 kept. The net value stays at 20 in each case, and
  // the tax alone is worked out again: at 8 it is 1.60.
  struct Case {
    const char* what;
    const char* rate;    // typed over the line's rate
    const char* stored;  // the line's rate after
    double vat;          // of 2 × 10.00
    const char* marker;
  } cases[] = {{"a lower rate", "8", " 8", 1.60, "GET_VAT.TXT"},
               {"above 23 is 23", "30", "23", 4.60, "GET_VAT.TXT"},
               {"25 kept in Norway", "25", "25", 5.00, "NORWEGIA.TXT"},
               {"exempt", "ZW", "ZW", 0, "GET_VAT.TXT"}};
  for (const Case& c : cases) {
    LineStation st("FV ", {"GET_VAT.TXT", c.marker});
    st.term.pushText("A");
    // The path leads through the name and the unit, both kept, to the rate. Ctrl-Y clears the rate
    // before typing, and the PKWiU after it likewise.
    st.term.pushKeys({K_ENTER, K_UP, K_ENTER, K_ENTER, K_CTRL_Y});  // name, unit kept
    st.term.pushText(c.rate);
    st.term.pushKeys({K_ENTER, K_CTRL_Y});
    st.term.pushText("99.99");
    st.term.pushKey(K_ENTER);
    st.term.pushText("2");
    st.term.pushKeys({K_ENTER, K_ENTER});
    st.term.pushAction([&] {
      rt::table::WorkArea& dd = lines(*st.s);
      EXPECT_TRUE(dd.goTop().ok());
      EXPECT_EQ(rt::table::text(dd, "PODATEK0"), c.stored) << c.what;
      EXPECT_NEAR(rt::table::number(dd, "WARTOSC"), 20, 1e-9) << c.what;
      EXPECT_NEAR(rt::table::number(dd, "PODATEK"), c.vat, 1e-9) << c.what;
      EXPECT_EQ(rt::trimAll(rt::table::text(dd, "PKWIU")), "99.99") << c.what;
    });
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d)) << c.what;
    // The register is read after the document was given up: the PKWiU written to the item stays
    // there even though the line doesn't.
    rt::table::WorkArea& a = st.area(store::kAsArea);
    ASSERT_TRUE(a.seek(Value(std::string("1") + rt::padRight("A", 8))).ok() && a.found());
    EXPECT_EQ(rt::trimAll(rt::table::text(a, as::PKWIU)), "99.99") << c.what;
  }
}

// Without GET_VAT.TXT a seller lacking rights 7 and 8 only sees the fields:
// what is typed next is the quantity.
TEST(LineScreen, ASellerWithoutTheRightsOnlySeesTheLineFields) {
  // Up only shows the fields here, without stopping in them. No Enter is queued for the name,
  // unit, rate or PKWiU, and a field waiting for input would swallow the 2 meant for the quantity.
  LineStation st("FV ");
  shell::hooks(*st.s).PRAWA = [](shell::Session&, int n) { return n != 7 && n != 8; };
  st.term.pushText("A");
  st.term.pushKeys({K_ENTER, K_UP});
  st.capture();
  st.term.pushText("2");
  st.term.pushKeys({K_ENTER, K_ENTER});
  st.term.pushAction([&] {
    rt::table::WorkArea& dd = lines(*st.s);
    EXPECT_TRUE(dd.goTop().ok());
    EXPECT_EQ(rt::table::number(dd, "ILOSC"), 2);
    EXPECT_EQ(rt::trimRight(rt::table::text(dd, "NAZWA")), "TOWAR A");
  });
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_NE(st.row(7).find("PKWiU:"), std::string::npos) << st.row(7);
  EXPECT_EQ(st.row(7).find("VAT "), st.row(7).find("VAT 23")) << st.row(7);
}

// A name typed over a line renames its item unless the register name is
// protected ("*+-^#@") and the operator lacks right 1.
TEST(LineScreen, ANameTypedOverALineRenamesItsItem) {
  // The leading asterisk protects a name, and right 1 lifts the protection. With J_WIELE_W at "T"
  // the register keeps its name even from an operator with that right, unless it had none to begin
  // with.
  struct Case {
    const char* what;
    const char* own;  // the item's name before
    bool right1;
    const char* after;
    const char* wiele = "N";  // J_WIELE_W
  } cases[] = {{"plain", "TOWAR A", false, "NOWA NAZWA"},
               {"protected", "*TOWAR A", false, "*TOWAR A"},
               {"protected, right 1", "*TOWAR A", true, "NOWA NAZWA"},
               {"many-line names keep the register's", "TOWAR A", true, "TOWAR A", "T"},
               {"many-line names: a register without one", "", true, "NOWA NAZWA", "T"}};
  for (const Case& c : cases) {
    LineStation st("WZ ");
    st.s->vars().set(shell::J_WIELE_W, Value(c.wiele));
    const bool r1 = c.right1;
    // The right is copied into the hook, which stays installed in the session and is asked again
    // at each check.
    shell::hooks(*st.s).PRAWA = [r1](shell::Session&, int n) { return n != 1 || r1; };
    {
      rt::table::WorkArea& a = st.area(store::kAsArea);
      ASSERT_TRUE(a.seek(Value(std::string("1") + rt::padRight("A", 8))).ok() && a.found());
      store::Edit e(*st.s);
      e.record(a, a.recno()).set(as::NAZWA, Value(c.own));
      ASSERT_TRUE(e.write().ok());
    }
    st.term.pushText("A");
    st.term.pushKeys({K_ENTER, K_UP, K_CTRL_Y});
    st.term.pushText("NOWA NAZWA");
    st.term.pushKey(K_ENTER);
    if (*c.own) st.term.pushKey(K_ENTER);  // the unit, offered beside a name
    st.term.pushText("2");
    st.term.pushKeys({K_ENTER, K_ENTER});
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d)) << c.what;
    // Read after leaving: a new name reaches the register even though the document itself was
    // given up.
    rt::table::WorkArea& a = st.area(store::kAsArea);
    ASSERT_TRUE(a.seek(Value(std::string("1") + rt::padRight("A", 8))).ok() && a.found());
    EXPECT_EQ(rt::trimRight(rt::table::text(a, as::NAZWA)), c.after) << c.what;
  }
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// The operator's own warehouses (M_NR_MAG): a scan is taken by the record
// of the code in one of them, a code typed elsewhere is refused.
TEST(LineScreen, TheOperatorsWarehouseListBoundsScansAndCodes) {
  // The same bar code stands on two records, A in warehouse 1 and A2 in warehouse 2. With the list
  // "2" the scan must pass over A and take A2. With the list "3" neither will do, and typing the
  // code A by hand doesn't get round the list either.
  struct Case {
    const char* what;
    const char* list;
    const char* then_typed;  // the code typed when the scan finds nothing
    const char* mag;         // the line's, "" when none stands
    int bells;
  } cases[] = {{"the code's record in the own warehouse", "2", "", "2", 0},
               {"none of one's own: nine beeps, the code typed is refused", "3", "A", "", 9}};
  for (const Case& c : cases) {
    LineStation st("WZ ", {"KOD13.TXT"});
    {
      rt::table::WorkArea& a = st.area(store::kAsArea);
      ASSERT_TRUE(a.seek(Value(std::string("1") + rt::padRight("A", 8))).ok() && a.found());
      store::Edit e(*st.s);
      e.record(a, a.recno()).set(as::KOD13, Value("5901234123457"));
      // The second record is written together with the bar code for A, so both carry the code when
      // the scan is looked up.
      e.append(a)
          .set(as::MAG, Value("2"))
          .set(as::INDEKS, Value("A2"))
          .set(as::NAZWA, Value("TOWAR A W 2"))
          .set(as::JM, Value("SZT"))
          .set(as::PODATEK0, Value("23"))
          .set(as::CENA, Value(10.0))
          .set(as::ILOSC, Value(100.0))
          .set(as::KOD13, Value("5901234123457"));
      ASSERT_TRUE(e.write().ok());
    }
    st.s->vars().set(shell::M_NR_MAG, Value(c.list));
    const int bells = st.term.bells();
    st.term.pushText("5901234123457");
    st.term.pushKey(K_ENTER);
    if (*c.then_typed) {
      st.term.pushText(c.then_typed);
      st.term.pushKey(K_ENTER);
    } else {
      st.term.pushText("2");
      st.term.pushKeys({K_ENTER, K_ENTER});
    }
    st.term.pushAction([&] {
      EXPECT_EQ(st.term.bells() - bells, c.bells) << c.what;
      EXPECT_EQ(lineCount(*st.s), *c.mag ? 1 : 0) << c.what;
      if (!*c.mag) return;
      rt::table::WorkArea& dd = lines(*st.s);
      EXPECT_TRUE(dd.goTop().ok());
      EXPECT_EQ(rt::table::text(dd, "MAG"), c.mag) << c.what;
      EXPECT_EQ(rt::trimRight(rt::table::text(dd, "INDEKS")), "A2") << c.what;
    });
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d)) << c.what;
    // The refusal must be told exactly when no line was made; a scan that succeeds stays without
    // it.
    EXPECT_EQ(st.messages.has("To nie jest twoj magazyn"), !*c.mag) << c.what;
  }
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// Customer cards scanned into the bar-code field with KARTA29.TXT: the
// party from the card's digits, a typed card refused, an 8-character card
// scanned again, an unknown card opening the new-party form.
TEST(LineScreen, ACustomerCardNamesTheParty) {
  // The party code is the card without its first three characters, filled up with blanks to eight:
  // 2900012345 gives "0012345 " and 29112345 gives "12345   ". Speed tells a scan from typing, so
  // a card that comes in slowly leaves the party as it was.
  struct Case {
    const char* what;
    std::vector<std::string> typed;  // pieces of the scan, a second apart
    const char* again;               // the verification scan, "" when none
    const char* odb;                 // the party after
    const char* nodb;
    const char* message;
    const char* rd = "WZ ";
  } cases[] = {
      {"scanned", {"2900012345"}, "", "0012345 ", "KARTA DZIESIEC", ""},
      {"scanned on a sale", {"2900012345"}, "", "0012345 ", "KARTA DZIESIEC", "", "FV "},
      {"typed: too slow for a scanner", {"29000", "12345"}, "", "KLIENT  ", "", "Cos kombinujesz"},
      {"eight characters, scanned again", {"29112345"}, "29112345", "12345   ", "KARTA OSIEM", ""},
      {"unknown: the new-party form", {"2900099999"}, "", "0099999 ", "", ""}};
  for (const Case& c : cases) {
    LineStation st(c.rd, {"KOD13.TXT", "KARTA29.TXT"});
    {
      store::Edit e(*st.s);
      e.append(st.area(store::kZoArea))
          .set(store::zo::ODB, Value("0012345 "))
          .set(store::zo::NODB, Value("KARTA DZIESIEC"));
      e.append(st.area(store::kZoArea))
          .set(store::zo::ODB, Value("12345   "))
          .set(store::zo::NODB, Value("KARTA OSIEM"));
      ASSERT_TRUE(e.write().ok());
    }
    std::string shown;
    for (size_t i = 0; i < c.typed.size(); ++i) {
      // A pause of a second and a half inside the number is what makes it look typed by hand.
      if (i) st.term.pushWait(1.5);
      st.term.pushText(c.typed[i]);
    }
    st.term.pushKey(K_ENTER);
    if (*c.again) {
      // Both parts of the dialogue on row 24 are collected in one string: the prompt while the
      // second scan is awaited, and the verdict once it has been read.
      st.term.pushAction([&] { shown = st.term.text(24, 0, 19); });
      st.term.pushText(c.again);
      st.term.pushKey(K_ENTER);
      st.term.pushAction([&] { shown += st.term.text(24, 50, 15); });
    }
    // The unknown card's form takes one Esc more. The party code from the card stays in the
    // header, although no name was given.
    if (std::string(c.odb) == "0099999 ") st.term.pushKey(K_ESC);  // the new-party form
    st.term.pushKey(K_ESC);  // the bar-code field again: no line
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d)) << c.what;
    EXPECT_EQ(st.d.h.M_ODB, c.odb) << c.what;
    EXPECT_EQ(rt::trimRight(st.d.h.M_NODB), c.nodb) << c.what;
    if (*c.message) {
      EXPECT_TRUE(st.messages.has(c.message)) << c.what;
    }
    if (*c.again) {
      EXPECT_EQ(shown, "Weryfikacja karty:   DOBRA KARTA  ") << c.what;
    }
  }
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// Weight loss of an item sold by "KG": a new sale line loses UBYTEK %
// until Alt-U switches the rule off.
TEST(LineScreen, AltUSwitchesTheWeightLossOfNewSaleLines) {
  // The first line loses 2.5 per cent of its 10, leaving 9.75. The key changes only what is
  // entered afterwards: the second line keeps its full 10, and the first isn't worked out again.
  LineStation st("FV ", {"UBYTEK.AS"});
  {
    store::Edit e(*st.s);
    // The item needs all of this for the rule to apply: sold by "KG", a percentage in UBYTEK, and
    // a date before today.
    e.append(st.area(store::kAsArea))
        .set(as::MAG, Value("1"))
        .set(as::INDEKS, Value("K"))
        .set(as::NAZWA, Value("SER NA WAGE"))
        .set(as::JM, Value("KG "))
        .set(as::PODATEK0, Value("23"))
        .set(as::CENA, Value(20.0))
        .set(as::ILOSC, Value(100.0))
        .set(as::UBYTEK, Value(2.5))
        .set(as::UBYTEK_D1, Value(st.s->today() - 1));
    ASSERT_TRUE(e.write().ok());
  }
  st.type("K", "10");
  st.keepPrice();
  st.term.pushKey(altKey('U'));
  st.term.pushKey(K_DOWN);
  st.type("K", "10");
  st.keepPrice();
  st.term.pushAction([&] {
    rt::table::WorkArea& dd = lines(*st.s);
    // Reads every line in order, so a line too many or too few fails the comparison as well.
    std::vector<double> qty;
    for (rt::Status g = dd.goTop(); g.ok() && !dd.eof(); g = dd.skip(1))
      qty.push_back(rt::table::number(dd, "ILOSC"));
    EXPECT_EQ(qty, (std::vector<double>{9.75, 10}));
  });
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_TRUE(st.told("ubytki WYŁĄCZONE"));
}

// Alt-E: the document's currency and rate, shown above the lines.
TEST(LineScreen, AltESetsTheCurrencyAndRate) {
  // The two values are asked one after the other and go to the document's header; the row above
  // the lines follows at once.
  LineStation st("FV ");
  st.type("A", "1");
  st.keepPrice();
  st.term.pushKey(altKey('E'));
  st.term.pushText("EUR");
  st.term.pushKey(K_ENTER);
  st.term.pushText("4.25");
  st.term.pushKey(K_ENTER);
  st.capture();
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_EQ(st.d.h.M_WALUTA, "EUR");
  EXPECT_DOUBLE_EQ(st.d.h.M_KURS, 4.25);
  EXPECT_NE(st.row(6).find("EUR,Kurs:     4.250000"), std::string::npos) << st.row(6);
}

// Alt-P lets a receipt's operator of right 1 correct its lines.
TEST(LineScreen, AltPOpensAReceiptsLinesToCorrection) {
  // The same setting and rights refuse a reduction from 5 to 3 elsewhere in these tests. After
  // Alt-P it goes through, and the reservation drops to 3 with it.
  LineStation st("SD ");
  st.s->vars().set(shell::J_SD_POPRA, Value("N"));
  shell::hooks(*st.s).PRAWA = [](shell::Session&, int n) { return n != 7; };
  st.type("A", "5");
  st.keepPrice();
  st.term.pushKey(altKey('P'));
  st.term.pushKeys({K_ENTER, K_ENTER});  // the line again, its code kept
  st.term.pushText("3");
  st.term.pushKeys({K_ENTER, K_ENTER});
  st.term.pushAction([&] {
    rt::table::WorkArea& dd = lines(*st.s);
    EXPECT_TRUE(dd.goTop().ok());
    EXPECT_EQ(rt::table::number(dd, "ILOSC"), 3);
    EXPECT_EQ(st.stock("A", as::REZERWA0), 3);
  });
  // Giving the document up is possible again too: the second answer refuses the posting.
  st.term.pushKeys({K_ESC, 'T', 'N'});
  EXPECT_TRUE(MYDOW(*st.s, st.d));
  EXPECT_TRUE(st.told("poprawianie paragonu WŁĄCZONE"));
}

// Keys whose work belongs to screens not built yet name their routine.
TEST(LineScreen, KeysOfOtherPartsSayTheyAreNotAvailable) {
  struct Case {
    const char* rd;
    int key;
    const char* marker;
    const char* message;
  } cases[] = {
      {"PZ ", altKey('M'), "", "PZ_METKA - funkcja jeszcze niedostepna"},
      {"FV ", K_F12, "KELNER.TXT", "RACHUNEK_BONUJACY - funkcja jeszcze niedostepna"},
      {"FV ", ctrlF(3), "", "SZYBKA_ROTACJA - funkcja jeszcze niedostepna"},
      {"FV ", altF(3), "", "SZYBKA_ROTACJA - funkcja jeszcze niedostepna"},
      {"FV ", shiftF(1), "", "OPERACJE_KONTRAHENTA - funkcja jeszcze niedostepna"},
      {"FV ", shiftF(12), "", "Marza grupowa - funkcja niedostepna"},
      {"FV ", K_BS, "", "Rabat za karte stalego klienta - funkcja niedostepna"},
      {"FV ", ctrlF(1), "WAL.DBF", "TABELA_KURSOW - funkcja jeszcze niedostepna"},
  };
  for (const Case& c : cases) {
    // The marker belongs to the base's set-up, so it is given here, while the kind can still be
    // changed afterwards.
    LineStation st("WZ ", {c.marker});
    st.useKind(c.rd);
    // A receipt's code would open the item form, so its new line is simply given up; the other
    // kinds get one finished line for the key to work on.
    if (std::string(c.rd) == "PZ ") {
      st.term.pushKey(K_ESC);
    } else {
      st.type("A", "1");
      st.keepPrice();
    }
    st.term.pushKey(c.key);
    std::string shown;
    st.term.pushAction([&] { shown = st.term.screenText(); });
    st.term.pushWait(3);  // the message goes by itself
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d)) << c.message;
    // Some of these keys tell through the message hook and others write on the screen, so either
    // place will do.
    EXPECT_TRUE(st.messages.has(c.message) || shown.find(c.message) != std::string::npos)
        << c.message << "\n"
        << shown;
  }
}

// Shift-F2: a discount for the lines of one warehouse and code prefix.
TEST(LineScreen, ShiftF2DiscountsOneGroupOfLines) {
  // "1A" is read as warehouse 1 and codes beginning with A. The 10 per cent then brings A from 10
  // to 9, while B keeps its 5.
  LineStation st("FV ");
  st.type("A", "1");
  st.keepPrice();
  st.term.pushKey(K_DOWN);
  st.type("B", "1");
  st.keepPrice();
  st.term.pushKey(shiftF(2));
  st.term.pushText("1A");
  st.term.pushKey(K_ENTER);
  st.term.pushText("10");
  st.term.pushKey(K_ENTER);
  st.term.pushAction([&] {
    rt::table::WorkArea& dd = lines(*st.s);
    std::vector<double> price;
    for (rt::Status g = dd.goTop(); g.ok() && !dd.eof(); g = dd.skip(1))
      price.push_back(rt::table::number(dd, "CENA"));
    EXPECT_EQ(price, (std::vector<double>{9, 5}));
  });
  st.leave();
  EXPECT_TRUE(MYDOW(*st.s, st.d));
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// Keys that ask first: the penny discount of a receipt with "RABAT.GR"
// (its routine not built yet), the print language with the foreign names.
TEST(LineScreen, AltGAndAltJAskTheirValueFirst) {
  // The two keys end differently: the discount stops at a message about its routine, while the
  // language letter is stored in M_JEZYK.
  struct Case {
    const char* rd;
    int key;
    std::vector<const char*> markers;
    const char* typed;
    const char* prompt;
    const char* after;  // shown once the value is given
  } cases[] = {
      {"SD ",
       altKey('G'),
       {"RABAT.GR"},
       "0.05",
       "Rabat groszowy:",
       "RABAT_GR - funkcja jeszcze niedostepna"},
      {"FV ",
       altKey('J'),
       {"AS_EX.DBF", "AS_EX.NTX", "AS_EX.TXT"},
       "E",
       "Jezyk wydruku:",
       "REP_NAZWA_EX"},
  };
  for (const Case& c : cases) {
    LineStation st(c.rd);
    // The files are created only after the station is built, so they take effect through a check
    // made later, and being empty is enough: only their presence counts.
    for (const char* m : c.markers) std::ofstream(st.dir / m) << "";
    st.type("A", "1");
    st.keepPrice();
    st.term.pushKey(c.key);
    std::string asked, after;
    st.term.pushAction([&] { asked = st.term.screenText(); });
    st.term.pushText(c.typed);
    st.term.pushKey(K_ENTER);
    st.term.pushAction([&] { after = st.term.screenText(); });
    st.term.pushWait(3);
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d)) << c.prompt;
    EXPECT_NE(asked.find(c.prompt), std::string::npos) << asked;
    // For the language this text serves only to pick the check: what counts is the session
    // variable, not anything on the screen.
    if (std::string(c.after) == "REP_NAZWA_EX") {
      EXPECT_EQ(std::string(st.s->vars()[shell::M_JEZYK]), "E");
    } else {
      EXPECT_NE(after.find(c.after), std::string::npos) << after;
    }
  }
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// Shift-F4: the delivery-address form where the header table keeps the
// address, unless "ADRES.---" turns it off.
TEST(LineScreen, ShiftF4OpensTheDeliveryAddressWhereItIsKept) {
  // "ADRES.TXT" brings the form, and "ADRES.---" beside it takes it away again. Without either
  // file the key shows nothing.
  struct Case {
    std::initializer_list<const char*> markers;
    bool form;
  } cases[] = {{{"ADRES.TXT"}, true}, {{"ADRES.TXT", "ADRES.---"}, false}, {{}, false}};
  for (const Case& c : cases) {
    LineStation st("FV ", c.markers);
    st.type("A", "1");
    st.keepPrice();
    st.term.pushKey(shiftF(4));
    std::string shown;
    st.term.pushAction([&] { shown = st.term.screenText(); });
    // The form, then finishing asks the same address once more.
    if (c.form) st.term.pushKeys({K_ESC, K_ESC});
    st.leave();
    EXPECT_TRUE(MYDOW(*st.s, st.d));
    // Compares presence with expectation in both directions, so a form that appears where it is
    // turned off fails as well.
    EXPECT_EQ(shown.find("Adres dostawy") != std::string::npos, c.form) << shown;
  }
}

}  // namespace
}  // namespace documents
