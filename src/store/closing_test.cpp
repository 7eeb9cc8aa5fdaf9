// The month closing over a real data tree: what the next month receives,
// the year end, a re-closing into a next month with documents of its own,
// and an interrupted closing put back.
#include "store/closing.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <ctime>
#include <filesystem>

#include "rt/core/xtext.h"
#include "store/names.h"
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

// Tree reads its tables from the month named in HH, so HH is switched for the call and then put
// back. The old value is copied first, because set overwrites it.
std::vector<Row> rowsIn(Tree& t, const std::string& dir, const std::string& table,
                        const std::vector<std::string>& fields) {
  const std::string keep = t.session.vars()[shell::HH];
  t.session.vars().set(shell::HH, dir);
  auto r = t.rows(table, fields);
  t.session.vars().set(shell::HH, keep);
  return r;
}

// The counterpart of rowsIn for writing. Tree's put adds to the rows a table already holds, so a
// test can extend what march wrote.
void putIn(Tree& t, const std::string& dir, const std::string& table,
           const std::vector<Row>& rows) {
  const std::string keep = t.session.vars()[shell::HH];
  t.session.vars().set(shell::HH, dir);
  t.put(table, rows);
  t.session.vars().set(shell::HH, keep);
}

// The month of the issue: three items, two settlement items, a counter.
void march(Tree& t, const std::string& hh = "14\\03", int year = 2014, int month = 3) {
  // The tests count on these figures. Their indexes follow the order of the rows, so a new row
  // belongs at the end.
  t.period(hh);
  t.put("slow",
        {{{"RD", C("FV ")}, {"R_P", C("R")}, {"S_Z", C("S")}, {"KTO", C("O")}, {"NRD", N(57)}},
         {{"RD", C("PZ ")}, {"R_P", C("P")}, {"S_Z", C("Z")}, {"KTO", C("D")}, {"NRD", N(3)}}});
  // A's figures agree with each other: opening 4 plus receipts 8 less issues 2 is the stock of 10.
  // B has neither stock nor a minimum, C has only a minimum, which is what decides whether a
  // record without stock is carried.
  t.put("as", {{{"MAG", C("1")},
                {"INDEKS", C("A")},
                {"NAZWA", C("A")},
                {"ILOSC", N(10)},
                {"CENA0", N(12.5)},
                {"B_BO_I", N(4)},
                {"B_P_I", N(8)},
                {"B_R_I", N(2)},
                {"N_P_I", N(1)}},
               {{"MAG", C("1")}, {"INDEKS", C("B")}, {"NAZWA", C("B")}, {"PMIN", N(0)}},
               {{"MAG", C("1")}, {"INDEKS", C("C")}, {"NAZWA", C("C")}, {"PMIN", N(5)}}});
  t.put("zo", {{{"ODB", C("K1")}, {"NODB", C("KLIENT")}}});
  // One item is open with 100 and one stands at 0, so a closing has one to carry and one to leave
  // behind.
  t.put("fa_n", {{{"ODB", C("K1")},
                  {"RD", C("FV ")},
                  {"NRD", C("       1")},
                  {"KTO", C("O")},
                  {"MAG", C("1")},
                  {"DATA", D(year, month, 5)},
                  {"OBWN", N(100)}},
                 {{"ODB", C("K1")},
                  {"RD", C("FV ")},
                  {"NRD", C("       2")},
                  {"KTO", C("O")},
                  {"MAG", C("1")},
                  {"DATA", D(year, month, 6)},
                  {"OBWN", N(0)}}});
  testing::spit(t.dir.file("parametr.mem"), "MEM");
}

// An attended closing: both questions are answered from keys queued beforehand, and the carried
// figures are then checked table by table.
TEST(MonthClosing, CarriesTheMonthIntoTheNextAndMakesItCurrent) {
  Tree t;
  Messages messages{t.session};
  march(t);
  t.holdCompany();
  t.term.pushKey('T');  // CZY ZAMKNAC
  t.term.pushKey('T');  // Czy usunac kartoteki o stanach 0 ?
  ASSERT_TRUE(M_CLOSE(t.session)) << ::testing::PrintToString(messages.shown);
  // The work areas are let go before the test opens the same files for itself.
  t.session.areas().closeAll();
  {
    rt::table::WorkArea f;
    ASSERT_TRUE(f.open(t.dir.file("firma.dbf")).ok());
    // BMR is written month first, "04.14", while the directory of the same month is year first,
    // "14\04".
    EXPECT_EQ(f.get("BMR")->text(), "04.14");
  }
  const auto as = rowsIn(
      t, "14\\04", "as",
      {"INDEKS", "ILOSC", "CENA_01", "CENA0", "B_BO_I", "B_BO_W", "N_P_I", "N_R_I", "B_P_I"});
  ASSERT_EQ(as.size(), 2u) << "B (no stock, no minimum) is dropped, C kept";
  EXPECT_EQ(rt::trimAll(as[0].at("INDEKS").text()), "A");
  // The closing price of March, CENA0, is April's CENA_01.
  EXPECT_DOUBLE_EQ(as[0].at("CENA_01").num(), 12.5);
  // March's stock of 10 becomes the opening quantity, and at 12.5 each its value is 125.
  EXPECT_DOUBLE_EQ(as[0].at("B_BO_I").num(), 10);
  EXPECT_DOUBLE_EQ(as[0].at("B_BO_W").num(), 125);
  // The N columns run on through the year: 1 before March plus March's receipts of 8 make 9, and
  // nothing plus issues of 2 make 2. The B columns belong to one month and restart at 0.
  EXPECT_DOUBLE_EQ(as[0].at("N_P_I").num(), 9);
  EXPECT_DOUBLE_EQ(as[0].at("N_R_I").num(), 2);
  EXPECT_DOUBLE_EQ(as[0].at("B_P_I").num(), 0);
  EXPECT_DOUBLE_EQ(as[0].at("ILOSC").num(), 10);
  EXPECT_EQ(rt::trimAll(as[1].at("INDEKS").text()), "C");
  const auto fa = rowsIn(t, "14\\04", "fa_n", {"NRD"});
  ASSERT_EQ(fa.size(), 1u);
  // Number 2 stood at 0 and is not carried.
  EXPECT_EQ(fa[0].at("NRD").text(), "       1");
  // The customer's balance comes from the one open item of 100; march gave zo no figure of its
  // own.
  EXPECT_DOUBLE_EQ(rowsIn(t, "14\\04", "zo", {"OBWN"})[0].at("OBWN").num(), 100);
  // Within a year the document counter goes on from 57.
  EXPECT_DOUBLE_EQ(rowsIn(t, "14\\04", "slow", {"NRD"})[0].at("NRD").num(), 57);
  // A finished closing leaves neither its marker nor the next month's directory set aside.
  EXPECT_FALSE(rt::io::Fs::real().exists(t.dir.file("zamknij/r2014m03.txt")));
  EXPECT_FALSE(std::filesystem::exists(t.dir.file("14/04.old")));
  EXPECT_TRUE(testing::indexesConsistent(t, "as")) << "re-indexed in the new month";
  // The closed month keeps its own figures.
  EXPECT_DOUBLE_EQ(rowsIn(t, "14\\03", "as", {"B_P_I"})[0].at("B_P_I").num(), 8);
}

// ZER_AS01.TXT at the year's turn: the stock starts from nothing, and so
// does every batch of a batch-tracked record.
TEST(MonthClosing, TheYearEndWithZeroedStockEmptiesTheBatches) {
  // The first argument is the day that counts as today, the second the current month as BMR writes
  // it.
  Tree t(17, "12.13");
  Messages messages{t.session};
  testing::spit(t.dir.file("PARTIA.TXT"), "");
  testing::spit(t.dir.file("ZER_AS01.TXT"), "");
  march(t, "13\\12", 2013, 12);
  // A fourth record, beside the three from march. Its batches add up to the stock: 10 - 3 in the
  // first and 5 - 5 in the fourth leave 7.
  t.put("as", {{{"MAG", C("1")},
                {"INDEKS", C("D")},
                {"NAZWA", C("D")},
                {"ILOSC", N(7)},
                {"CENA0", N(2)},
                {"PARTIA", C("P1")},
                {"ILOSC_P", N(10)},
                {"ILOSC_WYD", N(3)},
                {"PARTIA4", C("P4")},
                {"ILOSC_P4", N(5)},
                {"ILOSC_WYD4", N(5)}}});
  t.holdCompany();
  // With true the closing runs unattended, so no keys are queued for its questions.
  ASSERT_TRUE(M_CLOSE(t.session, true)) << ::testing::PrintToString(messages.shown);
  t.session.areas().closeAll();
  const auto as = rowsIn(t, "14\\01", "as",
                         {"INDEKS", "ILOSC", "N_BO_I", "B_BO_W", "PARTIA", "ILOSC_P", "ILOSC_WYD",
                          "ILOSC_P4", "ILOSC_WYD4"});
  // All four are carried although every stock is now 0, since the unattended closing drops no
  // record.
  ASSERT_EQ(as.size(), 4u);
  for (const Row& r : as) {
    SCOPED_TRACE(r.at("INDEKS").text());
    for (const char* f :
         {"ILOSC", "N_BO_I", "B_BO_W", "ILOSC_P", "ILOSC_WYD", "ILOSC_P4", "ILOSC_WYD4"})
      EXPECT_DOUBLE_EQ(r.at(f).num(), 0) << f;
  }
  EXPECT_EQ(rt::trimAll(as[3].at("PARTIA").text()), "P1") << "the batch itself stays";
  // The closed month keeps its batches.
  const auto before = rowsIn(t, "13\\12", "as", {"ILOSC_P"});
  // Guards against the batches being emptied in December's own table instead of the copy carried
  // into January.
  EXPECT_DOUBLE_EQ(before[3].at("ILOSC_P").num(), 10);
}

// Crosses from 1999 to 2000, so the two-digit year must turn from 99 to 00 both in BMR and in the
// directory name.
TEST(MonthClosing, TheYearEndRestartsTheCounters) {
  Tree t(17, "12.99");
  Messages messages{t.session};
  march(t, "99\\12", 1999, 12);
  {
    // The block closes firma.dbf before the closing needs it, as the table is opened exclusively
    // here.
    rt::table::WorkArea f;
    ASSERT_TRUE(f.open(t.dir.file("firma.dbf"), {}, rt::table::Share::kExclusive).ok());
    ASSERT_TRUE(f.put("KW", N(12)).ok());
    ASSERT_TRUE(f.put("KP", N(7)).ok());
    ASSERT_TRUE(f.close().ok());
  }
  t.holdCompany();
  ASSERT_TRUE(M_CLOSE(t.session, true)) << ::testing::PrintToString(messages.shown);
  t.session.areas().closeAll();
  rt::table::WorkArea f;
  ASSERT_TRUE(f.open(t.dir.file("firma.dbf")).ok());
  EXPECT_EQ(f.get("BMR")->text(), "01.00");
  EXPECT_DOUBLE_EQ(f.get("KW")->num(), 0);
  EXPECT_DOUBLE_EQ(f.get("KP")->num(), 0);
  // The same counter goes on from 57 when the year does not change; here it restarts.
  for (const auto& k : rowsIn(t, "00\\01", "slow", {"NRD"})) EXPECT_DOUBLE_EQ(k.at("NRD").num(), 0);
  const auto as = rowsIn(t, "00\\01", "as", {"N_BO_I", "N_BO_W", "N_P_I"});
  ASSERT_EQ(as.size(), 3u) << "unattended: every record carried";
  // The year opens with December's stock: 10 pieces at 12.5 make 125.
  EXPECT_DOUBLE_EQ(as[0].at("N_BO_I").num(), 10);
  EXPECT_DOUBLE_EQ(as[0].at("N_BO_W").num(), 125);
  // The yearly receipts restart at 0, where a closing within the year would have made them 1 + 8 =
  // 9.
  EXPECT_DOUBLE_EQ(as[0].at("N_P_I").num(), 0);
}

// March is closed, April gets a receipt of its own, and March is closed once more. April must then
// hold both the carried stock and its own receipt, each counted once.
TEST(MonthClosing, ClosingAgainKeepsTheNextMonthsOwnDocuments) {
  Tree t;
  Messages messages{t.session};
  march(t);
  t.holdCompany();
  ASSERT_TRUE(M_CLOSE(t.session, true)) << ::testing::PrintToString(messages.shown);
  t.session.areas().closeAll();
  // The receipt is entered as a line in dow and a heading in dowod, dated in April.
  putIn(t, "14\\04", "dow",
        {{{"RD", C("PZ ")},
          {"NRD", C("       4")},
          {"R_P", C("P")},
          {"S_Z", C("Z")},
          {"KTO", C("D")},
          {"MAG", C("1")},
          {"INDEKS", C("A")},
          {"DATA", D(2014, 4, 3)},
          {"LP", C("  1")},
          {"ILOSC", N(5)},
          {"CENA", N(14)},
          {"NB", C("N")}}});
  putIn(t, "14\\04", "dowod",
        {{{"RD", C("PZ ")},
          {"NRD", C("       4")},
          {"R_P", C("P")},
          {"S_Z", C("Z")},
          {"MAG", C("1")},
          {"DATA", D(2014, 4, 3)}}});
  {
    // Turning BMR back by hand makes March the month to be closed again.
    rt::table::WorkArea f;
    ASSERT_TRUE(f.open(t.dir.file("firma.dbf"), {}, rt::table::Share::kExclusive).ok());
    ASSERT_TRUE(f.put("BMR", C("03.14")).ok());
    ASSERT_TRUE(f.close().ok());
  }
  t.holdCompany();
  ASSERT_TRUE(M_CLOSE(t.session, true)) << ::testing::PrintToString(messages.shown);
  t.session.areas().closeAll();
  const auto as = rowsIn(t, "14\\04", "as", {"ILOSC", "B_P_W", "CENA0"});
  // Ten pieces carried from March plus the five received in April.
  EXPECT_DOUBLE_EQ(as[0].at("ILOSC").num(), 15);
  // Five pieces at 14 each.
  EXPECT_DOUBLE_EQ(as[0].at("B_P_W").num(), 70);
  // The price is the average over both lots: (10 x 12.5 + 5 x 14) / 15 = 195 / 15 = 13.
  EXPECT_DOUBLE_EQ(as[0].at("CENA0").num(), 13.0);
  EXPECT_EQ(rowsIn(t, "14\\04", "dow", {"NRD"}).size(), 1u);
  // The backup of the stock table made during the closing must not outlive a successful one.
  EXPECT_FALSE(rt::io::Fs::real().exists(t.dir.file("14/04/as_.dbf")));
}

// Fakes the state on disk of a closing cut short, then checks that recoverClosing brings back
// April's tables, the period and the counter.
TEST(MonthClosing, AnInterruptedClosingIsPutBack) {
  Tree t;
  Messages messages{t.session};
  march(t);
  t.holdCompany();
  ASSERT_TRUE(M_CLOSE(t.session, true));
  t.session.areas().closeAll();
  // The whole file is kept, so the check after the recovery compares byte by byte and not just a
  // few fields.
  const std::string before = testing::slurp(t.dir.file("14/04/as.dbf"));
  // A closing of March cut short after the next month was taken aside and
  // the period already moved on.
  namespace fs = std::filesystem;
  // The good April is moved aside and a spoilt one put in its place; only a recovery that takes
  // the directory set aside can pass.
  fs::rename(t.dir.file("14/04"), t.dir.file("14/04.old"));
  fs::create_directories(t.dir.file("14/04"));
  testing::spit(t.dir.file("14/04/as.dbf"), "half");
  testing::spit(t.dir.file("zamknij/r2014m03.txt"), "MEM");
  // The journal holds values from before the closing. KW=3 differs from what firma.dbf has, so
  // finding 3 later shows that it was read from here.
  testing::spit(t.dir.file("zamknij/r2014m03.jrn"), "bmr=03.14\nnext=14\\04\nhad=1\nKW=3\n");
  t.holdCompany();
  ASSERT_TRUE(recoverClosing(t.session));
  t.session.areas().closeAll();
  EXPECT_EQ(testing::slurp(t.dir.file("14/04/as.dbf")), before);
  EXPECT_FALSE(fs::exists(t.dir.file("14/04.old")));
  EXPECT_FALSE(fs::exists(t.dir.file("zamknij/r2014m03.txt")));
  rt::table::WorkArea f;
  ASSERT_TRUE(f.open(t.dir.file("firma.dbf")).ok());
  // The finished closing had moved BMR on to 04.14, so this value must have been put back.
  EXPECT_EQ(f.get("BMR")->text(), "03.14");
  EXPECT_DOUBLE_EQ(f.get("KW")->num(), 3);
}

// Three attempts at going back: refused because there is no data, declined by the user, and
// accepted.
TEST(MonthClosing, TheChangeOfPeriodGoesBackAMonthOnlyWhereItHasData) {
  Tree t;
  Messages messages{t.session};
  march(t);
  t.holdCompany();
  EXPECT_FALSE(ZM_BMR(t.session)) << "14\\02 holds no stock table";
  EXPECT_TRUE(messages.has("Zmiana nie jest mozliwa /brak baz/"));
  ASSERT_TRUE(M_CLOSE(t.session, true));
  // An N at the question leaves the period alone, which is read from the company table still open
  // in area 1.
  t.term.pushKey('N');
  EXPECT_FALSE(ZM_BMR(t.session));
  EXPECT_EQ(t.session.areas().area(1).get("BMR")->text(), "04.14");
  t.session.areas().closeAll();
  // closeAll has let go of the company table as well, so it is held anew before the next attempt.
  t.holdCompany();
  t.term.pushKey('T');
  ASSERT_TRUE(ZM_BMR(t.session)) << ::testing::PrintToString(messages.shown);
  EXPECT_EQ(t.session.vars()[shell::HH], "14\\03");
  EXPECT_TRUE(t.session.areas().area(kAsArea).used()) << "the month's tables are open";
  t.session.areas().closeAll();
  rt::table::WorkArea f;
  ASSERT_TRUE(f.open(t.dir.file("firma.dbf")).ok());
  EXPECT_EQ(f.get("BMR")->text(), "03.14");
}

// After a full closing, April gets a receipt and March a late invoice. The settlements-only
// closing must bring over the invoice and leave April's stock and documents as they are.
TEST(MonthClosing, TheSettlementsOnlyClosingKeepsTheNextMonthsStockAndDocuments) {
  Tree t;
  Messages messages{t.session};
  march(t);
  t.holdCompany();
  ASSERT_TRUE(M_CLOSE(t.session, true));
  t.session.areas().closeAll();
  putIn(t, "14\\04", "dow",
        {{{"RD", C("PZ ")},
          {"NRD", C("       4")},
          {"R_P", C("P")},
          {"S_Z", C("Z")},
          {"KTO", C("D")},
          {"MAG", C("1")},
          {"INDEKS", C("A")},
          {"DATA", D(2014, 4, 3)},
          {"LP", C("  1")},
          {"ILOSC", N(5)},
          {"CENA", N(14)},
          {"NB", C("N")}}});
  {
    rt::table::WorkArea f;
    ASSERT_TRUE(f.open(t.dir.file("firma.dbf"), {}, rt::table::Share::kExclusive).ok());
    ASSERT_TRUE(f.put("BMR", C("03.14")).ok());
    ASSERT_TRUE(f.close().ok());
  }
  // An item added to March after its closing, which April does not know of yet.
  putIn(t, "14\\03", "fa_n",
        {{{"ODB", C("K1")},
          {"RD", C("FV ")},
          {"NRD", C("       3")},
          {"KTO", C("O")},
          {"MAG", C("1")},
          {"DATA", D(2014, 3, 9)},
          {"OBWN", N(7)}}});
  t.holdCompany();
  ASSERT_TRUE(M_CLOSE_FA_N(t.session)) << ::testing::PrintToString(messages.shown);
  t.session.areas().closeAll();
  // Numbers 1 and 3 are open and carried; number 2 stands at 0 and stays behind.
  EXPECT_EQ(rowsIn(t, "14\\04", "fa_n", {"NRD"}).size(), 2u);
  EXPECT_EQ(rowsIn(t, "14\\04", "dow", {"NRD"}).size(), 1u);
  const auto as = rowsIn(t, "14\\04", "as", {"ILOSC", "B_BO_I"});
  EXPECT_DOUBLE_EQ(as[0].at("B_BO_I").num(), 10) << "the opening balance is not carried again";
  // The 10 carried by the first closing plus the 5 received in April.
  EXPECT_DOUBLE_EQ(as[0].at("ILOSC").num(), 15) << "April's own receipt still counts";
  // Both open items of the customer: 100 + 7.
  EXPECT_DOUBLE_EQ(rowsIn(t, "14\\04", "zo", {"OBWN"})[0].at("OBWN").num(), 107);
}

// The list wz_14_03.dbf names delivery notes of March that are to count as April's. The test
// follows the notes, their headings and the stock of both months.
TEST(MonthClosing, ListedDeliveryNotesMoveToTheNextMonth) {
  Tree t;
  Messages messages{t.session};
  march(t);
  auto note = [](const char* odb, const char* nrd, double qty) {
    return Row{{"RD", C("WZ ")},         {"NRD", C(nrd)},  {"R_P", C("R")},  {"S_Z", C("S")},
               {"KTO", C("O")},          {"ODB", C(odb)},  {"MAG", C("1")},  {"INDEKS", C("A")},
               {"DATA", D(2014, 3, 20)}, {"LP", C("  1")}, {"ILOSC", N(qty)}};
  };
  // The quantities 1, 2, 3 and 4 all differ, so the sum of 6 moved can only come from the right
  // three notes.
  t.put("dow", {note("K1", "       1", 1), note("K1", "       2", 2), note("K2", "       7", 3),
                note("K2", "       8", 4)});
  auto head = [](const char* odb, const char* nrd) {
    return Row{{"RD", C("WZ ")}, {"NRD", C(nrd)}, {"R_P", C("R")}, {"S_Z", C("S")},
               {"KTO", C("O")},  {"ODB", C(odb)}, {"MAG", C("1")}, {"DATA", D(2014, 3, 20)}};
  };
  t.put("dowod", {head("K1", "       1"), head("K1", "       2"), head("K2", "       7"),
                  head("K2", "       8")});
  // K1 with a blank number: all its notes; K2 only number 7.
  ASSERT_TRUE(
      rt::table::DbfFile::create(rt::io::Fs::real(), t.dir.file("wz_14_03.dbf"),
                                 {{"ODB", rt::Type::kChar, 8, 0}, {"NRD", rt::Type::kChar, 8, 0}})
          .ok());
  {
    rt::table::WorkArea l;
    ASSERT_TRUE(l.open(t.dir.file("wz_14_03.dbf"), {}, rt::table::Share::kExclusive).ok());
    // The number is padded to the width of the field; eight blanks stand for all notes of that
    // customer.
    for (auto [odb, nrd] : {std::pair{"K1", "        "}, std::pair{"K2", "       7"}}) {
      ASSERT_TRUE(l.appendBlank().ok());
      ASSERT_TRUE(l.put("ODB", C(odb)).ok());
      ASSERT_TRUE(l.put("NRD", C(nrd)).ok());
    }
    ASSERT_TRUE(l.close().ok());
  }
  t.holdCompany();
  ASSERT_TRUE(M_CLOSE(t.session, true)) << ::testing::PrintToString(messages.shown);
  t.session.areas().closeAll();
  const auto left = rowsIn(t, "14\\03", "dow", {"NRD"});
  // Only K2's number 8 is not on the list.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].at("NRD").text(), "       8");
  EXPECT_EQ(rowsIn(t, "14\\03", "dowod", {"NRD"}).size(), 1u);
  const auto moved = rowsIn(t, "14\\04", "dow", {"NRD", "DATA"});
  ASSERT_EQ(moved.size(), 3u);
  // Moved notes are dated the first day of the new month.
  for (const auto& r : moved) EXPECT_EQ(r.at("DATA").date(), rt::Date::fromYmd(2014, 4, 1));
  const auto heads = rowsIn(t, "14\\04", "dowod", {"NRD", "DATA", "DATA_WYD"});
  ASSERT_EQ(heads.size(), 3u);
  // The heading keeps the day of issue, 20 March, in DATA_WYD although its DATA has changed.
  EXPECT_EQ(heads[0].at("DATA_WYD").date(), rt::Date::fromYmd(2014, 3, 20));
  // The six units leave March's issues and open April, which issues them.
  const auto march_as = rowsIn(t, "14\\03", "as", {"ILOSC", "B_R_I"});
  // Opening 4 plus receipts 8 less issues of -4 make 16.
  EXPECT_DOUBLE_EQ(march_as[0].at("ILOSC").num(), 16);
  // The issues of 2 set by march are not summed from the notes, so taking 6 off leaves -4.
  EXPECT_DOUBLE_EQ(march_as[0].at("B_R_I").num(), -4);
  const auto april = rowsIn(t, "14\\04", "as", {"B_BO_I", "ILOSC"});
  EXPECT_DOUBLE_EQ(april[0].at("B_BO_I").num(), 16);
  // April opens with 16 and issues the 6 moved pieces, which gives 10, the same stock as without
  // the list.
  EXPECT_DOUBLE_EQ(april[0].at("ILOSC").num(), 10);
  EXPECT_FALSE(std::filesystem::exists(t.dir.file("14/03.cur")));
  EXPECT_TRUE(testing::indexesConsistent(t, "dow")) << "March's indexes follow its tables";
}

// Tries both sides of the limit. The last day is the 31st: on the 28th, 28 + 3 = 31 still reaches
// it and warns; on the 29th the sum falls in April and does not.
TEST(MonthClosing, TheMenuWarnsWhenTheMonthIsClosedThreeDaysOrMoreBeforeItsEnd) {
  struct Case {
    int day;
    bool warned;
  } cases[] = {{28, true}, {29, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    Tree t(c.day);
    Messages messages{t.session};
    march(t);
    t.session.vars().set(shell::HH, "14\\03");
    t.holdCompany();
    // One key is enough in either case: Esc leaves at the first warning, and without a warning N
    // answers the closing's own question.
    t.term.pushKey(c.warned ? 27 : 'N');  // Esc at the warning; No to the closing
    EXPECT_FALSE(ZAMKNIECIE(t.session));
    const std::string screen = t.term.screenText();
    EXPECT_EQ(screen.find("NIE ZAMYKAJ JESZCZE MIESIACA !") != std::string::npos, c.warned)
        << screen;
    EXPECT_EQ(t.term.scriptLeft(), 0u) << "the key answered the warning or the question";
    EXPECT_FALSE(t.term.exhausted());
    // Whichever way the entry was left, no closing has begun: the period stands and April has no
    // directory.
    EXPECT_EQ(t.session.areas().area(1).get("BMR")->text(), "03.14");
    EXPECT_FALSE(std::filesystem::exists(t.dir.file("14/04")));
  }
}

// Looking into a past month opens its tables while BMR stays at the current one.
TEST(MonthClosing, TheArchiveMonthIsOpenedWithoutChangingThePeriod) {
  Tree t;
  Messages messages{t.session};
  march(t);
  t.holdCompany();
  // No key is queued for this call, which comes back false for the month before March.
  EXPECT_FALSE(WYBR_MIES(t.session, true)) << "14\\02 holds no data";
  ASSERT_TRUE(M_CLOSE(t.session, true));
  // March as a working month left it: with its indexes.
  t.session.vars().set(shell::HH, "14\\03");
  // Opening every table of the month with its index leaves March's index files on disk.
  for (const auto& name : testing::periodTables()) t.openIndexed(name);
  t.session.areas().closeAll();
  t.holdCompany();
  // The month before BMR is proposed; Enter takes it.
  t.term.pushKeys({rt::term::K_ENTER, rt::term::K_ENTER});
  ASSERT_TRUE(WYBR_MIES(t.session)) << t.term.screenText();
  EXPECT_EQ(t.session.vars()[shell::HH_OLD], "14\\03");
  rt::table::WorkArea& as = t.session.areas().area(kAsArea);
  ASSERT_TRUE(as.goTop().ok());
  // The path shows that the stock area really holds March's file, and the receipts of 8 confirm
  // it, because April's are 0.
  EXPECT_EQ(as.path(), t.dir.file("14/03/as.dbf"));
  EXPECT_DOUBLE_EQ(as.get("B_P_I")->num(), 8) << "March's stock";
  EXPECT_EQ(t.session.areas().area(1).get("BMR")->text(), "04.14");
  // Esc at the choice of month makes the call return false.
  t.term.pushKey(rt::term::K_ESC);
  EXPECT_FALSE(WYBR_MIES(t.session));
}

// Stops a closing halfway and checks that no trace of it is left: no April, an empty zamknij
// directory and an unchanged period.
TEST(MonthClosing, AClosingThatFailsLeavesTheTreeAsBefore) {
  Tree t;
  Messages messages{t.session};
  march(t);
  // The cash accounts cannot be read: the closing stops at them.
  testing::spit(t.dir.file("14/03/pk.dbf"), "not a table");
  t.holdCompany();
  EXPECT_FALSE(M_CLOSE(t.session, true));
  EXPECT_FALSE(messages.shown.empty());
  EXPECT_FALSE(std::filesystem::exists(t.dir.file("14/04")));
  EXPECT_TRUE(std::filesystem::is_empty(t.dir.file("zamknij")));
  t.session.areas().closeAll();
  rt::table::WorkArea f;
  ASSERT_TRUE(f.open(t.dir.file("firma.dbf")).ok());
  EXPECT_EQ(f.get("BMR")->text(), "03.14");
}

// April's table starts with a single opening record that holds March's last counter, so the
// numbering continues from there.
TEST(MonthClosing, TheExciseNumberingGoesOnInTheNextMonth) {
  Tree t;
  march(t);
  testing::spit(t.dir.file("akcyzanr.txt"), "");
  ASSERT_TRUE(rt::table::DbfFile::create(rt::io::Fs::real(), t.dir.file("14/03/akc.dbf"),
                                         {{"RD", rt::Type::kChar, 3, 0},
                                          {"NRD", rt::Type::kChar, 8, 0},
                                          {"LICZNIK", rt::Type::kChar, 8, 0},
                                          {"R_DATA", rt::Type::kDate, 8, 0},
                                          {"R_CZAS", rt::Type::kChar, 8, 0},
                                          {"X_X", rt::Type::kChar, 1, 0}})
                  .ok());
  {
    rt::table::WorkArea a;
    ASSERT_TRUE(a.open(t.dir.file("14/03/akc.dbf"), {}, rt::table::Share::kExclusive).ok());
    // Two counters, so the test can tell the last one from the first; both are right-aligned to
    // the field's eight characters.
    for (const char* n : {"      41", "      42"}) {
      ASSERT_TRUE(a.appendBlank().ok());
      ASSERT_TRUE(a.put("LICZNIK", C(n)).ok());
    }
    ASSERT_TRUE(a.close().ok());
  }
  t.holdCompany();
  ASSERT_TRUE(M_CLOSE(t.session, true));
  t.session.areas().closeAll();
  rt::table::WorkArea a;
  ASSERT_TRUE(a.open(t.dir.file("14/04/akc.dbf")).ok());
  // Of March's records only the counter is carried on, not the records themselves.
  ASSERT_EQ(a.lastRec(), 1u);
  ASSERT_TRUE(a.goTop().ok());
  EXPECT_EQ(a.get("RD")->text(), "BO ");
  EXPECT_EQ(a.get("NRD")->text(), "       0");
  EXPECT_EQ(a.get("LICZNIK")->text(), "      42");
}

// A closing of March that stopped once April was made current (its
// marker left, April current): April's re-indexing gives each table back
// the backup written today, keeping the table it replaces.
TEST(MonthClosing, ReindexingAfterAStoppedClosingRestoresTodaysBackups) {
  // The cases change one condition at a time from the first, in which both tables are restored:
  // the backup's age, the marker, and the stale stock file, which holds back only the stock table.
  struct Case {
    const char* what;
    bool marker;
    int backup_day;  // of March 2014, the day the backup was written
    bool as0;        // a stale "as0.dbf" beside the stock backup
    const char* zo_name;
    const char* as_name;
  };
  const Case cases[] = {
      {"written today", true, 17, false, "Z KOPII", "Z KOPII"},
      {"written before", true, 16, false, "BIEZACA", "BIEZACA"},
      {"no closing stopped", false, 17, false, "BIEZACA", "BIEZACA"},
      {"a stale stock backup", true, 17, true, "Z KOPII", "BIEZACA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t(17, "04.14");
    Messages messages{t.session};
    t.period("14\\04");
    for (const char* table : {"zo", "as"}) {
      const std::string code = std::string(table) == "zo" ? "ODB" : "INDEKS";
      // The row is written as "Z KOPII" and copied to the backup, then the current table is
      // changed to "BIEZACA", so the name read at the end tells which file won.
      Row r{{code, C("K1")}, {std::string(table) == "zo" ? "NODB" : "NAZWA", C("Z KOPII")}};
      if (std::string(table) == "as") r["MAG"] = C("1");
      t.put(table, {r});
      const std::string dbf = t.dir.file("14/04/" + std::string(table) + ".dbf");
      const std::string bak = t.dir.file("14/04/" + std::string(table) + "_.dbf");
      std::filesystem::copy_file(dbf, bak);
      rt::table::WorkArea a;
      ASSERT_TRUE(a.open(dbf, {}, rt::table::Share::kExclusive).ok());
      ASSERT_TRUE(a.put(std::string(table) == "zo" ? "NODB" : "NAZWA", C("BIEZACA")).ok());
      ASSERT_TRUE(a.close().ok());
      // The copy was made just now, so its time of change is set by hand to compare with the
      // tree's today, 17 March. The month counts from 0 and the year from 1900, and noon keeps the
      // local date clear of midnight.
      std::tm tm{};
      tm.tm_year = 114;
      tm.tm_mon = 2;
      tm.tm_mday = c.backup_day;
      tm.tm_hour = 12;
      tm.tm_isdst = -1;
      const std::time_t when = std::mktime(&tm);
      const struct timeval times[2] = {{when, 0}, {when, 0}};
      ASSERT_EQ(::utimes(bak.c_str(), times), 0);
    }
    if (c.as0) testing::spit(t.dir.file("14/04/as0.dbf"), "");
    if (c.marker) {
      (void)t.session.fs().makeDirs(t.dir.file("ZAMKNIJ"));
      // A marker for March, the month before the current April, is what shows that a closing
      // stopped.
      testing::spit(t.dir.file("ZAMKNIJ/R2014M03.TXT"), "MEM");
    }
    t.holdCompany();
    ASSERT_TRUE(INIT_NTX(t.session)) << ::testing::PrintToString(messages.shown);
    t.session.areas().closeAll();
    t.session.vars().set(shell::HH, "14\\04");
    EXPECT_EQ(rt::trimAll(t.rows("zo", {"NODB"})[0].at("NODB").text()), c.zo_name);
    EXPECT_EQ(rt::trimAll(t.rows("as", {"NAZWA"})[0].at("NAZWA").text()), c.as_name);
    // The table replaced by a backup is kept as zo_p.dbf, and without a restore there is none.
    const bool zo_restored = std::string(c.zo_name) == "Z KOPII";
    EXPECT_EQ(std::filesystem::exists(t.dir.file("14/04/zo_p.dbf")), zo_restored)
        << "the replaced table is kept";
    // The stale file and the stock backup beside it are both cleared away, so neither can be taken
    // up by a later run.
    if (c.as0) {
      EXPECT_FALSE(std::filesystem::exists(t.dir.file("14/04/as0.dbf")));
      EXPECT_FALSE(std::filesystem::exists(t.dir.file("14/04/as_.dbf")));
    }
  }
}

// The one-copy guard's table holds this copy's place on the machine for the
// whole run: neither the closing nor the change of period closes it.
TEST(MonthClosing, TheClosingAndTheChangeOfPeriodKeepTheGuardOpen) {
  Tree t;
  Messages messages{t.session};
  march(t);
  const std::string guard = t.dir.file("guard.dbf");
  ASSERT_TRUE(
      rt::table::DbfFile::create(rt::io::Fs::real(), guard, {{"DATA", rt::Type::kDate, 8, 0}})
          .ok());
  // Refers to the area itself, so used() below tells its state after each operation.
  rt::table::WorkArea& program = t.session.areas().area(kProgramArea);
  ASSERT_TRUE(program.open(guard).ok());
  t.holdCompany();
  ASSERT_TRUE(M_CLOSE(t.session, true)) << ::testing::PrintToString(messages.shown);
  EXPECT_TRUE(program.used()) << "after the closing";
  t.term.pushKey('T');  // Chcesz miec ... ?
  // No closeAll comes between the closing and the change of period, since the guard has to stay
  // open through both.
  ASSERT_TRUE(ZM_BMR(t.session)) << ::testing::PrintToString(messages.shown);
  EXPECT_TRUE(program.used()) << "after the change of period";
}

}  // namespace
}  // namespace store
