// What follows a stored document: the correction links, the price
// checker's table, the side tables made once by stations meeting them
// missing together, and the KSeF queueing of new sale invoices.
#include "documents/post_after.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "documents/numbering.h"
#include "documents/post_side_tables.h"
#include "documents/post_testing.h"
#include "shell/base/vars.h"
#include "store/store_testing.h"

namespace documents {
namespace {

using rt::Value;
using store::testing::Child;
using testing::PostStation;

struct Link {
  std::string rd, nrd, rd_, nrd_;
};

std::vector<Link> links(PostStation& st, const std::string& name) {
  std::vector<Link> out;
  rt::table::WorkArea a;
  EXPECT_TRUE(a.open(st.s->path(name + ".dbf")).ok()) << name;
  for (uint32_t r = 1; r <= a.lastRec(); ++r) {
    if (!a.goTo(r).ok() || a.deleted()) continue;
    out.push_back(
        {a.get("RD")->text(), a.get("NRD")->text(), a.get("RD_")->text(), a.get("NRD_")->text()});
  }
  EXPECT_TRUE(a.close().ok());
  return out;
}

// A sale correction posted new is linked to the invoice it corrects in the
// table of that invoice's year; the same correction corrected again adds
// no second link.
TEST(PostingAfter, CorrectionLinksToTheCorrectedInvoice) {
  PostStation st;
  shell::Session& s = *st.s;
  st.item("A", 50, 10.00);
  st.party(store::kZoArea, "ODB1");
  st.line("A", -2, 12.50, "23", -25.00, -5.75);
  Document d = st.document("KF ", "ODB1", "P", 14);
  s.vars().set(shell::KOR_RD, Value("FV "));
  s.vars().set(shell::KOR_NRD, Value("      12"));
  s.vars().set(shell::KOR_DATA, Value(rt::Date::fromYmd(2013, 12, 20)));
  s.vars().set(shell::KOR_ODB, Value("ODB1    "));
  Posted p;
  auto r = REP_DOW_WITH_D(s, d, {}, &p);
  ASSERT_TRUE(r.ok() && *r) << (st.messages.shown.empty() ? "" : st.messages.shown.back());
  auto got = links(st, "KOREKTY\\KOREK_13");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rd + got[0].nrd, "FV       12");
  EXPECT_EQ(got[0].rd_ + got[0].nrd_, "KF " + p.NRD);
  EXPECT_TRUE(std::filesystem::exists(st.dir / "korekty" / "korek_13.ntx"));

  // The correction itself corrected: the invoice has its link already.
  d.mode = Mode::kCorrect;
  ASSERT_TRUE(linkCorrection(s, d, d.kind, p).ok());
  EXPECT_EQ(links(st, "KOREKTY\\KOREK_13").size(), 1u);
  // Another invoice corrected in correction mode gets its link.
  s.vars().set(shell::KOR_NRD, Value("      13"));
  ASSERT_TRUE(linkCorrection(s, d, d.kind, p).ok());
  EXPECT_EQ(links(st, "KOREKTY\\KOREK_13").size(), 2u);
  // An invoice is no correction: nothing linked.
  Document fv = st.document("FV ", "ODB1", "P", 14);
  ASSERT_TRUE(linkCorrection(s, fv, fv.kind, p).ok());
  EXPECT_EQ(links(st, "KOREKTY\\KOREK_13").size(), 2u);
}

// Stations meeting a side table missing at the same moment make it once:
// every record each appended is there and the index holds them all.
TEST(PostingAfter, SideTableIsMadeOnceByStationsAtOnce) {
  PostStation st;
  const std::string root = st.dir.string();
  const SideTable t{"KOREKTY\\KOREK_99", "RD,C,3,0,NRD,C,8,0", "rd+nrd"};
  constexpr int kChildren = 4, kEach = 25;
  std::vector<std::unique_ptr<Child>> kids;
  for (int c = 0; c < kChildren; ++c)
    kids.push_back(std::make_unique<Child>([&, c](Child& ch) {
      store::testing::SleepingTerminal term;
      shell::Session s({.root = root, .term = &term});
      ch.send('r');
      if (ch.receive() != 'g') return 11;
      for (int n = 0; n < kEach; ++n) {
        rt::table::WorkArea a;
        if (rt::Status st = openSideTable(s, a, t); !st.ok()) {
          ADD_FAILURE() << st.message();
          return 12;
        }
        store::Edit e(s, 30);
        e.append(a)
            .set("RD", Value("S" + std::to_string(c) + " "))
            .set("NRD", Value(formatNumber(n + 1)));
        if (!e.write().ok()) return 13;
        if (!a.close().ok()) return 14;
      }
      return 0;
    }));
  for (auto& k : kids) ASSERT_EQ(k->receive(), 'r');
  for (auto& k : kids) k->send('g');
  for (auto& k : kids) EXPECT_EQ(k->wait(), 0);
  rt::table::WorkArea a;
  ASSERT_TRUE(openSideTable(*st.s, a, t).ok());
  EXPECT_EQ(a.lastRec(), static_cast<uint32_t>(kChildren * kEach));
  EXPECT_TRUE(a.checkOrders().ok());
  for (int c = 0; c < kChildren; ++c) {
    ASSERT_TRUE(a.seek(Value("S" + std::to_string(c) + " " + formatNumber(kEach))).ok());
    EXPECT_TRUE(a.found()) << c;
  }
}

struct Checked {
  std::string kod, nazwa, cena, indeks;
  double ilosc;
};

std::vector<Checked> checker(PostStation& st) {
  std::vector<Checked> out;
  rt::table::WorkArea a;
  if (!a.open(st.s->path("weryfika\\tow.dbf")).ok()) return out;
  for (uint32_t r = 1; r <= a.lastRec(); ++r) {
    if (!a.goTo(r).ok() || a.deleted()) continue;
    Checked c{a.get("KODPASK")->text(), rt::trimRight(a.get("NAZWA")->text()),
              a.get("CENA")->text(), "", -1};
    if (a.fieldIndex("INDEKS") >= 0) c.indeks = a.get("INDEKS")->text();
    if (a.fieldIndex("ILOSC") >= 0) c.ilosc = a.get("ILOSC")->num();
    out.push_back(c);
  }
  EXPECT_TRUE(a.close().ok());
  return out;
}

// The price checker learns each barcode of a posted document with the
// item's gross price and stock (none below 0); a later marker asking for
// the item key makes the table again with its records kept. A receipt is
// needed for WERYFIKA.TXT alone.
TEST(PostingAfter, PriceCheckerTable) {
  PostStation st({"KOD13.TXT", "WERYFIKA.ILO"});
  shell::Session& s = *st.s;
  st.item("A", 2, 10.00);
  st.item("B", 50, 10.00);
  st.item("C", 50, 10.00);  // no barcode
  rt::table::WorkArea& as = st.area(store::kAsArea);
  const std::pair<std::string, double> kod[] = {{"5900000000011", 15.99}, {"5900000000028", 7.5}};
  for (int i = 0; i < 2; ++i) {
    store::Edit e(s);
    e.record(as, as.lastRec() - 2 + i)
        .set("KOD13", Value(kod[i].first))
        .set("CENA2", Value(kod[i].second));
    ASSERT_TRUE(e.write().ok());
  }
  st.party(store::kZoArea, "ODB1");
  st.line("A", 5, 13.00, "23", 65.00, 14.95);
  st.line("B", 1, 6.10, "23", 6.10, 1.40);
  st.line("C", 1, 6.10, "23", 6.10, 1.40);
  Document d = st.document("FV ", "ODB1", "P", 14);
  auto r = REP_DOW_WITH_D(s, d);
  ASSERT_TRUE(r.ok() && *r);
  auto got = checker(st);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kod, "5900000000011");
  EXPECT_EQ(got[0].nazwa, "TOWAR A");
  EXPECT_EQ(got[0].cena, "     15.99");
  EXPECT_EQ(got[0].ilosc, 0);  // 2 - 5
  EXPECT_EQ(got[1].cena, "      7.50");
  EXPECT_EQ(got[1].ilosc, 49);

  st.write("weryfika/m_indeks.txt", "");
  st.line("B", 4, 6.10, "23", 24.40, 5.61);
  Document d2 = st.document("FV ", "ODB1", "P", 14);
  auto r2 = REP_DOW_WITH_D(s, d2);
  ASSERT_TRUE(r2.ok() && *r2);
  got = checker(st);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kod, "5900000000011");
  EXPECT_EQ(got[0].ilosc, 0);
  EXPECT_EQ(got[1].indeks, "B       ");
  EXPECT_EQ(got[1].ilosc, 45);
}

TEST(PostingAfter, PriceCheckerOfReceiptsOnly) {
  PostStation st({"KOD13.TXT", "WERYFIKA.TXT"});
  shell::Session& s = *st.s;
  st.item("A", 2, 10.00);
  rt::table::WorkArea& as = st.area(store::kAsArea);
  {
    store::Edit e(s);
    e.record(as, as.lastRec()).set("KOD13", Value("5900000000011"));
    ASSERT_TRUE(e.write().ok());
  }
  st.party(store::kZoArea, "ODB1");
  st.party(store::areaOf("zd"), "DOST1");
  st.line("A", 1, 13.00, "23", 13.00, 2.99);
  Document fv = st.document("FV ", "ODB1", "P", 14);
  ASSERT_TRUE(*REP_DOW_WITH_D(s, fv));
  EXPECT_TRUE(checker(st).empty());
  st.line("A", 1, 9.00, "23", 9.00, 2.07);
  Document pz = st.document("PZ ", "DOST1", "P", 14);
  ASSERT_TRUE(*REP_DOW_WITH_D(s, pz));
  EXPECT_EQ(checker(st).size(), 1u);
}

// A new sale invoice of a firm set up for KSeF is handed to KSEF_WYSTAW
// with its period, kind and number; receipts, corrections of a stored one
// and firms without the settings are not.
TEST(PostingAfter, NewSaleInvoiceGoesToKsef) {
  struct Case {
    const char* rd;
    bool settings, registered;
    bool called;
  };
  const Case cases[] = {{"FV ", true, true, true},
                        {"SD ", true, true, false},
                        {"PZ ", true, true, false},
                        {"FV ", false, true, false},
                        {"FV ", true, false, false}};
  for (const Case& c : cases) {
    PostStation st;
    shell::Session& s = *st.s;
    if (c.settings) st.write("ksef/ksef.cfg", "offline=T\n");
    std::vector<std::string> calls;
    if (c.registered)
      s.routines().add("KSEF_WYSTAW", [&](shell::Session&, shell::Args a) {
        calls.push_back(a[0].text() + "|" + a[1].text() + "|" + a[2].text());
        return Value(true);
      });
    st.item("A", 50, 10.00);
    st.party(store::kZoArea, "ODB1");
    st.party(store::areaOf("zd"), "ODB1");
    st.line("A", 1, 12.30, "23", 12.30, 2.83, *c.rd == 'S' ? "B" : "N");
    Document d = st.document(c.rd, "ODB1", "P", 14);
    Posted p;
    auto r = REP_DOW_WITH_D(s, d, {}, &p);
    ASSERT_TRUE(r.ok() && *r);
    ASSERT_EQ(calls.size(), c.called ? 1u : 0u) << c.rd << c.settings << c.registered;
    if (c.called) {
      EXPECT_EQ(calls[0], std::string(s.vars()[shell::HH]) + "|FV |" + p.NRD);
    }
  }
}

}  // namespace
}  // namespace documents
