// The stock reconciliation over real period tables: through the
// reorganisation (month reset, then the pass) and on its own.
#include "store/korekta_as.h"

#include <gtest/gtest.h>

#include "rt/core/xtext.h"
#include "store/output_copy.h"
#include "store/reindex.h"
#include "store/reindex_testing.h"

namespace store {
namespace {

using testing::Messages;
using testing::Row;
using testing::Tree;

rt::Value C(const char* s) { return rt::Value(std::string(s)); }
rt::Value N(double x) { return rt::Value(x); }
rt::Value D(int y, int m, int d) { return rt::Value(rt::Date::fromYmd(y, m, d)); }

// Fills the table of document kinds. FV and PZ get their prices recalculated by the pass, while RW
// carries UZGODNIC "N", which makes the pass move the stock but leave the line's own prices and
// values alone.
void kinds(Tree& t) {
  t.put("slow",
        {{{"RD", C("FV ")}, {"R_P", C("R")}, {"S_Z", C("S")}, {"KTO", C("O")}, {"NB", C("N")}},
         {{"RD", C("PZ ")}, {"R_P", C("P")}, {"S_Z", C("Z")}, {"KTO", C("D")}, {"NB", C("N")}},
         {{"RD", C("RW ")},
          {"R_P", C("R")},
          {"S_Z", C("D")},
          {"KTO", C("O")},
          {"NB", C("N")},
          {"UZGODNIC", C("N")}}});
}

// Every line falls on warehouse 1 and article A, so all of them compete for one stock record and
// their order matters. UPUST0 starts at 0.1 so that a test can see it cleared, and WARTOSC is left
// out so that a value found later must come from the pass.
Row line(const char* rd, const char* nrd, const char* r_p, const char* s_z, const char* kto,
         rt::Value data, double qty, double cena0, double cena, const char* lp = "  1") {
  return {{"RD", C(rd)},   {"NRD", C(nrd)},       {"R_P", C(r_p)},     {"S_Z", C(s_z)},
          {"KTO", C(kto)}, {"MAG", C("1")},       {"INDEKS", C("A")},  {"DATA", data},
          {"LP", C(lp)},   {"ILOSC", N(qty)},     {"CENA0", N(cena0)}, {"CENA", N(cena)},
          {"NB", C("N")},  {"PODATEK0", C("23")}, {"UPUST0", N(0.1)}};
}

// WARTOSC0 and NETTO are left out on purpose: totals found in a header afterwards were summed from
// its lines.
Row head(const char* rd, const char* nrd, const char* r_p, const char* s_z, rt::Value data) {
  return {{"RD", C(rd)},   {"NRD", C(nrd)}, {"R_P", C(r_p)},
          {"S_Z", C(s_z)}, {"MAG", C("1")}, {"DATA", data}};
}

// Ten units at 9.00 open the month; a sale of 4 dated the 2nd is entered
// before a purchase of 10 at 13.00 dated the 20th.
void saleBeforePurchase(Tree& t) {
  t.period();
  kinds(t);
  // ILOSC 99, CENA0 50 and B_P_I 7 are wrong on purpose. The month reset has to replace them from
  // the opening quantity B_BO_I 10 and its price CENA_01 9, otherwise the expected 16 units cannot
  // come out.
  t.put("as", {{{"MAG", C("1")},
                {"INDEKS", C("A")},
                {"NAZWA", C("TOWAR A")},
                {"B_BO_I", N(10)},
                {"CENA_01", N(9)},
                {"ILOSC", N(99)},
                {"CENA0", N(50)},
                {"B_P_I", N(7)}}});
  t.put("dow", {line("FV ", "       1", "R", "S", "O", D(2014, 3, 2), 4, 0, 20),
                line("PZ ", "       1", "P", "Z", "D", D(2014, 3, 20), 10, 0, 13)});
  t.put("dowod", {head("FV ", "       1", "R", "S", D(2014, 3, 2)),
                  head("PZ ", "       1", "P", "Z", D(2014, 3, 20))});
}

// Runs the whole reorganisation twice on the same data, changing only J_ZLE_UZGO, so a difference
// in cost can come from the posting order alone.
TEST(KorektaAs, TheOrderOfTheLinesDecidesTheCostOfASale) {
  // In order of entry the sale costs 4 x 9 = 36 and leaves 54, and the purchase makes it (54 +
  // 130) / 16 = 11.5. With receipts first the average is (90 + 130) / 20 = 11, the sale costs 44,
  // and the 16 units left stay at 11.
  struct Case {
    const char* zle_uzgo;
    double sale_cost, average, b_r_w;
  } cases[] = {
      {"N", 9.00, 11.5, 36.00},   // in order of entry: the average before the purchase
      {"T", 11.00, 11.0, 44.00},  // receipts first: the average after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zle_uzgo);
    Tree t;
    Messages messages{t.session};
    saleBeforePurchase(t);
    t.session.vars().assign("J_ZLE_UZGO", C(c.zle_uzgo));
    // The key is queued before the call because REORGANIZACJA runs to its end inside it, leaving
    // the test no later moment to answer.
    t.term.pushKey('T');
    ASSERT_TRUE(REORGANIZACJA(t.session)) << ::testing::PrintToString(messages.shown);
    EXPECT_FALSE(messages.has("REORGANIZACJA NIEUDANA"));
    // The session's areas are closed first, since the pass works on tables held exclusively; the
    // checks below then look at stored rows.
    t.session.areas().closeAll();
    const auto as = t.rows("as", {"ILOSC", "CENA0", "B_P_I", "B_P_W", "B_R_I", "B_R_W", "OFERTA"});
    ASSERT_EQ(as.size(), 1u);
    // 10 opening units plus 10 bought minus 4 sold.
    EXPECT_DOUBLE_EQ(as[0].at("ILOSC").num(), 16);
    EXPECT_DOUBLE_EQ(as[0].at("CENA0").num(), c.average);
    EXPECT_DOUBLE_EQ(as[0].at("B_P_I").num(), 10);
    EXPECT_DOUBLE_EQ(as[0].at("B_P_W").num(), 130);
    EXPECT_DOUBLE_EQ(as[0].at("B_R_I").num(), 4);
    EXPECT_DOUBLE_EQ(as[0].at("B_R_W").num(), c.b_r_w);
    EXPECT_EQ(as[0].at("OFERTA").text(), ".");
    const auto dow = t.rows("dow", {"RD", "CENA0", "WARTOSC", "UPUST0"});
    ASSERT_EQ(dow.size(), 2u);
    // Row 0 is still the sale in both cases: posting receipts first changes the sequence of the
    // calculation, not the place of the records in the table.
    EXPECT_DOUBLE_EQ(dow[0].at("CENA0").num(), c.sale_cost);
    // The sale value is 4 x 20 at the selling price, so it is the same whichever cost the order
    // gives.
    EXPECT_DOUBLE_EQ(dow[0].at("WARTOSC").num(), 80);
    EXPECT_DOUBLE_EQ(dow[1].at("CENA0").num(), 13);
    for (const auto& r : dow) EXPECT_DOUBLE_EQ(r.at("UPUST0").num(), 0) << "every line unmarked";
    const auto hd = t.rows("dowod", {"WARTOSC0", "NETTO"});
    // The header of the sale keeps cost and revenue apart: WARTOSC0 follows the cost of 36 or 44,
    // NETTO stays at 80.
    EXPECT_DOUBLE_EQ(hd[0].at("WARTOSC0").num(), c.b_r_w);
    EXPECT_DOUBLE_EQ(hd[0].at("NETTO").num(), 80);
    EXPECT_DOUBLE_EQ(hd[1].at("NETTO").num(), 130);
    EXPECT_TRUE(testing::indexesConsistent(t, "as"));
    EXPECT_TRUE(testing::indexesConsistent(t, "dow"));
    std::string read;
    for (const std::string& l : messages.seen) read += l + " ";
    EXPECT_EQ(read.find("NIE przeliczone"), std::string::npos) << read;
  }
}

// Calls the pass alone, without the month reset, on lines and headers that do not match each
// other. Lines are settled before headers are judged: a header survives only if a line that was
// kept belongs to it.
TEST(KorektaAs, BrokenLinesGoMissingHeadersComeBackEmptyHeadersGo) {
  Tree t;
  Messages messages{t.session};
  t.period();
  kinds(t);
  // The party's name is stored only here, so finding it in the rebuilt header shows that it was
  // looked up through the line's ODB.
  t.put("zo", {{{"ODB", C("K1")}, {"NODB", C("KLIENT JEDEN")}}});
  t.put("as", {{{"MAG", C("1")},
                {"INDEKS", C("A")},
                {"ILOSC", N(10)},
                {"CENA0", N(5)},
                {"B_BO_I", N(10)},
                {"B_BO_W", N(50)}}});
  // No header in dowod has number 7; the line itself is sound, so it must be kept and its header
  // made again.
  Row no_header = line("FV ", "       7", "R", "S", "O", D(2014, 3, 5), 1, 0, 8);
  no_header["ODB"] = C("K1");
  Row no_mag = line("FV ", "       1", "R", "S", "O", D(2014, 3, 5), 1, 0, 8);
  no_mag["MAG"] = C(" ");
  // A kind that keeps its prices still moves the stock.
  Row kept = line("RW ", "       1", "R", "D", "O", D(2014, 3, 6), 2, 4.5, 4.5);
  // The first line is dated April in a March period and the second has no warehouse. Both belong
  // to FV 1, which is thereby left without lines.
  t.put("dow",
        {line("FV ", "       1", "R", "S", "O", D(2014, 4, 1), 1, 0, 8), no_mag, no_header, kept});
  t.put("dowod", {head("FV ", "       1", "R", "S", D(2014, 3, 5)),
                  head("FV ", "       1", "R", "S", D(2014, 3, 5)),
                  head("RW ", "       1", "R", "D", D(2014, 3, 6))});
  ASSERT_TRUE(KOREKTA_AS(t.session));
  // The document is named by its kind and its number padded to eight places, hence the run of
  // blanks.
  EXPECT_TRUE(messages.has("Sprawdz FV        7"));
  t.session.areas().closeAll();
  const auto dow = t.rows("dow", {"RD", "NRD", "CENA0", "CENA", "WARTOSC"});
  ASSERT_EQ(dow.size(), 2u) << "the line of April and the line without warehouse are deleted";
  EXPECT_EQ(dow[0].at("NRD").text(), "       7");
  EXPECT_DOUBLE_EQ(dow[0].at("CENA0").num(), 5);
  EXPECT_EQ(dow[1].at("RD").text(), "RW ");
  EXPECT_DOUBLE_EQ(dow[1].at("CENA0").num(), 4.5);
  // Recalculation would have given 2 x 4.5 = 9; the zero shows that the kind's UZGODNIC "N" was
  // respected.
  EXPECT_DOUBLE_EQ(dow[1].at("WARTOSC").num(), 0) << "its values stay as stored";
  const auto as = t.rows("as", {"ILOSC", "B_R_I", "B_R_W"});
  // From 10 units the pass takes 1 for FV 7 and 2 for RW. Their cost is 1 x 5 + 2 x 4.5 = 14, so
  // the kept price of RW enters the stock's issue value.
  EXPECT_DOUBLE_EQ(as[0].at("ILOSC").num(), 7);
  EXPECT_DOUBLE_EQ(as[0].at("B_R_W").num(), 14);
  const auto hd = t.rows("dowod", {"RD", "NRD", "NODB", "ODBIORCA", "SPZ", "NETTO"});
  ASSERT_EQ(hd.size(), 2u) << "FV 1 lost its lines: it and its duplicate are deleted";
  // The rebuilt header comes after RW, because it was added at the end of the table.
  EXPECT_EQ(hd[0].at("RD").text(), "RW ");
  EXPECT_EQ(hd[1].at("NRD").text(), "       7");
  EXPECT_EQ(rt::trimRight(hd[1].at("NODB").text()), "KLIENT JEDEN");
  EXPECT_EQ(rt::trimRight(hd[1].at("ODBIORCA").text()), "naglowek odtworzony przez VAT");
  EXPECT_EQ(hd[1].at("SPZ").text(), "T");
  EXPECT_DOUBLE_EQ(hd[1].at("NETTO").num(), 8);
}

// There are no document lines here, so the averages can come only from the stored values: opening
// plus receipts minus issues, divided by the quantity.
TEST(KorektaAs, AveragesFromValuesSumDuplicatedRecords) {
  Tree t;
  t.period();
  kinds(t);
  t.put("as", {{{"MAG", C("1")},
                {"INDEKS", C("A")},
                {"ILOSC", N(10)},
                {"B_BO_W", N(100)},
                {"B_P_W", N(50)},
                {"B_R_W", N(30)},
                {"CENA0", N(1)}},
               {{"MAG", C("1")},
                {"INDEKS", C("B")},
                {"ILOSC", N(10)},
                {"B_BO_W", N(100)},
                {"B_P_W", N(50)},
                {"B_R_W", N(30)}},
               {{"MAG", C("1")}, {"INDEKS", C("B")}, {"ILOSC", N(5)}, {"B_BO_W", N(90)}},
               {{"MAG", C("1")}, {"INDEKS", C("C")}, {"ILOSC", N(0)}, {"CENA0", N(3)}}});
  ASSERT_TRUE(KOREKTA_AS(t.session));
  t.session.areas().closeAll();
  const auto as = t.rows("as", {"CENA0", "OFERTA"});
  // (100 + 50 - 30) / 10 = 12 replaces the stored price of 1.
  EXPECT_DOUBLE_EQ(as[0].at("CENA0").num(), 12.0);
  EXPECT_DOUBLE_EQ(as[1].at("CENA0").num(), 14.0) << "(120 + 90) / 15, not 12";
  // Both records of article B get the shared average, though this one alone would give 90 / 5 =
  // 18.
  EXPECT_DOUBLE_EQ(as[2].at("CENA0").num(), 14.0);
  // A quantity of zero cannot be a divisor, so the stored price of 3 is kept.
  EXPECT_DOUBLE_EQ(as[3].at("CENA0").num(), 3) << "no stock: the average stays";
  EXPECT_EQ(as[3].at("OFERTA").text(), " ");
}

// The former table offers both attributes and figures for the same article; only the attributes
// and the later purchase may cross over.
TEST(KorektaAs, TheFormerStockTableGivesItsAttributesAndGoes) {
  Tree t;
  t.period();
  kinds(t);
  t.put("as", {{{"MAG", C("1")},
                {"INDEKS", C("A")},
                {"NAZWA", C("STARA")},
                {"ILOSC", N(4)},
                {"B_BO_I", N(4)},
                {"B_BO_W", N(8)},
                {"CENA0", N(2)},
                {"PMIN", N(0)},
                {"DATA_PZ", D(2014, 3, 1)},
                {"CENA_PZ", N(2)}}});
  // Copying the current table gives the former one the same fields; zap then empties it before its
  // own rows go in.
  testing::spit(t.dir.file("14/03/as_.dbf"), testing::slurp(t.dir.file("14/03/as.dbf")));
  {
    // The inner block ends with the area closed, because the pass needs to open this file itself.
    rt::table::WorkArea bak;
    ASSERT_TRUE(bak.open(t.dir.file("14/03/as_.dbf"), {}, rt::table::Share::kExclusive).ok());
    ASSERT_TRUE(bak.zap().ok());
    // The first row matches an existing article and carries 99 and 77 as figures that must not be
    // taken. The second exists only here and must be added; the third belongs to warehouse 0 and
    // must be left out.
    for (const Row& r : std::vector<Row>{{{"MAG", C("1")},
                                          {"INDEKS", C("A")},
                                          {"NAZWA", C("NOWA")},
                                          {"PMIN", N(5)},
                                          {"ILOSC", N(99)},
                                          {"CENA0", N(77)},
                                          {"DATA_PZ", D(2014, 4, 2)},
                                          {"CENA_PZ", N(6)}},
                                         {{"MAG", C("2")}, {"INDEKS", C("Z")}, {"NAZWA", C("ZZZ")}},
                                         {{"MAG", C("0")}, {"INDEKS", C("Q")}}}) {
      ASSERT_TRUE(bak.appendBlank().ok());
      for (const auto& [f, v] : r) ASSERT_TRUE(bak.put(f, v).ok());
    }
    ASSERT_TRUE(bak.close().ok());
  }
  ASSERT_TRUE(KOREKTA_AS(t.session));
  t.session.areas().closeAll();
  // The former table is consumed by a successful pass, so a later run does not apply its
  // attributes again.
  EXPECT_FALSE(rt::io::Fs::real().exists(t.dir.file("14/03/as_.dbf")));
  const auto as = t.rows("as", {"MAG", "INDEKS", "NAZWA", "PMIN", "ILOSC", "CENA0", "CENA_PZ"});
  ASSERT_EQ(as.size(), 2u) << "warehouse 0 is not taken";
  EXPECT_EQ(rt::trimRight(as[0].at("NAZWA").text()), "NOWA");
  EXPECT_DOUBLE_EQ(as[0].at("PMIN").num(), 5);
  // The purchase of 2 April is later than the stored one of 1 March, so its price 6 replaces 2.
  EXPECT_DOUBLE_EQ(as[0].at("CENA_PZ").num(), 6) << "the later purchase";
  EXPECT_DOUBLE_EQ(as[0].at("ILOSC").num(), 4) << "quantities are never taken over";
  // The average agrees with the stock's own values, 8 / 4 = 2, and not with the 77 offered.
  EXPECT_DOUBLE_EQ(as[0].at("CENA0").num(), 2);
  EXPECT_EQ(as[1].at("MAG").text(), "2");
  EXPECT_EQ(rt::trimRight(as[1].at("NAZWA").text()), "ZZZ");
}

TEST(KorektaAs, WithAAA_KOREachLineLeavesOneTraceLine) {
  Tree t;
  t.period();
  kinds(t);
  t.put("as", {{{"MAG", C("1")},
                {"INDEKS", C("A")},
                {"ILOSC", N(10)},
                {"CENA0", N(9)},
                {"B_BO_I", N(10)},
                {"CENA_01", N(9)},
                {"B_BO_W", N(90)}}});
  t.put("dow", {line("FV ", "       1", "R", "S", "O", D(2014, 3, 2), 4, 0, 20)});
  t.put("dowod", {head("FV ", "       1", "R", "S", D(2014, 3, 2))});
  // An empty file is enough to turn the trace on: its presence counts, not its content.
  testing::spit(t.dir.file("aaa_kor.txt"), "");
  {
    OutputCopy copy(t.session, "rob\\kor.prn");
    ASSERT_TRUE(KOREKTA_AS(t.session));
    // The copy is finished before its file is read, so that the text is complete.
    ASSERT_TRUE(copy.finish().ok());
  }
  const std::string text = testing::slurp(t.dir.file("rob/kor.prn"));
  // The trace shows the state after posting: the line's cost has gone from 0 to 9, and the stock
  // from 10 to 6 units. Its average stays at 9, since (90 - 36) / 6 = 9. Widths and the line
  // ending are part of the expectation.
  EXPECT_NE(
      text.find("   1| FV        1, 1 A       , dow_ilosc:     4.0000, dow_cena0:     9.0000, "
                "dow_cena:    20.0000| 1A        ,as_ilosc:     6.0000, as_cena0:     9.0000"
                "\r\n"),
      std::string::npos)
      << text;
}

}  // namespace
}  // namespace store
