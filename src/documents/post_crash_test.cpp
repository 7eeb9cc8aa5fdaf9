// A posting killed at every one of its writes in turn, then the station
// started again: the document is posted exactly once or back in the
// working table untouched, and every index still agrees with its table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>

#include "documents/numbering.h"
#include "documents/post.h"
#include "documents/post_journal.h"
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

void invoice(PostStation& st) {
  st.item("A", 50, 10.00, 3);
  st.item("B", 100, 12.00, 7, " 8");
  st.item("C", 30, 17.60, 12);
  st.party(store::kZoArea, "ODB1");
  st.line("A", 3, 12.50, "23", 37.50, 8.63);
  st.line("B", 7, 35.11, " 8", 245.77, 19.66);
  st.line("C", 12, 17.28, "23", 207.36, 47.69);
}

int liveCount(rt::table::WorkArea& a, const std::string& rd, const std::string& nrd) {
  int n = 0;
  for (uint32_t r = 1; r <= a.lastRec(); ++r) {
    if (!a.goTo(r).ok() || a.deleted()) continue;
    auto k = a.get("RD");
    auto m = a.get("NRD");
    if (k.ok() && m.ok() && k->text() == rd && m->text() == nrd) ++n;
  }
  return n;
}

TEST(PostingCrash, KilledAtAnyWriteThePostingIsWholeOrAbsent) {
  int posted = 0, absent = 0;
  for (int k = 1; k < 400; ++k) {
    PostStation st;
    invoice(st);
    Document d = st.document("FV ", "ODB1", "P", 14);
    for (const char* i : {"A       ", "B       ", "C       "}) d.reserve("1", i, 100);
    const double counter = d.kind.NRD;
    const std::string nrd = formatNumber(counter + 1);
    const int rc = killedAtWrite(st, k, [&] {
      auto r = REP_DOW_WITH_D(*st.s, d);
      return r.ok() && *r;
    });
    ASSERT_TRUE(rc == 0 || rc == 9) << "write " << k << " rc " << rc;
    // The station starts again.
    // As the program starts: the working table's reservations are settled
    // before it is recreated, then the posting is repaired.
    ASSERT_TRUE(restartStation(st)) << k;
    shell::Session& s = *st.s;
    EXPECT_FALSE(s.fs().exists(postingJournalPath(s))) << k;
    EXPECT_FALSE(s.fs().exists(postingCopyPath(s))) << k;
    const int headers = liveCount(st.area(store::kDowodArea), "FV ", nrd);
    ASSERT_LE(headers, 1) << k;
    const bool done = headers == 1;
    (done ? posted : absent)++;
    const int lines = liveCount(st.area(store::kDowArea), "FV ", nrd);
    const int items = liveCount(st.area(store::kFaNArea), "FV ", nrd);
    EXPECT_EQ(lines, done ? 3 : 0) << k;
    EXPECT_EQ(items, done ? 1 : 0) << k;
    EXPECT_EQ(st.ddLines(), done ? 0 : 3) << k;
    double held_on_lines = 0;
    rt::table::WorkArea& dd = st.area(store::kDdArea);
    for (uint32_t r = 1; r <= dd.lastRec(); ++r)
      if (dd.goTo(r).ok() && !dd.deleted()) held_on_lines += dd.get("REZ_ILOSC")->num();
    EXPECT_EQ(held_on_lines, done ? 0 : 3 + 7 + 12) << "lines given back still hold theirs " << k;
    EXPECT_EQ(findKind(s, "FV ")->NRD, counter + (done ? 1 : 0)) << k;
    struct Stock {
      const char* indeks;
      double opening, issued, held;
    };
    const Stock stock[] = {{"A", 50, 3, 3}, {"B", 100, 7, 7}, {"C", 30, 12, 12}};
    for (const Stock& i : stock) {
      EXPECT_EQ(st.stock(i.indeks), i.opening - (done ? i.issued : 0)) << k << i.indeks;
      EXPECT_EQ(st.stock(i.indeks, "REZERWA0"), done ? 0 : i.held) << k << i.indeks;
    }
    EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), done ? 566.61 : 0) << k;
    for (int area : {store::kAsArea, store::kZoArea, store::kDowArea, store::kDowodArea,
                     store::kFaNArea, store::kSlowArea})
      EXPECT_TRUE(st.area(area).checkOrders().ok()) << k << " area " << area;
    if (rc == 0) break;  // k passed the last write: the posting ran whole
  }
  // Both outcomes were met: the kills fell before and after the list.
  EXPECT_GT(posted, 1);
  EXPECT_GT(absent, 1);
  std::cout << "killed postings: " << posted << " completed at start, " << absent
            << " given back to the working table\n";
}

// The same for an invoice of a goods issue note: the note leaves the books
// with the invoice or stays with it, its stock counted once either way.
TEST(PostingCrash, KilledInvoicingANoteTheNoteGoesWithTheInvoice) {
  int posted = 0, absent = 0;
  for (int k = 1; k < 400; ++k) {
    PostStation st;
    st.item("A", 47, 10.00);  // the note issued 3
    st.party(store::kZoArea, "ODB1");
    {
      store::Edit e(*st.s);
      e.append(st.area(store::kDowodArea))
          .set("R_P", Value("R"))
          .set("RD", Value("WZ "))
          .set("NRD", Value(formatNumber(12)))
          .set("ODB", Value("ODB1    "));
      e.append(st.area(store::kDowArea))
          .set("R_P", Value("R"))
          .set("RD", Value("WZ "))
          .set("NRD", Value(formatNumber(12)))
          .set("LP", Value("  1"))
          .set("MAG", Value("1"))
          .set("INDEKS", Value("A       "))
          .set("ILOSC", Value(3.0));
      ASSERT_TRUE(e.write().ok());
    }
    st.line("A", 3, 12.50, "23", 37.50, 8.63);
    Document d = st.document("FV ", "ODB1", "P", 14);
    d.addNote({"WZ ", formatNumber(12), "ODB1    ", "14\\03"});
    const std::string nrd = formatNumber(d.kind.NRD + 1);
    const int rc = killedAtWrite(st, k, [&] {
      auto r = REP_DOW_WITH_D(*st.s, d);
      return r.ok() && *r;
    });
    ASSERT_TRUE(rc == 0 || rc == 9) << "write " << k << " rc " << rc;
    // As the program starts: the working table's reservations are settled
    // before it is recreated, then the posting is repaired.
    ASSERT_TRUE(restartStation(st)) << k;
    const bool done = liveCount(st.area(store::kDowodArea), "FV ", nrd) == 1;
    (done ? posted : absent)++;
    EXPECT_EQ(liveCount(st.area(store::kDowodArea), "WZ ", formatNumber(12)), done ? 0 : 1) << k;
    EXPECT_EQ(liveCount(st.area(store::kDowArea), "WZ ", formatNumber(12)), done ? 0 : 1) << k;
    EXPECT_EQ(st.stock("A"), 47) << k;
    EXPECT_EQ(st.ddLines(), done ? 0 : 1) << k;
    for (int area : {store::kAsArea, store::kDowArea, store::kDowodArea, store::kFaNArea})
      EXPECT_TRUE(st.area(area).checkOrders().ok()) << k << " area " << area;
    if (rc == 0) break;
  }
  EXPECT_GT(posted, 1);
  EXPECT_GT(absent, 1);
}

}  // namespace
}  // namespace documents
