#include "settlements/cash_handover.h"

#include <gtest/gtest.h>

#include "master/operators.h"
#include "rt/io/file.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "settlements/banknotes.h"
#include "settlements/cash.h"
#include "settlements/settlements_testing.h"
#include "shell/base/vars.h"

namespace settlements {
namespace {

using testing::SettleStation;
namespace k = rt::term;

// The operator table open as the operator window holds it: "1" pays, "2"
// (password TAJNE) receives; the window stands on `at`.
struct Desk : SettleStation {
  Desk() {
    const std::string path = s->path("prawa.dbf");
    if (!s->paths().exists("prawa.dbf")) {
      EXPECT_TRUE(master::createPrawa(*s));
    }
    rt::table::WorkArea& p = area(store::kPrawaArea);
    EXPECT_TRUE(p.open(path, "prawa").ok());
    add("1", "Kasjer Pierwszy", "KAS1", "");
    add("2", "Kasjer Drugi", "KAS2", "TAJNE");
    add("3", "Bez Kodu", "", "");
    s->vars().set(shell::M_NR, rt::Value("1"));
    s->vars().set(shell::HH, rt::Value("14\\03"));
  }
  void add(const std::string& nr, const std::string& name, const std::string& komu,
           const std::string& password) {
    store::Edit e(*s);
    e.append(area(store::kPrawaArea))
        .set("NR", rt::Value(nr))
        .set("NAZWISKO", rt::Value(name))
        .set("KOMU", rt::Value(komu))
        .set("HASLO", rt::Value(master::MOJ_ENCODE(rt::padRight(password, 10))));
    ASSERT_TRUE(e.write().ok());
  }
  void at(const std::string& nr) {
    rt::table::WorkArea& p = area(store::kPrawaArea);
    ASSERT_TRUE(p.goTop().ok());
    while (!p.eof() && rt::trimAll(rt::table::text(p, "NR")) != nr) ASSERT_TRUE(p.skip(1).ok());
    ASSERT_FALSE(p.eof());
  }
  std::vector<Item> items(const char* code) {
    auto v = openItems(*s, 'P', code);
    return v.ok() ? *v : std::vector<Item>{};
  }
};

// The receiver accepts with his password: a KW_ of the payer and a KP_ of
// the receiver under one common number, each on its own account (made
// when missing). A wrong password, the payer himself or a missing code
// stores nothing.
TEST(CashHandover, TheReceiverAcceptsAndBothDocumentsShareANumber) {
  struct Case {
    const char* receiver;
    const char* password;
    const char* told;
    bool stored;
  };
  const Case cases[] = {
      {"2", "TAJNE", "Załatwione", true},
      {"2", "ZLE", "Nie ma akceptacji !!!!!", false},
      {"1", "", "Ustaw sie na tym ktory odbiera", false},
      {"3", "", "Prosze uzupełnic pola kodu operatora", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    Desk st;
    st.at(c.receiver);
    std::string row;
    st.term.pushText("150");
    st.term.pushAction([&] { row = st.term.rowText(21); });
    st.term.pushKey(k::K_ENTER);
    for (int i = 0; i < 2; ++i) {
      st.term.pushText(c.password);
      st.term.pushKey(k::K_ENTER);
    }
    EXPECT_EQ(PRZEKAZ_KASY(*st.s), c.stored);
    EXPECT_TRUE(st.told(c.told)) << (st.messages.shown.empty() ? "" : st.messages.shown.back());
    const auto kw = st.items("KAS1"), kp = st.items("KAS2");
    if (!c.stored) {
      EXPECT_TRUE(kw.empty());
      EXPECT_TRUE(kp.empty());
      continue;
    }
    EXPECT_NE(row.find("Operator 1 KAS1"), std::string::npos) << st.utf(row);
    EXPECT_NE(st.utf(row).find("operatorowi 2 KAS2"), std::string::npos) << st.utf(row);
    ASSERT_EQ(kw.size(), 1u);
    ASSERT_EQ(kp.size(), 1u);
    EXPECT_EQ(kw[0].rd, "KW_");
    EXPECT_EQ(kp[0].rd, "KP_");
    EXPECT_EQ(kw[0].nrd, kp[0].nrd);
    EXPECT_EQ(kw[0].wn, 15000);
    EXPECT_EQ(kp[0].ma, 15000);
    EXPECT_EQ(rt::trimRight(kw[0].tresc), "1->2 KAS2");
    EXPECT_EQ(st.account('P', "KAS1"), (Turnover{15000, 0}));
    EXPECT_EQ(st.account('P', "KAS2"), (Turnover{0, 15000}));
    auto h = storedHeader(*st.s, "KP_", kp[0].nrd);
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(st.area(store::kDowodArea).goTo(h->rec).ok());
    EXPECT_EQ(rt::trimAll(store::get(st.area(store::kDowodArea), store::dowod::OPERATOR)), "2");
  }
}

// An amount of 0 opens the banknote count: its counted total, printed at
// Esc, is the amount handed over.
TEST(CashHandover, ZeroCountsTheBanknotes) {
  Desk st;
  st.at("2");
  std::string counting;
  st.term.pushKey(k::K_ENTER);    // amount 0
  st.term.pushKeys({k::K_DOWN});  // 100
  st.term.pushText("3");
  st.term.pushKey(k::K_ENTER);
  for (int i = 0; i < 7; ++i) st.term.pushKey(k::K_DOWN);  // 0.50
  st.term.pushText("3");
  st.term.pushKey(k::K_ENTER);
  st.term.pushAction([&] { counting = st.term.screenText(); });
  // The count printed at Esc: "PRZYGOTUJ DRUKARKE", then no printer here.
  st.term.pushKeys({k::K_ESC, k::K_ENTER, k::K_ENTER});
  st.term.pushText("TAJNE");
  st.term.pushKey(k::K_ENTER);
  EXPECT_TRUE(PRZEKAZ_KASY(*st.s));
  EXPECT_NE(counting.find("PRZEKAZANIE KASY"), std::string::npos) << counting;
  EXPECT_NE(counting.find("1->2 KAS2"), std::string::npos) << counting;
  EXPECT_NE(counting.find("301.50"), std::string::npos) << counting;
  const auto kp = st.items("KAS2");
  ASSERT_EQ(kp.size(), 1u);
  EXPECT_EQ(kp[0].ma, 30150);
}

TEST(CashHandover, TheCountsPrintWithTheirTotal) {
  SettleStation st;
  BanknoteCount c;
  c.description = "1->2 KAS2";
  c.counts[0] = 2;   // 200
  c.counts[13] = 7;  // 0.01
  EXPECT_EQ(c.total(), 40007);
  EXPECT_EQ(BanknoteCount::label(50), "  0.5");
  EXPECT_EQ(BanknoteCount::label(5), " 0.05");
  const auto lines = banknoteLines(*st.s, c);

  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "ZESTAWIENIE BANKNOTOW");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "|   200    |     2 |         400.00 |"),
            lines.end());
  bool total = false;
  for (const auto& l : lines) total |= l.starts_with("  RAZEM") && l.ends_with("400.07");
  EXPECT_TRUE(total);
  EXPECT_NE(lines.back().find(", godz. "), std::string::npos);
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// The cashier settlement: the amount due asked, the float taken off it,
// and the count's SALDO against what remains; the counted total returned.
TEST(CashHandover, TheCashierSettlementCountsAgainstTheAmountDue) {
  SettleStation st;
  std::string screen;
  st.term.pushText("500");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("100");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("1");  // one of 200
  st.term.pushKey(k::K_ENTER);
  std::string totals;
  st.term.pushAction([&] {
    screen = st.term.screenText();
    totals = st.term.rowText(23);
  });
  st.term.pushKeys({k::K_ESC, k::K_ENTER, k::K_ENTER});  // printed at Esc
  EXPECT_EQ(DBU_BILON(*st.s, "", Grosze{0}), 20000);
  // Counted at column 35, still to count at 48.
  ASSERT_GE(totals.size(), 61u) << totals;
  EXPECT_EQ(rt::trimAll(totals.substr(35, 13)), "200.00") << totals;
  EXPECT_EQ(rt::trimAll(totals.substr(48, 13)), "200.00") << totals;
  EXPECT_NE(screen.find("ROZLICZENIE KASJERA   KWOTA:500.00  ZALICZKA:100.00   RAZEM:400.00"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("SALDO"), std::string::npos) << screen;
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// The count stands in the station's table, one row per denomination, each
// row written as its count is typed, SALDO what remains to count.
TEST(CashHandover, TheCountIsWrittenToTheStationsTable) {
  SettleStation st;
  st.term.pushText("500");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("100");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("1");  // one of 200
  st.term.pushKey(k::K_ENTER);
  for (int i = 0; i < 8; ++i) st.term.pushKey(k::K_DOWN);  // 0.5
  st.term.pushText("3");
  st.term.pushKey(k::K_ENTER);
  st.term.pushKeys({k::K_ESC, k::K_ENTER, k::K_ENTER});
  EXPECT_EQ(DBU_BILON(*st.s, "", Grosze{0}), 20150);

  EXPECT_EQ(banknoteTable(*st.s), "kasjer\\bb01.dbf");
  rt::table::WorkArea a;
  ASSERT_TRUE(a.open(st.s->paths().lower(banknoteTable(*st.s))).ok());
  struct Row {
    uint32_t rec;
    const char* label;
    double ilosc, wartosc, saldo;
  };
  for (const Row& r : {Row{1, "  200", 1, 200.00, 200.00}, Row{2, "  100", 0, 0, 200.00},
                       Row{9, "  0.5", 3, 1.50, 198.50}, Row{14, " 0.01", 0, 0, 198.50}}) {
    SCOPED_TRACE(r.label);
    ASSERT_TRUE(a.goTo(r.rec).ok());
    EXPECT_EQ(rt::trimRight(rt::table::text(a, "BANKNOTY")), r.label);
    EXPECT_EQ(rt::table::number(a, "ILOSC"), r.ilosc);
    EXPECT_EQ(grosze(rt::table::number(a, "WARTOSC")), grosze(r.wartosc));
    EXPECT_EQ(grosze(rt::table::number(a, "SALDO")), grosze(r.saldo));
  }
  EXPECT_EQ(a.lastRec(), 14u);
  ASSERT_TRUE(a.close().ok());
}

// A count table that cannot be made says so and counts nothing.
TEST(CashHandover, ACountWithoutItsTableSaysSo) {
  SettleStation st;
  ASSERT_TRUE(rt::io::writeFileAtomic(st.s->fs(), st.s->paths().lower("kasjer"), "x").ok());
  st.term.pushKey(k::K_ESC);
  EXPECT_EQ(DBU_BILON(*st.s, "1->2 KAS2"), 0);
  EXPECT_TRUE(st.messages.has("Plik kasjer\\bb01.dbf niedostepny"));
}

}  // namespace
}  // namespace settlements
