// The reorganisation with its stock reconciliation, and the rescue start.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "rt/core/xtext.h"
#include "store/reindex.h"
#include "store/reindex_testing.h"

namespace store {
namespace {

using testing::Messages;
using testing::Tree;

rt::Value C(const char* s) { return rt::Value(std::string(s)); }
rt::Value N(double x) { return rt::Value(x); }

void stockWithMovements(Tree& t) {
  t.period();
  t.put("as", {{{"MAG", C("1")},
                {"INDEKS", C("A")},
                {"B_BO_I", N(10)},
                {"B_P_I", N(5)},
                {"B_R_I", N(2)},
                {"ILOSC", N(13)},
                {"CENA_01", N(2)},
                {"CENA0", N(3)}}});
  t.put("dowod", {{{"RD", C("FV ")}, {"NRD", C("       1")}, {"NETTO", N(100)}}});
}

struct Call {
  std::optional<std::string> kinds;
  bool skip;
};

TEST(Reorganisation, ResetsTheMonthAndRunsTheReconciliationOnceOrTwice) {
  for (bool book_prices : {false, true}) {
    Tree t;
    Messages messages;
    stockWithMovements(t);
    t.session.vars().assign("J_ODCH", rt::Value(book_prices ? "T" : "N"));
    testing::spit(t.dir.file("tylko.fan"), "");
    std::vector<Call> calls;
    reindexHooks().KOREKTA_AS = [&](shell::Session&, std::optional<std::string> kinds, bool skip) {
      calls.push_back({kinds, skip});
      return false;
    };
    t.term.pushKey('T');
    EXPECT_TRUE(REORGANIZACJA(t.session)) << ::testing::PrintToString(messages.shown);
    EXPECT_TRUE(messages.has("REORGANIZACJA NIEUDANA"));
    ASSERT_EQ(calls.size(), book_prices ? 2u : 1u);
    if (book_prices) {
      EXPECT_EQ(calls[0].kinds, ",BO,ZB,");
      EXPECT_TRUE(calls[0].skip);
      EXPECT_FALSE(calls[1].skip);
    } else {
      EXPECT_FALSE(calls[0].kinds.has_value());
    }
    EXPECT_FALSE(t.session.vars()[shell::KOREKTA__AS]);
    EXPECT_FALSE(t.session.fs().exists(t.dir.file("tylko.fan")));
    EXPECT_FALSE(t.session.fs().exists(t.dir.file("koniec.txt")));
    EXPECT_FALSE(t.session.areas().area(1).exclusive()) << "other stations may start again";
    t.session.areas().closeAll();
    const auto as = t.rows("as", {"ILOSC", "B_P_I", "CENA0", "B_BO_W"});
    EXPECT_DOUBLE_EQ(as[0].at("ILOSC").num(), 10);
    EXPECT_DOUBLE_EQ(as[0].at("B_P_I").num(), 0);
    // Book prices in March still take the month's opening price.
    EXPECT_DOUBLE_EQ(as[0].at("CENA0").num(), 2);
    EXPECT_DOUBLE_EQ(as[0].at("B_BO_W").num(), 20);
    EXPECT_DOUBLE_EQ(t.rows("dowod", {"NETTO"})[0].at("NETTO").num(), 0);
  }
}

TEST(Reorganisation, WithoutAReconciliationTheFiguresStayAsTheyWere) {
  Tree t;
  Messages messages;
  stockWithMovements(t);
  t.term.pushKey('T');
  EXPECT_TRUE(REORGANIZACJA(t.session));
  t.session.areas().closeAll();
  const auto as = t.rows("as", {"ILOSC", "B_P_I"});
  EXPECT_DOUBLE_EQ(as[0].at("ILOSC").num(), 13);
  EXPECT_DOUBLE_EQ(as[0].at("B_P_I").num(), 5);
  EXPECT_DOUBLE_EQ(t.rows("dowod", {"NETTO"})[0].at("NETTO").num(), 100);
  EXPECT_TRUE(testing::indexesConsistent(t, "as"));
}

TEST(Reorganisation, AnsweringNoOrAnotherStationWorkingChangesNothing) {
  Tree t;
  Messages messages;
  stockWithMovements(t);
  testing::spit(t.dir.file("tylko.fan"), "");
  t.term.pushKey('N');
  EXPECT_FALSE(REORGANIZACJA(t.session));
  EXPECT_TRUE(t.session.fs().exists(t.dir.file("tylko.fan")));

  std::optional<testing::OtherStation> other(std::in_place, t.dir);
  t.term.pushKey('T');
  EXPECT_FALSE(REORGANIZACJA(t.session));
  EXPECT_TRUE(messages.has("Wszyscy musza wyjsc z programu"));
  EXPECT_TRUE(t.session.areas().area(1).used()) << "the company table is open shared again";
  EXPECT_FALSE(t.session.areas().area(1).exclusive());
  EXPECT_FALSE(t.session.fs().exists(t.dir.file("koniec.txt")));
  other.reset();
  t.session.areas().closeAll();
  EXPECT_DOUBLE_EQ(t.rows("as", {"ILOSC"})[0].at("ILOSC").num(), 13);
}

TEST(Rescue, RebuildsThePeriodsTablesAndReindexesThem) {
  Tree t;
  Messages messages;
  t.period();
  t.put("zo", {{{"ODB", C("A")}}, {{"ODB", C("B")}}});
  {
    rt::table::WorkArea a;
    ASSERT_TRUE(a.open(t.file("14\\03\\zo.dbf"), {}, rt::table::Share::kExclusive).ok());
    ASSERT_TRUE(a.goTo(1).ok());
    ASSERT_TRUE(a.deleteRecord().ok());
    ASSERT_TRUE(a.close().ok());
  }
  ASSERT_TRUE(RATUNEK(t.session)) << ::testing::PrintToString(messages.shown);
  EXPECT_NE(std::find(messages.standing.begin(), messages.standing.end(), "NIE WOLNO PRZERWAC"),
            messages.standing.end());
  t.session.areas().closeAll();
  ASSERT_EQ(t.rows("zo", {"ODB"}).size(), 1u);
  rt::table::WorkArea zo;
  ASSERT_TRUE(zo.open(t.file("14\\03\\zo.dbf")).ok());
  EXPECT_EQ(zo.lastRec(), 1u) << "the deleted record is gone for good";
  (void)zo.close();
  for (const auto& table : testing::periodTables())
    EXPECT_TRUE(testing::indexesConsistent(t, table)) << table;

  t.session.vars().set(shell::HH_ARC, "ARC\\1403");
  EXPECT_FALSE(RATUNEK(t.session));
  EXPECT_TRUE(messages.has("Praca w archiwum - blokada"));
}

}  // namespace
}  // namespace store
