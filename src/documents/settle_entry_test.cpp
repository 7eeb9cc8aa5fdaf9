// ILE_WPLACA after a posting stored without its settlement: the item and
// the party's turnover together, once, by name with the card operator's
// arguments, and whole or absent when killed at any write.
#include "documents/settle_entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "documents/numbering.h"
#include "documents/post.h"
#include "documents/post_testing.h"
#include "shell/base/vars.h"
#include "store/init_dbf.h"
#include "store/store_testing.h"
#include "store/write_repair.h"

namespace documents {
namespace {

using rt::Value;
using store::testing::Child;
using testing::PostStation;

constexpr int kZf = store::areaOf("zf");

// Walks fa_n by record number instead of seeking, so a second item under the same key would be
// counted too. The key is RD followed by NRD, as in "FV " + number; deleted records do not count.
int liveItems(PostStation& st, const std::string& key) {
  rt::table::WorkArea& fa = st.area(store::kFaNArea);
  int n = 0;
  for (uint32_t r = 1; r <= fa.lastRec(); ++r) {
    if (!fa.goTo(r).ok() || fa.deleted()) continue;
    if (store::get(fa, store::fa_n::RD) + store::get(fa, store::fa_n::NRD) == key) ++n;
  }
  return n;
}

// Stores one sale line of 100.00 net and 23.00 tax, hence the 123.00 the tests look for in OBWN.
Document postUnsettled(PostStation& st, const std::string& spz) {
  st.item("A", 50, 10.00);
  st.party(store::kZoArea, "ODB1");
  st.line("A", 2, 50.00, "23", 100.00, 23.00);
  Document d = st.document("FV ", "ODB1", spz, 14);
  PostOptions o;
  // Leaves the item unwritten, so the one found later comes from the test's own ILE_WPLACA call.
  o.settle = false;
  auto r = REP_DOW_WITH_D(*st.s, d, o);
  // EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a function
  // returning a Document.
  EXPECT_TRUE(r.ok() && *r);
  return d;
}

TEST(SettleEntry, WrittenOnceWithTheTurnover) {
  PostStation st;
  shell::Session& s = *st.s;
  Document d = postUnsettled(st, "P");
  const std::string key = "FV " + d.h.M_NRD;
  EXPECT_EQ(liveItems(st, key), 0);
  // The second call must also answer true yet change nothing: one item, and a turnover of 123.00,
  // not 246.00.
  for (int call = 0; call < 2; ++call) {
    auto r = ILE_WPLACA(s, d);
    ASSERT_TRUE(r.ok() && *r);
    EXPECT_EQ(liveItems(st, key), 1) << call;
    EXPECT_DOUBLE_EQ(st.num(store::kFaNArea, key, "OBWN"), 123.00);
    EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), 123.00) << call;
  }
  EXPECT_EQ(store::get(st.area(store::kFaNArea), store::fa_n::TERMIN), s.today() + 14);
  // No posting journal may remain once the settlement is complete.
  EXPECT_FALSE(s.fs().exists(postingJournalPath(s)));
}

// By name on the current document, as the card operator's item of a
// receipt: the operator's record in the register of others made.
TEST(SettleEntry, ByNameForTheCardOperator) {
  PostStation st;
  shell::Session& s = *st.s;
  registerPosting(s.routines());
  Document d = postUnsettled(st, "G");
  // The call by name passes no document, so the routine takes it from this service. The pointer
  // refers to the local d and is cleared at the end, because d is destroyed before the station.
  s.services<CurrentDocument>().doc = &d;
  // Paid in cash: nothing.
  auto none = s.routines().call(s, "ILE_WPLACA");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->logic());
  const Value args[] = {Value("C"), Value("F"), Value("POLKARD ")};
  auto r = s.routines().call(s, "ILE_WPLACA", args);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->logic());
  const std::string key = "FV " + d.h.M_NRD;
  EXPECT_EQ(liveItems(st, key), 1);
  rt::table::WorkArea& fa = st.area(store::kFaNArea);
  ASSERT_TRUE(fa.setOrder(1).ok() && fa.seek(Value(key)).ok() && fa.found());
  EXPECT_EQ(store::get(fa, store::fa_n::ODB), "POLKARD ");
  EXPECT_EQ(store::get(fa, store::fa_n::KTO), "F");
  EXPECT_DOUBLE_EQ(st.num(kZf, "POLKARD ", "OBWN"), 123.00);
  s.services<CurrentDocument>().doc = nullptr;
}

// Each round takes a fresh station and stops the routine one write later than the round before,
// until it runs through.
TEST(SettleEntryCrash, KilledAtAnyWriteTheItemGoesWithTheTurnover) {
  int done_n = 0, absent_n = 0;
  for (int k = 1; k < 100; ++k) {
    PostStation st;
    Document d = postUnsettled(st, "P");
    const std::string key = "FV " + d.h.M_NRD;
    const int rc = killedAtWrite(st, k, [&] {
      auto r = ILE_WPLACA(*st.s, d);
      return r.ok() && *r;
    });
    ASSERT_TRUE(rc == 0 || rc == 9) << k;
    // The checks come after the restart, when an interrupted settlement must be either whole or
    // gone.
    ASSERT_TRUE(restartStation(st)) << k;
    const int items = liveItems(st, key);
    ASSERT_LE(items, 1) << k;
    (items ? done_n : absent_n)++;
    EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), items ? 123.00 : 0) << k;
    for (int area : {store::kZoArea, store::kFaNArea})
      EXPECT_TRUE(st.area(area).checkOrders().ok()) << k;
    if (rc == 0) break;
  }
  // The uninterrupted run adds at most one here, so at least one killed run must also have ended
  // with its item.
  EXPECT_GT(done_n, 1);
  EXPECT_GT(absent_n, 0);
}

}  // namespace
}  // namespace documents
