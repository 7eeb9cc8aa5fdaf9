// Merging duplicate stock records and parties, and the rebuilding of a
// directory's tables from their own structure.
#include <gtest/gtest.h>

#include "rt/core/xtext.h"
#include "store/reindex.h"
#include "store/reindex_testing.h"

namespace store {
namespace {

using testing::Messages;
using testing::Row;
using testing::Tree;

rt::Value C(const char* s) { return rt::Value(std::string(s)); }
rt::Value N(double x) { return rt::Value(x); }

TEST(Merge, DuplicateStockRecordsBecomeTheFirstWithSummedQuantitiesAndWeightedPrice) {
  Tree t;
  Messages messages{t.session};
  // The marker file is written empty, so its presence alone is what counts. The next test leaves
  // it out and its two equal records stay separate.
  testing::spit(t.dir.file("KOD13.TXT"), "");
  t.period();
  auto item = [](const char* mag, const char* indeks, double bo, double cena, double ilosc,
                 double p) {
    return Row{{"MAG", C(mag)},   {"INDEKS", C(indeks)}, {"NAZWA", C("Towar")},
               {"B_BO_I", N(bo)}, {"CENA_01", N(cena)},  {"ILOSC", N(ilosc)},
               {"B_P_I", N(p)},   {"N_BO_I", N(1)},      {"KOD13", C("5900000000001")}};
  };
  // Six records form three groups by MAG and INDEKS: 1/A three times, 2/A once and 1/B twice. All
  // carry the same KOD13, so 2/A staying apart shows that the bar code is not what records are
  // matched by.
  t.put("as",
        {item("1", "A", 10, 2, 10, 1), item("2", "A", 7, 9, 7, 0), item("1", "A", 30, 4, 25, 2),
         item("1", "A", -40, 5, 0, 3), item("1", "B", 0, 3, 0, 0), item("1", "B", 0, 8, 1, 0)});
  t.openIndexed("as");
  ASSERT_TRUE(AS_DUBLOWANE(t.session));
  t.session.areas().closeAll();
  const auto rows =
      t.rows("as", {"MAG", "INDEKS", "B_BO_I", "CENA_01", "ILOSC", "B_P_I", "N_BO_I"});
  ASSERT_EQ(rows.size(), 3u);
  const Row& a1 = rows[0];
  EXPECT_EQ(a1.at("MAG").text() + rt::trimRight(a1.at("INDEKS").text()), "1A");
  EXPECT_DOUBLE_EQ(a1.at("B_BO_I").num(), 0);  // 10 + 30 - 40
  EXPECT_DOUBLE_EQ(a1.at("ILOSC").num(), 35);  // 10 + 25 + 0
  EXPECT_DOUBLE_EQ(a1.at("B_P_I").num(), 6);   // 1 + 2 + 3
  // Each source record carries 1 here, so the sum also tells how many records went into this one.
  EXPECT_DOUBLE_EQ(a1.at("N_BO_I").num(), 3);
  // (2*10 + 4*30) / 40 = 3.5; then 40 and -40 add up to 0: kept.
  EXPECT_DOUBLE_EQ(a1.at("CENA_01").num(), 3.5);
  EXPECT_DOUBLE_EQ(rows[1].at("ILOSC").num(), 7);
  EXPECT_DOUBLE_EQ(rows[1].at("CENA_01").num(), 9);
  // Both 1/B records have a B_BO_I of 0, so a weighted price would divide by zero. The first
  // record's 3 has to stay, not the second's 8.
  EXPECT_DOUBLE_EQ(rows[2].at("CENA_01").num(), 3) << "no opening quantity: no average";
  EXPECT_DOUBLE_EQ(rows[2].at("ILOSC").num(), 1);
}

TEST(Merge, WithoutBarCodesStockRecordsAreLeftAlone) {
  Tree t;
  t.period();
  t.put("as", {{{"MAG", C("1")}, {"INDEKS", C("A")}}, {{"MAG", C("1")}, {"INDEKS", C("A")}}});
  t.openIndexed("as");
  // Success is expected even though nothing is merged: a tree without the marker file is a normal
  // case, not a failure.
  ASSERT_TRUE(AS_DUBLOWANE(t.session));
  t.session.areas().closeAll();
  EXPECT_EQ(t.rows("as", {"MAG"}).size(), 2u);
}

TEST(Merge, DuplicatePartiesAreTotalledAndTheRegisterReindexed) {
  Tree t;
  Messages messages{t.session};
  t.period();
  // The two KOWAL records have ABC between them, so they must be brought together even when they
  // are not neighbours in the table. The result comes back in ODB order, which is why KOWAL is
  // expected in rows[1] below.
  t.put("zo", {{{"ODB", C("KOWAL")}, {"NODB", C("Pierwszy")}, {"OBWN", N(10)}, {"BOWN", N(1)}},
               {{"ODB", C("ABC")}, {"NODB", C("Abc")}, {"OBMA", N(3)}},
               {{"ODB", C("KOWAL")}, {"NODB", C("Drugi")}, {"OBWN", N(2.5)}, {"POWN", N(9)}}});
  t.openIndexed("zo");
  ASSERT_TRUE(TOT_ZODPF(t.session, "zo"));
  EXPECT_TRUE(t.session.areas().area(3).exclusive());
  EXPECT_EQ(t.session.areas().area(3).orderCount(), 2);
  t.session.areas().closeAll();
  const auto rows = t.rows("zo", {"ODB", "NODB", "OBWN", "BOWN", "POWN"});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rt::trimRight(rows[1].at("NODB").text()), "Pierwszy");
  EXPECT_DOUBLE_EQ(rows[1].at("OBWN").num(), 12.5);
  // The second KOWAL record gives no BOWN, so it adds nothing to the first one's 1.
  EXPECT_DOUBLE_EQ(rows[1].at("BOWN").num(), 1);
  // The first KOWAL record has no POWN, and the 9 of the second is dropped rather than added or
  // copied.
  EXPECT_DOUBLE_EQ(rows[1].at("POWN").num(), 0) << "not a summed field: from the first";
  EXPECT_TRUE(testing::indexesConsistent(t, "zo"));
  EXPECT_FALSE(t.session.fs().exists(t.file("14\\03\\zoo.dbf")));
}

TEST(Merge, RebuildingADirectoryKeepsLiveRecordsInTheirOwnStructure) {
  Tree t;
  Messages messages{t.session};
  t.period();
  t.put("zo", {{{"ODB", C("A")}}, {{"ODB", C("B")}}, {{"ODB", C("C")}}});
  {
    // The record is deleted through an area of its own, closed before the rebuild so that this
    // exclusive open does not stand in its way.
    rt::table::WorkArea a;
    ASSERT_TRUE(a.open(t.file("14\\03\\zo.dbf"), {}, rt::table::Share::kExclusive).ok());
    ASSERT_TRUE(a.goTo(2).ok());
    ASSERT_TRUE(a.deleteRecord().ok());
    ASSERT_TRUE(a.close().ok());
  }
  // Plain text replaces the whole table, so d1 has no structure of its own left to rebuild from.
  // It must still come back below as a table that opens and has CENA_N.
  testing::spit(t.file("14\\03\\d1.dbf"), "an old working table, damaged");
  const std::string before = testing::slurp(t.file("14\\03\\dow.dbf"));
  ASSERT_TRUE(ODSWIEZ(t.session, "14\\03"));
  rt::table::WorkArea zo;
  ASSERT_TRUE(zo.open(t.file("14\\03\\zo.dbf")).ok());
  // Three records were put and B was deleted, so A and C remain.
  EXPECT_EQ(zo.lastRec(), 2u);
  // Sizes are compared, not bytes, because a DBF header also holds the date of the last update,
  // which a rewrite may change.
  EXPECT_EQ(testing::slurp(t.file("14\\03\\dow.dbf")).size(), before.size());
  rt::table::WorkArea d1;
  ASSERT_TRUE(d1.open(t.file("14\\03\\d1.dbf")).ok());
  EXPECT_GE(d1.fieldIndex("CENA_N"), 0);
  EXPECT_FALSE(t.session.fs().exists(t.dir.file("xxx.dbf")));
  EXPECT_TRUE(t.term.contains("Rekonstrukcja zbioru"));
}

}  // namespace
}  // namespace store
