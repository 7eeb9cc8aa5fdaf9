// The pricing routines by name on real tables: the kind table, the stock
// table and the station's working table in a temporary data directory,
// read back by a reader of their own and from the screen.
#include "documents/pricing_session.h"

#include <gtest/gtest.h>

#include "documents/pricing_testing.h"

namespace documents {
namespace {

using rt::Value;
using testing::PricingStation;

// Three lines of 0.33 net each round their own VAT up, 0.0759 to 0.08, so the lines carry 0.24.
// The VAT on the summed net is 0.99 × 0.23 = 0.2277, rounded to 0.23. The first line gives up the
// spare grosz, and the total is 0.99 + 0.23 = 1.22.
TEST(PricingSession, TotalsOfANetInvoiceAreWrittenToTheLines) {
  PricingStation st;
  st.kind("FV ", "FAKTURA VAT", "R", "S", "U", "N");
  st.item("1", "A", 0.33, 0.41, "23");
  for (int i = 0; i < 3; ++i) st.line("1", "A", 1, 0.33, "23");
  st.s->vars().set(shell::M_RD, Value("FV "));

  // Every line priced by its own rule first, then finished.
  for (uint32_t r = 1; r <= 3; ++r) {
    // The routines called below price the record the working table stands on, and appending left
    // it on the third, so each line has to be visited before it is priced.
    ASSERT_TRUE(st.dd().goTo(r).ok());
    EXPECT_DOUBLE_EQ(st.call("SAY_P_ZNALEZIONE").num(), 0.41) << "shown, not written";
    if (r == 2) {
      EXPECT_EQ(st.stored(2, "BRUTTO"), "");
    }
    ASSERT_TRUE(st.call("REPLACE_D_WITH_P").logic());
  }
  EXPECT_EQ(st.stored(1, "PODATEK"), "0.08");
  const Value total = st.call("JAKA_WARTOSC", {Value(999.0)});
  EXPECT_DOUBLE_EQ(total.num(), 1.22);
  EXPECT_EQ(st.stored(1, "PODATEK"), "0.07");
  EXPECT_EQ(st.stored(1, "BRUTTO"), "0.40");
  EXPECT_EQ(st.stored(2, "PODATEK"), "0.08");
  EXPECT_EQ(st.stored(3, "BRUTTO"), "0.41");
  // The total takes the last 13 columns of an 80-column row, so the leading spaces of the expected
  // text are part of the check.
  EXPECT_EQ(st.screenRow(23).substr(67), "         1.22");
  EXPECT_EQ(st.s->vars()[shell::M_NB], "N");

  // Mode 0 keeps the value for the audit; 888 adds the penny differences.
  st.s->vars().set(shell::M_RESZTA, Value(0.03));
  // The lines already add up after the run with 999, so this run finds no difference to move and
  // gives 1.22 again.
  EXPECT_DOUBLE_EQ(st.call("JAKA_WARTOSC", {Value(0.0)}).num(), 1.22);
  EXPECT_DOUBLE_EQ(st.s->vars()[shell::M0_WARTOSC].num(), 1.22);
  EXPECT_DOUBLE_EQ(st.call("JAKA_WARTOSC", {Value(888.0)}).num(), 1.25);
}

TEST(PricingSession, DocumentDiscountOnTheWorkingTable) {
  PricingStation st;
  st.kind("FV ", "FAKTURA VAT", "R", "S", "U", "N");
  st.item("1", "A", 100, 123, "23", 50);
  st.line("1", "A", 3, 100, "23");
  st.s->vars().set(shell::M_RD, Value("FV "));
  st.s->vars().set(shell::J_UPUST, Value("T"));
  // 100 less 12.5 % is 87.5; three of them make 262.50, VAT 60.375 is stored as 60.38, and the
  // gross is 322.88.
  ASSERT_TRUE(st.call("ZROB_RABAT", {Value(12.5)}).logic());
  EXPECT_EQ(st.stored(1, "CENA"), "87.500000");
  EXPECT_EQ(st.stored(1, "WARTOSC"), "262.50");
  EXPECT_EQ(st.stored(1, "PODATEK"), "60.38");
  EXPECT_EQ(st.stored(1, "BRUTTO"), "322.88");
  EXPECT_EQ(st.stored(1, "UPUST0"), "12.5");
  EXPECT_EQ(st.stored(1, "CENNIK"), "R");
  EXPECT_FALSE(st.call("ZROB_RABAT", {Value(12.5)}).logic()) << "the same discount again";
  resetDocumentDiscount(*st.s);
  EXPECT_TRUE(st.call("ZROB_RABAT", {Value(12.5)}).logic()) << "a new document";
}

// Four lines cover the choice of discount: a code in "1", a code in "2", a code with neither, and
// a code in "1" that lies in warehouse 2.
TEST(PricingSession, StandingDiscountsOfTheCustomer) {
  PricingStation st;
  st.kind("FV ", "FAKTURA VAT", "R", "S", "U", "N");
  st.item("1", "1001", 100, 123, "23");
  st.item("1", "2001", 10, 12.3, "23");
  st.item("1", "A", 50, 61.5, "23");
  st.item("2", "1001", 100, 123, "23");
  st.s->vars().set(shell::M_RD, Value("FV "));
  st.s->vars().set(shell::J_UPUST, Value("T"));
  st.s->vars().set(shell::M_RABAT, Value(5.0));
  st.s->vars().set(shell::M_RABAT2, Value(10.0));
  for (auto [mag, indeks] : {std::pair{"1", "1001"}, {"1", "2001"}, {"1", "A"}, {"2", "1001"}}) {
    // The line is entered at price 0 and USTAL_P fills in the item's sale price, so the discounts
    // below start from 100, 10, 50 and 100.
    st.line(mag, indeks, 1, 0, "23");
    ASSERT_TRUE(st.call("USTAL_P").logic());
  }
  const rt::Result<int> n = standingDiscounts(*st.s);
  ASSERT_TRUE(n.ok());
  // Only the first two lines qualify: 100 less 5 % gives 95, and 10 less 10 % gives 9.
  EXPECT_EQ(*n, 2);
  EXPECT_EQ(st.stored(1, "CENA"), "95.000000");
  EXPECT_EQ(st.stored(2, "CENA"), "9.000000");
  EXPECT_EQ(st.stored(3, "CENA"), "50.000000");
  EXPECT_EQ(st.stored(4, "CENA"), "100.000000") << "another warehouse";

  // Not on a sale filled from goods issue notes.
  st.s->vars().set(shell::M_ODBIORCA, Value("WZ 12/2014"));
  // A new percentage is set so that an unchanged 95 can only mean the discount was skipped. The
  // skip is still an ok result, not a failure.
  st.s->vars().set(shell::M_RABAT, Value(20.0));
  ASSERT_TRUE(standingDiscounts(*st.s).ok());
  EXPECT_EQ(st.stored(1, "CENA"), "95.000000");
}

// The line starts without a price and at rate " 0"; USTAL_P supplies 10 and "23" from the item.
// The 7 typed next is under the item's CENAM of 8, so 8 is stored with a message. REPLACE_D_WITH_P
// then works from the corrected price: 2 × 8 = 16.00, VAT 3.68, gross 19.68.
TEST(PricingSession, PriceEntryOnTheCurrentLine) {
  PricingStation st;
  st.kind("FV ", "FAKTURA VAT", "R", "S", "U", "N");
  st.item("1", "A", 10, 12.3, "23", 6, 8);
  st.line("1", "A", 2, 0, " 0");
  st.s->vars().set(shell::M_RD, Value("FV "));
  st.s->vars().set(shell::J_POZIOM, Value(3.0));
  st.s->vars().set(shell::M_PRAWA, Value(std::string(10, 'N') + "T" + std::string(9, 'N')));
  ASSERT_TRUE(st.call("USTAL_P").logic());
  EXPECT_EQ(st.stored(1, "CENA"), "10.000000");
  EXPECT_EQ(st.stored(1, "PODATEK0"), "23");
  ASSERT_TRUE(st.call("IS_CENA", {Value(7.0)}).logic());
  EXPECT_EQ(st.stored(1, "CENA"), "8.000000");
  ASSERT_FALSE(st.messages.shown.empty());
  EXPECT_EQ(st.messages.shown.back(), "Zmieniam cene !!!");
  ASSERT_TRUE(st.call("REPLACE_D_WITH_P").logic());
  EXPECT_EQ(st.stored(1, "WARTOSC"), "16.00");
  EXPECT_EQ(st.stored(1, "PODATEK"), "3.68");
  EXPECT_EQ(st.stored(1, "BRUTTO"), "19.68");
}

// On a gross document the VAT is taken out of the gross: 3 × 1.99 = 5.97, and 5.97 × 23 / 123 =
// 1.116, stored as 1.12.
TEST(PricingSession, ARetailReceiptShowsItsTotalInBigDigits) {
  PricingStation st;
  st.kind("SD ", "PARAGON", "R", "S", "U", "B");
  st.item("1", "A", 1.62, 1.99, "23");
  st.line("1", "A", 3, 1.99, "23");
  st.s->vars().set(shell::M_RD, Value("SD "));
  ASSERT_TRUE(st.call("REPLACE_D_WITH_P").logic());
  EXPECT_EQ(st.stored(1, "PODATEK"), "1.12");
  EXPECT_DOUBLE_EQ(st.call("JAKA_WARTOSC", {Value(999.0)}).num(), 5.97);
  EXPECT_EQ(st.stored(1, "PODATEK"), "1.12") << "5.97 - 4.85 on the rate's total too";
  EXPECT_EQ(st.s->vars()[shell::M_NB], "B");
  std::vector<std::string> big;
  for (int r = 4; r <= 6; ++r) big.push_back(rt::trimAll(st.term.text(r, 0, 30)));
  // Read one under another, the three rows draw 5.97, with the decimal point in the bottom row
  // only.
  EXPECT_EQ(big, (std::vector<std::string>{"█▀▀   █▀█ ▀▀█", "▀▀█   ▀▀█   █", "▄▄█ ▄ ▄▄█   █"}));
}

// The customer's counter stands at 10 and the item is marked MOD11, so this purchase is the
// eleventh and its price drops to 0.01.
TEST(PricingSession, TheEleventhPurchaseOfAMarkedItemIsFreeOncePerDocument) {
  PricingStation st;
  st.kind("SD ", "PARAGON", "R", "S", "U", "B");
  st.item("1", "A", 10, 12.3, "23");
  {
    rt::table::WorkArea& a = st.as();
    ASSERT_TRUE(a.seek(Value("1A       ")).ok());
    ASSERT_TRUE(a.lockRecord().ok());
    ASSERT_TRUE(a.put("T_W_O_K", Value("MOD11")).ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock().ok());
  }
  st.customer("AB", 10);
  st.s->vars().set(shell::M_RD, Value("SD "));
  st.s->vars().set(shell::M_ODB, Value("AB      "));
  st.line("1", "A", 1, 12.3, "23");
  ASSERT_TRUE(st.call("IS_CENA", {Value(12.3)}).logic());
  EXPECT_EQ(st.stored(1, "CENA"), "0.010000");
  EXPECT_EQ(st.messages.shown, (std::vector<std::string>{"AB SUPER RABAT!"}));
  st.line("1", "A", 1, 12.3, "23");
  ASSERT_TRUE(st.call("IS_CENA", {Value(12.3)}).logic());
  EXPECT_EQ(st.stored(2, "CENA"), "12.300000") << "once per document";
  Line free;
  free.ILOSC = 1;
  free.CENA = 0.01;
  // The current line is still the second one. Once the session hears that a line of quantity 1 at
  // 0.01 is gone, pricing that same line again makes it the free one.
  loyaltyLineDeleted(*st.s, free);
  ASSERT_TRUE(st.call("IS_CENA", {Value(12.3)}).logic());
  EXPECT_EQ(st.stored(2, "CENA"), "0.010000") << "the free line was deleted";
}

TEST(PricingSession, ALineTooLargeForItsFieldsLeavesTheDocumentAsItWas) {
  PricingStation st;
  st.kind("FV ", "FAKTURA VAT", "R", "S", "U", "N");
  st.item("1", "A", 10, 12.3, "23");
  st.item("1", "B", 999999999, 999999999, "23");
  st.s->vars().set(shell::M_RD, Value("FV "));
  st.s->vars().set(shell::J_UPUST, Value("T"));
  st.line("1", "A", 1, 10, "23");
  ASSERT_TRUE(st.call("REPLACE_D_WITH_P").logic());
  st.line("1", "B", 1e9, 999999999, "23");  // 1e18: more than WARTOSC holds
  EXPECT_FALSE(st.call("REPLACE_D_WITH_P").logic());
  ASSERT_EQ(st.messages.shown.size(), 1u);
  EXPECT_NE(st.messages.shown[0].find("WARTOSC"), std::string::npos) << st.messages.shown[0];
  EXPECT_EQ(st.stored(2, "NB"), "") << "no field of a refused line is written";

  EXPECT_FALSE(st.call("ZROB_RABAT", {Value(10.0)}).logic());
  ASSERT_EQ(st.messages.shown.size(), 2u);
  EXPECT_EQ(st.stored(1, "CENA"), "10.000000") << "the first line goes back too";
  EXPECT_EQ(st.stored(1, "WARTOSC"), "10.00");
}

// No kind is added to the kind table, so the lookup of "QQ " finds nothing. The call itself still
// succeeds, giving 0 and a message with the code trimmed.
TEST(PricingSession, AnUnknownKindIsTold) {
  PricingStation st;
  st.line("1", "A", 1, 1, "23");
  st.s->vars().set(shell::M_RD, Value("QQ "));
  EXPECT_DOUBLE_EQ(st.call("JAKA_WARTOSC", {Value(999.0)}).num(), 0);
  ASSERT_FALSE(st.messages.shown.empty());
  EXPECT_EQ(st.messages.shown.back(), "Brak dowodu QQ");
  EXPECT_EQ(st.stored(1, "WARTOSC"), "") << "nothing written";
}

}  // namespace
}  // namespace documents
