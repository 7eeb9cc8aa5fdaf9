/*
 * Builds fixture tables for one month, runs makeFa3 from the stored rows to the finished XML and
 * compares single elements with the expected text. A Tree holds the files and the session: month
 * sets up the period and its kinds, then docs stores the documents, and the correction link is
 * written separately. Refused documents are checked by status code and message. The code page test
 * goes round the tables and hands an Invoice straight to fa3Xml and validateFa3.
 */
#include "ksef/fa3.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "rt/table/dbf.h"
#include "rt/table/workarea.h"
#include "rt/text/codepage.h"
#include "tax/tax_testing.h"

namespace ksef {
namespace {

using tax::testing::day;
using tax::testing::FixDoc;
using tax::testing::FixLine;
using tax::testing::Tree;

// Passed to validateFa3 by the code page test; the other tests reach the schema through makeFa3,
// which takes no root.
const std::string kRoot = std::string(SKLAD_SOURCE_DIR) + "/schemas";

// A month with the kinds of sale invoices and their buyers.
void month(Tree& t) {
  t.write("KSEF.TXT", "");
  t.period("27\\01");
  t.kind("FV ", "R", "S", "FAKTURA VAT");
  t.kind("FB ", "R", "S", "FAKTURA VAT BRUTTO");
  // The description matters here: readInvoice searches it for keywords, so export and advance
  // invoices are told apart by this wording and not by the codes FE and FZ.
  t.kind("FE ", "R", "S", "FAKTURA EXPORT");
  t.kind("FZ ", "R", "S", "FAKTURA ZALICZKOWA ");
  t.kind("KFV", "K", "S", "KOREKTA FAKTURY");
}

FixDoc doc(const std::string& rd, const std::string& nrd, std::vector<FixLine> lines) {
  FixDoc d;
  d.rd = rd;
  d.nrd = nrd;
  d.date = day(2027, 1, 2);
  d.odb = "ODB1";
  d.regon = "525-000-00-07";
  // Quotes, an ampersand, angle brackets and Polish letters in one name exercise both the entity
  // escaping and the conversion to UTF-8.
  d.nodb = "Firma \"Żółw\" & syn <Łódź>";
  d.uodb = "Polna 1";
  d.kodb = "00-950";
  d.modb = "Warszawa";
  d.lines = std::move(lines);
  return d;
}

// Writes one link row: rd, nrd and date name the corrected invoice, and the fields with a trailing
// underscore name the correction. With the pairs swapped findCorrected would find no match. The
// ASSERT macros need a void function, and a failed one ends this helper, not the calling test.
void correctionLink(Tree& t, const std::string& rd, const std::string& nrd, rt::Date date,
                    const std::string& rd_, const std::string& nrd_) {
  using rt::Type;
  using rt::table::FieldDef;
  std::filesystem::create_directories(t.dir / "korekty");
  // The 27 has to be the year of the correction or the year before it, as findCorrected opens no
  // other link table.
  const std::string path = (t.dir / "korekty" / "korek_27.dbf").string();
  ASSERT_TRUE(rt::table::DbfFile::create(rt::io::Fs::real(), path,
                                         {{"RD", Type::kChar, 3},
                                          {"NRD", Type::kChar, 8},
                                          {"DATA", Type::kDate, 8},
                                          {"ODB", Type::kChar, 8},
                                          {"RD_", Type::kChar, 3},
                                          {"NRD_", Type::kChar, 8},
                                          {"DATA_", Type::kDate, 8},
                                          {"ODB_", Type::kChar, 8},
                                          {"X_", Type::kChar, 1}})
                  .ok());
  rt::table::WorkArea a;
  ASSERT_TRUE(a.open(path, {}, rt::table::Share::kExclusive).ok());
  ASSERT_TRUE(a.appendBlank().ok());
  ASSERT_TRUE(a.put("RD", rt::Value(rd)).ok());
  ASSERT_TRUE(a.put("NRD", rt::Value(nrd)).ok());
  ASSERT_TRUE(a.put("DATA", rt::Value(date)).ok());
  ASSERT_TRUE(a.put("RD_", rt::Value(rd_)).ok());
  ASSERT_TRUE(a.put("NRD_", rt::Value(nrd_)).ok());
  ASSERT_TRUE(a.commit().ok());
  ASSERT_TRUE(a.close().ok());
}

// The text of the first element `tag`, or of "Scope/tag" after <Scope>.
std::string between(const std::string& xml, std::string tag) {
  size_t from = 0;
  // A scope is needed where a name repeats, as NIP does under Podmiot1 and Podmiot2. If the scope
  // is absent, from becomes npos, the next search finds nothing and the result is "(none)".
  if (const auto slash = tag.find('/'); slash != std::string::npos) {
    from = xml.find("<" + tag.substr(0, slash) + ">");
    tag.erase(0, slash + 1);
  }
  const auto a = xml.find("<" + tag + ">", from);
  if (a == std::string::npos) return "(none)";
  const auto b = xml.find("</" + tag + ">", a);
  // The 2 stands for the angle brackets of the opening tag. For <P_15>198.00</P_15> at position 0
  // the text starts at 4 + 2 = 6 and is 12 - 0 - 4 - 2 = 6 characters long.
  return xml.substr(a + tag.size() + 2, b - a - tag.size() - 2);
}

TEST(Fa3, StoredInvoicesMakeValidFiles) {
  Tree t;
  month(t);
  // Three rates in one invoice fill three pairs of totals, and P_15 is their sum: 100 + 23 + 50 +
  // 4 + 20 + 1 = 198.00.
  FixDoc net = doc("FV ", "1",
                   {{.rate = "23", .wartosc = 100, .podatek = 23},
                    {.rate = " 8", .wartosc = 50, .podatek = 4},
                    {.rate = " 5", .wartosc = 20, .podatek = 1}});
  // With nb "B" the value already contains the tax, so the net total is 123 - 23 = 100.00 and P_15
  // stays 123.00.
  FixDoc gross = doc("FB ", "1", {{.rate = "23", .wartosc = 123, .podatek = 23, .nb = "B"}});
  FixDoc exempt = doc("FV ", "2", {{.rate = "ZW", .wartosc = 40, .podatek = 0}});
  FixDoc corr = doc("KFV", "1", {{.rate = "23", .wartosc = -10, .podatek = -2.3, .ilosc = -1}});
  // readInvoice sees a correction when R_P and S_Z together read "KS"; the kind KFV alone would
  // not make one.
  corr.r_p = "K";
  FixDoc advance = doc("FZ ", "1", {{.rate = "23", .wartosc = 200, .podatek = 46}});
  FixDoc exp = doc("FE ", "1", {{.rate = " 0", .wartosc = 300, .podatek = 0}});
  exp.nip_kraj = "US";
  exp.regon = "98-7654321";
  FixDoc eu = doc("FV ", "3", {{.rate = " 0", .wartosc = 80, .podatek = 0}});
  eu.nip_kraj = "DE";
  // The prefix is expected in KodUE and the remaining digits in NrVatUE, so DE must not be
  // repeated in the number.
  eu.regon = "DE123456789";
  FixDoc euro = doc("FV ", "5", {{.rate = "23", .wartosc = 100, .podatek = 23}});
  euro.waluta = "EUR";
  // P_14_1 keeps the tax in euro, while P_14_1W has it converted: 23 * 4.25 = 97.75.
  euro.kurs = 4.25;
  FixDoc retail = doc("FV ", "4", {{.rate = "23", .wartosc = 10, .podatek = 2.3}});
  // This buyer code is what allows the blank tax number and gives BrakID; under the code ODB1 a
  // blank number is refused, as the next test shows.
  retail.odb = "DETAL";
  retail.regon = "";
  FixDoc first = doc("FV ", "9", {{.rate = "23", .wartosc = 10, .podatek = 2.3}});
  first.date = day(2027, 1, 1);
  // The correction's file must repeat this number, which findCorrected fetches from the period
  // table of the corrected invoice.
  first.ksef = "5250000007-20270101-0A1B2C3D4E5F-6A";
  t.docs({net, gross, exempt, corr, advance, exp, eu, retail, first, euro});
  correctionLink(t, "FV ", "9", day(2027, 1, 1), "KFV", "1");

  struct Case {
    std::string rd, nrd;
    std::vector<std::pair<std::string, std::string>> want;  // element, text
  } cases[] = {
      {"FV ",
       "1",
       {{"P_13_1", "100.00"},
        {"P_14_1", "23.00"},
        {"P_13_2", "50.00"},
        {"P_14_2", "4.00"},
        {"P_13_3", "20.00"},
        {"P_14_3", "1.00"},
        {"P_15", "198.00"},
        {"RodzajFaktury", "VAT"},
        {"Podmiot2/NIP", "5250000007"},
        {"Podmiot1/NIP", "5260001246"}}},
      {"FB ", "1", {{"P_11A", "123.00"}, {"P_13_1", "100.00"}, {"P_15", "123.00"}}},
      {"FV ",
       "2",
       {{"P_13_7", "40.00"}, {"P_19", "1"}, {"P_19A", "art. 43 ust. 1 pkt 37 ustawy o VAT"}}},
      {"KFV",
       "1",
       {{"RodzajFaktury", "KOR"},
        {"NrFaKorygowanej", "FV/9"},
        {"DataWystFaKorygowanej", "2027-01-01"},
        {"NrKSeFFaKorygowanej", "5250000007-20270101-0A1B2C3D4E5F-6A"},
        {"P_15", "-12.30"}}},
      {"FZ ", "1", {{"RodzajFaktury", "ZAL"}, {"WartoscZamowienia", "246.00"}, {"P_15", "246.00"}}},
      {"FE ", "1", {{"P_13_6_3", "300.00"}, {"P_12", "0 EX"}, {"NrID", "987654321"}}},
      {"FV ", "3", {{"KodUE", "DE"}, {"NrVatUE", "123456789"}, {"P_13_6_2", "80.00"}}},
      {"FV ", "4", {{"BrakID", "1"}}},
      {"FV ", "5", {{"KodWaluty", "EUR"}, {"P_14_1", "23.00"}, {"P_14_1W", "97.75"}}},
  };
  for (const Case& c : cases) {
    // The exemption basis goes to every case, though P_19A is expected just for the exempt
    // invoice.
    auto xml = makeFa3(*t.s, "27\\01", c.rd, c.nrd, "art. 43 ust. 1 pkt 37 ustawy o VAT");
    ASSERT_TRUE(xml.ok()) << c.rd << c.nrd << ": " << xml.status().message();
    for (const auto& [tag, text] : c.want) EXPECT_EQ(between(*xml, tag), text) << c.rd << c.nrd;
  }
  // The buyer's name in UTF-8 with the XML entities escaped.
  auto xml = makeFa3(*t.s, "27\\01", "FV ", "1");
  ASSERT_TRUE(xml.ok());
  EXPECT_NE(xml->find("<Nazwa>Firma &quot;Żółw&quot; &amp; syn &lt;Łódź&gt;</Nazwa>"),
            std::string::npos);
}

TEST(Fa3, DocumentsThatCannotMakeAFileAreRefusedWithTheSchemasReason) {
  Tree t;
  month(t);
  FixDoc no_nip = doc("FV ", "1", {{.rate = "23", .wartosc = 100, .podatek = 23}});
  no_nip.regon = "";
  FixDoc country = doc("FV ", "2", {{.rate = "23", .wartosc = 100, .podatek = 23}});
  country.nip_kraj = "XQ";
  country.regon = "12345";
  // Built like the exempt invoice above, but makeFa3 gets no basis here, so the schema stops at
  // P_19A.
  FixDoc exempt = doc("FV ", "3", {{.rate = "ZW", .wartosc = 40, .podatek = 0}});
  t.docs({no_nip, country, exempt});
  struct Case {
    std::string nrd, element;
  } cases[] = {{"1", "NIP"}, {"2", "KodKraju"}, {"3", "P_19A"}};
  for (const Case& c : cases) {
    auto xml = makeFa3(*t.s, "27\\01", "FV ", c.nrd);
    ASSERT_FALSE(xml.ok()) << c.nrd;
    EXPECT_EQ(xml.status().code(), rt::Code::kInvalid);
    const std::string m = xml.status().message();
    // The message has to name the document first and then the schema's line, so a user can tell
    // which invoice to correct.
    EXPECT_TRUE(m.starts_with("FV/" + c.nrd + ": line ")) << m;
    EXPECT_NE(m.find(c.element), std::string::npos) << m;
  }
  // No such row is stored, so readInvoice ends the work with kNotFound before any XML is made.
  auto missing = makeFa3(*t.s, "27\\01", "FV ", "77");
  EXPECT_EQ(missing.status().code(), rt::Code::kNotFound);
}

// Every letter of the code page reaches the file as its UTF-8 character.
TEST(Fa3, WholeCodePageAsUtf8) {
  Tree t;
  month(t);
  std::string name;
  // The loop variable is an int because an unsigned char could never exceed 0xFF and the loop
  // would not end.
  for (int c = 0x80; c <= 0xFF; ++c) name += static_cast<char>(c);
  Invoice inv;
  inv.number = "FV/1";
  inv.issued = day(2027, 1, 2);
  inv.seller = {.name = "A", .street = "B", .nip = "5260001246"};
  inv.buyer = {.name = name, .street = "Polna 1", .nip = "5250000007"};
  inv.lines.push_back({.name = name, .rate = "23", .qty = 1, .price = 1, .value = 1, .vat = 0.23});
  const std::string xml = fa3Xml(inv, 1798000000);
  EXPECT_TRUE(validateFa3(kRoot, xml).ok()) << validateFa3(kRoot, xml).message();
  // The bytes are all above ASCII, so none is an XML special character and the converted name can
  // be compared without escaping.
  const std::string want = rt::toUtf8(name);
  EXPECT_NE(xml.find("<P_7>" + want + "</P_7>"), std::string::npos);
}

}  // namespace
}  // namespace ksef
