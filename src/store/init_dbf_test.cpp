// Opening a period: every table in its area with its indexes, the flags
// its structures set, a new installation's empty period, the upgrade of
// the party registers that waits for the other stations, and the
// re-indexing a station refuses while others work.
#include "store/init_dbf.h"

#include <gtest/gtest.h>

#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"
#include "store/firma.h"
#include "store/store_testing.h"

namespace store {
namespace {

using rt::Value;
using testing::Messages;
using testing::spit;
using testing::Station;
using testing::TempDir;

// A temporary installation for one station, number 1, with a one-record company table. BMR is
// "03.14", so INIT_DBF called without a period takes "14" from offset 3 and "03" from offset 0 and
// works in "14\03". The directory is declared before the station, so it outlives it.
struct Period {
  TempDir dir;
  std::unique_ptr<Station> st;
  Messages shown;
  // Counts calls of the re-indexing hook, which tells a run that was handed over to re-indexing
  // from an ordinary opening.
  int reindexed = 0;

  explicit Period(std::initializer_list<const char*> markers = {}) {
    for (const char* m : markers) spit(dir.file(m), "");
    st = std::make_unique<Station>(dir.path());
    shown.watch(s());
    s().vars().set(shell::STACJA, Value(1.0));
    EXPECT_TRUE(TWORZ_FIRMA(s()));
    // A work area outside the session's own. It must be closed again before INIT_DBF runs, because
    // an exclusive hold would make even the shared open of the company table fail.
    rt::table::WorkArea f;
    EXPECT_TRUE(f.open(dir.file("firma.dbf"), {}, rt::table::Share::kExclusive).ok());
    EXPECT_TRUE(f.appendBlank().ok());
    EXPECT_TRUE(f.put("BMR", Value(std::string("03.14"))).ok());
    EXPECT_TRUE(f.close().ok());
    // The hook only counts and reports success, so index files stay as the test left them. It
    // captures this object, which must therefore stay where it was built.
    initDbfHooks(s()).reindex = [this](shell::Session&) {
      ++reindexed;
      return true;
    };
  }
  // Closes the tables while the session and the directory still exist, since members are destroyed
  // only after this body.
  ~Period() { s().areas().closeAll(); }
  shell::Session& s() { return st->session; }
  rt::table::WorkArea& area(int n) { return s().areas().area(n); }
};

TEST(InitDbf, OpensEveryTableWithItsIndexesAndSetsTheFlags) {
  struct Case {
    std::vector<const char*> markers;
    bool kod13;
    int len_kod13;
    // The order number groupOrder finds among 5, 4 and 3, or 0 when none of their keys matches.
    int as_grupa;
    int sur;
    std::string jest_sur;
    bool nazwa1;
    std::string naz46;
  };
  // LEN_KOD13 is the width of the field when the table has it, 18 in the second row, and 13 when
  // it does not. JEST_SUR needs the raw-material field and no KOD13.
  const Case cases[] = {
      {{}, false, 13, 0, 0, "N", false, "N"},
      {{"KOD13.TXT", "KOD18.TXT"}, true, 18, 0, 0, "N", false, "N"},
      {{"KOD13.TXT", "AS_GRUPA.TXT"}, true, 13, 4, 0, "N", false, "N"},
      {{"AS_GRUPA.TXT", "AS_ATEST.TXT"}, false, 13, 4, 0, "N", false, "N"},
      {{"AS_CENA.TXT"}, false, 13, 3, 0, "N", false, "N"},
      {{"SUR.TXT"}, false, 13, 0, 3, "T", false, "N"},
      {{"NAZWA1.AS", "NAZWA46.TXT"}, false, 13, 0, 0, "N", true, "T"},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const char* m : c.markers) label += std::string(" ") + m;
    SCOPED_TRACE(label);
    Period p;
    // Markers must be on disk before INIT_DBF: the period is still empty, so preparePeriod creates
    // the tables during that call and the markers shape their fields and indexes.
    for (const char* m : c.markers) spit(p.dir.file(m), "");
    ASSERT_TRUE(INIT_DBF(p.s())) << (p.shown.shown.empty() ? "" : p.shown.shown[0]);
    // preparePeriod builds the stock table together with its indexes, so openStock finds the first
    // one and has no cause to re-index.
    EXPECT_EQ(p.reindexed, 0);
    auto& v = p.s().vars();
    EXPECT_EQ(v[shell::HH], "14\\03");
    EXPECT_EQ(v[shell::JEST_KOD13], c.kod13);
    EXPECT_EQ(v[shell::LEN_KOD13], c.len_kod13);
    EXPECT_EQ(v[shell::I_AS_GRUPA], c.as_grupa);
    EXPECT_EQ(v[shell::I_SUR], c.sur);
    EXPECT_EQ(v[shell::JEST_SUR], c.jest_sur);
    EXPECT_EQ(v[shell::JEST_NAZWA1], c.nazwa1);
    EXPECT_EQ(v[shell::JEST_NAZ46], c.naz46);
    EXPECT_EQ(v[shell::JEST_NODB1], "T");
    EXPECT_EQ(v[shell::JEST_ZO_NODB1], "T");
    EXPECT_EQ(v[shell::JEST_SWW], "T");
    EXPECT_EQ(v[shell::JEST_CENA_N], "T");
    EXPECT_EQ(v[shell::JEST_OPERATOR], "T");
    EXPECT_TRUE(v[shell::JEST_POZIOM]);
    EXPECT_EQ(v[shell::PLIK], "rob\\wydruk01.prn");

    struct Open {
      int area;
      const char* alias;
      int orders;
    };
    // The number of stock indexes varies with the markers, so it is asked of the catalogue against
    // the table just opened.
    const int as_orders = static_cast<int>(catalogueIndexes(p.s(), "as", p.area(2)).size());
    for (const Open& o :
         {Open{1, "FIRMA", 0}, Open{2, "AS", as_orders}, Open{3, "ZO", 2}, Open{4, "DD", 1},
          Open{5, "DOW", 3}, Open{6, "DOWOD", 2}, Open{7, "FA_N", 2}, Open{8, "FA_NX", 1},
          Open{9, "SLOW", 1}, Open{10, "PK", 1}, Open{103, "ZD", 1}, Open{104, "ZP", 1},
          Open{203, "ZF", 1}, Open{204, "ZN", 1}}) {
      SCOPED_TRACE(o.alias);
      rt::table::WorkArea& a = p.area(o.area);
      ASSERT_TRUE(a.used());
      EXPECT_EQ(rt::upperAscii(a.alias()), o.alias);
      EXPECT_EQ(a.orderCount(), o.orders);
      EXPECT_EQ(a.exclusive(), o.area == 4);  // only the station's own table
      // The company table has no index and NOWE_DD leaves its index unselected, so both stand at
      // order 0; the others stand on their first index.
      EXPECT_EQ(a.order(), o.area == 4 || o.orders == 0 ? 0 : 1);
    }
    EXPECT_EQ(p.area(10).lastRec(), 1u);  // the chart of accounts is never empty
    EXPECT_EQ(p.s().areas().selected(), 1);
  }
}

TEST(InitDbf, AStationAmongOthersDoesNotReindexUnderThem) {
  for (bool others : {true, false}) {
    SCOPED_TRACE(others ? "another station at work" : "alone");
    Period p;
    ASSERT_TRUE(INIT_DBF(p.s()));
    p.s().areas().closeAll();
    // With as.dbf present and its first index gone, preparePeriod has nothing to do and openStock
    // turns to reindexAlone.
    ASSERT_TRUE(rt::io::Fs::real().remove(p.dir.file("14/03/as.ntx")).ok());
    rt::table::WorkArea other;  // the company table as another station holds it
    if (others) {
      // A shared hold is enough: it refuses the exclusive open that re-indexing needs, yet lets
      // the shared one through.
      ASSERT_TRUE(other.open(p.dir.file("firma.dbf")).ok());
    }
    p.shown.shown.clear();
    EXPECT_EQ(INIT_DBF(p.s()), !others);
    EXPECT_EQ(p.reindexed, others ? 0 : 1);
    EXPECT_EQ(p.shown.has("Wszyscy musza wyjsc z programu"), others);
    EXPECT_TRUE(rt::io::Fs::real().exists(p.dir.file("14/03/as.dbf")));
    EXPECT_FALSE(rt::io::Fs::real().exists(p.dir.file("14/03/as.ntx")));
    // The station keeps the company table shared, as before.
    EXPECT_TRUE(p.area(1).used());
    // Alone, the exclusive open made for re-indexing is still in force, because INIT_DBF returns
    // the hook's result at once. With others at work, reindexAlone falls back to a shared open
    // before it refuses.
    EXPECT_EQ(p.area(1).exclusive(), !others);
  }
}

// An index a re-indexing cut short left missing or damaged: a station that
// can have its table alone rebuilds it and says so in the log; one that
// cannot says what brings it back, instead of a bare "niedostepny".
TEST(InitDbf, AMissingOrDamagedIndexIsRebuiltWhenTheTableCanBeHadAlone) {
  struct Case {
    const char* what;
    bool damaged;
    bool held;
  };
  const Case cases[] = {{"missing, alone", false, false},
                        {"damaged, alone", true, false},
                        {"missing, table in use", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Period p;
    ASSERT_TRUE(INIT_DBF(p.s()));
    p.s().areas().closeAll();
    // One of the three indexes of dow. That table is opened without a tolerated minimum, so a
    // single missing index already leads to rebuildIndexesAlone.
    const std::string dow2 = p.dir.file("14/03/dow2.ntx");
    ASSERT_TRUE(rt::io::Fs::real().exists(dow2));
    if (c.damaged)
      spit(dow2, std::string(1024, '\xFF'));
    else
      ASSERT_TRUE(rt::io::Fs::real().remove(dow2).ok());
    rt::table::WorkArea other;
    if (c.held) {
      // The shared open of dow still succeeds beside this one; only the exclusive open for the
      // rebuild fails, and INIT_DBF ends with false.
      ASSERT_TRUE(other.open(p.dir.file("14/03/dow.dbf")).ok());
    }
    p.shown.shown.clear();
    EXPECT_EQ(INIT_DBF(p.s()), !c.held) << ::testing::PrintToString(p.shown.shown);
    if (c.held) {
      bool told = false;
      // The message begins with the name of the index file, so only its fixed part is searched
      // for.
      for (const auto& m : p.shown.shown)
        told |= m.find("niech wszyscy wyjda z programu, pierwsze wejscie go odbuduje") !=
                std::string::npos;
      EXPECT_TRUE(told) << ::testing::PrintToString(p.shown.shown);
      continue;
    }
    p.s().areas().closeAll();
    EXPECT_EQ(testing::slurp(p.dir.file("bledy.txt")).find("Odbudowano indeksy pliku"),
              testing::slurp(p.dir.file("bledy.txt")).find("Odbudowano"));
    EXPECT_NE(testing::slurp(p.dir.file("bledy.txt")).find("dow.dbf"), std::string::npos);
    rt::table::WorkArea dow;
    ASSERT_TRUE(dow.open(p.dir.file("14/03/dow.dbf")).ok());
    EXPECT_TRUE(dow.orderAdd(dow2).ok()) << "the index reads again";
  }
}

TEST(InitDbf, CustomersAreUpgradedOnlyWithNoOtherStation) {
  for (bool others : {true, false}) {
    SCOPED_TRACE(others ? "another station at work" : "alone");
    Period p;
    ASSERT_TRUE(INIT_DBF(p.s()));
    p.s().areas().closeAll();
    // Customers and suppliers from an older version: no KOMU, no NIP1.
    for (const char* t : {"zo", "zd"}) {
      // Replaces the table the first start created with one of the old structure, keeping the same
      // path.
      ASSERT_TRUE(
          TWORZ(p.s(), std::string("14\\03\\") + t + ",ODB,C,8,0,NODB,C,50,0,REGON,C,13,0"));
      rt::table::WorkArea a;
      ASSERT_TRUE(
          a.open(p.dir.file(std::string("14/03/") + t + ".dbf"), {}, rt::table::Share::kExclusive)
              .ok());
      ASSERT_TRUE(a.appendBlank().ok());
      ASSERT_TRUE(a.put("ODB", Value(std::string("K1"))).ok());
      ASSERT_TRUE(a.orderCreate(p.dir.file(std::string("14/03/") + t + ".ntx"), "odb").ok());
      ASSERT_TRUE(a.close().ok());
    }
    // Leaves zo with one index of two. INIT_DBF asks for at least one there, so the start can go
    // on when no rebuild is possible.
    ASSERT_TRUE(rt::io::Fs::real().remove(p.dir.file("14/03/zo_nip.ntx")).ok());
    rt::table::WorkArea other;
    if (others) {
      ASSERT_TRUE(other.open(p.dir.file("firma.dbf")).ok());
    }
    // Succeeds in both rounds: a company table held elsewhere only postpones the upgrade. The
    // period comes from BMR, so it counts as the current one, which the upgrade requires.
    ASSERT_TRUE(INIT_DBF(p.s())) << (p.shown.shown.empty() ? "" : p.shown.shown[0]);
    // Areas of zo and zd. The decision is taken on zo alone, and zd is rebuilt along with it.
    for (int n : {3, 103}) {
      rt::table::WorkArea& a = p.area(n);
      EXPECT_EQ(a.fieldIndex("NIP1") >= 0, !others);
      EXPECT_EQ(a.lastRec(), 1u);
      ASSERT_TRUE(a.goTop().ok());
      // ODB is 8 characters wide, so "K1" comes back with six spaces; the record has survived the
      // change of structure.
      EXPECT_EQ(a.get("ODB")->text(), "K1      ");
      EXPECT_FALSE(a.exclusive());
    }
    EXPECT_EQ(p.area(3).orderCount(), others ? 1 : 2);
    // Held exclusively during the upgrade, the company table is opened shared again once the last
    // register is done.
    EXPECT_FALSE(p.area(1).exclusive());
  }
}

TEST(InitDbf, TheWorkingTableIsRecreatedEmpty) {
  Period p;
  ASSERT_TRUE(INIT_DBF(p.s()));
  rt::table::WorkArea& dd = p.area(4);
  // A line left in the old table, which must be gone after NOWE_DD deletes and recreates the
  // files.
  ASSERT_TRUE(dd.appendBlank().ok());
  ASSERT_TRUE(dd.put("MAG", Value(std::string("1"))).ok());
  ASSERT_TRUE(dd.commit().ok());
  // An area other than 4, to show that NOWE_DD puts the caller's selection back.
  ASSERT_TRUE(p.s().areas().select(7).ok());
  ASSERT_TRUE(NOWE_DD(p.s()));
  EXPECT_EQ(p.s().areas().selected(), 7);
  EXPECT_TRUE(dd.used());
  EXPECT_TRUE(dd.exclusive());
  EXPECT_EQ(dd.lastRec(), 0u);
  EXPECT_EQ(dd.orderCount(), 1);
  EXPECT_EQ(dd.order(), 0);
  EXPECT_EQ(dd.path(), p.dir.file("rob/d01.dbf"));
  EXPECT_TRUE(dd.checkOrders().ok());
}

}  // namespace
}  // namespace store
