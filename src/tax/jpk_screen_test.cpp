/*
 * Drives the list and the whole dialogue through a headless terminal, from documents in a
 * temporary tree to the file on disk. Keys and text are queued before the call under test, because
 * that call returns only when the operator's part is over; actions queued between them copy the
 * screen at that point. The queue must therefore follow the exact order of fields and questions,
 * and one more question in the dialogue shifts all that comes after it.
 */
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

// The sales are 100 net with 23 VAT and a receipt of 1230 gross with 230 VAT, that is 1000 net;
// the purchase is 300 with 69. The tests below rest on the sums: VAT 253 and 69, net 1100 and 300.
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
  // Row 24 is copied before and after this key, so both states of the sums can be compared once
  // the browser has returned.
  term.pushKeys({k::K_SPACE});
  term.pushAction([&] { after = term.rowText(24); });
  term.pushKeys({k::K_F5, k::K_ESC});
  // Documents come in date order, so rows[0] is the purchase of the 3rd although april2016 enters
  // it last.
  JPK_BROWSER(*t.s, rows, day(2016, 4, 1), day(2016, 4, 30));
  EXPECT_TRUE(rows[0].excluded);
  EXPECT_FALSE(rows[1].excluded);
  EXPECT_TRUE(before.starts_with("VAT S:253.00 - Z:69.00=184.00")) << before;
  EXPECT_TRUE(before.ends_with("netto S:1100.00, Z:300.00")) << before;
  EXPECT_TRUE(after.starts_with("VAT S:253.00 - Z:0.00=253.00")) << after;
  EXPECT_NE(term.rowText(0).find("ilosc pozycji:2"), std::string::npos) << term.rowText(0);
  const std::string print = t.read("rob/wydruk01.prn");
  EXPECT_NE(print.find("SPRZEDAZ w okresie 01.04.2016 - 30.04.2016"), std::string::npos);
  EXPECT_NE(print.find("    1. 05.04.2016 FV12"), std::string::npos);
  // The supplier's number belongs to the excluded purchase, so it must be missing from the print.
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
  // The cursor stands on the blank after S, so Z makes "SZ"; the next two Enters leave this field
  // and the purpose.
  term.pushText("Z");
  term.pushKeys({k::K_ENTER, k::K_ENTER});
  // Esc closes the list, and the Enter after it takes the "T" offered by the question whether to
  // create the file.
  term.pushKeys({k::K_ESC});
  term.pushKeys({k::K_ENTER});
  // Seven of the eight company fields in the form's order; the post office follows on its own.
  // Since confirm is on, even "1206", which fills its four columns, needs its Enter.
  for (const char* v : {"1206", "123456785", "MAŁOPOLSKIE", "Kraków", "Kraków", "Długa", "5"}) {
    term.pushText(v);
    term.pushKeys({k::K_ENTER});
  }
  term.pushText("Kraków");
  term.pushKeys({k::K_ENTER});
  term.pushKeys({k::K_ENTER});
  EXPECT_TRUE(JPK_VAT(*t.s)) << (shown.shown.empty() ? "" : shown.shown.back());
  // The proposed folder on drive C: is found under drive_c in lower case, and the name carries the
  // range and the sides chosen.
  const std::string file = "drive_c/jpk_vat/jpk_vat_2016-04-01_2016-04-30sz.xml";
  ASSERT_TRUE(t.exists(file));
  EXPECT_TRUE(shown.has("Plik: " + (t.dir / file).string()));
  const std::string xml = t.read(file);
  // 23 from the invoice and 230 from the receipt.
  EXPECT_NE(xml.find("<tns:PodatekNalezny>253.00</tns:PodatekNalezny>"), std::string::npos);
  EXPECT_NE(xml.find("<tns:PodatekNaliczony>69.00</tns:PodatekNaliczony>"), std::string::npos);
  EXPECT_NE(xml.find("<etd:Wojewodztwo>MAŁOPOLSKIE</etd:Wojewodztwo>"), std::string::npos);
}

TEST(JpkScreen, AV7mMonthFromTheListWithTheOperatorsMarkersAndSurplus) {
  ::setenv("SKLAD_SCHEMAS", SKLAD_SOURCE_DIR "/../shared/schemas", 1);
  Tree t;
  t.write("KSEF.TXT", "");
  t.period("26\\02");
  // With the company data stored beforehand, the form opens filled and a single PgDn is enough to
  // leave it.
  ASSERT_TRUE(storeFirmaJpk(*t.s, {.kod_us = "1206",
                                   .regon = "",
                                   .woj = "W",
                                   .pow = "P",
                                   .gmina = "G",
                                   .ulica = "",
                                   .nr_domu = "1",
                                   .poczta = "X"})
                  .ok());
  t.kind("FV ", "R", "S", "FAKTURA VAT");
  t.kind("PZ ", "P", "Z", "PRZYJECIE ZEWNETRZNE", "D");
  t.party("zo", "K001", "Odbiorca", "111-111-11-11");
  t.party("zd", "D001", "Dostawca", "222-222-22-22");
  t.docs({
      {.rd = "FV ",
       .nrd = "       1",
       .date = day(2026, 2, 2),
       .odb = "K001",
       .regon = "111-111-11-11",
       .nodb = "Odbiorca",
       .lines = {{"23", 100, 23}}},
      {.r_p = "P",
       .s_z = "Z",
       .rd = "PZ ",
       .nrd = "       1",
       .date = day(2026, 2, 3),
       .kto = "D",
       .odb = "D001",
       .regon = "222-222-22-22",
       .nodb = "Dostawca",
       .odbiorca = "FZ/9",
       .lines = {{"23", 1000, 230}}},
  });
  // March is the working period, so the dialogue offers the whole of February, as JPK_V7M demands.
  t.s->vars().set(shell::HH, rt::Value("26\\03"));
  store::testing::Messages shown(*t.s);
  auto& term = static_cast<k::HeadlessTerminal&>(t.s->term());
  term.settings().confirm = true;
  std::string list;
  // Five Enters accept range, conversion, sides and purpose. The sides stay at "S ", yet the
  // purchase appears in the list, since JPK_V7M collects both registers.
  term.pushKeys({k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER});
  // Both keys act on the first row, the sale of the 2nd; the purchase is left with the rule's
  // marker.
  term.pushKeys({k::K_F6, k::K_F7});
  term.pushText("06 TP");
  term.pushKeys({k::K_ENTER});
  term.pushAction([&] { list = term.screenText(); });
  // The file is asked for; the purchase's marker is still the rule's: "N"
  // goes back to the list, which shows it; then yes twice.
  std::string question, again;
  term.pushKeys({k::K_ESC, k::K_ENTER});
  term.pushAction([&] { question = term.screenText(); });
  // Refuses the confirmation. Only one row was counted as open, because F6 had already confirmed
  // the sale.
  term.pushText("N");
  term.pushAction([&] { again = term.screenText(); });
  // Esc leaves the list again, two Enters accept the file and the markers, and PgDn passes the
  // company form. What follows is the surplus of 100 and the proposed folder.
  term.pushKeys({k::K_ESC, k::K_ENTER, k::K_ENTER, k::K_PGDN});
  term.pushText("100");
  term.pushKeys({k::K_ENTER, k::K_ENTER});
  EXPECT_TRUE(JPK_VAT(*t.s)) << (shown.shown.empty() ? "" : shown.shown.back());
  EXPECT_NE(list.find("JPK_V7M"), std::string::npos) << list;
  // The sale's marker set with F6, the purchase's chosen by the rule.
  EXPECT_NE(list.find("DI         "), std::string::npos) << list;
  EXPECT_NE(list.find("BFK ?"), std::string::npos) << list;
  EXPECT_NE(question.find("OFF/BFK/DI wg reguly w 1 poz. - zatwierdzic ?"), std::string::npos)
      << question;
  EXPECT_NE(again.find("BFK ?"), std::string::npos) << again;
  const std::string file = "drive_c/jpk_v7m/jpk_v7m_2026-02.xml";
  ASSERT_TRUE(t.exists(file));
  const std::string xml = t.read(file);
  // The elements are looked for as one run of text, so their order is tested too: the KSeF marker,
  // then the GTU code, then the procedure.
  EXPECT_NE(
      xml.find(
          "<tns:DI>1</tns:DI>\r\n      <tns:GTU_06>1</tns:GTU_06>\r\n      <tns:TP>1</tns:TP>"),
      std::string::npos);
  EXPECT_NE(xml.find("<tns:BFK>1</tns:BFK>"), std::string::npos);  // the purchase, by rule
  EXPECT_NE(xml.find("<tns:P_39>100</tns:P_39>"), std::string::npos);
  // 23 due, 230 + 100 input: 307 carried forward.
  EXPECT_NE(xml.find("<tns:P_51>0</tns:P_51>"), std::string::npos);
  EXPECT_NE(xml.find("<tns:P_62>307</tns:P_62>"), std::string::npos);
}

}  // namespace
}  // namespace tax
