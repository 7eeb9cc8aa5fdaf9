// A station for the posting tests: the demo tree of documents_testing.h
// with items, parties and working-table lines put as line entry and the
// header leave them, and readers of what posting stored.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "documents/documents_testing.h"
#include "documents/kinds.h"
#include "documents/post.h"
#include "documents/reserve.h"
#include "rt/core/xtext.h"
#include "rt/table/table_testing.h"
#include "store/edit.h"
#include "store/init_dbf.h"
#include "store/views.h"
#include "store/write_repair.h"

namespace documents::testing {

struct PostStation : DocStation {
  using DocStation::DocStation;

  void item(const std::string& indeks, double ilosc, double cena0, double rezerwa0 = 0,
            const std::string& rate = "23") {
    store::Edit e(*s);
    e.append(area(store::kAsArea))
        .set("MAG", rt::Value("1"))
        .set("INDEKS", rt::Value(rt::padRight(indeks, 8)))
        .set("NAZWA", rt::Value("TOWAR " + indeks))
        .set("JM", rt::Value("SZT"))
        .set("PODATEK0", rt::Value(rate))
        .set("ILOSC", rt::Value(ilosc))
        .set("CENA0", rt::Value(cena0))
        .set("REZERWA0", rt::Value(rezerwa0));
    ASSERT_TRUE(e.write().ok());
  }
  void party(int area_no, const std::string& odb) {
    store::Edit e(*s);
    e.append(area(area_no))
        .set("ODB", rt::Value(rt::padRight(odb, 8)))
        .set("NODB", rt::Value("FIRMA " + odb));
    ASSERT_TRUE(e.write().ok());
  }
  // A line as line entry leaves it, its values already priced.
  // `held`: what the line holds reserved (by default its whole quantity,
  // as line entry leaves an issue line).
  void line(const std::string& indeks, double qty, double price, const std::string& rate,
            double wartosc, double podatek, const std::string& nb = "N", double held = -1) {
    rt::table::WorkArea& a = area(store::kDdArea);
    ASSERT_TRUE(a.appendBlank().ok());
    const std::pair<const char*, rt::Value> f[] = {
        {"LP", rt::Value(rt::padLeft(std::to_string(a.recno()), 3))},
        {"MAG", rt::Value("1")},
        {"INDEKS", rt::Value(rt::padRight(indeks, 8))},
        {"NAZWA", rt::Value("TOWAR " + indeks)},
        {"JM", rt::Value("SZT")},
        {"ILOSC", rt::Value(qty)},
        {"CENA", rt::Value(price)},
        {"NB", rt::Value(nb)},
        {"PODATEK0", rt::Value(rate)},
        {"WARTOSC", rt::Value(wartosc)},
        {"PODATEK", rt::Value(podatek)},
        {"BRUTTO", rt::Value(wartosc + podatek)},
        {"REZ_ILOSC", rt::Value(held < 0 ? qty : held)}};
    for (const auto& [name, v] : f) ASSERT_TRUE(a.put(name, v).ok()) << name;
    ASSERT_TRUE(a.commit().ok());
  }
  Document document(const std::string& rd, const std::string& odb, const std::string& spz,
                    double tez) {
    Document d;
    auto k = findKind(*s, rd);
    EXPECT_TRUE(k) << rd;
    if (k) d.kind = *k;
    d.h.M_RD = rt::padRight(rd, 3);
    d.h.M_DATA = s->today();
    d.h.M_MAG = "1";
    d.h.M_ODB = rt::padRight(odb, 8);
    d.h.M_NODB = "FIRMA " + odb;
    d.h.M_SPZ = spz;
    d.h.M_TEZ = tez;
    return d;
  }
  // A numeric field of the record found by `key` on order 1 of `area_no`.
  double num(int area_no, const std::string& key, std::string_view field) {
    rt::table::WorkArea& a = area(area_no);
    EXPECT_TRUE(a.setOrder(1).ok());
    EXPECT_TRUE(a.seek(rt::Value(key)).ok());
    if (!a.found()) return -99999;
    auto v = a.get(field);
    return v.ok() ? v->num() : -99999;
  }
  double stock(const std::string& indeks, std::string_view field = "ILOSC") {
    return num(store::kAsArea, "1" + rt::padRight(indeks, 8), field);
  }
  int ddLines() {
    rt::table::WorkArea& a = area(store::kDdArea);
    int n = 0;
    for (uint32_t r = 1; r <= a.lastRec(); ++r)
      if (a.goTo(r).ok() && !a.deleted()) ++n;
    return n;
  }
};

// Runs `step` in a child process that dies (exit 9) at the k-th write
// through the station's file system; its exit code: 0 when the step went
// through, 1 when it failed, 9 when killed.
template <class Step>
int killedAtWrite(PostStation& st, int k, Step step) {
  rt::table::testing::Child child([&](rt::table::testing::Child&) {
    store::startWriteJournal(*st.s);
    const int base = st.fault.writes();
    st.fault.on_write = [base, k](const std::string&, int n) {
      if (n == base + k) ::_exit(9);
      return rt::Status::Ok();
    };
    return step() ? 0 : 1;
  });
  return child.wait();
}

// The station starting again as the program does: the working table's
// reservations settled before it is made anew, then a posting cut short
// repaired. False when the start failed.
inline bool restartStation(PostStation& st) {
  st.reset();
  store::initDbfHooks(*st.s).beforeNewDd = releaseBeforeNewDd;
  store::initDbfHooks(*st.s).postingRepair = REPAIR_POSTING;
  st.s->vars().set(shell::STACJA, rt::Value(1.0));
  store::startWriteJournal(*st.s);
  st.s->areas().setShowDeleted(false);
  return store::INIT_DBF(*st.s);
}

}  // namespace documents::testing
