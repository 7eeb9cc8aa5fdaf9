/*
 * Builds a small bookkeeping tree for a test, runs a register on its session and checks the
 * printed text, either byte for byte against a stored golden file or by searching for the strings
 * that matter. The usual order is period, kinds, parties and documents, then session variables,
 * then the register call, whose status is checked before its lines are read. One shared month
 * serves the layout tests, while the rules on levy, basis, takings, currency and summary get tiny
 * trees of their own. Two tests also read tables back, to prove that the sources stay unchanged
 * and that the spreadsheet copies hold the right sums. The last test drives the sales dialogue
 * through queued keys up to the viewer.
 */
#include "tax/registers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
#include "rt/term/headless.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "shell/base/vars.h"
#include "store/store_testing.h"
#include "tax/tax_testing.h"

namespace tax {
namespace {

using testing::day;
using testing::Tree;

// The fixture month: net and gross invoices at several rates (one number
// missing), receipts of a day, a sales correction, purchases with a 50/50
// one and a purchase correction.
void march2025(Tree& t) {
  // The period is year and month with a backslash; the tables it stands for are read back in these
  // tests under 25/03/.
  t.period("25\\03");
  t.kind("FV ", "R", "S", "FAKTURA VAT");
  t.kind("FVK", "K", "S", "FAKTURA KORYGUJACA");
  t.kind("SD ", "R", "S", "SPRZEDAZ DETALICZNA");
  t.kind("PZ ", "P", "Z", "PRZYJECIE ZEWNETRZNE", "D");
  t.kind("PZS", "P", "Z", "ZAKUP 50/50  50/50 ", "D");
  t.kind("PZK", "K", "Z", "KOREKTA ZAKUPU", "D");
  t.party("zo", "K001", "Odbiorca Sp. z o.o.", "111-111-11-11");
  t.party("zd", "D001", "Dostawca S.A.", "222-222-22-22");
  const rt::Date d = day(2025, 3, 5);
  // The amounts of a line marked "B" are gross: 246 with 46 VAT is 200 net at 23 %, and 410 with
  // 76.67 VAT is 333.33 net. FV number 3 is left out to make a gap in the numbering. FV 5 is dated
  // a day later than the rest, so it falls outside a register of 5 March but inside one of the
  // whole month. The golden files depend on these values, so a change here means new golden files.
  t.docs({
      {.rd = "FV ",
       .nrd = "       1",
       .date = d,
       .odb = "K001",
       .regon = "111-111-11-11",
       .nodb = "Odbiorca Sp. z o.o.",
       .modb = "Warszawa",
       .uodb = "Polna 1",
       .lines = {{"23", 100, 23}}},
      {.rd = "FV ",
       .nrd = "       2",
       .date = d,
       .odb = "K001",
       .regon = "111-111-11-11",
       .nodb = "Odbiorca Sp. z o.o.",
       .modb = "Warszawa",
       .uodb = "Polna 1",
       .lines = {{" 8", 200, 16}, {"23", 246, 46, "B"}, {"ZW", 30, 0}, {" 5", 50, 2.50}}},
      {.rd = "FV ",
       .nrd = "       4",
       .date = d,
       .odb = "ROZNI",
       .nodb = "Jan Kowalski",
       .lines = {{"23", 10, 2.30}}},
      {.rd = "SD ",
       .nrd = "       1",
       .date = d,
       .odb = "DETAL",
       .lines = {{"23", 410, 76.67, "B"}, {"23", 410, 76.67, "B"}}},
      {.rd = "SD ",
       .nrd = "       2",
       .date = d,
       .odb = "DETAL",
       .lines = {{"23", 410, 76.67, "B"}}},
      {.r_p = "K",
       .rd = "FVK",
       .nrd = "       1",
       .date = d,
       .odb = "K001",
       .regon = "111-111-11-11",
       .nodb = "Odbiorca Sp. z o.o.",
       .lines = {{"23", -20, -4.60}}},
      {.r_p = "P",
       .s_z = "Z",
       .rd = "PZ ",
       .nrd = "       1",
       .date = d,
       .kto = "D",
       .odb = "D001",
       .regon = "222-222-22-22",
       .nodb = "Dostawca S.A.",
       .odbiorca = "FA/77/2025",
       .lines = {{"23", 300, 69}, {" 8", 100, 8}}},
      {.r_p = "P",
       .s_z = "Z",
       .rd = "PZS",
       .nrd = "       1",
       .date = d,
       .kto = "D",
       .odb = "D001",
       .regon = "222-222-22-22",
       .nodb = "Dostawca S.A.",
       .odbiorca = "SAM/5",
       .lines = {{"23", 100, 23}}},
      {.r_p = "K",
       .s_z = "Z",
       .rd = "PZK",
       .nrd = "       1",
       .date = d,
       .kto = "D",
       .odb = "D001",
       .regon = "222-222-22-22",
       .nodb = "Dostawca S.A.",
       .odbiorca = "KOR/1/2025",
       .lines = {{"23", -50, -11.50}}},
      {.rd = "FV ",
       .nrd = "       5",
       .date = day(2025, 3, 6),
       .odb = "K001",
       .regon = "111-111-11-11",
       .nodb = "Odbiorca Sp. z o.o.",
       .lines = {{"23", 1000, 230}}},
  });
}

// Reads in binary mode, so that line ends and code page bytes are compared as they stand. A
// missing file gives an empty string, which then shows up as a mismatch in the comparison and not
// as an error of its own.
std::string golden(const std::string& name) {
  std::ifstream in(std::string(SKLAD_SOURCE_DIR "/src/tax/testdata/") + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes the print beside the golden file when SKLAD_GOLDEN_OUT is set,
// to look at a changed layout.
void compare(const PrintLines& p, const std::string& name) {
  // The copy is written before the comparison, so it is there when the comparison fails. The
  // directory must already exist, because the stream does not create it.
  if (const char* dir = std::getenv("SKLAD_GOLDEN_OUT"))
    std::ofstream(std::string(dir) + "/" + name, std::ios::binary) << p.text();
  // An expectation and not an assertion, so one changed layout does not stop the test from
  // comparing the remaining prints.
  EXPECT_EQ(p.text(), golden(name)) << name;
}

// One tree serves all five prints, which works because the registers leave the tables as they
// found them. Each status is asserted first, since a failed result has no lines to compare.
TEST(Registers, PrintsOfTheFixtureMonthMatchTheirGoldenFiles) {
  Tree t;
  march2025(t);
  const rt::Date d = day(2025, 3, 5);
  auto fv = REJ_FV_RU_SD(*t.s, {.from = d, .to = d});
  ASSERT_TRUE(fv.ok()) << fv.status().message();
  compare(*fv, "reje_fv.prn");
  auto pz = REJ_PZ(*t.s, {.from = d, .to = d});
  ASSERT_TRUE(pz.ok()) << pz.status().message();
  compare(*pz, "reje_pz.prn");
  // The whole month brings in FV 5 of 6 March and the gap at number 3, neither of which a sales
  // day of this fixture can show together with its neighbours.
  auto period = R_FV_PZ(*t.s, {.from = day(2025, 3, 1), .to = day(2025, 3, 31), .kind = "FV "});
  ASSERT_TRUE(period.ok()) << period.status().message();
  compare(*period, "r_fv_pz.prn");
  auto extended = R_FV_23(*t.s, {.from = day(2025, 3, 1), .to = day(2025, 3, 31), .kind = "FV "});
  ASSERT_TRUE(extended.ok()) << extended.status().message();
  compare(*extended, "r_fv_23.prn");
  // The same routine as above for a purchase kind, here over a single day.
  auto purchases = R_FV_23(*t.s, {.from = d, .to = d, .kind = "PZ "});
  ASSERT_TRUE(purchases.ok()) << purchases.status().message();
  compare(*purchases, "r_fv_23_pz.prn");
}

// The set-up of the register's print by the printer kind.
TEST(Registers, ThePrintOpensWithThePrintersSetUp) {
  // The expected bytes are written as adjacent literals because a hex escape takes in as many hex
  // digits as follow it: "\x1B3" would be read as one escape, and so would "\x1BE".
  struct Case {
    const char* drukarka;
    std::string start;
  } cases[] = {
      {"EPSON",
       "\x1B"
       "3\x1E\x1B!\x05"},
      {"PACKARD",
       "\x1B"
       "E\x1B&l1O\x1B(s20H"},
  };
  for (const Case& c : cases) {
    Tree t;
    march2025(t);
    // The printer kind is read when the register prints, so it has to be set on the session before
    // the call.
    t.s->vars().set(shell::M_DRUKARKA, rt::Value(c.drukarka));
    const rt::Date d = day(2025, 3, 5);
    auto fv = REJ_FV_RU_SD(*t.s, {.from = d, .to = d});
    ASSERT_TRUE(fv.ok());
    EXPECT_TRUE(fv->text().starts_with(c.start)) << c.drukarka;
  }
}

// A day without documents is a success with a nearly empty print, not an error: the printer
// set-up, the closing line and the form feed, without title or column heading. 20 March lies
// inside the fixture's period but has no documents.
TEST(Registers, ADayWithoutDocumentsPrintsOnlyTheClosingLine) {
  Tree t;
  march2025(t);
  auto p = REJ_FV_RU_SD(*t.s, {.from = day(2025, 3, 20), .to = day(2025, 3, 20)});
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->text(),
            "\x1B"
            "3\x1E\x1B!\x05"
            "RE+Varireri   \xAF VAT.BAT \xAE\r\n\f");
}

// Two oddities are planted: an invoice line with a blank NB mark, and a receipt of a "RACHUNEK"
// kind whose line carries VAT. The registers must read them in their mended sense, name them on
// the print and leave the stored records alone.
TEST(Registers, WhatTheOldRegistersRewroteIsListedAndTheTablesStay) {
  Tree t;
  t.period("25\\03");
  t.kind("FV ", "R", "S", "FAKTURA VAT");
  t.kind("RU ", "R", "S", "RACHUNEK %RACHUNEK%");
  t.docs({{.rd = "FV ",
           .nrd = "       1",
           .date = day(2025, 3, 3),
           .odb = "ROZNI",
           .lines = {{.rate = "23", .wartosc = 100, .podatek = 23, .nb = " "}}},
          {.rd = "RU ",
           .nrd = "       1",
           .date = day(2025, 3, 3),
           .odb = "ROZNI",
           .lines = {{"23", 123, 23, "B"}}}});
  // Raw bytes of both tables, taken after the documents are stored and before the first register
  // runs, so that even a rewritten header or an added record would show at the end.
  const std::string lines = t.read("25/03/dow.dbf"), heads = t.read("25/03/dowod.dbf");
  auto fv = R_FV_23(*t.s, {.from = day(2025, 3, 1), .to = day(2025, 3, 31), .kind = "FV "});
  ASSERT_TRUE(fv.ok());
  EXPECT_NE(fv->text().find("Dowody do poprawienia (tabele nie zmienione):\r\n"
                            "---------------------------------------------\r\n"
                            "FV -       1  puste NB czytane jako N\r\n"),
            std::string::npos);
  // FV 1 has the same date as the receipt, yet the daily register is expected to list the receipt
  // and to say nothing of the blank NB, which the period register above does report.
  auto day3 = REJ_FV_RU_SD(*t.s, {.from = day(2025, 3, 3), .to = day(2025, 3, 3)});
  ASSERT_TRUE(day3.ok());
  EXPECT_NE(day3->text().find("RU -       1  rachunek bez VAT czytany jako NP"), std::string::npos);
  EXPECT_EQ(day3->text().find("puste NB"), std::string::npos);
  EXPECT_EQ(t.read("25/03/dow.dbf"), lines);
  EXPECT_EQ(t.read("25/03/dowod.dbf"), heads);
}

// An empty file with the right name in the tree is enough to switch the layout, so the mere
// presence of the marker counts and not its content. One marker adds the discount column and the
// paired rates in the heading, the other prints the delivery date in the row.
TEST(Registers, MarkersChangeTheDailyLayout) {
  struct Case {
    const char* marker;
    std::vector<const char*> seen;
  } cases[] = {
      {"RRR.TXT",
       {"|  Podatek    | RABAT |   ", "| nalezny od  |       |Spz",
        "          22 / 6 %       |           8 / 5 %       |"}},
      {"DATA_WYD.TXT", {"   1Data dos. 05.03.25     111-111-11-11"}},
  };
  for (const Case& c : cases) {
    Tree t;
    t.write(c.marker, "");
    march2025(t);
    auto p = REJ_FV_RU_SD(*t.s, {.from = day(2025, 3, 5), .to = day(2025, 3, 5)});
    ASSERT_TRUE(p.ok());
    // The marker and the missing string are both put in the message, since several strings are
    // checked for one marker.
    for (const char* s : c.seen) EXPECT_NE(p->text().find(s), std::string::npos) << c.marker << s;
  }
}

// Document 1 has one line that qualifies and two that must drop out: the one of 5 carries 0.01 of
// VAT, and the one of 7 is for CHLEB, whose group is not HURT. What stays is 1000 of document 1,
// 200 of document 2 and 300 of document 3, so K001 comes to 1300 over two documents.
TEST(Registers, TheReverseChargeRegisterKeepsOnlyHurtGoodsWithoutVat) {
  Tree t;
  t.period("25\\03");
  t.kind("FVH", "R", "S", "FAKTURA VAT HURT");
  t.kind("PZ ", "P", "Z", "PRZYJECIE ZEWNETRZNE", "D");
  t.item("STAL1", "HURT");
  t.item("CHLEB", "SPOZ");
  t.party("zo", "K001", "Huta", "111-111-11-11");
  t.party("zo", "K002", "Kuznia", "333-333-33-33");
  t.docs({
      {.rd = "FVH",
       .nrd = "       1",
       .date = day(2025, 3, 3),
       .odb = "K001",
       .regon = "111-111-11-11",
       .nodb = "Huta",
       .lines = {{.rate = "NP", .wartosc = 1000, .indeks = "STAL1"},
                 {.rate = "NP", .wartosc = 5, .podatek = 0.01, .indeks = "STAL1"},
                 {.rate = "NP", .wartosc = 7, .indeks = "CHLEB"}}},
      {.rd = "FVH",
       .nrd = "       2",
       .date = day(2025, 3, 4),
       .odb = "K002",
       .regon = "333-333-33-33",
       .nodb = "Kuznia",
       .lines = {{.rate = "NP", .wartosc = 200, .indeks = "STAL1"}}},
      {.rd = "FVH",
       .nrd = "       3",
       .date = day(2025, 3, 5),
       .odb = "K001",
       .regon = "111-111-11-11",
       .nodb = "Huta",
       .lines = {{.rate = "NP", .wartosc = 300, .indeks = "STAL1"}}},
  });
  auto p = R_FV__0(*t.s, {.from = day(2025, 3, 1), .to = day(2025, 3, 31), .kind = "FVH"});
  ASSERT_TRUE(p.ok()) << p.status().message();
  compare(*p, "rej_hurt.prn");
  // The spreadsheet copies: the documents, and the sums by tax number.
  EXPECT_TRUE(t.exists("excel/fvhoo2503.dbf"));
  // The table is searched as plain bytes, which works because a numeric field is stored as text:
  // with six decimals 1300 appears as "1300.000000".
  const std::string nip = t.read("excel/nip2503.dbf");
  EXPECT_NE(nip.find("111-111-11-11"), std::string::npos);
  EXPECT_NE(nip.find("1300.000000"), std::string::npos);
  // The station's copies: the documents, their totals by tax number and
  // the tax numbers as in EXCEL\.
  auto records = [&](const std::string& file, const std::string& field) {
    // Gives the records in their stored order as "tax number=amount", so one comparison checks the
    // count, the order and the sums together. A table that does not open is reported and yields no
    // records.
    rt::table::WorkArea a;
    std::vector<std::string> out;
    EXPECT_TRUE(a.open((t.dir / file).string()).ok()) << file;
    for (uint32_t n = 1; n <= a.lastRec() && a.goTo(n).ok(); ++n) {
      auto nip = a.get("NIP");
      auto v = a.get(field);
      char amount[32];
      std::snprintf(amount, sizeof amount, "%.2f", v->num());
      out.push_back(rt::trimAll(nip->text()) + "=" + amount);
    }
    EXPECT_TRUE(a.close().ok());
    return out;
  };
  using V = std::vector<std::string>;
  // The documents keep the register's order, so 111-111-11-11 comes twice with another number
  // between. The file name is made of "oo", the year and month 2503 and the station 01.
  EXPECT_EQ(records("rob/oo250301.dbf", "NNP"),
            (V{"111-111-11-11=1000.00", "333-333-33-33=200.00", "111-111-11-11=300.00"}));
  // Here the first and third documents are folded into one record: 1000 + 300 = 1300.
  EXPECT_EQ(records("rob/ooo01_1.dbf", "NNP"),
            (V{"111-111-11-11=1300.00", "333-333-33-33=200.00"}));
  // Both tables are written from the same rows, so they must agree record by record.
  EXPECT_EQ(records("rob/ooo01_2.dbf", "N00"), records("excel/nip2503.dbf", "N00"));
}

TEST(Registers, TheFarmerLevyByThePostingRule) {
  // The levy text is split after \x98 because the "c" that follows is a hex digit and would be
  // taken into the escape.
  struct Case {
    double net;
    rt::Date cut;
    const char* levy;  // the line under the row, or null
  } cases[] = {
      {499.99, day(2025, 2, 1), nullptr},
      {500.00, day(2025, 2, 1),
       "     0.1% warto\x98"
       "ci netto =      0.50"},
      {499.99, day(2025, 4, 1),
       "     0.1% warto\x98"
       "ci netto =      0.50"},  // before the cut-over
      {499.99, day(2001, 1, 1),
       "     0.1% warto\x98"
       "ci netto =      0.50"},
  };
  for (const Case& c : cases) {
    Tree t;
    t.period("25\\03");
    t.kind("FRR", "P", "Z", "FAKTURA VAT RR ROLNIK", "D");
    t.party("zd", "R001", "Rolnik", "444-444-44-44");
    t.docs({{.r_p = "P",
             .s_z = "Z",
             .rd = "FRR",
             .nrd = "       1",
             .date = day(2025, 3, 3),
             .kto = "D",
             .odb = "R001",
             .nodb = "Rolnik",
             .odbiorca = "RR/1",
             .lines = {{"ZW", c.net, 0}}}});
    t.s->vars().set(shell::M_DATA_RR, rt::Value(c.cut));
    auto p = R_FV_PZ(*t.s, {.from = day(2025, 3, 1), .to = day(2025, 3, 31), .kind = "FRR"});
    ASSERT_TRUE(p.ok()) << p.status().message();
    const std::string& text = p->text();
    if (c.levy) {
      // Under the row, under the day's total and under the period's total.
      size_t n = 0;
      // With a single document the row, the day and the period have the same levy, so one string
      // finds all three places.
      for (size_t at = text.find(c.levy); at != std::string::npos; at = text.find(c.levy, at + 1))
        ++n;
      EXPECT_EQ(n, 3u) << c.net << " " << c.cut.dtoc();
    } else {
      // Searches for the bare rate, so a levy line with a different amount would be caught too.
      EXPECT_EQ(text.find("0.1%"), std::string::npos) << c.net << " " << c.cut.dtoc();
    }
    // The day's total is printed with or without a levy, which shows that the missing levy line is
    // not due to a missing total.
    EXPECT_NE(text.find("FV RR  Razem w dniu 03.03.25"), std::string::npos);
  }
}

// The kind has "[PN]" in its description, which is what gives meaning to bases 7 and 8; the header
// text of the single document then decides on which side it falls.
TEST(Registers, ThePeriodRegisterKeepsTheChosenBasis) {
  Tree t;
  t.period("25\\03");
  t.kind("PZ ", "P", "Z", "PRZYJECIE ZEWNETRZNE [PN]", "D");
  t.party("zd", "D001", "Dostawca", "222-222-22-22");
  // The documents differ in number and header text alone, so whatever a basis keeps or drops is
  // decided by that text.
  auto doc = [](const char* nrd, const char* text) {
    return testing::FixDoc{.r_p = "P",
                           .s_z = "Z",
                           .rd = "PZ ",
                           .nrd = nrd,
                           .date = day(2025, 3, 3),
                           .kto = "D",
                           .odb = "D001",
                           .nodb = "Dostawca",
                           .odbiorca = text,
                           .lines = {{"23", 100, 23}}};
  };
  // Document 1 is a plain invoice, document 2 is booked from a delivery note and document 3 is
  // marked for settlement next month. Basis 1 therefore keeps 1 and 3, basis 2 keeps 2, basis 7
  // keeps 3 and basis 8 keeps 1 and 2.
  t.docs({doc("       1", "FA/1"), doc("       2", "WZ 7/2025"), doc("       3", "FA/3 [PN]")});
  struct Case {
    int basis;
    std::vector<const char*> kept;
    const char* title;
  } cases[] = {
      {1, {"PZ -       1", "PZ -       3"}, "REJESTR ZAKUPOW  NA PODSTAWIE FAKTUR "},
      {2, {"PZ -       2"}, "REJESTR ZAKUPOW  NA PODSTAWIE DOWODOW WZ "},
      {3,
       {"PZ -       1", "PZ -       2", "PZ -       3"},
       "REJESTR ZAKUPOW  NA PODSTAWIE FAKTUR "},
      {7, {"PZ -       3"}, "Tylko te do rozliczenia w miesiacu nastepnym"},
      {8, {"PZ -       1", "PZ -       2"}, "Pominieto te do rozliczenia w miesiacu nastepnym"},
  };
  for (const Case& c : cases) {
    auto p = R_FV_PZ(
        *t.s, {.from = day(2025, 3, 1), .to = day(2025, 3, 31), .kind = "PZ ", .basis = c.basis});
    ASSERT_TRUE(p.ok()) << p.status().message();
    size_t rows = 0;
    // Counting the rows catches a document that should have been left out, which looking for the
    // kept numbers alone would miss. It is also what tells basis 1 from basis 3, as both print the
    // same title.
    for (size_t at = p->text().find("PZ -"); at != std::string::npos;
         at = p->text().find("PZ -", at + 1))
      ++rows;
    EXPECT_EQ(rows, c.kept.size()) << c.basis;
    for (const char* k : c.kept) EXPECT_NE(p->text().find(k), std::string::npos) << c.basis << k;
    EXPECT_NE(p->text().find(c.title), std::string::npos) << c.basis;
  }
}

// The shares are rounded to two decimals of a percent before they are applied to the takings:
// 77.36 % of 1000 is 773.60, where the unrounded share would give 773.58 and other net amounts.
TEST(Registers, AShopsTakingsAreSettledByTheSharesOfItsPurchases) {
  Tree t;
  t.period("25\\03");
  t.kind("PZS", "P", "Z", "PRZESUNIECIE NA SKLEP", "D");
  t.party("zd", "D001", "Dostawca", "222-222-22-22");
  t.docs({{.r_p = "P",
           .s_z = "Z",
           .rd = "PZS",
           .nrd = "       1",
           .date = day(2025, 3, 3),
           .kto = "D",
           .odb = "D001",
           .nodb = "Dostawca",
           .odbiorca = "FA/1",
           .lines = {{"23", 300, 69}, {" 8", 100, 8}}}});
  auto p = R_FV_PZ(
      *t.s, {.from = day(2025, 3, 1), .to = day(2025, 3, 31), .kind = "PZS", .takings = 1000});
  ASSERT_TRUE(p.ok()) << p.status().message();
  const std::string& text = p->text();
  // Shares: 369 / 477 = 77.36 % at 23 %, 108 / 477 = 22.64 % at 8 %.
  EXPECT_NE(text.find("100 %              77.36 %                   22.64 %"), std::string::npos);
  // The row adds up across the rates: 628.94 + 209.63 = 838.57 net, and 144.66 + 16.77 = 161.43
  // VAT, from which the 69 + 8 = 77.00 of the purchases is taken below.
  ASSERT_NE(text.find("ROZLICZENIE UTARGU  "), std::string::npos);
  // 773.60 gross at 23 %: 628.94 net, 144.66 VAT; 226.40 at 8 %: 209.63 and 16.77.
  EXPECT_NE(
      text.find("        838.57      1 000.00        628.94      144.66        209.63       16.77"),
      std::string::npos);
  // Output VAT 161.43 less input VAT 77.00.
  EXPECT_NE(text.find("Podatek nalezny - podatek naliczony :        84.43"), std::string::npos);
}

// The document is stored in its own currency, 100 EUR at a rate of 4.3, and the register must show
// it converted, 100 x 4.3 = 430.00, with the currency and the rate beside it.
TEST(Registers, ASaleInACurrencyShowsItsRateAndItsValueInTheCurrency) {
  Tree t;
  t.period("25\\03");
  t.kind("FVE", "R", "S", "FAKTURA VAT EXPORT");
  t.party("zo", "K002", "Kunde GmbH", "DE123456789", "DE");
  t.docs({{.rd = "FVE",
           .nrd = "       1",
           .date = day(2025, 3, 3),
           .odb = "K002",
           .regon = "DE123456789",
           .nodb = "Kunde GmbH",
           .waluta = "EUR",
           .kurs = 4.3,
           .lines = {{" 0", 100, 0}}}});
  // The session's currency and the currency of the choice are both set to EUR; the choice then
  // keeps the documents in that currency.
  t.s->vars().set(shell::M_WALUTA, rt::Value("EUR"));
  auto p = R_FV_PZ(
      *t.s, {.from = day(2025, 3, 3), .to = day(2025, 3, 3), .kind = "FVE", .currency = "EUR"});
  ASSERT_TRUE(p.ok()) << p.status().message();
  const std::string& text = p->text();
  EXPECT_NE(text.find("FVE-       1 K002     EUR  4.300000        430.00"), std::string::npos)
      << text;
  // Once under the row (the header's own amounts), once under the day's total.
  EXPECT_NE(text.find("Wartosc w EUR:        100.00\r\n---"), std::string::npos);
  // The rule that follows tells the two equal lines apart: dashes close the row, equal signs close
  // the day.
  EXPECT_NE(text.find("Wartosc w EUR:        100.00\r\n==="), std::string::npos);
  EXPECT_NE(text.find("Waluta: EUR"), std::string::npos);
}

// The summary by kind shows an export kind only where its documents were
// converted from their currency, or when the kind is kept in zloty.
TEST(Registers, TheSummaryByKindShowsExportKindsOnlyWhenConvertedOrInZloty) {
  // The amounts are the same in the four cases; what varies is the kind's description and the
  // document's currency and rate.
  struct Case {
    const char* name;
    std::string opis, waluta;
    double kurs;
    bool shown;
  } cases[] = {
      {"export in zloty", "FAKTURA VAT EXPORT", "", 0, false},
      {"export kept in zloty", "FAKTURA VAT EXPORT [PLN]", "", 0, true},
      {"export converted from EUR", "FAKTURA VAT EXPORT", "EUR", 4.3, true},
      {"not an export kind", "FAKTURA VAT", "", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    t.period("25\\03");
    t.kind("FV ", "R", "S", "FAKTURA VAT");
    t.kind("FVE", "R", "S", c.opis);
    // Number 7 is given to the second kind so that its range "( 7 - 7 )" cannot be mistaken for
    // that of FV.
    t.docs({{.rd = "FV ", .nrd = "       1", .date = day(2025, 3, 3), .lines = {{"23", 100, 23}}},
            {.rd = "FVE",
             .nrd = "       7",
             .date = day(2025, 3, 3),
             .waluta = c.waluta,
             .kurs = c.kurs,
             .lines = {{" 0", 100, 0}}}});
    // The register asked for is that of FV, so FVE can appear in the summary alone.
    auto p = R_FV_23(*t.s, {.from = day(2025, 3, 1), .to = day(2025, 3, 31), .kind = "FV "});
    ASSERT_TRUE(p.ok()) << p.status().message();
    const std::string& text = p->text();
    // The summary and its FV row are checked first; otherwise a print without any summary would
    // pass the cases that expect FVE to be hidden.
    ASSERT_NE(text.find("ZESTAWIENIE ZBIORCZE SPRZEDAZY"), std::string::npos) << text;
    EXPECT_NE(text.find("FV   ( 1 - 1 )"), std::string::npos) << text;
    EXPECT_EQ(text.find("FVE  ( 7 - 7 )") != std::string::npos, c.shown) << text;
  }
}

TEST(Registers, TheDailySalesDialogueHandsTheRegisterToTheViewer) {
  Tree t;
  march2025(t);
  // Collects the messages shown to the operator, so that a refused register can report its last
  // message in the failure text.
  store::testing::Messages shown(*t.s);
  auto& term = static_cast<rt::term::HeadlessTerminal&>(t.s->term());
  term.settings().confirm = true;
  std::string screen;
  // Actions and keys share one queue and are filled in before the call, since the dialogue reads
  // them while it runs. This action stands ahead of the typed date, so it catches the form with
  // the date it proposes; the one after Enter catches the viewer.
  term.pushAction([&] { screen = term.screenText(); });
  term.pushText("05032025");
  term.pushKeys({rt::term::K_ENTER});
  std::string viewer;
  term.pushAction([&] { viewer = term.screenText(); });
  EXPECT_TRUE(REJE_FV(*t.s)) << (shown.shown.empty() ? "" : shown.shown.back());
  EXPECT_NE(screen.find("REJESTR SPRZEDAZY W DNIU : 01.03.2025"), std::string::npos) << screen;
  // The viewer shows the register written through the print channel.
  EXPECT_NE(viewer.find("Rejestr sprzedazy w dniu 05.03.25r."), std::string::npos) << viewer;
  EXPECT_NE(viewer.find("rob\\wydruk01.prn"), std::string::npos) << viewer;
  // The dialogue must leave in the station's print file the same bytes as the direct call does for
  // that day.
  EXPECT_EQ(t.read("rob/wydruk01.prn"), golden("reje_fv.prn"));

  // A day outside the period prints nothing.
  term.pushText("01042025");
  // 1 April does not belong to period 25\03, so the dialogue must refuse it and return false.
  term.pushKeys({rt::term::K_ENTER});
  EXPECT_FALSE(REJE_FV(*t.s));
}

}  // namespace
}  // namespace tax
