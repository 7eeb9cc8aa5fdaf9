/*
 * Tests the path from stored documents to the finished JPK_VAT(1) file on a temporary tree of
 * tables. april2016 fills one period, collectRange reads the documents of a date range, jpkRows
 * turns them into rows and writeVat1 writes and validates the XML. The first test checks the text,
 * the sums and the effect of an excluded row. The second checks a range that reaches into a
 * neighbouring period, first without its tables and then with them.
 */
#include "tax/jpk_vat1.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "rt/text/codepage.h"
#include "tax/firmajpk.h"
#include "tax/tax_testing.h"

namespace tax {
namespace {

using testing::day;
using testing::Tree;

// Fills period 16\04 with an invoice of 100 net, three receipt lines of 410 gross in two documents
// of one day, and a purchase of 300 net. The ampersand in the buyer's name is there to show that
// names are escaped.
void april2016(Tree& t) {
  t.period("16\\04");
  ASSERT_TRUE(storeFirmaJpk(*t.s, {.kod_us = "1206",
                                   .regon = "123456785",
                                   .woj = rt::pl("MAŁOPOLSKIE"),
                                   .pow = rt::pl("Kraków"),
                                   .gmina = rt::pl("Kraków"),
                                   .ulica = rt::pl("Długa"),
                                   .nr_domu = "5",
                                   .poczta = rt::pl("Kraków")})
                  .ok());
  t.kind("FV ", "R", "S", "FAKTURA VAT");
  t.kind("SD ", "R", "S", "SPRZEDAZ DETALICZNA");
  t.kind("PZ ", "P", "Z", "PRZYJECIE ZEWNETRZNE", "D");
  t.party("zo", "K001", "Odbiorca & Syn", "111-111-11-11");
  t.party("zd", "D001", "Dostawca", "222-222-22-22");
  t.docs({
      {.rd = "FV ",
       .nrd = "      12",
       .date = day(2016, 4, 5),
       .odb = "K001",
       .regon = "111-111-11-11",
       .nodb = "Odbiorca & Syn",
       .lines = {{"23", 100, 23}}},
      {.rd = "SD ",
       .nrd = "       1",
       .date = day(2016, 4, 9),
       .odb = "DETAL",
       .lines = {{"23", 410, 76.67, "B"}, {"23", 410, 76.67, "B"}}},
      {.rd = "SD ",
       .nrd = "       2",
       .date = day(2016, 4, 9),
       .odb = "DETAL",
       .lines = {{"23", 410, 76.67, "B"}}},
      {.r_p = "P",
       .s_z = "Z",
       .rd = "PZ ",
       .nrd = "       1",
       .date = day(2016, 4, 3),
       .kto = "D",
       .odb = "D001",
       .regon = "222-222-22-22",
       .nodb = "Dostawca",
       .odbiorca = "FA/1/2016",
       .lines = {{"23", 300, 69}}},
  });
}

TEST(JpkVat1, TheMonthsFileValidatesWithItsRowsAndSums) {
  ::setenv("SKLAD_SCHEMAS", SKLAD_SOURCE_DIR "/../shared/schemas", 1);
  Tree t;
  april2016(t);
  const Vat1Options o{.from = day(2016, 4, 1), .to = day(2016, 4, 30), .sides = "SZ"};
  auto docs = collectRange(*t.s, o.from, o.to);
  ASSERT_TRUE(docs.ok()) << docs.status().message();
  std::vector<JpkRow> rows = jpkRows(*docs, Layout::kVat1);
  auto f = writeVat1(*t.s, o, rows);
  ASSERT_TRUE(f.ok()) << f.status().message();
  EXPECT_TRUE(f->valid) << f->message;
  // vat1Name builds the name in capitals, but on disk the path is in lower case, so the test looks
  // for that form.
  EXPECT_TRUE(f->path.ends_with("jpk_xml/jpk_vat_2016-04-01_2016-04-30sz.xml")) << f->path;
  const std::string xml = t.read("jpk_xml/jpk_vat_2016-04-01_2016-04-30sz.xml");
  // The two receipts of 9 April become one row, FIS 09.04.2016. Their lines hold 3 x 76.67 =
  // 230.01 of VAT, while the day's gross of 1230 gives 1230 x 23 / 123 = 230.00, which is the
  // expected figure. With the invoice's 23.00 the tax due is 253.00.
  const char* expected[] = {
      "<tns:NrDokumentu>FV12</tns:NrDokumentu>",
      "<tns:K_19>100.00</tns:K_19>\r\n    <tns:K_20>23.00</tns:K_20>",
      "<tns:NrDokumentu>FIS 09.04.2016</tns:NrDokumentu>",
      "<tns:K_19>1000.00</tns:K_19>\r\n    <tns:K_20>230.00</tns:K_20>",
      "<tns:LiczbaWierszySprzedazy>2</tns:LiczbaWierszySprzedazy>",
      "<tns:PodatekNalezny>253.00</tns:PodatekNalezny>",
      "<tns:NrFaktury>FA/1/2016</tns:NrFaktury>",
      "<tns:K_44>300.00</tns:K_44>",
      "<tns:PodatekNaliczony>69.00</tns:PodatekNaliczony>",
      "<tns:NazwaNabywcy>Odbiorca &amp; Syn</tns:NazwaNabywcy>",
      "<etd:Wojewodztwo>MAŁOPOLSKIE</etd:Wojewodztwo>",
  };
  for (const char* e : expected) EXPECT_NE(xml.find(e), std::string::npos) << e;
  // Three sales documents must give two rows, so there is no third number.
  EXPECT_EQ(xml.find("<tns:LpSprzedazy>3"), std::string::npos);
  EXPECT_TRUE(xml.starts_with("\xEF\xBB\xBF<?xml"));
  EXPECT_TRUE(xml.ends_with("</tns:JPK>\r\n"));

  // A row left out is missing from the file and the sums, the rest renumbered.
  for (JpkRow& r : rows) r.excluded = r.number == "FV12";
  // Sides S changes the end of the file name, so the first file is not overwritten. Without the
  // invoice one sales row remains and the tax due falls from 253.00 to 230.00.
  auto g = writeVat1(*t.s, {.from = o.from, .to = o.to, .sides = "S"}, rows);
  ASSERT_TRUE(g.ok());
  EXPECT_TRUE(g->valid) << g->message;
  const std::string only = t.read("jpk_xml/jpk_vat_2016-04-01_2016-04-30s.xml");
  EXPECT_EQ(only.find("FV12"), std::string::npos);
  EXPECT_NE(only.find("<tns:LiczbaWierszySprzedazy>1<"), std::string::npos);
  EXPECT_NE(only.find("<tns:PodatekNalezny>230.00<"), std::string::npos);
}

TEST(JpkVat1, ARangeOverTwoPeriodsReadsBothAndAMissingOneStopsNamingIt) {
  Tree t;
  april2016(t);
  // The range starts in March, whose tables do not exist yet, so reading must fail with the
  // missing file's name instead of returning April alone.
  auto missing = collectRange(*t.s, day(2016, 3, 25), day(2016, 4, 5));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.status().message(), "Brak pliku 16\\03\\slow");

  t.period("16\\03");
  t.kind("FV ", "R", "S", "FAKTURA VAT");
  t.docs({{.rd = "FV ",
           .nrd = "      11",
           .date = day(2016, 3, 30),
           .odb = "ROZNI",
           .lines = {{"23", 10, 2.30}}}});
  auto both = collectRange(*t.s, day(2016, 3, 25), day(2016, 4, 5));
  ASSERT_TRUE(both.ok()) << both.status().message();
  // The range takes the invoice of 30 March, the purchase of 3 April and the invoice of 5 April.
  // The receipts of 9 April lie outside it.
  ASSERT_EQ(both->size(), 3u);
  EXPECT_EQ((*both)[0].nrd, "      11");
  EXPECT_EQ((*both)[2].nrd, "      12");
}

}  // namespace
}  // namespace tax
