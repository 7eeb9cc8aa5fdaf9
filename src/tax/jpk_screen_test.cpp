#include "tax/jpk_screen.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "shell/base/globals.h"
#include "shell/base/vars.h"
#include "store/store_testing.h"
#include "tax/firmajpk.h"
#include "tax/tax_testing.h"

namespace tax {
namespace {

using testing::day;
using testing::Tree;
namespace k = rt::term;

void april2016(Tree& t) {
  t.period("16\\04");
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
       .lines = {{"23", 1230, 230, "B"}}},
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
  // The month after is the current one: the dialogue proposes April.
  t.s->vars().set(shell::HH, rt::Value("16\\05"));
}

TEST(JpkScreen, TheListExcludesRowsAndShowsTheSumsAndTheControlPrint) {
  Tree t;
  april2016(t);
  store::testing::Messages shown(*t.s);
  auto docs = collectRange(*t.s, day(2016, 4, 1), day(2016, 4, 30));
  ASSERT_TRUE(docs.ok());
  std::vector<JpkRow> rows = jpkRows(*docs, Layout::kVat1);
  auto& term = static_cast<k::HeadlessTerminal&>(t.s->term());
  std::string before, after;
  // The first row is the purchase of the 3rd: Space leaves it out.
  term.pushAction([&] { before = term.rowText(24); });
  term.pushKeys({k::K_SPACE});
  term.pushAction([&] { after = term.rowText(24); });
  term.pushKeys({k::K_F5, k::K_ESC});
  JPK_BROWSER(*t.s, rows, day(2016, 4, 1), day(2016, 4, 30));
  EXPECT_TRUE(rows[0].excluded);
  EXPECT_FALSE(rows[1].excluded);
  EXPECT_TRUE(before.starts_with("VAT S:253.00 - Z:69.00=184.00")) << before;
  EXPECT_TRUE(before.ends_with("netto S:1100.00, Z:300.00")) << before;
  EXPECT_TRUE(after.starts_with("VAT S:253.00 - Z:0.00=253.00")) << after;
  EXPECT_NE(term.rowText(0).find("ilosc pozycji:2"), std::string::npos) << term.rowText(0);
  ASSERT_TRUE(shown.has("Wydruk w pliku " + shell::printFile(*t.s)));
  const std::string print = t.read("rob/wydruk01.prn");
  EXPECT_NE(print.find("SPRZEDAZ w okresie 01.04.2016 - 30.04.2016"), std::string::npos);
  EXPECT_NE(print.find("    1. 05.04.2016 FV12"), std::string::npos);
  EXPECT_EQ(print.find("FA/1/2016"), std::string::npos);
  EXPECT_NE(print.find("VAT   S:253.00 - Z:0.00=253.00   netto S:1100.00, Z:0.00"),
            std::string::npos);
}

TEST(JpkScreen, TheDialogueWritesAValidFileWhereTheOperatorSaid) {
  ::setenv("SKLAD_SCHEMAS", SKLAD_SOURCE_DIR "/../shared/schemas", 1);
  Tree t;
  april2016(t);
  store::testing::Messages shown(*t.s);
  auto& term = static_cast<k::HeadlessTerminal&>(t.s->term());
  term.settings().confirm = true;  // as the program sets it: a full field waits for Enter
  // Dates, conversion, "S " -> "SZ", purpose; the list; yes; the company
  // data typed into the empty form; the folder proposed.
  term.pushKeys({k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_RIGHT});
  term.pushText("Z");
  term.pushKeys({k::K_ENTER, k::K_ENTER});
  term.pushKeys({k::K_ESC});
  term.pushKeys({k::K_ENTER});
  for (const char* v : {"1206", "123456785", "MAŁOPOLSKIE", "Kraków", "Kraków", "Długa", "5"}) {
    term.pushText(v);
    term.pushKeys({k::K_ENTER});
  }
  term.pushText("Kraków");
  term.pushKeys({k::K_ENTER});
  term.pushKeys({k::K_ENTER});
  EXPECT_TRUE(JPK_VAT(*t.s)) << (shown.shown.empty() ? "" : shown.shown.back());
  const std::string file = "drive_c/jpk_vat/jpk_vat_2016-04-01_2016-04-30sz.xml";
  ASSERT_TRUE(t.exists(file));
  EXPECT_TRUE(shown.has("Plik: " + (t.dir / file).string()));
  const std::string xml = t.read(file);
  EXPECT_NE(xml.find("<tns:PodatekNalezny>253.00</tns:PodatekNalezny>"), std::string::npos);
  EXPECT_NE(xml.find("<tns:PodatekNaliczony>69.00</tns:PodatekNaliczony>"), std::string::npos);
  EXPECT_NE(xml.find("<etd:Wojewodztwo>MAŁOPOLSKIE</etd:Wojewodztwo>"), std::string::npos);
}

}  // namespace
}  // namespace tax
