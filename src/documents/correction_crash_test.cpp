// A correction killed at every one of its writes in turn (the loading and
// undoing of the stored invoice, the change of a line, the posting of the
// corrected document), then the station started again: the invoice is
// stored exactly once, as it was or as corrected, and never undone twice;
// stock, reservations, the settlement item and the party's turnover agree
// with the stored lines, and every index with its table.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <iostream>
#include <random>

#include "documents/correction.h"
#include "documents/correction_journal.h"
#include "documents/correction_testing.h"
#include "documents/post_journal.h"
#include "documents/reserve.h"
#include "rt/term/keys.h"
#include "shell/base/vars.h"
#include "store/init_dbf.h"
#include "store/store_testing.h"
#include "store/write_repair.h"

namespace documents {
namespace {

using rt::Value;
using store::testing::Child;
using testing::CorrectionStation;

// The stored quantity of the item's line, 0 without one.
double storedQuantity(CorrectionStation& st, const std::string& indeks) {
  rt::table::WorkArea& dow = st.area(store::kDowArea);
  for (uint32_t r = 1; r <= dow.lastRec(); ++r)
    if (dow.goTo(r).ok() && !dow.deleted() && rt::table::text(dow, "NRD") == st.nrd &&
        rt::trimAll(rt::table::text(dow, "INDEKS")) == indeks)
      return rt::table::number(dow, "ILOSC");
  return 0;
}

// The station started again as the program starts, then every check:
// one stored invoice, its stock, reservations, settlement item and
// turnover in agreement with its stored lines, every index whole.
void restartAndCheck(CorrectionStation& st, int k) {
  // The station starts again, as the program does.
  st.reset();
  shell::Session& s = *st.s;
  st.messages.watch(s);
  store::initDbfHooks(s).beforeNewDd = releaseBeforeNewDd;
  store::initDbfHooks(s).postingRepair = repairAtStart;
  s.vars().set(shell::STACJA, Value(1.0));
  store::startWriteJournal(s);
  s.areas().setShowDeleted(false);
  // The offer of the document undone: store it again.
  st.term.pushKey('T');
  ASSERT_TRUE(store::INIT_DBF(s)) << k;
  EXPECT_FALSE(correctionPending(s)) << k;
  EXPECT_FALSE(s.fs().exists(postingJournalPath(s))) << k;
  ASSERT_EQ(st.live(store::kDowodArea), 1) << "write " << k;
  ASSERT_EQ(st.live(store::kDowArea), 2) << k;
  ASSERT_EQ(st.live(store::kFaNArea), 1) << k;
  EXPECT_EQ(st.ddLines(), 0) << k;
  const double a = storedQuantity(st, "A");
  ASSERT_TRUE(a == 3 || a == 2) << k << " A " << a;
  EXPECT_EQ(storedQuantity(st, "B"), 7) << k;
  struct Stock {
    const char* indeks;
    double opening, issued;
  };
  for (const Stock& i : {Stock{"A", 50, a}, Stock{"B", 100, 7}}) {
    EXPECT_EQ(st.stock(i.indeks), i.opening - i.issued) << k << i.indeks;
    EXPECT_EQ(st.stock(i.indeks, "B_R_I"), i.issued) << k << i.indeks;
    EXPECT_EQ(st.stock(i.indeks, "REZERWA0"), 0) << k << i.indeks;
  }
  const double value = a == 3 ? 311.56 : 296.18;
  EXPECT_DOUBLE_EQ(st.num(store::kFaNArea, "FV " + st.nrd, "OBWN"), value) << k;
  EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), st.itemsOf("ODB1", "OBWN")) << k;
  EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), value) << k;
  for (int area : {store::kAsArea, store::kZoArea, store::kDowArea, store::kDowodArea,
                   store::kFaNArea, store::kSlowArea})
    EXPECT_TRUE(st.area(area).checkOrders().ok()) << k << " area " << area;
}

TEST(CorrectionCrash, KilledAtAnyWriteTheInvoiceStandsOnceAndIsUndoneOnce) {
  int untouched = 0, stored_at_start = 0, corrected = 0;
  for (int k = 1; k < 600; ++k) {
    CorrectionStation st;
    Document d = st.stored(Mode::kCorrect);
    Child child([&](Child&) {
      store::startWriteJournal(*st.s);
      const int base = st.fault.writes();
      st.fault.on_write = [base, k](const std::string&, int n) {
        if (n == base + k) ::_exit(9);
        return rt::Status::Ok();
      };
      auto r = REP_D_WITH_DOW(*st.s, d);
      if (!r.ok() || !*r) return 1;
      st.changeQuantity("A", 2, 25.00, 5.75);
      auto p = REP_DOW_WITH_D(*st.s, d);
      return p.ok() && *p ? 0 : 1;
    });
    const int rc = child.wait();
    ASSERT_TRUE(rc == 0 || rc == 9) << "write " << k << " rc " << rc;
    restartAndCheck(st, k);
    if (::testing::Test::HasFatalFailure()) return;
    const double a = storedQuantity(st, "A");
    rt::table::WorkArea& dowod = st.area(store::kDowodArea);
    ASSERT_TRUE(dowod.setOrder(1).ok());
    ASSERT_TRUE(dowod.seek(Value("FV " + st.nrd)).ok());
    const std::string zap = rt::table::text(dowod, "ZAP");
    if (zap != "2")
      ++untouched;
    else if (a == 3)
      ++stored_at_start;
    else
      ++corrected;
    if (rc == 0) break;  // k passed the last write: the correction ran whole
  }
  // The kills fell before the undoing, inside it and in the posting.
  EXPECT_GT(untouched, 0);
  EXPECT_GT(stored_at_start, 0);
  EXPECT_GT(corrected, 0);
  std::cout << "killed corrections: " << untouched << " left the invoice untouched, "
            << stored_at_start << " stored it again at start, " << corrected
            << " stored the corrected one\n";
}

// Corrections one after another, A between 3 and 2, killed by SIGKILL
// after a random time: whatever the moment, the start finds the invoice
// stored once and its books in agreement.
TEST(CorrectionCrash, SigkilledAtRandomMomentsTheBooksAgree) {
  std::mt19937 rnd(20140305);
  for (int run = 0; run < 30; ++run) {
    CorrectionStation st;
    Child child([&](Child& ch) {
      store::startWriteJournal(*st.s);
      ch.send('r');
      for (int n = 0;; ++n) {
        Document d = st.stored(Mode::kCorrect);
        auto r = REP_D_WITH_DOW(*st.s, d);
        if (!r.ok() || !*r) return 1;
        if (n % 2 == 0)
          st.changeQuantity("A", 2, 25.00, 5.75);
        else
          st.changeQuantity("A", 3, 37.50, 8.63);
        auto p = REP_DOW_WITH_D(*st.s, d);
        if (!p.ok() || !*p) return 2;
      }
    });
    ASSERT_EQ(child.receive(), 'r');
    const timespec pause{0, static_cast<long>(rnd() % 40'000'000)};
    ::nanosleep(&pause, nullptr);
    child.kill(SIGKILL);
    const int rc = child.wait();
    ASSERT_EQ(rc, 128 + SIGKILL) << "run " << run << " ended by itself";
    restartAndCheck(st, run);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace documents
