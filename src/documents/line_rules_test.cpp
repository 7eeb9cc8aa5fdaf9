// The rules of a line being entered: its number past 999, the quantity
// cut to packages and to what is free, and the rates a sale line may carry.
#include "documents/line_rules.h"

#include <gtest/gtest.h>

#include "rt/text/codepage.h"

namespace documents {
namespace {

// Covers both ends of the last place: 1197 is 999 + 198, whose last digit 9 + 198 = 207 gives code
// 255, while 1198 turns that place to "0" and carries one into the middle.
TEST(LineRules, NumbersPast999SortAfterIt) {
  struct Case {
    int n;
    std::string lp;
  } cases[] = {{1, "  1"},        {42, " 42"},   {999, "999"},
               {1000, "99:"},     {1001, "99;"}, {999 + 198, std::string("99") + char(255)},
               {999 + 199, "9:0"}};
  for (const Case& c : cases) EXPECT_EQ(lineNumber(c.n), c.lp) << c.n;
  // Weighs the three characters as one number, taken unsigned so that codes above 127 do not turn
  // negative. The range crosses the carries at 1198 and 1406.
  for (int n = 999; n < 1500; ++n)
    ASSERT_LT(static_cast<unsigned char>(lineNumber(n)[0]) * 65536 +
                  static_cast<unsigned char>(lineNumber(n)[1]) * 256 +
                  static_cast<unsigned char>(lineNumber(n)[2]),
              static_cast<unsigned char>(lineNumber(n + 1)[0]) * 65536 +
                  static_cast<unsigned char>(lineNumber(n + 1)[1]) * 256 +
                  static_cast<unsigned char>(lineNumber(n + 1)[2]))
        << n;
}

// The issue cases are copies of one sale with 100 in stock and 10 free, so the smaller figure, 10,
// is its limit.
TEST(LineRules, QuantityCheckedAgainstPackagesAndWhatIsFree) {
  QtyCheck sale;
  sale.issue_or_transfer = true;
  sale.stock = 100;
  sale.free = 10;
  QtyCheck packs = sale;
  packs.by_packages = true;
  packs.package = 6;
  packs.free = 100;
  QtyCheck packs_low = packs;
  packs_low.free = 10;
  QtyCheck nothing = sale;
  nothing.free = 0;
  QtyCheck allowed = sale;
  allowed.negative_ok = true;
  QtyCheck service = sale;
  service.stock_warehouse = false;
  // Left at the defaults, so it is neither an issue nor a transfer and a stock of 0 does not limit
  // it.
  QtyCheck receipt;
  receipt.stock = 0;
  struct Case {
    const char* what;
    QtyCheck c;
    double typed, qty;
    bool refused, again;
    std::string told;
  } cases[] = {
      {"within", sale, 4, 4, false, false, ""},
      {"zero", sale, 0, 0, true, false, ""},
      {"above what is free", sale, 12, 10, false, true, "NIE MASZ TAKIEJ ILOSCI !"},
      {"nothing free", nothing, 1, 1, true, false, "NIE MASZ TAKIEJ ILOSCI !"},
      {"negative allowed, told", allowed, 12, 12, false, false, "NIE MASZ TAKIEJ ILOSCI !!"},
      {"service warehouse", service, 12, 12, false, false, ""},
      {"receipt", receipt, 12, 12, false, false, ""},
      {"whole packages", packs, 14, 12, false, true, rt::pl("ZMIENIŁEM ILOSC")},
      {"less than a package", packs, 4, 4, true, false, "TO NIE JEST DETAL"},
      {"packages, then stock", packs_low, 18, 10, false, true, "NIE MASZ TAKIEJ ILOSCI !"},
  };
  for (const Case& c : cases) {
    const QtyOutcome o = checkQuantity(c.c, c.typed);
    EXPECT_EQ(o.qty, c.qty) << c.what;
    EXPECT_EQ(o.refused, c.refused) << c.what;
    // On a refused line there is no quantity to offer again, so the flag is left unchecked.
    if (!c.refused) {
      EXPECT_EQ(o.again, c.again) << c.what;
    }
    // A quantity cut to packages and then to stock can leave two notices, so the last one is
    // compared.
    EXPECT_EQ(o.notices.empty() ? "" : o.notices.back().text, c.told) << c.what;
  }
}

TEST(LineRules, SaleRatesFiscalHistoricalOrRefused) {
  SaleRates r{{"23", " 8", " 0", " 5", " 0", " 0", "ZW"}, false};
  SaleRates kor = r;
  kor.correction_or_advance = true;
  // Changed after kor was copied, so kor still has 23 as a fiscal rate while r refuses it.
  r.fiscal[0] = "22";  // a printer still on the old rates
  struct Case {
    SaleRates r;
    const char* rate;
    bool refused;
    int beeps;
  } cases[] = {{r, " 8", false, 0},   {r, "ZW", false, 0}, {r, "NP", false, 0},
               {r, " 7", false, 1},   {r, "23", true, 0},  {kor, "23", false, 0},
               {kor, "22", false, 1}, {r, "19", true, 0},  {kor, "19", true, 0}};
  for (const Case& c : cases) {
    const RateOutcome o = checkSaleRate(c.r, c.rate);
    EXPECT_EQ(o.refused, c.refused) << c.rate;
    EXPECT_EQ(o.beeps, c.beeps) << c.rate;
    if (c.refused) {
      // The notice repeats the rate as it was passed in, not the trimmed code.
      EXPECT_EQ(o.notices.at(0).text, std::string("Zla stawka podatku VAT ") + c.rate);
    }
  }
}

}  // namespace
}  // namespace documents
