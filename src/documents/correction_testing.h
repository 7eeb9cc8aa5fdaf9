// A posted invoice for the correction tests: items A and B on stock, the
// customer ODB1, the invoice A x3 + B x7 paid by transfer in 14 days
// stored as posting leaves it, and the stored document taken back into a
// Document as the header screen does.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "documents/header.h"
#include "documents/numbering.h"
#include "documents/post.h"
#include "documents/post_testing.h"
#include "documents/reserve.h"
#include "rt/table/fields.h"
#include "store/edit.h"

namespace documents::testing {

struct CorrectionStation : PostStation {
  std::string nrd;  // the stored invoice's number

  CorrectionStation() {
    item("A", 50, 10.00, 3);
    item("B", 100, 12.00, 7, " 8");
    party(store::kZoArea, "ODB1");
    line("A", 3, 12.50, "23", 37.50, 8.63);
    line("B", 7, 35.11, " 8", 245.77, 19.66);
    Document d = document("FV ", "ODB1", "P", 14);
    auto r = REP_DOW_WITH_D(*s, d);
    EXPECT_TRUE(r.ok() && *r) << (messages.shown.empty() ? "" : messages.shown.back());
    nrd = d.h.M_NRD;
  }
  // The stored document as the loop hands it to the loading.
  Document stored(Mode mode, const std::string& rd = "FV ", std::string number = {}) {
    if (number.empty()) number = nrd;
    Document d;
    d.mode = mode;
    if (auto k = findKind(*s, rd)) d.kind = *k;
    d.h.M_RD = rt::padRight(rd, 3);
    d.h.M_NRD = number;
    rt::table::WorkArea& a = area(store::kDowodArea);
    EXPECT_TRUE(a.setOrder(1).ok());
    EXPECT_TRUE(a.seek(rt::Value(d.h.M_RD + number)).ok());
    EXPECT_TRUE(PELNY_NAG(*s, d));
    return d;
  }
  // Line entry changes the quantity of the item's line: its reservation
  // follows, then its values.
  void changeQuantity(const std::string& indeks, double qty, double wartosc, double podatek) {
    rt::table::WorkArea& dd = area(store::kDdArea);
    for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
      ASSERT_TRUE(dd.goTo(r).ok());
      if (dd.deleted() || rt::trimAll(rt::table::text(dd, "INDEKS")) != indeks) continue;
      ASSERT_TRUE(holdOnLine(*s, qty).ok());
      ASSERT_TRUE(dd.goTo(r).ok());
      ASSERT_TRUE(store::putFields(dd, {{"ILOSC", rt::Value(qty)},
                                        {"WARTOSC", rt::Value(wartosc)},
                                        {"PODATEK", rt::Value(podatek)},
                                        {"BRUTTO", rt::Value(wartosc + podatek)}})
                      .ok());
      return;
    }
    FAIL() << "no line of " << indeks;
  }
  // Live records of the document in a table.
  int live(int area_no, const std::string& rd = "FV ", std::string number = {}) {
    if (number.empty()) number = nrd;
    rt::table::WorkArea& a = area(area_no);
    int n = 0;
    for (uint32_t r = 1; r <= a.lastRec(); ++r) {
      if (!a.goTo(r).ok() || a.deleted()) continue;
      if (rt::table::text(a, "RD") == rt::padRight(rd, 3) && rt::table::text(a, "NRD") == number)
        ++n;
    }
    return n;
  }
  // The sum of the live settlement items of the party.
  double itemsOf(const std::string& odb, std::string_view field) {
    rt::table::WorkArea& a = area(store::kFaNArea);
    double sum = 0;
    for (uint32_t r = 1; r <= a.lastRec(); ++r)
      if (a.goTo(r).ok() && !a.deleted() && rt::trimAll(rt::table::text(a, "ODB")) == odb)
        sum += rt::table::number(a, field);
    return sum;
  }
};

}  // namespace documents::testing
