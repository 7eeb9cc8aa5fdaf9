// The cash accounts a closing carries: the balances of the home currency
// and of every currency account from the month's cash documents, vouchers
// taken in left out, the accounts rebuilt to keep their balance when
// "WAL.DBF" asks for it, and the turnovers rolled on without J_TOCZ_KAS.
#include "store/closing_cash.h"

#include <gtest/gtest.h>

#include <map>

#include "rt/core/xtext.h"
#include "store/reindex_testing.h"

namespace store {
namespace {

using testing::Row;
using testing::Tree;

rt::Value C(const char* s) { return rt::Value(std::string(s)); }
rt::Value N(double x) { return rt::Value(x); }

Row doc(const char* rd, const char* r_p, const char* s_z, const char* mag, const char* spz,
        double kwota, const char* waluta, double b100 = 0) {
  return {{"RD", C(rd)},   {"R_P", C(r_p)},     {"S_Z", C(s_z)},       {"MAG", C(mag)},
          {"SPZ", C(spz)}, {"KWOTA", N(kwota)}, {"WALUTA", C(waluta)}, {"B100", N(b100)}};
}

TEST(ClosingCash, BalancesOfEveryCashAccountGoIntoTheNextMonth) {
  struct Case {
    const char* what;
    bool tocz, wal;
    double lk_wn;
    // account -> BOWN, OBNAWN, OBWN in the next month
    std::map<std::string, std::vector<double>> after;
  };
  const Case cases[] = {
      {"cash goes on, currency accounts",
       true,
       true,
       1254,
       {{"100", {0, 0, 1254}}, {"EUR", {0, 0, 150}}, {"USD", {0, 0, 40}}}},
      {"cash goes on, home account only",
       true,
       false,
       1254,
       {{"100", {0, 0, 1254}}, {"EUR", {50, 0, 0}}}},
      {"turnovers rolled on", false, false, 0, {{"100", {1000, 30, 4}}, {"EUR", {50, 0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t;
    testing::spit(t.dir.file("BONY.TXT"), "");
    t.period();
    if (c.wal) testing::spit(t.dir.file("WAL.DBF"), "");
    t.session.vars().set(shell::M_RD_POMIN, C(",KW,"));
    t.put("pk", {{{"NRKON", C(" 100")}, {"BOWN", N(1000)}, {"OBWN", N(30)}, {"POWN", N(4)}},
                 {{"NRKON", C("EUR")}, {"BOWN", N(50)}}});
    t.put("dowod",
          {
              doc("FV ", "R", "S", "1", "G", 500, "", 2),  // 200.00 in vouchers
              doc("FV ", "R", "S", "1", "G", 100, "EUR"), doc("FV ", "R", "S", "1", "G", 40, "USD"),
              doc("PZ ", "P", "Z", "1", "G", 80, ""), doc("FV ", "R", "S", "1", "P", 0, ""),
              doc("KP ", "R", " ", "0", "P", 999, ""),  // no cash
              doc("KW ", "R", " ", "0", "G", 70, ""),   // a kind left out
          });
    (void)t.session.fs().makeDirs(t.session.paths().lower("14\\04"));
    CashCarry cc;
    cc.current_pk = t.file("14\\03\\pk.dbf");
    cc.current_dowod = t.file("14\\03\\dowod.dbf");
    cc.next_pk = t.session.paths().lower("14\\04\\pk.dbf");
    cc.tocz = c.tocz;
    cc.wal = c.wal;
    cc.skip_kinds = ",KW,";
    double lk_wn = 0;
    ASSERT_TRUE(carryCashAccounts(t.session, cc, &lk_wn).ok());
    EXPECT_DOUBLE_EQ(lk_wn, c.lk_wn);
    t.session.vars().set(shell::HH, "14\\04");
    std::map<std::string, std::vector<double>> after;
    for (const Row& r : t.rows("pk", {"NRKON", "BOWN", "OBNAWN", "OBWN"}))
      after[rt::trimAll(r.at("NRKON").text())] = {r.at("BOWN").num(), r.at("OBNAWN").num(),
                                                  r.at("OBWN").num()};
    EXPECT_EQ(after, c.after);
    // The closed month's accounts are only read.
    t.session.vars().set(shell::HH, "14\\03");
    EXPECT_EQ(rt::trimAll(t.rows("pk", {"NRKON"})[0].at("NRKON").text()), "100") << "as stored";
  }
}

}  // namespace
}  // namespace store
