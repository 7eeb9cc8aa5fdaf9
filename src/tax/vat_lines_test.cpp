/*
 * Checks the VAT reading from single rate codes up to whole documents. The first three tests feed
 * hand-made codes and lines to slotOf, lineVat, Sums and Levels and compare the results with
 * worked amounts. The last one builds a small tree of tables, reads it back through readDocuments
 * and checks range, order, parties and sums, so it also covers how the kind of a document changes
 * the amounts of its lines.
 */
#include "tax/vat_lines.h"

#include <gtest/gtest.h>

#include "rt/core/xtext.h"
#include "tax/tax_testing.h"
#include "tax/vat_docs.h"

namespace tax {
namespace {

using testing::day;

TEST(VatSlots, RateCodesFallInTheirSlotsByPeriod) {
  // The two " 7" rows stand a month apart on either side of the 2011 change; the blank code shows
  // the fallback to k03.
  struct Case {
    const char* code;
    rt::Date period;
    int slot;
  } cases[] = {
      {"23", day(2025, 3, 1), k22},  {"22", day(2009, 3, 1), k22}, {" 8", day(2025, 3, 1), k07},
      {" 7", day(2010, 12, 1), k07}, {" 7", day(2011, 1, 1), k12}, {" 5", day(2010, 1, 1), k03},
      {" 5", day(2025, 1, 1), k03},  {" 0", day(2025, 1, 1), k00}, {"ZW", day(2025, 1, 1), kZW},
      {"NP", day(2025, 1, 1), kNP},  {"12", day(2025, 1, 1), k12}, {" 6", day(2025, 1, 1), k12},
      {" 3", day(2025, 1, 1), k03},  {"  ", day(2025, 1, 1), k03},
  };
  for (const Case& c : cases)
    EXPECT_EQ(slotOf(c.code, c.period), c.slot) << "'" << c.code << "' " << c.period.dtoc();
}

TEST(VatLine, ValueAndVatAsTheRegisterEntersThem) {
  // A net line at 23 % with no markers set, so that each case below differs only by the fields it
  // sets itself.
  auto line = [](const char* r_p, const char* s_z, double w, double v) {
    VatLine l;
    l.r_p = r_p;
    l.s_z = s_z;
    l.wartosc = w;
    l.podatek = v;
    l.rate = "23";
    l.nb = "N";
    return l;
  };
  struct Case {
    const char* what;
    VatLine l;
    double value, vat;
  };
  std::vector<Case> cases;
  cases.push_back({"plain sale", line("R", "S", 100, 23), 100, 23});
  {
    VatLine l = line("P", "Z", 100, 23);
    l.half = true;
    cases.push_back({"half-deductible purchase", l, 111.50, 11.50});
    // The case pushed above holds its own copy of l, so this change leaves it halved.
    l.no_half = true;
    cases.push_back({"50_50.--- switches the halving off", l, 100, 23});
  }
  {
    VatLine l = line("P", "Z", 100, 23);
    l.wewn = true;
    cases.push_back({"internal purchase invoice", l, 100, 0});
  }
  {
    // 3 x 10.005 is 30.015, rounded to 30.02; the stored value 0 and VAT 5 must both be ignored.
    VatLine l = line("R", "D", 0, 5);
    l.ilosc = 3;
    l.cena0 = 10.005;
    cases.push_back({"warehouse move at cost", l, 30.02, 0});
  }
  {
    // The stored amounts are zero, so 90 can come only from 2 x 10 x 4.5.
    VatLine l = line("P", "Z", 0, 0);
    l.odwrotne = true;
    l.ilosc = 2;
    l.dolar_i = 10;
    l.waluta = "EUR";
    l.kurs = 4.5;
    cases.push_back({"reverse charge in a currency", l, 90, 20.7});
  }
  {
    VatLine l = line("R", "S", 10, 2.3);
    l.waluta = "EUR";
    l.kurs = 4.25;
    cases.push_back({"sale in a currency", l, 42.5, 9.775});
    l.stored_values = true;
    cases.push_back({"RRR.TXT keeps the stored values", l, 10, 2.3});
  }
  for (const Case& c : cases) {
    const LineVat v = lineVat(c.l);
    // The tolerance is fine enough to tell 9.775 from 9.78, so rounding a converted line to two
    // decimals too early would fail here.
    EXPECT_NEAR(v.value, c.value, 1e-9) << c.what;
    EXPECT_NEAR(v.vat, c.vat, 1e-9) << c.what;
  }
}

TEST(VatSums, GrossAndNetLinesAndTheOneDayReceipts) {
  Sums s;
  s.add(k22, {123.00, 23.00}, true);  // a gross line
  s.add(k07, {100.00, 8.00}, false);  // a net line
  s.add(kZW, {50.00, 9.99}, false);   // exempt: no VAT whatever is stored
  s.round2();
  EXPECT_DOUBLE_EQ(s.net[k22], 100.00);
  EXPECT_DOUBLE_EQ(s.vat[k22], 23.00);
  EXPECT_DOUBLE_EQ(s.vat[kZW], 0);
  // Net is 100 + 100 + 50 and VAT 23 + 8, which makes the gross 281.
  EXPECT_DOUBLE_EQ(s.netTotal(), 250.00);
  EXPECT_DOUBLE_EQ(s.gross, 281.00);

  // Receipts of a day whose lines were rounded each on its own.
  Sums d;
  // The VAT of the lines adds up to 230.01, while 23/123 of 1230 is 230.00.
  for (int i = 0; i < 3; ++i) d.add(k22, {410.00, 76.67}, true);
  d.vatFromGross(day(2016, 4, 1));
  EXPECT_DOUBLE_EQ(d.vat[k22], 230.00);
  EXPECT_DOUBLE_EQ(d.net[k22], 1000.00);

  Levels lv;
  lv.add(k22, {10.005, 2.301}, false);
  lv.roundLower();
  EXPECT_DOUBLE_EQ(lv.level[0].net[k22], 10.01);
  EXPECT_DOUBLE_EQ(lv.level[3].net[k22], 10.005);
}

TEST(VatDocuments, StoredDocumentsOfARangeWithTheirPartiesAndKinds) {
  testing::Tree t;
  t.period("25\\03");
  t.kind("FV ", "R", "S", "FAKTURA VAT");
  t.kind("PZ ", "P", "Z", "PRZYJECIE ZEWNETRZNE");
  t.kind("PZP", "P", "Z", "ZAKUP 50/50  50/50 ");
  t.kind("RU ", "R", "S", "RACHUNEK %RACHUNEK%");
  t.party("zo", "K001", "Odbiorca S.A.", "111-111-11-11");
  t.party("zd", "D001", "Dostawca", "222-222-22-22");
  t.docs({
      {.rd = "FV ",
       .nrd = "       2",
       .date = day(2025, 3, 5),
       .odb = "K001",
       .lines = {{"23", 100, 23}, {" 8", 50, 4}}},
      {.rd = "FV ",
       .nrd = "       1",
       .date = day(2025, 3, 5),
       .odb = "ROZNI",
       .lines = {{"23", 123, 23, "B"}}},
      {.r_p = "P",
       .s_z = "Z",
       .rd = "PZ ",
       .nrd = "       1",
       .date = day(2025, 3, 4),
       .kto = "D",
       .odb = "D001",
       .lines = {{"23", 200, 46}}},
      {.r_p = "P",
       .s_z = "Z",
       .rd = "PZP",
       .nrd = "       1",
       .date = day(2025, 3, 6),
       .kto = "D",
       .odb = "D001",
       .lines = {{"23", 100, 23}}},
      {.rd = "FV ",
       .nrd = "       3",
       .date = day(2025, 4, 1),
       .odb = "K001",
       .lines = {{"23", 1, 0.23}}},
      {.rd = "RU ",
       .nrd = "       1",
       .date = day(2025, 3, 7),
       .odb = "ROZNI",
       .lines = {{"23", 123, 23, "B"}}},
  });
  // Taken before the call, to be compared with the bytes of the file after it.
  const std::string stored = t.read("25/03/dow.dbf");
  auto docs = readDocuments(*t.s, "25\\03", {.from = day(2025, 3, 1), .to = day(2025, 3, 31)});
  ASSERT_TRUE(docs.ok()) << docs.status().message();
  // Six documents are stored; the one of 1 April lies outside the range.
  ASSERT_EQ(docs->size(), 5u);
  // A bill of a seller outside VAT reads as not subject; the table is untouched.
  EXPECT_DOUBLE_EQ((*docs)[4].sums.net[kNP], 123);
  EXPECT_DOUBLE_EQ((*docs)[4].sums.vatTotal(), 0);
  EXPECT_EQ(t.read("25/03/dow.dbf"), stored);
  // Register order: by date, receipts of goods before sales.
  EXPECT_EQ((*docs)[0].rd, "PZ ");
  EXPECT_EQ((*docs)[1].nrd, "       1");
  EXPECT_TRUE((*docs)[1].casual);
  EXPECT_FALSE((*docs)[1].party.found);
  EXPECT_DOUBLE_EQ((*docs)[1].sums.net[k22], 100.00);
  // Stored first but numbered after the casual sale, so it comes second of the two of 5 March. Its
  // gross is 100 + 23 + 50 + 4.
  const VatDocument& fv2 = (*docs)[2];
  EXPECT_EQ(rt::trimRight(fv2.party.nodb), "Odbiorca S.A.");
  EXPECT_DOUBLE_EQ(fv2.sums.net[k07], 50);
  EXPECT_DOUBLE_EQ(fv2.sums.gross, 177);
  // Kind "PZP" carries 50/50 in its text, so half of the VAT of 23 moves to net.
  EXPECT_DOUBLE_EQ((*docs)[3].sums.vat[k22], 11.50);
  EXPECT_DOUBLE_EQ((*docs)[3].sums.net[k22], 111.50);

  // No February period was set up, and the message must name the table that was looked for.
  auto missing = readDocuments(*t.s, "25\\02", {.from = day(2025, 2, 1), .to = day(2025, 2, 28)});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.status().message(), "Brak pliku 25\\02\\slow");
}

}  // namespace
}  // namespace tax
