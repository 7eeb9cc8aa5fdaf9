// The arithmetic of line pricing and document totals, with exact figures:
// rounding, rate codes, the line values of each kind family, the default
// price, price levels, and the penny adjustment of VAT per rate.
#include "documents/pricing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "shell/base/globals.h"

namespace documents {
namespace {

using shell::NEWROUND;

// Builds a kind from the fields that steer pricing. The keywords come from `opis`, so a case
// switches on a special rule by writing its word there, such as "EXPORT" or "[ZW]".
Kind kind(std::string rd, std::string rp, std::string sz, std::string cuv, std::string nb = "N",
          std::string opis = "") {
  Kind k;
  k.RD = rd;
  k.R_P = rp;
  k.S_Z = sz;
  k.CUV = cuv;
  k.NB = nb;
  k.kw = store::KindKeywords(opis);
  return k;
}

// Gives the line and its item the same rate. Tests that overwrite PODATEK0 afterwards rely on
// item_rate still holding the original. The money fields are left for lineValues to fill.
Line line(double qty, double price, std::string rate) {
  Line l;
  l.ILOSC = qty;
  l.CENA = price;
  l.PODATEK0 = rate;
  l.item_rate = rate;
  return l;
}

// Money compared to the grosz, and never printed as "-0.00".
void expectMoney(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, 0.000001) << what;
  if (want == 0) {
    // A negative zero compares equal to 0 and would pass the check above, so the sign bit is
    // tested separately.
    EXPECT_FALSE(std::signbit(got)) << what << " is a negative zero";
  }
}

TEST(Pricing, RoundingOfAmounts) {
  struct Case {
    double x;
    int n;
    double want;
  } cases[] = {
      {2.675, 2, 2.68}, {-2.675, 2, -2.68}, {0.5, 0, 1},       {-0.5, 0, -1},
      {-0.004, 2, 0},   {1.005, 2, 1.01},   {0.0759, 2, 0.08},
  };
  for (const Case& c : cases) expectMoney(NEWROUND(c.x, c.n), c.want, std::to_string(c.x));
  // Plain rounding, as a stored field of two decimals takes a value.
  expectMoney(stored(1.005), 1.00, "1.005 held as 1.00499...");
  // 60.375 has an exact binary form, so it is a true half and goes up under plain rounding as
  // well.
  expectMoney(stored(60.375), 60.38, "an exact half");
  expectMoney(stored(-0.001), 0, "-0.001");
}

// A regular code is two characters, right-aligned and in capitals; blank and "00" both become "
// 0". A rate not accepted falls back to "23": 25 passes only with `norwegia`, and 30 not even
// then. With `wide` the code has one decimal and four characters, and a comma becomes a point.
TEST(Pricing, RateCodesAreMadeRegular) {
  struct Case {
    const char* typed;
    bool norwegia, wide;
    const char* want;
    double value;
  } cases[] = {
      {"23", false, false, "23", 23}, {"8 ", false, false, " 8", 8},
      {"08", false, false, " 8", 8},  {"00", false, false, " 0", 0},
      {"  ", false, false, " 0", 0},  {"0 ", false, false, " 0", 0},
      {"zw", false, false, "ZW", 0},  {"NP", false, false, "NP", 0},
      {"25", false, false, "23", 23}, {"25", true, false, "25", 25},
      {"30", true, false, "23", 23},  {"13,5", false, true, "13.5", 13.5},
      {"5", false, true, " 5.0", 5},
  };
  for (const Case& c : cases) {
    const std::string got = normalizeVat(c.typed, c.norwegia, c.wide);
    EXPECT_EQ(got, c.want) << '"' << c.typed << '"';
    // The value is read from the regular code, not from the typed text. Letter codes count as 0 %.
    EXPECT_EQ(vatRate(got), c.value) << c.typed;
  }
}

// For sales the kind's NB decides, and a blank NB means net. Two rows override an NB of "N" to
// gross: "SD ", and "FP " because J_DF lists it. S_Z "X" gives "0", while the purchase and the
// issue at cost give a blank.
TEST(Pricing, DocumentPricingFollowsTheKind) {
  Params p;
  p.J_DF = "FP ,FX";
  struct Case {
    Kind k;
    const char* want;
  } cases[] = {
      {kind("FV ", "R", "S", "U", "N"), "N"}, {kind("FB ", "R", "S", "U", "B"), "B"},
      {kind("FW ", "R", "S", "U", " "), "N"}, {kind("SD ", "R", "S", "U", "N"), "B"},
      {kind("FP ", "R", "S", "U", "N"), "B"}, {kind("XX ", "R", "X", "U"), "0"},
      {kind("PZ ", "P", "Z", "C"), " "},      {kind("WZ ", "R", "D", "C"), " "},
  };
  for (const Case& c : cases) EXPECT_EQ(documentPricing(c.k, p), c.want) << c.k.RD;
}

// The figures show which input each family works from. Combined X takes VAT on cost: 2 × 7.333 =
// 14.67, of which 23 % is 3.37. A purchase keeps the entered VAT of 2.31, although 23 % of 10 is
// 2.30. Receipt PDC values the line at CENA0, 3 × 1.3333 = 4, and drops the entered VAT. The
// negative sale rounds away from zero, -1.005 to -1.01.
TEST(Pricing, LineValuesOfEveryKindFamily) {
  Params p;
  p.M_KURS = 4.2;
  struct Case {
    const char* what;
    Kind k;
    Line l;
    double cena0;
    double podatek_in;  // receipts: VAT as entered in the item form
    double wartosc, podatek, brutto;
    // The rate expected after pricing, which the kind may replace: export turns "23" into " 0" but
    // leaves "NP" alone, and an exempt kind turns it into "ZW".
    const char* rate;
  } cases[] = {
      {"net sale", kind("FV ", "R", "S", "U", "N"), line(3, 87.5, "23"), 0, 0, 262.5, 60.38, 322.88,
       "23"},
      {"gross sale", kind("FB ", "R", "S", "U", "B"), line(3, 1.99, "23"), 0, 0, 5.97, 1.12, 5.97,
       "23"},
      {"negative net sale", kind("FV ", "R", "S", "U", "N"), line(-3, 0.335, " 8"), 0, 0, -1.01,
       -0.08, -1.09, " 8"},
      {"a return worth less than a grosz", kind("FV ", "R", "S", "U", "N"), line(-1, 0.004, "23"),
       0, 0, 0, 0, 0, "23"},
      {"issue at sale prices", kind("RW ", "R", "D", "U"), line(2, 10.25, "23"), 0, 0, 20.5, 4.72,
       25.22, "23"},
      {"issue at cost", kind("WZ ", "R", "D", "C"), line(2, 10.25, "23"), 0, 0, 20.5, 0, 20.5,
       "23"},
      {"combined X", kind("XX ", "R", "X", "U"), line(2, 12.3, "23"), 7.333, 0, 24.6, 3.37, 24.6,
       "23"},
      {"purchase", kind("PZ ", "P", "Z", "C"), line(4, 2.5, "23"), 0, 2.31, 10, 2.31, 12.31, "23"},
      {"receipt PDC", kind("PW ", "P", "D", "C"), line(3, 9, "23"), 1.3333, 5, 4, 0, 4, "23"},
      {"currency sale", kind("FE ", "R", "S", "U", "N", "FAKTURA EXPORT"), line(2, 3.5, "23"), 0, 0,
       7, 0, 7, " 0"},
      {"currency sale, NP item", kind("FE ", "R", "S", "U", "N", "FAKTURA EXPORT"),
       line(2, 3.5, "NP"), 0, 0, 7, 0, 7, "NP"},
      {"exempt kind", kind("FZ ", "R", "S", "U", "N", "FAKTURA [ZW]"), line(1, 50, "23"), 0, 0, 50,
       0, 50, "ZW"},
      {"HURT item on a HURT kind", kind("FH ", "R", "S", "U", "N", "FAKTURA HURT"),
       [] {
         Line l = line(1, 50, "23");
         // The item's mark and the kind's keyword meet here, and together they take the line's
         // rate from "23" to " 0".
         l.T_W_O_K = "HURT";
         return l;
       }(),
       0, 0, 50, 0, 50, " 0"},
      // Margin (123 - 100) / 1.23 × 2 = 37.40, VAT 37.40 × 23 % = 8.60.
      {"margin VAT", kind("FM ", "R", "S", "U", "B", "FAKTURA VAT MARZA"), line(2, 123, "23"), 100,
       0, 246, 8.60, 246, "23"},
      {"margin VAT below cost", kind("FM ", "R", "S", "U", "B", "FAKTURA VAT MARZA"),
       line(1, 90, "23"), 100, 0, 90, 0, 90, "23"},
  };
  for (Case& c : cases) {
    Pricing pr(c.k, p);
    // Both fields are inputs for some kinds and must be set before lineValues runs, which then
    // overwrites PODATEK in the same line.
    c.l.CENA0 = c.cena0;
    c.l.PODATEK = c.podatek_in;
    lineValues(pr, c.l);
    expectMoney(c.l.WARTOSC, c.wartosc, std::string(c.what) + " WARTOSC");
    expectMoney(c.l.PODATEK, c.podatek, std::string(c.what) + " PODATEK");
    expectMoney(c.l.BRUTTO, c.brutto, std::string(c.what) + " BRUTTO");
    EXPECT_EQ(c.l.PODATEK0, c.rate) << c.what;
  }
}

// By package, 12 pieces in sixes are 2 packages × 0.5 = 1, while 13 do not divide evenly and give
// 0. By quantity, 3 × 0.3333 = 0.9999 becomes 1 at three decimals. Without weight fields the
// quantity itself serves as the weight, but only with `waga_fv`.
TEST(Pricing, LineWeight) {
  Item packed;
  packed.has_waga = true;
  packed.WAGA = 0.5;
  packed.WAGA_OPA = "O";
  packed.OP = 6;
  Item loose = packed;
  loose.WAGA_OPA = " ";
  loose.WAGA = 0.3333;
  Item none;  // the stock table has no weight fields
  struct Case {
    const char* what;
    // A reference to one of the three items above, which therefore have to be declared before the
    // table of cases.
    const Item& it;
    double qty;
    bool atrybut, waga_fv;
    double want;
  } cases[] = {
      {"whole packages", packed, 12, false, false, 1},
      {"not a whole number of packages", packed, 13, false, false, 0},
      {"by quantity", loose, 3, false, false, 1},  // 0.9999 to 3 decimals
      {"a return weighs nothing", loose, -3, false, false, 0},
      {"the table keeps its own weight", loose, 3, true, false, 0},
      {"no weight fields, WAGA_FV.TXT", none, 7.5, false, true, 7.5},
      {"no weight fields", none, 7.5, false, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(lineWeight(c.it, c.qty, c.atrybut, c.waga_fv), c.want) << c.what;
}

// Level 1 is the sale price, the last level the minimum price, and the steps between are equal:
// level 3 of 5 from 100 to 80 is 100 - 20 × 2 / 4 = 90. With no minimum price, or with a single
// level, the sale price stands.
TEST(Pricing, PriceLevelsLieOnALineFromSaleToMinimumPrice) {
  struct Case {
    double p, pmin;
    int level, levels;
    double want;
  } cases[] =
      {
          {100, 80, 3, 5, 90},     {100, 80, 1, 5, 100}, {100, 80, 5, 5, 80},
          {100, 0, 3, 5, 100},     {100, 80, 3, 1, 100}, {9.99, 7.77, 2, 3, 8.88},
          {10, 9.99, 2, 4, 10.00},  // 9.99666… rounds up to the sale price
      };
  for (const Case& c : cases)
    expectMoney(levelPrice(c.p, c.pmin, c.level, c.levels), c.want,
                "level " + std::to_string(c.level) + " of " + std::to_string(c.levels));

  // The menu's last column is the markup over CENA0, in percent: (100 - 60) / 60 = 66.7 at level
  // 1, and (80 - 60) / 60 = 33.3 at level 5.
  Params p;
  p.J_POZIOM = 5;
  p.M_POZIOM = 3;
  Item it;
  it.CENA = 100;
  it.CENAM = 80;
  it.CENA0 = 60;
  it.PODATEK0 = "23";
  Pricing pr(kind("FV ", "R", "S", "U", "N"), p);
  const std::vector<std::string> rows = levelMenuRows(pr, it);
  ASSERT_EQ(rows.size(), 5u);
  // A hex escape swallows any hex digits that follow it. The space after \xB3 ends it here; a row
  // with a digit straight after the separator would need the literal split in two.
  EXPECT_EQ(rows[0], " 1 \xB3   100.00\xB3 66.7");
  EXPECT_EQ(rows[2], " 3 \xB3    90.00\xB3 50.0");
  EXPECT_EQ(rows[4], " 5 \xB3    80.00\xB3 33.3");
}

// Net sales start from CENA and gross ones from CENA2. Level 3 of 5 lies halfway to the matching
// minimum: 10 and 8 give 9, 12.3 and 9.84 give 11.07. Export divides by the exchange rate, 10 / 4
// = 2.5, unless the kind names CENA3. The gross WALUT case adds VAT to CENA3: 2.2 × 1.23 = 2.706,
// so 2.71.
TEST(Pricing, DefaultPriceOfANewLine) {
  Item it;
  it.CENA0 = 6.5;
  it.CENA_PZ = 7;
  it.CENA = 10;
  it.CENA2 = 12.3;
  it.CENAM = 8;
  it.CENA2M = 9.84;
  it.CENA3 = 2.2;
  it.PODATEK0 = "23";
  struct Case {
    const char* what;
    Kind k;
    double kurs;
    int level;
    double price;
    const char* rate;
    // The expected CENA_N. In these cases it is filled for S_Z "S" alone and stays 0 for issues,
    // transfers and combined documents.
    double cena_n;
  } cases[] = {
      {"net sale", kind("FV ", "R", "S", "U", "N"), 0, 1, 10, "23", 10},
      {"gross sale", kind("FB ", "R", "S", "U", "B"), 0, 1, 12.3, "23", 12.3},
      {"net sale at level 3 of 5", kind("FV ", "R", "S", "U", "N"), 0, 3, 9, "23", 9},
      {"gross sale at level 3 of 5", kind("FB ", "R", "S", "U", "B"), 0, 3, 11.07, "23", 11.07},
      {"issue at cost", kind("WZ ", "R", "D", "C"), 0, 1, 6.5, "23", 0},
      {"issue at last purchase price", kind("WZ ", "R", "D", "C", " ", "WZ CENA_PZ"), 0, 1, 7, "23",
       0},
      {"issue with MARZA0", kind("RW ", "R", "D", "U", " ", "RW MARZA0"), 0, 1, 6.5, "23", 0},
      {"export at the rate", kind("FE ", "R", "S", "U", "N", "EXPORT"), 4, 1, 2.5, " 0", 2.5},
      {"export at CENA3", kind("FE ", "R", "S", "U", "N", "EXPORT CENA3"), 4, 1, 2.2, " 0", 2.2},
      {"WALUT gross at CENA3", kind("FW ", "R", "S", "U", "B", "WALUT CENA3"), 0, 1, 2.71, "23",
       12.3},
      {"combined", kind("XX ", "R", "X", "U"), 0, 1, 12.3, "23", 0},
      {"combined CENA3", kind("XX ", "R", "X", "U", " ", "CENA3"), 0, 1, 2.2, "23", 0},
      {"transfer", kind("MM ", "M", "D", "U"), 0, 1, 10, "23", 0},
      {"exempt kind", kind("FZ ", "R", "S", "U", "N", "[ZW]"), 0, 1, 10, "ZW", 10},
  };
  for (const Case& c : cases) {
    Params p;
    p.M_KURS = c.kurs;
    // Price levels are switched on only for the cases that ask for one above 1; the others run
    // with a single level and so get the plain sale price.
    p.J_POZIOM = c.level > 1 ? 5 : 1;
    p.M_POZIOM = c.level;
    Pricing pr(c.k, p);
    Line l;
    l.ILOSC = 1;
    ASSERT_TRUE(USTAL_P(pr, it, l)) << c.what;
    expectMoney(l.CENA, c.price, std::string(c.what) + " price");
    EXPECT_EQ(l.PODATEK0, c.rate) << c.what;
    expectMoney(l.CENA_N, c.cena_n, std::string(c.what) + " list price");
  }
  Line l;
  EXPECT_FALSE(USTAL_P(Pricing(kind("PZ ", "P", "Z", "C"), Params()), it, l))
      << "receipts are priced in the item form";
}

// Sums a finished document the way a reader of the stored lines does.
struct Check {
  double net = 0, vat = 0, gross = 0;
  // Indexed by the whole percentage, so slot 23 holds the VAT of 23 %; slot 0 stays unused.
  std::array<double, 26> rate_vat{};
};
// Adds the lines up independently of JAKA_WARTOSC, so that the two results can be held against
// each other.
Check sumLines(const std::vector<Line>& lines) {
  Check c;
  for (const Line& l : lines) {
    c.net += l.WARTOSC;
    c.vat += l.PODATEK;
    c.gross += l.BRUTTO;
    const double r = vatRate(l.PODATEK0);
    // Keeps the index inside the array and leaves out fractional rates, which would otherwise be
    // cut down to a neighbouring slot. Such VAT still counts in `vat`.
    if (r >= 1 && r <= 25 && r == std::floor(r)) c.rate_vat[static_cast<size_t>(r)] += l.PODATEK;
  }
  return c;
}

// The lines' VAT adds up to 3 × 0.08 = 0.24, while 0.99 × 0.23 rounds to 0.23. The difference of
// -0.01 goes to the first line of the rate, and on a net document its gross follows, 0.41 to 0.40.
TEST(PricingTotals, NetInvoicePutsThePennyOnTheFirstLineOfTheRate) {
  Pricing pr(kind("FV ", "R", "S", "U", "N"), Params());
  std::vector<Line> lines(3, line(1, 0.33, "23"));
  for (Line& l : lines) lineValues(pr, l);
  expectMoney(lines[0].PODATEK, 0.08, "a line's own VAT");

  // The total uses VAT computed per rate even when the lines are left alone, so the operator sees
  // the final 1.22 before the document is finished.
  Totals shown = JAKA_WARTOSC(pr, lines, false);
  expectMoney(lines[0].PODATEK, 0.08, "without an argument no line changes");
  expectMoney(shown.total, 1.22, "the total shown already counts VAT on the rate's total");

  Totals t = JAKA_WARTOSC(pr, lines, true);
  ASSERT_TRUE(t.adjusted);
  expectMoney(lines[0].PODATEK, 0.07, "first line VAT");
  expectMoney(lines[0].BRUTTO, 0.40, "first line gross");
  expectMoney(lines[1].PODATEK, 0.08, "second line VAT");
  expectMoney(lines[2].PODATEK, 0.08, "third line VAT");
  expectMoney(t.rate[23].vat_doc, 0.23, "VAT of 23 %");
  expectMoney(t.vat, 0.23, "document VAT");
  expectMoney(t.total, 1.22, "document total");

  // Finishing again changes nothing more.
  const Totals again = JAKA_WARTOSC(pr, lines, true);
  // The lines now add up to 0.23 by themselves, so there is no difference left to move. Without
  // this, repeated finishing would keep eating into the first line.
  expectMoney(lines[0].PODATEK, 0.07, "first line VAT after a second run");
  expectMoney(again.total, 1.22, "total after a second run");
}

// At 23 % the gross is 5.97 + 2.49 = 8.46, which holds 8.46 × 23 / 123 = 1.58 of VAT, while the
// lines carry 1.12 + 0.47 = 1.59. The first line drops to 1.11. At 8 % the single line already
// agrees: 9.98 × 8 / 108 = 0.74.
TEST(PricingTotals, GrossInvoiceAdjustsVatPerRate) {
  Pricing pr(kind("FB ", "R", "S", "U", "B"), Params());
  std::vector<Line> lines = {line(3, 1.99, "23"), line(2, 4.99, " 8"), line(1, 2.49, "23")};
  for (Line& l : lines) lineValues(pr, l);
  expectMoney(lines[0].PODATEK, 1.12, "3 x 1.99 at 23 %");
  const Totals t = JAKA_WARTOSC(pr, lines, true);
  expectMoney(t.rate[23].vat_doc, 1.58, "VAT of 23 %");
  expectMoney(lines[0].PODATEK, 1.11, "first line of 23 %");
  expectMoney(lines[0].BRUTTO, 5.97, "a gross line keeps its gross");
  expectMoney(t.rate[8].vat_doc, 0.74, "VAT of 8 %");
  expectMoney(t.vat, 2.32, "document VAT");
  expectMoney(t.gross - t.vat, 16.12, "document net");
  expectMoney(t.total, 18.44, "document total");
}

// Asks only whether the adjustment would run. It is off for purchases and issues at cost, and
// "-GROSZ" turns it off from either the kind's text or the document's remarks.
TEST(PricingTotals, WhenTheAdjustmentApplies) {
  Params p;
  p.M_KURS = 4;
  Params grosz;
  grosz.M_ODBIORCA = "zamowienie 12 -GROSZ";
  struct Case {
    const char* what;
    Kind k;
    Params p;
    double qty;
    bool adjusted;
  } cases[] = {
      {"net invoice", kind("FV ", "R", "S", "U", "N"), Params(), 1, true},
      {"currency net invoice", kind("FE ", "R", "S", "U", "N", "EXPORT"), p, 1, true},
      {"\"-GROSZ\" in the kind", kind("FV ", "R", "S", "U", "N", "FV -GROSZ"), Params(), 1, false},
      {"\"-GROSZ\" in the remarks", kind("FV ", "R", "S", "U", "N"), grosz, 1, false},
      {"net correction, returns only", kind("KS ", "K", "S", "U", "N"), Params(), -1, true},
      {"net correction with a positive line", kind("KS ", "K", "S", "U", "N"), Params(), 1, false},
      {"issue at sale prices", kind("RW ", "R", "D", "U"), Params(), 1, true},
      {"issue at cost", kind("WZ ", "R", "D", "C"), Params(), 1, false},
      {"purchase", kind("PZ ", "P", "Z", "C"), Params(), 1, false},
  };
  for (const Case& c : cases) {
    Pricing pr(c.k, c.p);
    // The second line is a return in each case, so the first line's quantity decides whether a
    // correction holds returns only.
    std::vector<Line> lines = {line(c.qty, 0.33, "23"), line(-1, 0.33, "23")};
    EXPECT_EQ(pennyAdjustment(pr, lines), c.adjusted) << c.what;
  }
}

// JAKA_WARTOSC repairs the lines before it sums them, even when called without the penny
// adjustment, as most calls here are.
TEST(PricingTotals, LinesAreCheckedBeforeSumming) {
  Params p;
  Pricing net(kind("FV ", "R", "S", "U", "N"), p);
  Pricing sd(kind("SD ", "R", "S", "U", "N"), p);
  std::vector<Line> lines = {line(0, 5, "23"), line(2, 10, "23")};
  // Amounts left over on a line whose quantity is 0. They must be cleared, or they would add 6.15
  // to the total.
  lines[0].WARTOSC = 5;
  lines[0].PODATEK = 1.15;
  lines[0].BRUTTO = 6.15;
  // A taxed item whose rate was forced to " 0" gets its rate back.
  lines[1].PODATEK0 = " 0";
  lines[1].WARTOSC = 20;
  lines[1].BRUTTO = 20;
  const Totals t = JAKA_WARTOSC(net, lines, false);
  expectMoney(lines[0].WARTOSC + lines[0].PODATEK + lines[0].BRUTTO, 0, "a line without quantity");
  EXPECT_EQ(lines[1].PODATEK0, "23");
  // The rate comes back from item_rate, which the helper set to "23", and the VAT is worked out
  // anew: 20 × 0.23 = 4.60.
  expectMoney(lines[1].PODATEK, 4.6, "VAT at the item's rate");
  expectMoney(t.total, 24.6, "total");
  // So does a line at the 13.5 of an old rate table.
  std::vector<Line> old_rate = {line(2, 10, "23")};
  old_rate[0].PODATEK0 = "13.5";
  old_rate[0].PODATEK = 2.7;
  JAKA_WARTOSC(net, old_rate, false);
  EXPECT_EQ(old_rate[0].PODATEK0, "23");
  expectMoney(old_rate[0].PODATEK, 4.6, "VAT at the item's rate, not 13.5");

  // Retail receipts: every line's gross is quantity × price again.
  std::vector<Line> receipt = {line(3, 1.99, "23")};
  // A gross of 6 does not match 3 × 1.99, so the receipt's line is put back to 5.97.
  receipt[0].BRUTTO = 6;
  JAKA_WARTOSC(sd, receipt, false);
  expectMoney(receipt[0].BRUTTO, 5.97, "receipt gross");

  // The penny differences are shown on top of the total, not in it.
  Params reszta;
  reszta.M_RESZTA = 0.02;
  std::vector<Line> pz = {line(4, 2.5, "23")};
  pz[0].PODATEK = 2.3;
  lineValues(Pricing(kind("PZ ", "P", "Z", "C"), reszta), pz[0]);
  const Totals tp = JAKA_WARTOSC(Pricing(kind("PZ ", "P", "Z", "C"), reszta), pz, true);
  expectMoney(tp.total, 12.3, "purchase total");
  // `shown` is the total plus M_RESZTA, 12.30 + 0.02, while `total` stays equal to what the lines
  // add up to.
  expectMoney(tp.shown, 12.32, "purchase total shown");
}

// Random documents of every family: after the adjustment the lines add up
// to the per-rate VAT and to the total, to the grosz.
TEST(PricingTotals, LinesAgreeWithTheTotalsOfRandomDocuments) {
  // The fixed seed gives the generator the same sequence on each run, so a failing document can be
  // reproduced by its number with the same standard library.
  std::mt19937 rng(20270103);
  // Each of these kinds has to be one the penny adjustment applies to, because the loop asserts
  // that it ran.
  const Kind kinds[] = {
      kind("FV ", "R", "S", "U", "N"), kind("FB ", "R", "S", "U", "B"),
      kind("SD ", "R", "S", "U", "N"), kind("RW ", "R", "D", "U"),
      kind("KS ", "K", "S", "U", "N"), kind("FV ", "R", "S", "V", "N"),
  };
  const char* rates[] = {"23", " 8", " 5", " 0", "ZW", "NP"};
  std::uniform_int_distribution<int> pick_kind(0, std::size(kinds) - 1);
  std::uniform_int_distribution<int> pick_rate(0, std::size(rates) - 1);
  std::uniform_int_distribution<int> count(1, 40);
  // Quantities are drawn in thousandths, from -5.000 to 250.000, and prices in grosze, from 0.01
  // to 999.99. Whole-number draws keep to figures a document can hold, and a quantity of 0 is
  // possible too.
  std::uniform_int_distribution<int> qty_milli(-5000, 250000);
  std::uniform_int_distribution<int> price_grosz(1, 99999);
  for (int doc = 0; doc < 400; ++doc) {
    Pricing pr(kinds[pick_kind(rng)], Params());
    std::vector<Line> lines(static_cast<size_t>(count(rng)));
    const bool returns = pr.kind().R_P == "K";
    for (Line& l : lines) {
      const int q = qty_milli(rng);
      // A correction gets no positive quantity, since one such line would switch the adjustment
      // off. The sign is changed while the value is still an integer, so 0 cannot turn into a
      // negative zero here.
      l = line((returns ? -std::abs(q) : q) / 1000.0, price_grosz(rng) / 100.0,
               rates[pick_rate(rng)]);
      lineValues(pr, l);
    }
    const Totals t = JAKA_WARTOSC(pr, lines, true);
    ASSERT_TRUE(t.adjusted) << pr.kind().RD;
    // Moving a penny or rounding a small return could leave -0.0 in a field, which an ordinary
    // comparison would miss.
    for (const Line& l : lines)
      for (double x : {l.WARTOSC, l.PODATEK, l.BRUTTO})
        ASSERT_FALSE(x == 0 && std::signbit(x)) << "a negative zero in " << pr.kind().RD;
    const Check c = sumLines(lines);
    const std::string what = "document " + std::to_string(doc) + " " + pr.kind().RD;
    // The tolerance stays under half a grosz: a whole penny out of place fails, while the tiny
    // binary error from adding up to 40 amounts passes.
    for (int r = 1; r <= 25; ++r)
      ASSERT_NEAR(c.rate_vat[static_cast<size_t>(r)], t.rate[r].vat_doc, 0.0049)
          << what << " rate " << r;
    ASSERT_NEAR(c.vat, t.vat, 0.0049) << what;
    // A gross document's total is the sum of BRUTTO, a net one's is net plus VAT. Only on net
    // documents must WARTOSC + PODATEK equal BRUTTO line by line, because on gross ones WARTOSC
    // already includes the VAT.
    if (pr.gross()) {
      ASSERT_NEAR(c.gross, t.total, 0.0049) << what;
    } else {
      ASSERT_NEAR(c.net + c.vat, t.total, 0.0049) << what;
      for (const Line& l : lines)
        ASSERT_NEAR(l.WARTOSC + l.PODATEK, l.BRUTTO, 0.0049) << what << " line";
    }
  }
}

}  // namespace
}  // namespace documents
