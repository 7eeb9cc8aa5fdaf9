// The settlement replay over a real next month: documents posted again,
// journal batches replayed, balanced or not, whole or broken.
#include "settlements/replay.h"

#include <gtest/gtest.h>

#include "rt/core/xtext.h"
#include "store/closing.h"
#include "store/reindex_testing.h"

namespace settlements {
namespace {

using store::testing::Row;
using store::testing::Tree;

rt::Value C(const char* s) { return rt::Value(std::string(s)); }
rt::Value N(double x) { return rt::Value(x); }
rt::Value D(int d) { return rt::Value(rt::Date::fromYmd(2014, 4, d)); }

Row doc(const char* rd, const char* nrd, const char* r_p, const char* s_z, const char* mag,
        const char* spz, int day, double netto, double vat, double kwota) {
  return {{"RD", C(rd)},    {"NRD", C(nrd)},     {"R_P", C(r_p)}, {"S_Z", C(s_z)},
          {"MAG", C(mag)},  {"SPZ", C(spz)},     {"KTO", C("O")}, {"ODB", C("K1")},
          {"DATA", D(day)}, {"NETTO", N(netto)}, {"VAT", N(vat)}, {"KWOTA", N(kwota)}};
}

Row entry(const char* stamp, const char* rd, const char* nrd, const char* mag, int day, double wn,
          double ma) {
  return {{"RD", C(rd)},     {"NRD", C(nrd)},     {"MAG", C(mag)}, {"KTO", C("O")},
          {"ODB", C("K1")},  {"DATA", D(day)},    {"OBWN", N(wn)}, {"OBMA", N(ma)},
          {"R_DATA", D(20)}, {"R_CZAS", C(stamp)}};
}

TEST(SettlementReplay, PostsTheDocumentsAgainAndReplaysOnlyWholeBalancedBatches) {
  Tree t(17, "04.14");
  t.period("14\\04");
  t.put("zo", {{{"ODB", C("K1")}, {"NODB", C("STARA")}, {"OBWN", N(100)}}});
  store::testing::spit(t.dir.file("14/04/zo_.dbf"),
                       store::testing::slurp(t.dir.file("14/04/zo.dbf")));
  {
    rt::table::WorkArea bak;
    ASSERT_TRUE(bak.open(t.dir.file("14/04/zo_.dbf"), {}, rt::table::Share::kExclusive).ok());
    ASSERT_TRUE(bak.zap().ok());
    for (const Row& r : std::vector<Row>{{{"ODB", C("K1")}, {"NODB", C("NOWA NAZWA")}},
                                         {{"ODB", C("K2")}, {"NODB", C("K DWA")}}}) {
      ASSERT_TRUE(bak.appendBlank().ok());
      for (const auto& [f, v] : r) ASSERT_TRUE(bak.put(f, v).ok());
    }
    ASSERT_TRUE(bak.close().ok());
  }
  t.put("fa_n", {{{"ODB", C("K1")},
                  {"RD", C("FV ")},
                  {"NRD", C("       1")},
                  {"KTO", C("O")},
                  {"MAG", C("1")},
                  {"DATA", rt::Value(rt::Date::fromYmd(2014, 3, 5))},
                  {"OBWN", N(100)}}});
  t.put("dowod", {doc("FV ", "       5", "R", "S", "1", "P", 2, 100, 23, 0),
                  doc("FV ", "       6", "R", "S", "1", "G", 3, 10, 2.3, 12.3),
                  doc("KP ", "       1", "P", " ", "0", "G", 4, 0, 0, 123),
                  doc("KP ", "       3", "P", " ", "0", "G", 6, 0, 0, 30)});
  t.put("fa_nx", {
                     // Balanced and whole: settled again.
                     entry("10:00:00", "FV ", "       5", "1", 2, 123, 0),
                     entry("10:00:00", "KP ", "       1", "0", 4, 0, 123),
                     // Off by a grosz: left as it is.
                     entry("11:00:00", "FV ", "       1", "1", 5, 100, 0),
                     entry("11:00:00", "KP ", "       2", "0", 5, 0, 99.99),
                     // Its invoice is gone: dropped, the payment stays open.
                     entry("12:00:00", "FV ", "       9", "1", 6, 30, 0),
                     entry("12:00:00", "KP ", "       3", "0", 6, 0, 30),
                 });
  t.holdCompany();
  ASSERT_TRUE(ZO_FN_KOR(t.session));
  t.session.areas().closeAll();
  const auto fa = t.rows("fa_n", {"RD", "NRD", "OBWN", "OBMA"});
  ASSERT_EQ(fa.size(), 2u) << ::testing::PrintToString(fa.size());
  EXPECT_EQ(fa[0].at("NRD").text(), "       1");
  EXPECT_DOUBLE_EQ(fa[0].at("OBWN").num(), 100);
  EXPECT_EQ(fa[1].at("RD").text(), "KP ");
  EXPECT_EQ(fa[1].at("NRD").text(), "       3");
  EXPECT_DOUBLE_EQ(fa[1].at("OBMA").num(), 30);
  EXPECT_EQ(t.rows("fa_nx", {"NRD"}).size(), 4u);
  const auto zo = t.rows("zo", {"ODB", "NODB", "OBWN", "OBMA"});
  ASSERT_EQ(zo.size(), 2u);
  EXPECT_EQ(rt::trimRight(zo[0].at("NODB").text()), "NOWA NAZWA");
  EXPECT_DOUBLE_EQ(zo[0].at("OBWN").num(), 100);
  EXPECT_DOUBLE_EQ(zo[0].at("OBMA").num(), 30);
  EXPECT_EQ(rt::trimRight(zo[1].at("ODB").text()), "K2");
  EXPECT_FALSE(rt::io::Fs::real().exists(t.dir.file("14/04/zo_.dbf")));
}

TEST(SettlementReplay, WhatAHeaderPostsToTheSettlements) {
  auto hd = [](const char* r_p, const char* s_z, const char* rd, const char* mag, const char* odb,
               const char* spz, double netto, double vat, double kwota) {
    Header h;
    h.r_p = r_p;
    h.s_z = s_z;
    h.rd = rd;
    h.nrd = "        ";
    h.mag = mag;
    h.kto = "O";
    h.odb = odb;
    h.spz = spz;
    h.netto = netto;
    h.vat = vat;
    h.kwota = kwota;
    return h;
  };
  struct Case {
    const char* what;
    Header h;
    bool post;
    double item_wn, item_ma;
  } cases[] = {
      {"cash sale", hd("R", "S", "FV ", "1", "K1", "G", 10, 2.3, 0), false, 0, 0},
      {"transfer sale", hd("R", "S", "FV ", "1", "K1", "P", 10, 2.3, 0), true, 12.3, 0},
      {"purchase", hd("P", "Z", "FZ ", "1", "D1", "P", 10, 2.3, 0), true, 0, 12.3},
      {"cash in", hd("P", " ", "KP ", "0", "K1", "G", 0, 0, 5), true, 0, 5},
      {"no party", hd("R", "S", "FV ", "1", "        ", "P", 1, 0, 0), false, 0, 0},
  };
  for (const Case& c : cases) {
    const Posting p = settlementOf(c.h, false, false);
    EXPECT_EQ(p.post, c.post) << c.what;
    EXPECT_DOUBLE_EQ(p.item_wn, c.item_wn) << c.what;
    EXPECT_DOUBLE_EQ(p.item_ma, c.item_ma) << c.what;
  }
  EXPECT_EQ(settlementOf(cases[4].h, false, false).message,
            "Spz<>G a brak odb. w katalogu: FV         ");
}

TEST(SettlementReplay, ClosingAMonthAgainMovesNoBalanceItsDocumentsDidNotMove) {
  Tree t;
  t.period();
  t.put("zo", {{{"ODB", C("K1")}, {"NODB", C("KLIENT")}}});
  t.put("fa_n", {{{"ODB", C("K1")}, {"RD", C("FV ")}, {"NRD", C("       1")}, {"KTO", C("O")},
                  {"MAG", C("1")}, {"DATA", rt::Value(rt::Date::fromYmd(2014, 3, 5))},
                  {"OBWN", N(100)}}});
  store::closingHooks(t.session).ZO_FN_KOR = ZO_FN_KOR;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    {
      rt::table::WorkArea f;
      ASSERT_TRUE(f.open(t.dir.file("firma.dbf"), {}, rt::table::Share::kExclusive).ok());
      ASSERT_TRUE(f.put("BMR", C("03.14")).ok());
      ASSERT_TRUE(f.close().ok());
    }
    t.holdCompany();
    ASSERT_TRUE(store::M_CLOSE(t.session, true));
    t.session.areas().closeAll();
    t.session.vars().set(shell::HH, "14\\04");
    const auto zo = t.rows("zo", {"OBWN", "OBMA"});
    ASSERT_EQ(zo.size(), 1u);
    EXPECT_DOUBLE_EQ(zo[0].at("OBWN").num(), 100);
    EXPECT_DOUBLE_EQ(zo[0].at("OBMA").num(), 0);
    EXPECT_EQ(t.rows("fa_n", {"NRD"}).size(), 1u);
    t.session.vars().set(shell::HH, "14\\03");
  }
}

}  // namespace
}  // namespace settlements
