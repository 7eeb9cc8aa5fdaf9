// An invoice for a retail sale killed at every write in turn, its "SD-"
// follow-up included, then the station started again: the invoice is
// posted once with its follow-up (the start makes one not made yet) or
// not at all, the stock agrees with what is stored, and no made-up line is
// left in the working table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "documents/numbering.h"
#include "documents/post.h"
#include "documents/post_testing.h"
#include "documents/reserve.h"
#include "store/init_dbf.h"
#include "store/store_testing.h"
#include "store/write_repair.h"

namespace documents {
namespace {

using rt::Value;
using store::testing::Child;
using testing::PostStation;

int live(rt::table::WorkArea& a, const std::string& rd) {
  int n = 0;
  for (uint32_t r = 1; r <= a.lastRec(); ++r) {
    if (!a.goTo(r).ok() || a.deleted()) continue;
    auto k = a.get("RD");
    if (k.ok() && k->text() == rd) ++n;
  }
  return n;
}

TEST(PostingFollowUpsCrash, KilledAtAnyWriteEachDocumentIsWholeOrAbsent) {
  int both = 0, invoice_only = 0, none = 0;
  for (int k = 1; k < 600; ++k) {
    PostStation st;
    shell::Session& s0 = *st.s;
    ASSERT_TRUE(
        ensureKind(s0, {"FD ", "FAKTURA DO PARAGONU SD-", "R", "S", "U", "O", "1", "B"}).ok());
    st.item("A", 50, 10.00);
    st.item("B", 40, 10.00);
    st.party(store::kZoArea, "ODB1");
    st.line("A", 2, 12.30, "23", 20.00, 4.60, "B");
    st.line("B", 1, 12.30, "23", 10.00, 2.30, "B");
    Document d = st.document("FD ", "ODB1", "P", 14);
    const int rc = killedAtWrite(st, k, [&] {
      auto r = REP_DOW_WITH_D(*st.s, d);
      return r.ok() && *r;
    });
    ASSERT_TRUE(rc == 0 || rc == 9) << "write " << k << " rc " << rc;
    ASSERT_TRUE(restartStation(st)) << k;
    const int fd = live(st.area(store::kDowodArea), "FD ");
    const int sd = live(st.area(store::kDowodArea), "SD-");
    ASSERT_LE(fd, 1) << k;
    // A start finishes the follow-up of an invoice it finds stored.
    if (sd != fd) {
      std::ifstream in(st.dir / "bledy.txt");
      std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ADD_FAILURE() << k << " " << st.utf(all);
    }
    (sd ? both : fd ? invoice_only : none)++;
    EXPECT_EQ(live(st.area(store::kDowArea), "FD "), 2 * fd) << k;
    EXPECT_EQ(live(st.area(store::kDowArea), "SD-"), 2 * sd) << k;
    EXPECT_EQ(st.stock("A"), 50 - 2 * fd + 2 * sd) << k;
    EXPECT_EQ(st.stock("B"), 40 - fd + sd) << k;
    // Only the invoice's own lines, typed by the operator, come back.
    EXPECT_EQ(st.ddLines(), fd ? 0 : 2) << k;
    EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), fd ? 36.90 : 0) << k;
    for (int area : {store::kAsArea, store::kZoArea, store::kDowArea, store::kDowodArea,
                     store::kFaNArea, store::kSlowArea})
      EXPECT_TRUE(st.area(area).checkOrders().ok()) << k << " area " << area;
    if (rc == 0) break;
  }
  EXPECT_GT(both, 1);
  EXPECT_EQ(invoice_only, 0);
  EXPECT_GT(none, 1);
}

// An invoice for a stored receipt killed at any write: the receipt is
// marked taken exactly when its "SD-" is stored, the goods counted once.
TEST(PostingFollowUpsCrash, KilledCancellingAReceiptItIsTakenWithItsCancellation) {
  int cancelled = 0, open = 0;
  for (int k = 1; k < 600; ++k) {
    PostStation st;
    shell::Session& s0 = *st.s;
    ASSERT_TRUE(ensureKind(s0, {"FD ", "FAKTURA DETAL", "R", "S", "U", "O", "1", "B"}).ok());
    st.item("A", 48, 10.00);  // the receipt issued 2
    st.party(store::kZoArea, "ODB1");
    {
      store::Edit e(s0);
      e.append(st.area(store::kDowodArea))
          .set("R_P", Value("R"))
          .set("S_Z", Value("S"))
          .set("RD", Value("SD "))
          .set("NRD", Value(formatNumber(7)))
          .set("DATA", Value(s0.today()))
          .set("SPZ", Value("G"));
      e.append(st.area(store::kDowArea))
          .set("R_P", Value("R"))
          .set("RD", Value("SD "))
          .set("NRD", Value(formatNumber(7)))
          .set("LP", Value("  1"))
          .set("MAG", Value("1"))
          .set("INDEKS", Value("A       "))
          .set("ILOSC", Value(2.0))
          .set("CENA", Value(12.30))
          .set("NB", Value("B"))
          .set("PODATEK0", Value("23"))
          .set("WARTOSC", Value(24.60))
          .set("PODATEK", Value(4.60));
      ASSERT_TRUE(e.write().ok());
    }
    st.line("A", 2, 12.30, "23", 20.00, 4.60, "B");
    Document d = st.document("FD ", "ODB1", "P", 14);
    d.h.M_ODBIORCA = "SD 7";
    const int rc = killedAtWrite(st, k, [&] {
      auto r = REP_DOW_WITH_D(*st.s, d);
      return r.ok() && *r;
    });
    ASSERT_TRUE(rc == 0 || rc == 9) << "write " << k << " rc " << rc;
    ASSERT_TRUE(restartStation(st)) << k;
    const int fd = live(st.area(store::kDowodArea), "FD ");
    const int sd = live(st.area(store::kDowodArea), "SD-");
    ASSERT_LE(sd, fd) << k;
    rt::table::WorkArea& dowod = st.area(store::kDowodArea);
    ASSERT_TRUE(dowod.setOrder(1).ok() && dowod.seek(Value("SD " + formatNumber(7))).ok());
    ASSERT_TRUE(dowod.found()) << k;
    const bool taken = !rt::trimAll(store::get(dowod, store::dowod::R_RD)).empty();
    EXPECT_EQ(taken, sd == 1) << k;
    (sd ? cancelled : open)++;
    EXPECT_EQ(st.stock("A"), 48 - 2 * fd + 2 * sd) << k;
    for (int area : {store::kAsArea, store::kDowArea, store::kDowodArea, store::kSlowArea})
      EXPECT_TRUE(st.area(area).checkOrders().ok()) << k << " area " << area;
    if (rc == 0) break;
  }
  EXPECT_GT(cancelled, 0);
  EXPECT_GT(open, 1);
}

// An opening balance killed at any write while it closes the previous
// stock or posts itself: its lines are never lost (stored, or back in the
// working table), the closing and the balance each whole, the stock the
// sum of what is stored.
TEST(PostingFollowUpsCrash, KilledOpeningBalanceKeepsItsLines) {
  int posted = 0, back = 0;
  for (int k = 1; k < 600; ++k) {
    PostStation st({"AUTOZBBO.TXT"});
    st.item("A", 7, 9.00);
    st.item("B", 3, 9.00);
    st.line("A", 10, 12.00, "23", 120.00, 0);
    st.line("B", 5, 3.00, "23", 15.00, 0);
    Document d = st.document("BO ", "", "G", 0);
    const int rc = killedAtWrite(st, k, [&] {
      auto r = REP_DOW_WITH_D(*st.s, d);
      return r.ok() && *r;
    });
    ASSERT_TRUE(rc == 0 || rc == 9) << "write " << k << " rc " << rc;
    ASSERT_TRUE(restartStation(st)) << k;
    const int bo = live(st.area(store::kDowodArea), "BO ");
    const int zb = live(st.area(store::kDowodArea), "ZB ");
    ASSERT_LE(bo, 1) << k;
    ASSERT_LE(zb, 1) << k;
    (bo ? posted : back)++;
    EXPECT_EQ(st.ddLines(), bo ? 0 : 2) << k;
    EXPECT_EQ(live(st.area(store::kDowArea), "BO "), 2 * bo) << k;
    EXPECT_EQ(live(st.area(store::kDowArea), "ZB "), 2 * zb) << k;
    EXPECT_EQ(st.stock("A"), 7 - 7 * zb + 10 * bo) << k;
    EXPECT_EQ(st.stock("B"), 3 - 3 * zb + 5 * bo) << k;
    EXPECT_FALSE(st.exists("rob/zbbo01.dbf")) << k;
    for (int area : {store::kAsArea, store::kDowArea, store::kDowodArea, store::kSlowArea})
      EXPECT_TRUE(st.area(area).checkOrders().ok()) << k << " area " << area;
    if (rc == 0) break;
  }
  EXPECT_GT(posted, 1);
  EXPECT_GT(back, 1);
}

}  // namespace
}  // namespace documents
