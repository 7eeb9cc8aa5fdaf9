// A station for the pricing tests: the stock table of 14\03 in area 2, the
// kind table of the period, and the station's working table open in area 4
// as line entry keeps it, with the pricing routines registered.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/pricing_session.h"
#include "master/items_testing.h"
#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
#include "store/catalogue.h"
#include "store/names.h"
#include "store/net.h"

namespace documents::testing {

struct PricingStation : master::testing::ItemStation {
  PricingStation() {
    shell::Session& ss = *s;
    EXPECT_TRUE(store::createTable(ss, "slow"));
    EXPECT_TRUE(store::createTable(ss, "dd"));
    (void)ss.areas().select(store::kDdArea);
    EXPECT_TRUE(store::NET_USE(ss, store::tablePath(ss, "dd"), "dd", true, 1));
    registerPricing(ss.routines());
  }
  rt::table::WorkArea& dd() { return s->areas().area(store::kDdArea); }

  void kind(std::string rd, std::string opis, std::string rp, std::string sz, std::string cuv,
            std::string nb) {
    rt::table::WorkArea a;
    ASSERT_TRUE(a.open(s->path(store::tablePath(*s, "slow") + ".dbf")).ok());
    ASSERT_TRUE(a.appendBlank().ok());
    const std::pair<const char*, std::string> f[] = {{"RD", rd},  {"OPIS", opis}, {"R_P", rp},
                                                     {"S_Z", sz}, {"CUV", cuv},   {"NB", nb}};
    for (const auto& [name, v] : f) ASSERT_TRUE(a.put(name, rt::Value(v)).ok()) << name;
    ASSERT_TRUE(a.commit().ok());
  }
  void item(std::string mag, std::string indeks, double cena, double cena2, std::string rate,
            double cena0 = 0, double cenam = 0) {
    ItemStation::item({{"MAG", rt::Value(mag)},
                       {"INDEKS", rt::Value(indeks)},
                       {"NAZWA", rt::Value("TOWAR " + indeks)},
                       {"JM", rt::Value("SZT")},
                       {"CENA", rt::Value(cena)},
                       {"CENA2", rt::Value(cena2)},
                       {"CENA0", rt::Value(cena0)},
                       {"CENAM", rt::Value(cenam)},
                       {"PODATEK0", rt::Value(rate)}});
  }
  // Appends a line to the working table and stands on it.
  void line(std::string mag, std::string indeks, double qty, double price, std::string rate) {
    rt::table::WorkArea& a = dd();
    ASSERT_TRUE(a.appendBlank().ok());
    const std::string lp = rt::padLeft(std::to_string(a.recno()), 3);
    ASSERT_TRUE(a.put("LP", rt::Value(lp)).ok());
    ASSERT_TRUE(a.put("MAG", rt::Value(mag)).ok());
    ASSERT_TRUE(a.put("INDEKS", rt::Value(indeks)).ok());
    ASSERT_TRUE(a.put("ILOSC", rt::Value(qty)).ok());
    ASSERT_TRUE(a.put("CENA", rt::Value(price)).ok());
    ASSERT_TRUE(a.put("PODATEK0", rt::Value(rate)).ok());
    ASSERT_TRUE(a.commit().ok());
  }
  // A customer with a purchase counter, the register open in area 3 with its index.
  void customer(std::string odb, double ilosc) {
    shell::Session& ss = *s;
    EXPECT_TRUE(store::createTable(ss, "zo"));
    {
      rt::table::WorkArea a;
      ASSERT_TRUE(a.open(ss.path(store::tablePath(ss, "zo") + ".dbf")).ok());
      ASSERT_TRUE(a.appendBlank().ok());
      ASSERT_TRUE(a.put("ODB", rt::Value(odb)).ok());
      ASSERT_TRUE(a.put("ILOSC", rt::Value(ilosc)).ok());
      ASSERT_TRUE(a.commit().ok());
    }
    (void)ss.areas().select(store::kZoArea);
    ASSERT_TRUE(store::NET_USE(ss, store::tablePath(ss, "zo"), "zo", false, 1));
    ASSERT_TRUE(store::buildIndexes(ss, "zo").ok());
    ASSERT_TRUE(ss.areas().area(store::kZoArea).goBottom().ok());  // not on the customer
  }
  rt::Value call(std::string_view name, std::vector<rt::Value> args = {}) {
    auto r = s->routines().call(*s, name, args);
    EXPECT_TRUE(r.ok()) << name;
    return r.ok() ? *r : rt::Value();
  }
  // A field of the working table's record as committed (the station holds
  // the table alone, as line entry does, so no second reader may open it).
  std::string stored(uint32_t rec, std::string_view field) {
    rt::table::WorkArea& a = dd();
    EXPECT_TRUE(a.commit().ok());
    const uint32_t at = a.recno();
    if (!a.goTo(rec).ok()) return "<no record>";
    const int i = a.fieldIndex(field);
    std::string out = i < 0 ? "<no field>" : rt::trimAll(a.table()->raw(i));
    EXPECT_TRUE(a.goTo(at).ok());
    return out;
  }
  std::string screenRow(int row) { return term.rowText(row); }
};

}  // namespace documents::testing
