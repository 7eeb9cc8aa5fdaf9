// Customer orders stored instead of posted, and orders reduced by the
// purchases and sales that name them, read back from the order tables.
#include "documents/post_orders.h"

#include <gtest/gtest.h>

#include "documents/numbering.h"
#include "documents/post_testing.h"
#include "shell/base/vars.h"
#include "store/tworz.h"

namespace documents {
namespace {

using rt::Value;
using testing::PostStation;

// INDEKS -> ZAMAWIAM of the live lines; empty when the table is gone.
std::map<std::string, double> orderLines(PostStation& st, const std::string& name) {
  // A missing table and a table without live lines both give an empty map, so a test that must
  // tell them apart checks for the file itself, as the last check on the customer order does.
  std::map<std::string, double> out;
  const std::string path = st.s->path(name + ".dbf");
  if (!st.s->fs().exists(path)) return out;
  rt::table::WorkArea a;
  EXPECT_TRUE(a.open(path).ok());
  for (uint32_t r = 1; r <= a.lastRec(); ++r)
    if (a.goTo(r).ok() && !a.deleted())
      out[rt::trimAll(a.get("INDEKS")->text())] = a.get("ZAMAWIAM")->num();
  EXPECT_TRUE(a.close().ok());
  return out;
}

// Follows one order through its whole life: stored with 5 of A and 3 of B, lowered by a first
// sale, and erased by a second.
TEST(PostingOrders, CustomerOrderStoredThenFilledBySales) {
  PostStation st({"FV_ZAL.TXT"});
  shell::Session& s = *st.s;
  ASSERT_TRUE(ensureKind(s, {"ZAM", "ZAMOWIENIE ODBIORCY", "R", "S", "U", "O", "1", "N"}).ok());
  st.item("A", 50, 10.00);
  st.item("B", 50, 10.00);
  st.party(store::kZoArea, "ODB1");
  st.line("A", 5, 12.00, "23", 60.00, 13.80);
  st.line("B", 3, 12.00, "23", 36.00, 8.28);
  Document d = st.document("ZAM", "", "P", 14);
  // Counter and header count are read before posting, because the checks below compare against
  // them: the counter must rise by one and the headers must not change.
  const double counter = d.kind.NRD;
  const uint32_t headers = st.area(store::kDowodArea).lastRec();
  Posted p;
  auto r = REP_DOW_WITH_D(s, d, {}, &p);
  ASSERT_TRUE(r.ok() && *r);
  EXPECT_EQ(findKind(s, "ZAM")->NRD, counter + 1);
  EXPECT_EQ(p.NRD, formatNumber(counter + 1));
  EXPECT_EQ(st.area(store::kDowodArea).lastRec(), headers) << "an order is not a document";
  // Stock stays at the 50 set up above, since an order moves no goods.
  EXPECT_EQ(st.stock("A"), 50);
  EXPECT_EQ(st.ddLines(), 0);
  const std::string table = "ZAMO\\" + rt::trimAll(p.NRD);
  const std::map<std::string, double> ordered{{"A", 5}, {"B", 3}};
  EXPECT_EQ(orderLines(st, table), ordered);

  // A sale naming the order fills what it delivers.
  s.vars().set(shell::M_NR_ZAM, Value(p.NRD));
  // The amounts follow from quantity and price: 5 at 12.00 is 60.00, and 23 percent of that is
  // 13.80.
  st.line("A", 5, 12.00, "23", 60.00, 13.80);
  st.line("B", 1, 12.00, "23", 12.00, 2.76);
  Document fv = st.document("FV ", "ODB1", "P", 14);
  ASSERT_TRUE(*REP_DOW_WITH_D(s, fv));
  // A goes from 5 to 0 and its line is deleted; B goes from 3 to 2.
  const std::map<std::string, double> left{{"B", 2}};
  EXPECT_EQ(orderLines(st, table), left);
  // Takes the last 2 of B, so no live line is left. The order number was set once and serves both
  // sales.
  st.line("B", 2, 12.00, "23", 24.00, 5.52);
  Document fv2 = st.document("FV ", "ODB1", "P", 14);
  ASSERT_TRUE(*REP_DOW_WITH_D(s, fv2));
  EXPECT_FALSE(s.fs().exists(s.path(table + ".dbf"))) << "an order filled is erased";
}

// Covers the purchase side, where the order lies in ZAMD and lines are matched by item and not by
// barcode.
TEST(PostingOrders, PurchaseReducesTheSupplierOrder) {
  PostStation st;
  shell::Session& s = *st.s;
  st.item("A", 0, 10.00);
  st.item("B", 0, 10.00);
  st.party(store::areaOf("zd"), "DOST1");
  std::filesystem::create_directories(st.dir / "zamd");
  // Just the three fields that the reduction by item reads or writes.
  ASSERT_TRUE(store::TWORZ(s, "ZAMD\\77,MAG,C,1,0,INDEKS,C,8,0,ZAMAWIAM,N,12,3"));
  {
    rt::table::WorkArea a;
    ASSERT_TRUE(a.open(s.path("ZAMD\\77.dbf")).ok());
    for (const auto& [i, q] : {std::pair{"A", 10.0}, {"B", 4.0}}) {
      ASSERT_TRUE(a.appendBlank().ok());
      ASSERT_TRUE(a.put("MAG", Value("1")).ok());
      ASSERT_TRUE(a.put("INDEKS", Value(i)).ok());
      ASSERT_TRUE(a.put("ZAMAWIAM", Value(q)).ok());
    }
    ASSERT_TRUE(a.commit().ok() && a.close().ok());
  }
  // Padded to eight characters like a stored number; orderTable trims it to find ZAMD\77.
  s.vars().set(shell::M_NR_ZAM, Value("      77"));
  st.line("A", 4, 9.00, "23", 36.00, 8.28);
  Document pz = st.document("PZ ", "DOST1", "P", 7);
  ASSERT_TRUE(*REP_DOW_WITH_D(s, pz));
  // A receipt for 4 of A lowers 10 to 6, and B, which is not on the receipt, keeps its 4.
  const std::map<std::string, double> left{{"A", 6}, {"B", 4}};
  EXPECT_EQ(orderLines(st, "ZAMD\\77"), left);
}

}  // namespace
}  // namespace documents
