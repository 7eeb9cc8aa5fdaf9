/*
 * Tests the monthly file end to end on a fixture tree: a month of documents is exported by
 * writeV7m, validated against the real schemas, and its fields and XML text are compared with
 * totals worked out by hand. month() fills the tree and must run before write(), which points
 * SKLAD_SCHEMAS at the schemas, runs the export and reads the file back. Another test checks the
 * KSeF marker rule on bare rows, and the last one follows a rejected file to its new name.
 */
#include "tax/jpk_v7m.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "rt/core/xtext.h"
#include "rt/text/codepage.h"
#include "tax/firmajpk.h"
#include "tax/tax_testing.h"

namespace tax {
namespace {

using testing::day;
using testing::FixDoc;
using testing::Tree;

const char* kSchemas = SKLAD_SOURCE_DIR "/../shared/schemas";

// A month of the fixture: invoices at several rates, net and gross, a
// buyer of the Union, receipts of one day, purchases with a 50/50 one and
// a correction of a sale.
void month(Tree& t, int y, int m, bool ksef) {
  if (ksef) t.write("KSEF.TXT", "");
  char hh[8];
  std::snprintf(hh, sizeof hh, "%02d\\%02d", y % 100, m);
  t.period(hh);
  // ASSERT_TRUE leaves only this function on failure and requires it to return void; the calling
  // test goes on.
  ASSERT_TRUE(storeFirmaJpk(*t.s, {.kod_us = "1206",
                                   .regon = "123456785",
                                   .woj = rt::pl("MAŁOPOLSKIE"),
                                   .pow = rt::pl("Kraków"),
                                   .gmina = rt::pl("Kraków"),
                                   .ulica = rt::pl("Długa"),
                                   .nr_domu = "5",
                                   .poczta = rt::pl("Kraków")})
                  .ok());
  t.kind("FV ", "R", "S", "FAKTURA VAT GTU_06");
  t.kind("SD ", "R", "S", "SPRZEDAZ DETALICZNA");
  t.kind("KFV", "K", "S", "KOREKTA FAKTURY");
  t.kind("PZ ", "P", "Z", "PRZYJECIE ZEWNETRZNE", "D");
  // With the 50/50 kind half of the tax is deductible: the line of 100 with tax 23 is expected in
  // the register as 111.50 net and 11.50 tax.
  t.kind("PZS", "P", "Z", "ZAKUP 50/50  50/50 ", "D");
  t.kind("FRR", "P", "Z", "FAKTURA VAT RR ROLNIK", "D");
  t.party("zo", "K001", "Odbiorca & Syn", "111-111-11-11");
  t.party("zo", "K002", "Kunde GmbH", "DE123456789", "DE");
  t.party("zd", "D001", "Dostawca \"Hurt\" Łódź", "222-222-22-22");
  // Used on a line of invoice 13, whose kind already brings GTU_06, so that row must carry both
  // codes.
  t.item("USL01", "USLUGI", "GTU_12");  // the item's own GTU code
  // Shaped to match ksefPattern, so form 3 writes it as NrKSeF; the invoices without a number fall
  // to BFK.
  const std::string number = ksef ? "1111111111-20260205-0A1B2C-3D4E5F-6A" : "";
  // Lines marked B hold a gross amount: 246 with tax 46 is 200 net. Unmarked lines are net, such
  // as 100 with tax 23. The two SD documents share a day so that they end up in one row.
  t.docs({
      {.rd = "FV ",
       .nrd = "      12",
       .date = day(y, m, 5),
       .odb = "K001",
       .regon = "111-111-11-11",
       .nodb = "Odbiorca & Syn",
       .ksef = number,
       .lines = {{"23", 100, 23}}},
      {.rd = "FV ",
       .nrd = "      13",
       .date = day(y, m, 6),
       .odb = "K001",
       .regon = "111-111-11-11",
       .nodb = "Odbiorca & Syn",
       .lines = {{" 8", 200, 16},
                 {"23", 246, 46, "B"},
                 {.rate = "ZW", .wartosc = 30, .indeks = "USL01"}}},
      {.rd = "FV ",
       .nrd = "      14",
       .date = day(y, m, 7),
       .odb = "K002",
       .regon = "DE123456789",
       .nip_kraj = "DE",
       .nodb = "Kunde GmbH",
       .lines = {{" 0", 500, 0}, {"NP", 40, 0}}},
      {.rd = "FV ",
       .nrd = "      15",
       .date = day(y, m, 8),
       .odb = "ROZNI",
       .lines = {{"23", 10, 2.30}}},
      {.rd = "SD ",
       .nrd = "       1",
       .date = day(y, m, 9),
       .odb = "DETAL",
       .lines = {{"23", 410, 76.67, "B"}}},
      {.rd = "SD ",
       .nrd = "       2",
       .date = day(y, m, 9),
       .odb = "DETAL",
       .lines = {{"23", 410, 76.67, "B"}, {"23", 410, 76.67, "B"}}},
      {.r_p = "K",
       .rd = "KFV",
       .nrd = "       1",
       .date = day(y, m, 10),
       .odb = "K001",
       .regon = "111-111-11-11",
       .nodb = "Odbiorca & Syn",
       .lines = {{"23", -20, -4.60}}},
      {.r_p = "P",
       .s_z = "Z",
       .rd = "PZ ",
       .nrd = "       1",
       .date = day(y, m, 3),
       .kto = "D",
       .odb = "D001",
       .regon = "222-222-22-22",
       .nodb = "Dostawca \"Hurt\" Łódź",
       .odbiorca = "FA/77/2025",
       .lines = {{"23", 300, 69}}},
      {.r_p = "P",
       .s_z = "Z",
       .rd = "PZS",
       .nrd = "       1",
       .date = day(y, m, 4),
       .kto = "D",
       .odb = "D001",
       .regon = "222-222-22-22",
       .nodb = "Dostawca \"Hurt\" Łódź",
       .odbiorca = "SAM/5",
       .lines = {{"23", 100, 23}}},
      {.r_p = "P",
       .s_z = "Z",
       .rd = "FRR",
       .nrd = "       1",
       .date = day(y, m, 4),
       .kto = "D",
       .odb = "D001",
       .regon = "222-222-22-22",
       .nodb = "Dostawca",
       .odbiorca = "RR/1",
       .lines = {{" 7", 200, 14}}},
  });
}

struct Written {
  JpkFile file;
  std::string xml;
};

// A failed export is reported but does not stop the test here: the caller gets an empty Written,
// and its own checks then fail as well.
Written write(Tree& t, int y, int m) {
  ::setenv("SKLAD_SCHEMAS", kSchemas, 1);
  auto f = writeV7m(*t.s, {.year = y, .month = m});
  EXPECT_TRUE(f.ok()) << f.status().message();
  if (!f.ok()) return {};
  // t.read takes a path relative to the tree, so the folder and the slash after it are cut off.
  return {*f, t.read(f->path.substr(t.dir.string().size() + 1))};
}

TEST(JpkV7m, MonthsOfBothVersionsValidateWithTheDeclarationOfTheRegister) {
  // March 2025 falls under form 2; February 2026 is the first month of form 3.
  struct Case {
    int y, m;
    const char* form;
    bool ksef;
  } cases[] = {{2025, 3, "JPK_V7M (2)", false}, {2026, 2, "JPK_V7M (3)", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    Tree t;
    month(t, c.y, c.m, c.ksef);
    const Written w = write(t, c.y, c.m);
    EXPECT_TRUE(w.file.valid) << w.file.message;
    EXPECT_NE(w.xml.find(std::string("kodSystemowy=\"") + c.form), std::string::npos);
    // The register: 23 %: 100 + 200 (of 246 gross) + 10 + 1000 - 20 net, VAT 23 + 46 + 2.30 + 230
    // - 4.60; 8 %: 200 / 16; exempt 30; Union 540; purchases 300 / 69 and 111.50 / 11.50.
    const std::map<int, double>& p = w.file.p;
    EXPECT_EQ(p.at(19), 1290);
    EXPECT_EQ(p.at(20), 297);
    EXPECT_EQ(p.at(17), 200);
    EXPECT_EQ(p.at(18), 16);
    EXPECT_EQ(p.at(10), 30);
    EXPECT_EQ(p.at(11), 540);
    EXPECT_EQ(p.at(13), 0);
    // 300 + 111.50 + 200 from the RR purchase make 611.50, rounded to 612. The tax in 43 is 69 +
    // 11.50 + 14 = 94.50, rounded to 95.
    EXPECT_EQ(p.at(42), 612);
    EXPECT_EQ(p.at(43), 95);
    // Added up from the rounded fields, 297 + 16; less the 95 of purchases it leaves the 218 of
    // field 51.
    EXPECT_EQ(p.at(38), 313);
    EXPECT_EQ(p.at(51), 218);
    EXPECT_NE(w.xml.find("<tns:P_19>1290</tns:P_19>"), std::string::npos);
    // Not rounded to whole zloty, and it pins down the tax on the receipts: 230.00 from the day's
    // 1230 gross, where three lines of 76.67 would give 230.01 and a total of 312.71.
    EXPECT_NE(w.xml.find("<tns:PodatekNalezny>312.70</tns:PodatekNalezny>"), std::string::npos);
    EXPECT_NE(w.xml.find("<tns:PodatekNaliczony>94.50</tns:PodatekNaliczony>"), std::string::npos);
    EXPECT_NE(w.xml.find("<tns:DokumentZakupu>VAT_RR</tns:DokumentZakupu>"), std::string::npos);
    // The day's receipts as one row, without a buyer; the casual buyer never
    // gets the seller's number.
    EXPECT_NE(w.xml.find("<tns:DowodSprzedazy>FIS "), std::string::npos);
    EXPECT_NE(w.xml.find("<tns:TypDokumentu>RO</tns:TypDokumentu>"), std::string::npos);
    EXPECT_EQ(w.xml.find("5260001246</tns:NrKontrahenta>"), std::string::npos);
    EXPECT_NE(w.xml.find("<tns:NrKontrahenta>BRAK</tns:NrKontrahenta>"), std::string::npos);
    EXPECT_NE(w.xml.find("<tns:KodKrajuNadaniaTIN>DE</tns:KodKrajuNadaniaTIN>"), std::string::npos);
    EXPECT_NE(w.xml.find("Odbiorca &amp; Syn"), std::string::npos);
    EXPECT_NE(w.xml.find("Dostawca &quot;Hurt&quot; Łódź"), std::string::npos);
    // The kind's code and the item's, in the schema's order.
    EXPECT_NE(w.xml.find("<tns:GTU_06>1</tns:GTU_06>\r\n      <tns:GTU_12>1</tns:GTU_12>"),
              std::string::npos);
    EXPECT_NE(w.xml.find("Hurt &quot;Ala &amp; Ola&quot; Sp. z o.o."), std::string::npos);
    if (c.ksef) {
      EXPECT_NE(w.xml.find("<tns:NrKSeF>1111111111-20260205-0A1B2C-3D4E5F-6A</tns:NrKSeF>"),
                std::string::npos);
      // DI comes from the RO row of the receipts, BFK from the invoices without a number.
      EXPECT_NE(w.xml.find("<tns:DI>1</tns:DI>"), std::string::npos);
      EXPECT_NE(w.xml.find("<tns:BFK>1</tns:BFK>"), std::string::npos);
    } else {
      EXPECT_EQ(w.xml.find("KSeF"), std::string::npos);
    }
  }
}

// Rows built by hand suffice because ksefElement reads just ksef and typ. Stored text that is not
// a valid number is treated like an empty one, hence BFK for a row without a type.
TEST(JpkV7m, KsefMarkerByRule) {
  struct Case {
    const char* stored;
    const char* typ;
    std::pair<std::string, std::string> want;
  } cases[] = {
      {"", "RO", {"DI", "1"}},
      {"", "WEW", {"DI", "1"}},
      {"", "VAT_RR", {"BFK", "1"}},
      {"", "", {"BFK", "1"}},
      {"OFF", "", {"OFF", "1"}},
      {"1111111111-20260205-0A1B2C-3D4E5F-6A",
       "",
       {"NrKSeF", "1111111111-20260205-0A1B2C-3D4E5F-6A"}},
      {"not a number", "", {"BFK", "1"}},
  };
  for (const Case& c : cases) {
    JpkRow r;
    r.ksef = c.stored;
    r.typ = c.typ;
    EXPECT_EQ(ksefElement(r), c.want) << c.stored << "/" << c.typ;
  }
}

TEST(JpkV7m, AFileTheSchemaRejectsIsKeptUnderANameThatSaysSo) {
  Tree t;
  month(t, 2026, 2, true);
  // A tax office code the office does not have.
  ASSERT_TRUE(storeFirmaJpk(*t.s, {.kod_us = "9999",
                                   .regon = "123456785",
                                   .woj = "",
                                   .pow = "",
                                   .gmina = "",
                                   .ulica = "",
                                   .nr_domu = "",
                                   .poczta = ""})
                  .ok());
  // The code 9999 could be stored, so the rejection has to come from the schema check during the
  // export.
  const Written w = write(t, 2026, 2);
  EXPECT_FALSE(w.file.valid);
  // The name is expected in lower case with forward slashes although writeV7mRows asks for
  // JPK_XML\JPK_V7M_2026-02.xml, so s.path() has to map it on the way.
  EXPECT_TRUE(w.file.path.ends_with("jpk_xml/jpk_v7m_2026-02_bledny.xml")) << w.file.path;
  EXPECT_NE(w.file.message.find("KodUrzedu"), std::string::npos) << w.file.message;
  // The rejected file is renamed, not copied, so nothing remains under the regular name.
  EXPECT_FALSE(t.exists("jpk_xml/jpk_v7m_2026-02.xml"));
  EXPECT_NE(t.read("jpk_xml/jpk_v7m_2026-02_bledny.txt").find("KodUrzedu"), std::string::npos);

  // Bytes that are not XML at all are caught too.
  t.write("zly.xml", "<tns:JPK>");
  // The unclosed element already fails in the XML parser, before schema validation, and the result
  // is kInvalid all the same.
  const rt::Status st = validateJpk(kSchemas, JpkForm::kV7m3, (t.dir / "zly.xml").string());
  EXPECT_EQ(st.code(), rt::Code::kInvalid);
}

}  // namespace
}  // namespace tax
