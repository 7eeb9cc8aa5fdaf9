// The price level of a document and the level menu on a headless screen.
#include "documents/pricing_levels.h"

#include <gtest/gtest.h>

#include "documents/pricing_testing.h"
#include "rt/term/keys.h"

namespace documents {
namespace {

using rt::Value;
using namespace rt::term;

// Covers the range checks at both ends: a kind or customer level above J_POZIOM is ignored, and
// with a single level both are ignored without a beep.
TEST(PriceLevels, TheLevelANewDocumentStartsOn) {
  Params p;
  p.J_POZIOM = 4;
  struct Case {
    int levels, kind, customer, want, beeps;
  } cases[] = {
      {4, 0, 0, 1, 0}, {4, 3, 0, 3, 0}, {4, 5, 0, 1, 0},
      {4, 3, 2, 2, 2}, {4, 0, 9, 1, 0}, {1, 3, 2, 1, 0},
  };
  for (const Case& c : cases) {
    p.J_POZIOM = c.levels;
    const LevelChoice l = documentLevel(p, c.kind, c.customer);
    EXPECT_EQ(l.level, c.want) << c.kind << " " << c.customer;
    EXPECT_EQ(l.told.beeps, c.beeps) << c.kind << " " << c.customer;
  }
  p.J_POZIOM = 4;
  EXPECT_EQ(documentLevel(p, 3, 2).told.notices.at(0).text, "UWAGA !   Poziom cen = 2");
}

// Five levels run evenly from 100 down to 80, so each step is 5 and level 3 costs 90. The
// percentage is the margin over the purchase price of 60: (90 - 60) / 60 = 50.0%. Two pieces at 90
// give the WARTOSC of 180.
TEST(PriceLevels, TheMenuPricesTheLineAtTheLevelChosen) {
  testing::PricingStation st;
  st.kind("FV ", "FAKTURA VAT", "R", "S", "U", "N");
  st.item("1", "A", 100, 123, "23", 60, 80);
  st.line("1", "A", 2, 100, "23");
  st.s->vars().set(shell::M_RD, Value("FV "));
  st.s->vars().set(shell::J_POZIOM, Value(5.0));
  std::vector<std::string> rows;
  // The rows are captured while the menu is open, because POZIOMC restores the screen before it
  // returns.
  st.term.pushAction([&] {
    for (int r = 0; r <= 7; ++r) rows.push_back(st.term.text(r, 49, 21));
  });
  // The menu starts on level 1, so two steps down reach 3.
  st.term.pushKeys({K_DOWN, K_DOWN, K_ENTER});
  EXPECT_EQ(POZIOMC(*st.s), 3);
  EXPECT_EQ(rows, (std::vector<std::string>{"╔═══════════════════╗", "║Poz│   CENA  │  %  ║",
                                            "║ 1 │   100.00│ 66.7║", "║ 2 │    95.00│ 58.3║",
                                            "║ 3 │    90.00│ 50.0║", "║ 4 │    85.00│ 41.7║",
                                            "║ 5 │    80.00│ 33.3║", "╚═══════════════════╝"}));
  EXPECT_EQ(st.stored(1, "CENA"), "90.000000");
  EXPECT_EQ(st.stored(1, "WARTOSC"), "180.00");
  EXPECT_DOUBLE_EQ(st.s->vars()[shell::M_POZIOM], 3);
  EXPECT_TRUE(rt::trimAll(st.term.text(1, 49, 21)).empty()) << "the screen is put back";

  // Leaving with Esc returns before the line is touched, so the price from the first run must
  // survive.
  st.term.pushKey(K_ESC);
  EXPECT_EQ(POZIOMC(*st.s), 0);
  EXPECT_EQ(st.stored(1, "CENA"), "90.000000");
}

}  // namespace
}  // namespace documents
