// The discount panel on a headless screen: the figures the operator reads,
// and a discount percent and a margin percent re-pricing the working table.
#include "documents/dow_rabat.h"

#include <gtest/gtest.h>

#include "documents/pricing_testing.h"
#include "rt/term/keys.h"

namespace documents {
namespace {

using rt::Value;
using namespace rt::term;

// Two priced lines: 3 of A (net 100, purchase 50, VAT 23 %) and 2 of B (net 10, purchase 6,
// minimum 9.50, VAT 8 %). All rights are granted, so the panel shows purchase figures and the
// cursor starts in the margin field.
struct Panel : testing::PricingStation {
  Panel() {
    kind("FV ", "FAKTURA VAT", "R", "S", "U", "N");
    kind("FE ", "FAKTURA EXPORT", "R", "S", "U", "N");
    item("1", "A", 100, 123, "23", 50);
    item("1", "B", 10, 12.3, " 8", 6, 9.5);
    s->vars().set(shell::M_RD, Value("FV "));
    s->vars().set(shell::J_UPUST, Value("T"));
    s->vars().set(shell::M_PRAWA, Value(std::string(20, 'T')));
    for (auto [indeks, qty] : {std::pair{"A", 3.0}, {"B", 2.0}}) {
      line("1", indeks, qty, 0, " 0");
      EXPECT_TRUE(call("USTAL_P").logic());
      EXPECT_TRUE(call("REPLACE_D_WITH_P").logic());
    }
  }
  // Reads between the box borders at columns 14 and 65; the text starts at 16, hence the leading
  // blank in the expected rows.
  std::string row(int r) { return rt::trimRight(term.text(r, 15, 50)); }
};

TEST(DowRabat, ShowsTheDocumentAgainstPurchaseAndListPrices) {
  Panel st;
  std::vector<std::string> seen;
  // The rows are captured while the panel waits for a key, because Esc restores the screen under
  // it.
  st.term.pushAction([&] {
    for (int r = 11; r <= 14; ++r) seen.push_back(st.row(r));
  });
  st.term.pushKey(K_ESC);
  EXPECT_FALSE(DOW_RABAT(*st.s));
  // Purchase 3 × 50 + 2 × 6 = 162, net 320, margin 158 = 97.5 %.
  EXPECT_EQ(seen,
            (std::vector<std::string>{" Zakup :     162.00", " Marza :     158.00    97.5 %",
                                      " Razem :     320.00", " Rabat :       0.00     0.0 %"}));
  EXPECT_TRUE(rt::trimAll(st.term.rowText(11)).empty()) << "the screen is put back";
}

TEST(DowRabat, ADiscountPercentRepricesEveryLineDownToTheMinimum) {
  Panel st;
  std::vector<std::string> seen;
  st.term.pushKey(K_ENTER);  // the margin stays
  st.term.pushText("10");
  st.term.pushKey(K_ENTER);
  // Runs in the second round, when the panel has been redrawn with the new prices.
  st.term.pushAction([&] {
    for (int r = 13; r <= 14; ++r) seen.push_back(st.row(r));
  });
  st.term.pushKey(K_ESC);
  // True although Esc ended the panel, because the first round had already written its prices.
  EXPECT_TRUE(DOW_RABAT(*st.s));
  // A: 90.00; B: 9.00 is under its minimum 9.50.
  EXPECT_EQ(st.stored(1, "CENA"), "90.000000");
  EXPECT_EQ(st.stored(1, "WARTOSC"), "270.00");
  EXPECT_EQ(st.stored(1, "UPUST0"), "10.0");
  EXPECT_EQ(st.stored(2, "CENA"), "9.500000");
  EXPECT_EQ(st.stored(2, "PODATEK"), "1.52");
  EXPECT_EQ(seen,
            (std::vector<std::string>{" Razem :     289.00", " Rabat :      31.00     9.7 %"}));
  // Net 270 + 19 = 289, plus VAT of 62.10 and 1.52, makes 352.62.
  EXPECT_EQ(st.term.rowText(23).substr(67), "       352.62") << "the totals shown again";
}

TEST(DowRabat, AMarginPercentPricesFromThePurchasePrice) {
  Panel st;
  st.term.pushText("20");
  // The first Enter leaves the margin, the second the untouched discount, which ends the entry;
  // Esc closes the redrawn panel.
  st.term.pushKeys({K_ENTER, K_ENTER, K_ESC});
  EXPECT_TRUE(DOW_RABAT(*st.s));
  EXPECT_EQ(st.stored(1, "CENA"), "60.000000");
  // The discount follows from the new price: 60 against a list price of 100 is 40 % off.
  EXPECT_EQ(st.stored(1, "UPUST0"), "40.0");
  EXPECT_EQ(st.stored(2, "CENA"), "9.500000") << "7.20 is under the minimum";
}

// A zero purchase price makes the margin percent far wider than its field. It has to be offered as
// 999.9, and Enter has to pass it without a bell and without re-pricing by margin, so that the
// discount alone gives 90.00.
TEST(DowRabat, WithoutPurchasePricesTheMarginFieldCanBeLeft) {
  testing::PricingStation st;
  st.kind("FV ", "FAKTURA VAT", "R", "S", "U", "N");
  st.item("1", "A", 100, 123, "23");  // no purchase price
  st.s->vars().set(shell::M_RD, Value("FV "));
  st.s->vars().set(shell::M_PRAWA, Value(std::string(20, 'T')));
  st.line("1", "A", 1, 0, " 0");
  ASSERT_TRUE(st.call("USTAL_P").logic());
  ASSERT_TRUE(st.call("REPLACE_D_WITH_P").logic());
  std::string margin;
  // The prompt takes columns 16 to 27, so the five characters of the field start at 29.
  st.term.pushAction([&] { margin = st.term.text(17, 29, 5); });
  st.term.pushKey(K_ENTER);
  st.term.pushText("10");
  st.term.pushKeys({K_ENTER, K_ESC});
  EXPECT_TRUE(DOW_RABAT(*st.s));
  EXPECT_EQ(margin, "999.9");
  EXPECT_EQ(st.stored(1, "CENA"), "90.000000");
  EXPECT_EQ(st.term.bells(), 0);
}

TEST(DowRabat, NotOnCurrencyDocuments) {
  Panel st;
  st.s->vars().set(shell::M_RD, Value("FE "));
  EXPECT_FALSE(DOW_RABAT(*st.s));
  ASSERT_FALSE(st.messages.shown.empty());
  EXPECT_EQ(st.messages.shown.back(), "EXPORT - F2 wylaczone");
}

// No keys are queued: the refusal has to come before the panel is drawn or waits for input.
TEST(DowRabat, NotForABlockedCustomer) {
  Panel st;
  DowRabatOptions o;
  o.blocked = true;
  EXPECT_FALSE(DOW_RABAT(*st.s, o));
  EXPECT_EQ(st.term.screenText().find("Zakup"), std::string::npos) << st.term.screenText();
  EXPECT_EQ(st.stored(1, "CENA"), "100.000000") << "nothing re-priced";
}

}  // namespace
}  // namespace documents
