// A station with the stock table of the period 14\03 open in area 2 as the
// program keeps it (shared, every index attached), items put straight into
// it, and the messages the operator was shown.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>

#include "master/master_testing.h"
#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "store/catalogue.h"
#include "store/net.h"
#include "store/store_testing.h"

namespace master::testing {

struct ItemStation : Station {
  store::testing::Messages messages{*s};

  explicit ItemStation(std::initializer_list<const char*> markers = {"KOD13.TXT"}) {
    for (const char* m : markers) write(m, "");
    shell::Session& ss = *s;
    ss.vars().set(shell::HH, rt::Value(std::string("14\\03")));
    rt::table::WorkArea& f = ss.areas().area(1);
    (void)f.goTop();
    (void)f.lockRecord();
    (void)f.put("BMR", rt::Value("03.14"));
    (void)f.commit();
    (void)f.unlock();
    EXPECT_TRUE(store::createTable(ss, "as"));
    openItems();
  }
  void openItems() {
    shell::Session& ss = *s;
    (void)ss.areas().select(2);
    EXPECT_TRUE(store::NET_USE(ss, store::tablePath(ss, "as"), "as", false, 1));
    if (!std::filesystem::exists(dir / "14/03/as.ntx"))
      EXPECT_TRUE(store::buildIndexes(ss, "as").ok());
    else
      EXPECT_TRUE(store::attachIndexes(ss, "as").ok());
    (void)ss.areas().area(2).setOrder(1);
  }
  // A new start of the program on the same directory.
  void restartItems() {
    restart();
    messages.watch(*s);
    s->vars().set(shell::HH, rt::Value(std::string("14\\03")));
    openItems();
  }
  rt::table::WorkArea& as() { return s->areas().area(2); }

  // Appends an item; values by field name (text or number).
  void item(std::map<std::string, rt::Value> values) {
    rt::table::WorkArea& a = as();
    ASSERT_TRUE(a.appendBlank().ok());
    for (auto& [k, v] : values) {
      rt::Value x = v;
      if (x.isText()) x = rt::Value(rt::fromUtf8(x.text()));
      ASSERT_TRUE(a.put(k, x).ok()) << k;
    }
    ASSERT_TRUE(a.commit().ok());
    (void)a.unlock();
  }
  // The record of mag+indeks read afresh, or null values when absent.
  std::map<std::string, std::string> read(std::string mag, std::string indeks) {
    rt::table::WorkArea a;
    std::map<std::string, std::string> out;
    if (!a.open((dir / "14/03/as.dbf").string()).ok()) return out;
    for ((void)a.goTop(); !a.eof(); (void)a.skip(1)) {
      auto m = a.get("MAG");
      auto i = a.get("INDEKS");
      if (a.deleted() || !m.ok() || !i.ok()) continue;
      if (m->text() != mag || rt::trimRight(i->text()) != indeks) continue;
      for (int f = 0; f < a.fieldCount(); ++f) {
        auto v = a.get(f);
        if (!v.ok()) continue;
        out[std::string(a.field(f).name)] = v->isText()   ? rt::toUtf8(rt::trimRight(v->text()))
                                            : v->isNum()  ? rt::trimAll(rt::strNum(v->num(), 20, 2))
                                            : v->isDate() ? v->date().dtos()
                                                          : "?";
      }
      break;
    }
    return out;
  }
  // Live records of the table (deleted ones left out).
  int live() {
    rt::table::WorkArea a;
    if (!a.open((dir / "14/03/as.dbf").string()).ok()) return -1;
    int n = 0;
    for ((void)a.goTop(); !a.eof(); (void)a.skip(1))
      if (!a.deleted()) ++n;
    return n;
  }
};

// Keys that pass the fields of the rest of an item's form up to the net
// price: name, unit, PKWiU, VAT, average price, group, purchase price,
// margin, certificate, package.
inline constexpr int kToNet = 10;

inline void enters(ItemStation& st, int n) {
  for (int i = 0; i < n; ++i) st.term.pushKey(rt::term::K_ENTER);
}

}  // namespace master::testing
