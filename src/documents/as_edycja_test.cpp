// The item form of goods receipts: its arithmetic with exact figures, and
// the form on a headless screen writing the line and the item record.
#include "documents/as_edycja.h"

#include <gtest/gtest.h>

#include "documents/pricing_testing.h"
#include "rt/term/keys.h"

namespace documents {
namespace {

using rt::Value;
using namespace rt::term;

// The results are compared as exact doubles because the functions already round them to the
// figures the form shows.
TEST(AsEdycja, PurchaseAndSalePriceArithmetic) {
  EXPECT_DOUBLE_EQ(purchaseVat(3, 0.333, 23), 0.23);  // 1.00 × 23 %
  EXPECT_DOUBLE_EQ(purchaseVat(10, 6, 23), 13.8);
  EXPECT_DOUBLE_EQ(purchaseDiscount(10, 12.5), 8.75);
  // The first three rows reach the same sale price from its margin, net and gross side, so a
  // change to one direction that breaks their agreement shows here. At 8 % a net 4.99 gives
  // 5.3892, so 5.39 gross. The empty minimum is 6 × 1.01 = 6.06; a 50 % one would be 9.00, over
  // the sale price of 7.50, so the sale price comes back with its own margin.
  struct Case {
    const char* what;
    SalePrice got;
    double net, gross, margin;
  } cases[] = {
      {"from a margin", fromMargin(6, 25, 23), 7.5, 9.23, 25},
      {"from a net price", fromNet(6, 7.5, 23), 7.5, 9.23, 25},
      {"from a gross price", fromGross(6, 9.23, 23), 7.5, 9.23, 25},
      {"from a net price at 8 %", fromNet(3.3333, 4.99, 8), 4.99, 5.39, 49.7},
      {"empty minimum", minimumPrice(6, 0, 23, fromNet(6, 7.5, 23)), 6.06, 7.45, 1},
      {"minimum over the sale price", minimumPrice(6, 50, 23, fromNet(6, 7.5, 23)), 7.5, 9.23, 25},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.got.net, c.net) << c.what;
    EXPECT_DOUBLE_EQ(c.got.gross, c.gross) << c.what;
    EXPECT_DOUBLE_EQ(c.got.margin, c.margin) << c.what;
  }
  // The rate is two-character text with a leading space. The first two dates stand on either side
  // of a change, so an off-by-one in the comparison fails here.
  EXPECT_EQ(farmerRate(rt::Date::fromYmd(2008, 4, 30)), " 5");
  EXPECT_EQ(farmerRate(rt::Date::fromYmd(2008, 5, 1)), " 6");
  EXPECT_EQ(farmerRate(rt::Date::fromYmd(2011, 1, 1)), " 7");
}

TEST(AsEdycja, ChecksBeforeConfirmation) {
  Params p;
  Kind pz;
  pz.RD = "PZ ";
  pz.R_P = "P";
  pz.S_Z = "Z";
  pz.CUV = "C";
  pz.NB = " ";
  Pricing pr(pz, p);
  ReceiptValues v;
  v.CENA = 6;
  v.CENA_S = 5;
  v.CENA_UZ = 5.5;
  v.last_purchase = 5;
  // The purchase price of 6 is over the agreed 5.50. The assertion also guards the dereference
  // below, as an empty optional has no text to read.
  ASSERT_TRUE(receiptRefusal(v));
  EXPECT_EQ(*receiptRefusal(v), "Cena uzgodniona=5.50");
  std::vector<std::string> told;
  // The price rose by (6 − 5) / 5 = 20 %, and the sale price of 5 is under the purchase price. The
  // vector comparison fixes the order of the notices too.
  for (const Notice& n : receiptWarnings(pr, v, false, "1")) told.push_back(n.text);
  EXPECT_EQ(told, (std::vector<std::string>{"Wzrost ceny zakupu 5.0000 -> 6.0000 (20.0 %)",
                                            "TANIO SPRZEDAJESZ !!!"}));
  told.clear();
  // 12.01 is just over twice the purchase price of 6. The last purchase price is still 5, but a
  // new item gets no notice of a rise.
  v.CENA_S = 12.01;
  for (const Notice& n : receiptWarnings(pr, v, true, "U")) told.push_back(n.text);
  EXPECT_EQ(told, (std::vector<std::string>{"DZIWNA ROZNICA CEN"}));
  v.CENA_S = 5;
  EXPECT_TRUE(receiptWarnings(pr, v, true, "U").empty()) << "a service warehouse sells cheap";
}

// Starts each test with item A of warehouse 1 at 10.00 net, 12.30 gross and an average price of 5,
// and with one line for it whose quantity and price are still zero, so whatever the form writes
// can be told from the start values.
struct Receipt : testing::PricingStation {
  Receipt() {
    kind("PZ ", "PRZYJECIE Z ZEWNATRZ", "P", "Z", "C", " ");
    item("1", "A", 10, 12.3, "23", 5);
    s->vars().set(shell::M_RD, Value("PZ "));
    s->vars().set(shell::M_MAG, Value("1"));
    line("1", "A", 0, 0, "23");
  }
  void standOnItem(const std::string& indeks) {
    rt::table::WorkArea& a = as();
    // The key is the warehouse followed by the code padded to 8. A seek can succeed without a
    // match, hence the separate check of found().
    ASSERT_TRUE(a.seek(Value("1" + rt::padRight(indeks, 8))).ok());
    ASSERT_TRUE(a.found());
  }
};

TEST(AsEdycja, AnExistingItemTakesNewSalePricesAndTheLineItsPurchase) {
  Receipt st;
  {
    rt::table::WorkArea& a = st.as();
    st.standOnItem("A");
    // The last purchase price must be stored before the form opens, as the warning of a rise from
    // 5 to 6 is measured against it.
    ASSERT_TRUE(a.lockRecord().ok());
    ASSERT_TRUE(a.put("CENA_PZ", Value(5.0)).ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock().ok());
  }
  st.standOnItem("A");
  std::string form_rows;
  for (int i = 0; i < 6; ++i) st.term.pushKey(K_ENTER);  // name, unit, codes, sale rate
  st.term.pushText("10");
  st.term.pushKey(K_ENTER);
  st.term.pushText("6");
  // The first Enter closes the price field itself; the other four pass the fields named here and
  // leave the cursor on the net sale price.
  st.term.pushKeys({K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_ENTER});  // discount, rate, VAT, margin
  st.term.pushText("11");
  st.term.pushKey(K_ENTER);
  // The action runs when the script reaches it, while the form is still on screen; the rows are
  // checked after the call returns.
  st.term.pushAction([&] { form_rows = st.term.rowText(9) + "\n" + st.term.rowText(12); });
  // Brutto, agreed price and its margin, package, certificate (this stock
  // table has no weight).
  for (int i = 0; i < 5; ++i) st.term.pushKey(K_ENTER);
  std::string question;
  st.term.pushAction([&] { question = st.term.screenText(); });
  st.term.pushKey(K_ENTER);  // "T"
  ASSERT_TRUE(AS_EDYCJA(*st.s, "STARY")) << st.term.screenText();
  // An empty script proves that the form asked for exactly as many fields as there were keys.
  EXPECT_EQ(st.term.scriptLeft(), 0u);
  EXPECT_NE(form_rows.find("Kwota VAT      13.80"), std::string::npos) << form_rows;
  EXPECT_NE(form_rows.find("Netto      11.00"), std::string::npos) << form_rows;
  EXPECT_NE(form_rows.find("Brutto       13.53"), std::string::npos) << form_rows;
  EXPECT_NE(question.find("CZY DANE SA POPRAWNE ?"), std::string::npos) << question;
  // The sale price of 11 is over 6 and under twice 6, and the agreed price is left at zero, so
  // only the rise is reported.
  EXPECT_EQ(st.messages.shown,
            (std::vector<std::string>{"Wzrost ceny zakupu 5.0000 -> 6.0000 (20.0 %)"}));
  EXPECT_EQ(st.stored(1, "ILOSC"), "10.000");
  EXPECT_EQ(st.stored(1, "CENA"), "6.000000");
  EXPECT_EQ(st.stored(1, "WARTOSC"), "60.00");
  EXPECT_EQ(st.stored(1, "PODATEK"), "13.80");
  EXPECT_EQ(st.stored(1, "BRUTTO"), "73.80");
  const auto item = st.read("1", "A");
  EXPECT_EQ(item.at("CENA"), "11.00");
  EXPECT_EQ(item.at("CENA2"), "13.53");
  EXPECT_EQ(item.at("CENA0"), "5.00") << "the average price changes only on posting";
}

TEST(AsEdycja, ATypedVatIsQuestionedAndAPriceOverTheAgreedOneRefused) {
  Receipt st;
  st.standOnItem("A");
  for (int i = 0; i < 6; ++i) st.term.pushKey(K_ENTER);
  st.term.pushText("10");
  st.term.pushKey(K_ENTER);
  st.term.pushText("6");
  st.term.pushKeys({K_ENTER, K_ENTER, K_ENTER});  // price, discount, rate
  // Typing 14 over the computed 10 × 6 × 23 % = 13.80 brings up the question that the next key
  // answers.
  st.term.pushText("14");
  st.term.pushKey(K_ENTER);
  std::string asked;
  st.term.pushAction([&] { asked = st.term.screenText(); });
  st.term.pushKey('N');  // keeps 14.00
  // These pass the margin, net and gross fields, which keep the item's sale price.
  for (int i = 0; i < 3; ++i) {
    st.term.pushKey(K_ENTER);
  }
  st.term.pushText("5.5");  // the agreed price
  for (int i = 0; i < 4; ++i) st.term.pushKey(K_ENTER);
  std::string again;
  // The refusal brings the form back with the typed values, so the row is read before Esc leaves
  // it.
  st.term.pushAction([&] { again = st.term.rowText(9); });
  st.term.pushKey(K_ESC);
  EXPECT_FALSE(AS_EDYCJA(*st.s, "STARY"));
  EXPECT_NE(asked.find("Zmienic VAT na 13.80 ?"), std::string::npos) << asked;
  EXPECT_EQ(st.messages.shown, (std::vector<std::string>{"Cena uzgodniona=5.50"}));
  EXPECT_NE(again.find("Kwota VAT      14.00"), std::string::npos) << "the form again: " << again;
  EXPECT_EQ(st.stored(1, "PODATEK"), "") << "nothing written";
  EXPECT_EQ(st.read("1", "A").at("CENA_UZ"), "0.00");
}

// The code comes from M_INDEKS and the warehouse from the fixture's M_MAG. The form has no record
// to take values from, so the script types the name, unit and sale rate that the other tests pass
// with Enter.
TEST(AsEdycja, ANewItemIsAddedAndEscLeavesEverything) {
  Receipt st;
  st.s->vars().set(shell::M_INDEKS, Value("NOWY"));
  st.term.pushText("Olej rzepakowy");
  st.term.pushKey(K_ENTER);
  st.term.pushText("L");
  for (int i = 0; i < 4; ++i) st.term.pushKey(K_ENTER);  // unit, codes
  st.term.pushText("23");
  st.term.pushKey(K_ENTER);
  st.term.pushText("4");
  st.term.pushKey(K_ENTER);
  st.term.pushText("5.5");
  st.term.pushKeys({K_ENTER, K_ENTER, K_ENTER, K_ENTER});
  st.term.pushText("30");  // margin
  for (int i = 0; i < 7; ++i) st.term.pushKey(K_ENTER);
  st.term.pushKey(K_ENTER);  // "T"
  ASSERT_TRUE(AS_EDYCJA(*st.s, "NOWY")) << st.term.screenText();
  EXPECT_EQ(st.term.scriptLeft(), 0u);
  const auto item = st.read("1", "NOWY");
  ASSERT_FALSE(item.empty());
  EXPECT_EQ(item.at("NAZWA"), "Olej rzepakowy");
  // A new item starts with the purchase price as its average price, while an existing one keeps
  // its old average.
  EXPECT_EQ(item.at("CENA0"), "5.50");
  EXPECT_EQ(item.at("CENA"), "7.15");  // 5.50 × 1.3
  EXPECT_EQ(item.at("CENA2"), "8.79");
  EXPECT_EQ(st.stored(1, "PODATEK"), "5.06");  // 22.00 × 23 %

  // A second station with its own tables keeps the item and line written above out of the Esc
  // check.
  Receipt esc;
  esc.standOnItem("A");
  esc.term.pushKey(K_ESC);
  EXPECT_FALSE(AS_EDYCJA(*esc.s, "STARY"));
  EXPECT_EQ(esc.read("1", "A").at("CENA"), "10.00");
  EXPECT_EQ(esc.stored(1, "ILOSC"), "0.000");
}

}  // namespace
}  // namespace documents
