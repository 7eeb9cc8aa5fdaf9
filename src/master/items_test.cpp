// The price chain, the VAT rate check, the EAN-13 check digit and the
// automatic bar codes of the stock item register.
#include "master/items.h"

#include <gtest/gtest.h>

#include "master/items_testing.h"

namespace master {
namespace {

using rt::Value;

TEST(ItemPrices, NetGrossAndMarginGiveEachOther) {
  struct Case {
    const char* what;
    PriceLevel got;
    double net, vat, gross;
  };
  const Case cases[] = {
      {"net 10.00 at 23%", fromNet(10.00, 23), 10.00, 2.30, 12.30},
      {"gross 12.30 at 23%", fromGross(12.30, 23), 10.00, 2.30, 12.30},
      {"margin 25% on 8.00 at 23%", fromMargin(25, 8.00, 23), 10.00, 2.30, 12.30},
      {"net 0.05 at 8% (half a grosz up)", fromNet(0.05, 8), 0.05, 0.00, 0.05},
      {"net 1.25 at 22% rounds 0.275 up", fromNet(1.25, 22), 1.25, 0.28, 1.53},
      {"gross 10.00 at 23%", fromGross(10.00, 23), 8.13, 1.87, 10.00},
      {"exempt", fromNet(7.77, vatRate("ZW")), 7.77, 0, 7.77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(c.got.net, c.net);
    EXPECT_DOUBLE_EQ(c.got.vat, c.vat);
    EXPECT_DOUBLE_EQ(c.got.gross, c.gross);
  }
  EXPECT_DOUBLE_EQ(marginOf(10.00, 8.00), 25.0);
  EXPECT_DOUBLE_EQ(marginOf(9.99, 9.00), 11.0);
  // A zero cost base: the margin is measured on 0.000001, far outside the
  // range the price row shows.
  EXPECT_GT(marginOf(10.00, 0), 100);
  EXPECT_DOUBLE_EQ(vatRate("7,5"), 7.5);
}

TEST(ItemPrices, VatRateCheck) {
  struct Case {
    const char* typed;
    int width;
    const char* marker;
    const char* stored;
    bool told;
  };
  const Case cases[] = {
      {"0", 2, nullptr, "23", true},      {"00", 2, nullptr, "23", true},
      {"0", 2, "VAT_0.TXT", " 0", false}, {" 0", 2, "VAT_0.TXT", " 0", false},
      {"25", 2, nullptr, "23", false},    {"8", 2, nullptr, " 8", false},
      {"zw", 2, nullptr, "ZW", false},    {"NP", 2, nullptr, "NP", false},
      {"7,5", 4, nullptr, " 7.5", false}, {"23", 4, nullptr, "23.0", false},
      {"  ", 2, nullptr, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.typed + "\" " + (c.marker ? c.marker : ""));
    testing::ItemStation st({});
    if (c.marker) st.write(c.marker, "");
    EXPECT_EQ(checkVat(*st.s, c.typed, c.width), c.stored);
    EXPECT_EQ(st.messages.has(rt::fromUtf8("Zmieniam stawkę podatku !")), c.told);
  }
}

TEST(ItemCodes, Ean13CheckDigit) {
  const std::pair<const char*, bool> cases[] = {
      {"5901234123457", true}, {"5901234123458", false}, {"4006381333931", true},
      {"0000000000000", true}, {"590123412345", false},  {"59012341234a7", false},
      {"9788374950978", true},
  };
  for (const auto& [code, ok] : cases) EXPECT_EQ(VALID_13(code), ok) << code;
}

TEST(ItemCodes, AutomaticCodeTakesTheItemCodeThenAFreeNumber) {
  testing::ItemStation st;
  shell::Session& s = *st.s;
  st.item({{"MAG", Value("1")}, {"INDEKS", Value("12345")}, {"NAZWA", Value("A")}});
  st.item({{"MAG", Value("2")}, {"INDEKS", Value("12345")}, {"NAZWA", Value("B")}});
  st.item({{"MAG", Value("1")}, {"INDEKS", Value("ABC")}, {"NAZWA", Value("C")}});
  st.item({{"MAG", Value("1")},
           {"INDEKS", Value("XYZ")},
           {"NAZWA", Value("D")},
           {"KOD13", Value("1149")}});
  st.item({{"MAG", Value("1")},
           {"INDEKS", Value("Q")},
           {"NAZWA", Value("E")},
           {"KOD13", Value("1148")}});
  // A numeric code in a numbered warehouse is its own bar code.
  EXPECT_TRUE(ZROB_KOD13(s, "1", "12345"));
  EXPECT_EQ(st.read("1", "12345")["KOD13"], "12345");
  // The same code in another warehouse is taken: the clock's second (0 at
  // 12:00:00) gives 1149, taken too, then the numbers below it.
  EXPECT_TRUE(ZROB_KOD13(s, "2", "12345"));
  EXPECT_EQ(st.read("2", "12345")["KOD13"], "1147");
  st.clock.advance(1);  // second 1: 1299
  EXPECT_TRUE(ZROB_KOD13(s, "1", "ABC"));
  EXPECT_EQ(st.read("1", "ABC")["KOD13"], "1299");
  // An item that has a code keeps it.
  EXPECT_FALSE(ZROB_KOD13(s, "1", "XYZ"));
  EXPECT_EQ(st.read("1", "XYZ")["KOD13"], "1149");
}

}  // namespace
}  // namespace master
