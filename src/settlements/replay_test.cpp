// The settlement replay over a real next month: documents posted again,
// journal batches replayed, balanced or not, whole or broken.
#include "settlements/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "documents/post.h"
#include "documents/post_testing.h"
#include "rt/core/xtext.h"
#include "store/closing.h"
#include "store/reindex_testing.h"

namespace settlements {
namespace {

using store::testing::Row;
using store::testing::Tree;

rt::Value C(const char* s) { return rt::Value(std::string(s)); }
rt::Value N(double x) { return rt::Value(x); }
// Days of April 2014, the month the replay works on; the March items further down need their dates
// spelled out with fromYmd.
rt::Value D(int d) { return rt::Value(rt::Date::fromYmd(2014, 4, d)); }

// Calls `fn` on each record of the area that is not deleted.
template <class Fn>
void eachRecord(rt::table::WorkArea& a, Fn fn) {
  // Order 0 is the plain record order, so a change `fn` makes to a record cannot move it within
  // the walk. An ASSERT that fails in here leaves only this helper, not the test that called it.
  ASSERT_TRUE(a.setOrder(0).ok());
  ASSERT_TRUE(a.goTop().ok());
  while (!a.eof()) {
    // The skip goes on from the record the area stands on, so `fn` must leave it there; moving the
    // area would lose or repeat records.
    if (!a.deleted()) fn();
    ASSERT_TRUE(a.skip(1).ok());
  }
}

// Each record is locked, marked deleted, committed and unlocked on its own. It stays in the file
// with its mark, which is why eachRecord has to test for deletion.
void removeAll(rt::table::WorkArea& a) {
  eachRecord(a, [&] {
    ASSERT_TRUE(a.lockRecord().ok());
    ASSERT_TRUE(a.deleteRecord().ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock().ok());
  });
}

// Four decimals keep the whole of a rate such as 4.3125, while 599.4 becomes "599.4000"; the
// expected strings below are written in that form. Text comes back with its padding.
std::string show(const rt::Value& v) {
  if (v.isDate()) return v.date().dtos();
  if (!v.isNum()) return v.text();
  char b[32];
  std::snprintf(b, sizeof b, "%.4f", v.num());
  return b;
}

// One header of the dowod table for party K1 in register O. NETTO and VAT make up the value of an
// invoice, while a KP receipt carries its amount in KWOTA alone.
Row doc(const char* rd, const char* nrd, const char* r_p, const char* s_z, const char* mag,
        const char* spz, int day, double netto, double vat, double kwota) {
  return {{"RD", C(rd)},    {"NRD", C(nrd)},     {"R_P", C(r_p)}, {"S_Z", C(s_z)},
          {"MAG", C(mag)},  {"SPZ", C(spz)},     {"KTO", C("O")}, {"ODB", C("K1")},
          {"DATA", D(day)}, {"NETTO", N(netto)}, {"VAT", N(vat)}, {"KWOTA", N(kwota)}};
}

// One journal line. R_DATA is the same for them all, so the time in `stamp` alone tells the
// batches apart: lines with an equal stamp belong together.
Row entry(const char* stamp, const char* rd, const char* nrd, const char* mag, int day, double wn,
          double ma) {
  return {{"RD", C(rd)},     {"NRD", C(nrd)},     {"MAG", C(mag)}, {"KTO", C("O")},
          {"ODB", C("K1")},  {"DATA", D(day)},    {"OBWN", N(wn)}, {"OBMA", N(ma)},
          {"R_DATA", D(20)}, {"R_CZAS", C(stamp)}};
}

// The open items are worked out by hand. Posting adds FV 5 (123), KP 1 (123) and KP 3 (30) to the
// carried FV 1 (100); the 10:00:00 batch then takes out FV 5 and KP 1. FV 1 and KP 3 must be what
// is left.
TEST(SettlementReplay, PostsTheDocumentsAgainAndReplaysOnlyWholeBalancedBatches) {
  Tree t(17, "04.14");
  t.period("14\\04");
  t.put("zo", {{{"ODB", C("K1")}, {"NODB", C("STARA")}, {"OBWN", N(100)}}});
  // The backup starts as a byte copy of zo.dbf, which gives it the same fields; its records are
  // then emptied and replaced by the edits to merge.
  store::testing::spit(t.dir.file("14/04/zo_.dbf"),
                       store::testing::slurp(t.dir.file("14/04/zo.dbf")));
  {
    rt::table::WorkArea bak;
    ASSERT_TRUE(bak.open(t.dir.file("14/04/zo_.dbf"), {}, rt::table::Share::kExclusive).ok());
    ASSERT_TRUE(bak.zap().ok());
    // K1 is known to the register and comes with a new name, while K2 is in the backup only, so
    // both a changed party and an added one are covered.
    for (const Row& r : std::vector<Row>{{{"ODB", C("K1")}, {"NODB", C("NOWA NAZWA")}},
                                         {{"ODB", C("K2")}, {"NODB", C("K DWA")}}}) {
      ASSERT_TRUE(bak.appendBlank().ok());
      for (const auto& [f, v] : r) ASSERT_TRUE(bak.put(f, v).ok());
    }
    ASSERT_TRUE(bak.close().ok());
  }
  // An invoice of March, carried over from the closed month. Its 100 equals the OBWN the account
  // of K1 starts with, so account and items agree before the replay.
  t.put("fa_n", {{{"ODB", C("K1")},
                  {"RD", C("FV ")},
                  {"NRD", C("       1")},
                  {"KTO", C("O")},
                  {"MAG", C("1")},
                  {"DATA", rt::Value(rt::Date::fromYmd(2014, 3, 5))},
                  {"OBWN", N(100)}}});
  // FV 6 has payment form G and KWOTA equal to its value, 12.30, so it must leave no open item; FV
  // 5 with form P must leave one of 123.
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
  // Six lines went in. The two of 12:00:00 are dropped, while the settled batch and the unbalanced
  // one both stay in the journal.
  EXPECT_EQ(t.rows("fa_nx", {"NRD"}).size(), 4u);
  const auto zo = t.rows("zo", {"ODB", "NODB", "OBWN", "OBMA"});
  ASSERT_EQ(zo.size(), 2u);
  EXPECT_EQ(rt::trimRight(zo[0].at("NODB").text()), "NOWA NAZWA");
  // The balance follows the open items: 100 + 123 - 123 = 100 on one side, 123 + 30 - 123 = 30 on
  // the other. A settled pair leaves nothing on the account.
  EXPECT_DOUBLE_EQ(zo[0].at("OBWN").num(), 100);
  EXPECT_DOUBLE_EQ(zo[0].at("OBMA").num(), 30);
  EXPECT_EQ(rt::trimRight(zo[1].at("ODB").text()), "K2");
  // The backup is used up by the merge; if it stayed, the next replay would find the same edits
  // again.
  EXPECT_FALSE(rt::io::Fs::real().exists(t.dir.file("14/04/zo_.dbf")));
}

// Each header goes straight to settlementOf with an empty Kind and no tables open, so what comes
// out depends on the header and the context alone.
TEST(SettlementReplay, WhatAHeaderOfNoGoodsOrNoPartyPosts) {
  auto hd = [](const char* r_p, const char* s_z, const char* rd, const char* mag, const char* odb,
               const char* spz, double netto, double vat, double kwota) {
    Header h;
    h.r_p = r_p;
    h.s_z = s_z;
    h.rd = rd;
    // Eight blanks, as wide as a stored number. They show at the end of the message for a missing
    // party, which carries code and number untrimmed.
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
  // The checks after the loop pick rows by position, cases[3] for the missing party and cases[6]
  // for the opening balance, so a new row belongs at the end.
  struct Case {
    const char* what;
    Header h;
    bool polkard;
    bool post;
    double item_wn, item_ma;
    const char* odb;
  } cases[] = {
      {"cash sale", hd("R", "S", "FV ", "1", "K1", "G", 10, 2.3, 12.3), false, false, 0, 0, ""},
      {"cash in", hd("P", " ", "KP ", "0", "K1", "G", 0, 0, 5), false, true, 0, 5, "K1"},
      {"cash out", hd("R", " ", "KW ", "0", "K1", "G", 0, 0, 7), false, true, 7, 0, "K1"},
      {"no party", hd("R", "S", "FV ", "1", "        ", "P", 1, 0, 0), false, false, 0, 0, ""},
      {"card", hd("R", "S", "FV ", "1", "K1", "C", 10, 2.3, 0), false, true, 12.3, 0, "K1"},
      {"card to its operator", hd("R", "S", "FV ", "1", "K1", "C", 10, 2.3, 0), true, true, 12.3, 0,
       "POLKARD "},
      {"opening balance", hd("R", "S", "BO ", "1", "K1", "P", 10, 2.3, 0), false, false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    ReplayContext ctx;
    ctx.polkard = c.polkard;
    const Posting p = settlementOf(c.h, documents::Kind{}, ctx);
    EXPECT_EQ(p.post, c.post) << c.what;
    EXPECT_DOUBLE_EQ(p.item_wn, c.item_wn) << c.what;
    EXPECT_DOUBLE_EQ(p.item_ma, c.item_ma) << c.what;
    // Rows that post nothing have "" as their party, which is a filler and not an expectation, so
    // the party is compared only where something is posted.
    if (c.post) {
      EXPECT_EQ(p.odb, c.odb) << c.what;
    }
  }
  EXPECT_EQ(settlementOf(cases[3].h, documents::Kind{}, {}).message,
            "Spz<>G a brak odb. w katalogu: FV         ");
  // An opening balance posts no item here, yet it still asks for its header to be marked, so
  // `post` being false does not mean there is nothing to write.
  EXPECT_TRUE(settlementOf(cases[6].h, documents::Kind{}, {}).set_spz_b);
}

// Documents posted by posting itself, their settlement items and accounts
// taken away, posted again by the replay: the same items and the same
// accounts, to the grosz.
TEST(SettlementReplay, PostsAgainExactlyWhatPostingPosted) {
  documents::testing::PostStation st;
  shell::Session& s = *st.s;
  for (int n : {store::kDowodArea, store::kDowArea, store::kFaNArea, store::areaOf("fa_nx")})
    removeAll(st.area(n));
  // Sets the turnover of both registers to zero, first so that posting starts from nothing, and
  // again before the replay so that it has to rebuild the turnover by itself.
  auto zeroAccounts = [&] {
    for (int reg : {store::kZoArea, store::areaOf("zd")}) {
      rt::table::WorkArea& a = st.area(reg);
      eachRecord(a, [&] {
        ASSERT_TRUE(a.lockRecord().ok());
        ASSERT_TRUE(a.put("OBWN", rt::Value(0.0)).ok());
        ASSERT_TRUE(a.put("OBMA", rt::Value(0.0)).ok());
        ASSERT_TRUE(a.commit().ok());
        ASSERT_TRUE(a.unlock().ok());
      });
    }
  };
  zeroAccounts();
  ASSERT_TRUE(
      documents::ensureKind(s, {"FVR", "FAKTURA VAT RR ROLNIK", "P", "Z", "C", "D", "1", "N"})
          .ok());
  ASSERT_TRUE(
      documents::ensureKind(s, {"FWW", "FAKTURA WEWN ZAKUP", "P", "Z", "C", "D", "1", "N"}).ok());
  ASSERT_TRUE(
      documents::ensureKind(s, {"KFV", "KOREKTA FAKTURY", "K", "S", "U", "O", "1", "N"}).ok());
  ASSERT_TRUE(
      documents::ensureKind(s, {"KFZ", "KOREKTA ZAKUPU", "K", "Z", "C", "D", "1", "N"}).ok());
  // The cut-over date lies well before the documents, so the levy applies to the farmer purchase:
  // 60 x 10.00 = 600.00, less 0.60.
  s.vars().set(shell::M_DATA_RR, rt::Value(rt::Date::fromYmd(2001, 1, 1)));
  st.item("A", 500, 10.00);
  st.party(store::kZoArea, "ODB1");
  st.party(store::kZoArea, "ODB2");
  st.party(store::areaOf("zd"), "DOST1");
  st.party(store::areaOf("zd"), "ROLNIK1");
  struct Doc {
    const char* what;
    const char* rd;
    const char* odb;
    const char* spz;
    double qty, price, rate_vat;
    // Without a value the document is posted with no amount paid given, which is not the same as a
    // payment of 0. A `kurs` of 0 means a document in PLN.
    std::optional<double> paid;
    double kurs = 0;
  } docs[] = {
      {"transfer sale", "FV ", "ODB1", "P", 3, 12.50, 0.23, {}},
      {"sale partly paid at once", "FV ", "ODB2", "T", 4, 25.00, 0.23, 50.0},
      {"cash sale", "FV ", "ODB1", "G", 1, 10.00, 0.23, {}},
      {"card sale", "FV ", "ODB2", "C", 2, 10.00, 0.08, {}},
      {"sale in euro", "FV ", "ODB2", "P", 2, 7.31, 0.23, {}, 4.3125},
      {"purchase", "PZ ", "DOST1", "P", 10, 9.99, 0.23, {}},
      {"farmer purchase with levy", "FVR", "ROLNIK1", "P", 60, 10.00, 0, {}},
      {"internal purchase", "FWW", "DOST1", "P", 5, 20.00, 0.23, 123.0},
      {"sale correction", "KFV", "ODB1", "P", -1, 12.50, 0.23, {}},
      {"purchase correction", "KFZ", "DOST1", "P", -2, 9.99, 0.23, {}},
  };
  for (const Doc& c : docs) {
    // Net is rounded before VAT is taken from it. For the euro sale 2 x 7.31 = 14.62, VAT 3.3626
    // becomes 3.36, and the gross is 17.98.
    const double net = shell::NEWROUND(c.qty * c.price, 2);
    const double vat = shell::NEWROUND(net * c.rate_vat, 2);
    // Comparing the rates exactly works because the table holds the very same literals. A rate
    // other than 0 and 0.08 gets the code "23", so a new rate needs its own branch.
    st.line("A", c.qty, c.price,
            c.rate_vat == 0      ? "ZW"
            : c.rate_vat == 0.08 ? " 8"
                                 : "23",
            net, vat);
    documents::Document d = st.document(c.rd, c.odb, c.spz, 14);
    d.h.M_ODBIORCA = std::string("UWAGI ") + c.what;
    if (c.kurs > 0) {
      d.h.M_KURS = c.kurs;
      d.h.M_WALUTA = "EUR";
    }
    documents::PostOptions o;
    o.paid = c.paid;
    auto r = documents::REP_DOW_WITH_D(s, d, o);
    ASSERT_TRUE(r.ok() && *r) << c.what;
  }
  // The order matters: the searches below expect OBWN next to OBMA and KURS next to WALUTA in the
  // joined row.
  const std::vector<std::string> item_fields = {"RD",  "NRD",  "ODB",    "KTO",  "MAG",
                                                "SPZ", "OBWN", "OBMA",   "KURS", "WALUTA",
                                                "TEZ", "DATA", "TERMIN", "TRESC"};
  auto items = [&]() {
    std::vector<std::string> out;
    rt::table::WorkArea& fa = st.area(store::kFaNArea);
    eachRecord(fa, [&] {
      std::string row;
      for (const std::string& f : item_fields) row += show(*fa.get(f)) + "|";
      out.push_back(row);
    });
    // Sorted, because the replay may append the items in another order than posting did, and only
    // their content has to agree.
    std::sort(out.begin(), out.end());
    return out;
  };
  auto accounts = [&]() {
    std::vector<std::string> out;
    for (int reg : {store::kZoArea, store::areaOf("zd")}) {
      rt::table::WorkArea& a = st.area(reg);
      eachRecord(a, [&] {
        // ODB keeps its padding to eight characters and a blank follows, hence the five blanks
        // after ODB2 in the expected strings.
        out.push_back(store::get(a, store::zo::ODB) + " " + show(*a.get("OBWN")) + " " +
                      show(*a.get("OBMA")));
      });
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto posted_items = items();
  const auto posted_accounts = accounts();
  // Every payment form but cash wrote its item; the euro item keeps its
  // rate, the farmer's the levy withheld, the internal purchase its net.
  ASSERT_EQ(posted_items.size(), 9u);
  const std::string all = ::testing::PrintToString(posted_items);
  EXPECT_NE(all.find("|4.3125|EUR"), std::string::npos) << all;
  EXPECT_NE(all.find("|0.0000|599.4000|"), std::string::npos) << all;    // 600.00 less 0.60
  EXPECT_NE(all.find("|123.0000|50.0000|"), std::string::npos) << all;   // value, paid at once
  EXPECT_NE(all.find("|100.0000|100.0000|"), std::string::npos) << all;  // net only

  // The party's turnover in PLN: the euro sale at its rate (17.98 x 4.3125);
  // the card sale is the card operator's to pay.
  EXPECT_NE(std::find(posted_accounts.begin(), posted_accounts.end(),
                      "ODB2     " + show(rt::Value(123 + 77.54)) + " " + show(rt::Value(50.0))),
            posted_accounts.end())
      << ::testing::PrintToString(posted_accounts);
  // The card sale is 2 x 10.00 = 20.00 plus 8% VAT of 1.60, so 21.60 lands on the operator's
  // account and is missing from ODB2's.
  EXPECT_NE(std::find(posted_accounts.begin(), posted_accounts.end(),
                      "POLKARD  " + show(rt::Value(21.6)) + " " + show(rt::Value(0.0))),
            posted_accounts.end())
      << ::testing::PrintToString(posted_accounts);
  // Only items and turnover go. The stored headers stay, and they are what the replay has to
  // rebuild both from.
  removeAll(st.area(store::kFaNArea));
  zeroAccounts();
  // As the closing runs it: every table held by this copy alone.
  s.areas().closeAll();
  ASSERT_TRUE(ZO_FN_KOR(s));
  // The progress text must be the last message, so a complaint shown after it fails the test. The
  // streamed back() is evaluated only on failure, when the list cannot be empty.
  EXPECT_TRUE(st.messages.shown.empty() || st.messages.shown.back() == "Sprawdzam rozrachunki (1)")
      << st.messages.shown.back();
  EXPECT_EQ(items(), posted_items);
  EXPECT_EQ(accounts(), posted_accounts);
}

// LOJAL.TXT: the next month's sales give their customers back the points
// the closing cleared; other documents give none.
TEST(SettlementReplay, SalesGiveTheirCustomersTheirLoyaltyPoints) {
  Tree t(17, "04.14");
  store::testing::spit(t.dir.file("LOJAL.TXT"), "");
  t.period("14\\04");
  // R_BO starts at 40 and must still be 40 at the end, since the replay gives back points to the
  // other counters only.
  t.put("zo", {{{"ODB", C("K1")}, {"NODB", C("KLIENT")}, {"S_BM", N(0)}, {"R_BO", N(40)}}});
  auto points = [](Row r, double r_bm, double x_bm, double y_bm) {
    r["R_BM"] = N(r_bm);
    r["X_BM"] = N(x_bm);
    r["Y_BM"] = N(y_bm);
    return r;
  };
  // FV 7 has no points and the PZ is a purchase, so neither may count: S_BM gets 123 + 12.30, R_BM
  // gets 5 + 0.5, and X_BM gets 2 + 1, the X_BM and Y_BM of FV 5 together.
  t.put("dowod", {points(doc("FV ", "       5", "R", "S", "1", "G", 2, 100, 23, 123), 5, 2, 1),
                  points(doc("FV ", "       6", "R", "S", "1", "P", 3, 10, 2.3, 0), 0.5, 0, 0),
                  points(doc("FV ", "       7", "R", "S", "1", "G", 3, 50, 11.5, 61.5), 0, 0, 0),
                  points(doc("PZ ", "       1", "P", "Z", "1", "G", 4, 80, 18.4, 98.4), 9, 9, 9)});
  t.holdCompany();
  ASSERT_TRUE(ZO_FN_KOR(t.session));
  t.session.areas().closeAll();
  const auto zo = t.rows("zo", {"S_BM", "R_BM", "X_BM", "R_BO"});
  ASSERT_EQ(zo.size(), 1u);
  EXPECT_DOUBLE_EQ(zo[0].at("S_BM").num(), 123 + 12.3);
  EXPECT_DOUBLE_EQ(zo[0].at("R_BM").num(), 5.5);
  EXPECT_DOUBLE_EQ(zo[0].at("X_BM").num(), 3);
  EXPECT_DOUBLE_EQ(zo[0].at("R_BO").num(), 40);
}

// The second round meets the April tables the first one left behind. The single March invoice must
// still give 100 and one item, not 200 and two.
TEST(SettlementReplay, ClosingAMonthAgainMovesNoBalanceItsDocumentsDidNotMove) {
  Tree t;
  t.period();
  t.put("zo", {{{"ODB", C("K1")}, {"NODB", C("KLIENT")}}});
  t.put("fa_n", {{{"ODB", C("K1")},
                  {"RD", C("FV ")},
                  {"NRD", C("       1")},
                  {"KTO", C("O")},
                  {"MAG", C("1")},
                  {"DATA", rt::Value(rt::Date::fromYmd(2014, 3, 5))},
                  {"OBWN", N(100)}}});
  store::closingHooks(t.session).ZO_FN_KOR = ZO_FN_KOR;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    {
      rt::table::WorkArea f;
      ASSERT_TRUE(f.open(t.dir.file("firma.dbf"), {}, rt::table::Share::kExclusive).ok());
      // The first closing moves the company on to April; putting BMR back to March makes the next
      // round close the same month again.
      ASSERT_TRUE(f.put("BMR", C("03.14")).ok());
      ASSERT_TRUE(f.close().ok());
    }
    t.holdCompany();
    ASSERT_TRUE(store::M_CLOSE(t.session, true));
    t.session.areas().closeAll();
    // HH points at April only while the new month's tables are read, and goes back to March below
    // for the next closing.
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
