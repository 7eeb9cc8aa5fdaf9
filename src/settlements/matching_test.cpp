#include "settlements/matching.h"

#include <gtest/gtest.h>

#include "rt/term/keys.h"
#include "settlements/netting_note.h"
#include "settlements/settlements_testing.h"
#include "shell/base/vars.h"

namespace settlements {
namespace {

using testing::SettleStation;
namespace k = rt::term;

void onParty(SettleStation& st, const std::string& code) {
  st.s->vars().set(shell::M_KTO, rt::Value("O"));
  st.s->vars().set(shell::M_ODB, rt::Value(rt::padRight(code, 8)));
}

TEST(Matching, SpaceMarksWithRunningTotalsAndF10SettlesTheBalancedPair) {
  SettleStation st;
  st.party('O', "K1");
  st.post('O', "K1", "FV", "1", 123.00, 0);
  st.post('O', "K1", "KP", "1", 0, 123.00, "0");
  onParty(st, "K1");
  std::string row0, saldo_one, saldo_both;
  st.term.pushKeys({k::K_UP});
  st.term.pushKey(k::K_SPACE);
  st.term.pushAction([&] {
    row0 = st.term.rowText(2);
    saldo_one = st.term.rowText(23);
  });
  st.term.pushKeys({k::K_DOWN, k::K_SPACE});
  st.term.pushAction([&] { saldo_both = st.term.rowText(23); });
  st.term.pushKey(k::K_F10);
  EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s));

  EXPECT_TRUE(row0.starts_with("X")) << row0;
  EXPECT_NE(row0.find("FV -       1"), std::string::npos) << row0;
  EXPECT_NE(saldo_one.find("Saldo X:        123.00"), std::string::npos) << saldo_one;
  EXPECT_NE(saldo_both.find("Saldo X:          0.00"), std::string::npos) << saldo_both;
  auto j = st.journal();
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0].second, j[1].second);
  EXPECT_EQ(st.account('O', "K1"), (Turnover{0, 0}));
  EXPECT_TRUE(st.items('O', "K1").empty());
}

TEST(Matching, F10WithTooLittleMarkedSaysSoAndMovesNothing) {
  struct Case {
    std::vector<int> keys;
    const char* told;
  };
  const Case cases[] = {
      {{k::K_F10}, "BAW SIE CZYMS INNYM LUB ZAZNACZ COS"},
      {{k::K_HOME, k::K_SPACE, k::K_F10}, "ZAZNACZ COS JESZCZE"},
      {{k::K_F3}, "ZAZNACZ COS"},
  };
  for (const Case& c : cases) {
    SettleStation st;
    st.party('O', "K1");
    st.post('O', "K1", "FV", "1", 123.00, 0);
    st.post('O', "K1", "KP", "1", 0, 123.00, "0");
    onParty(st, "K1");
    st.term.pushKeys(c.keys);
    st.term.pushKey(k::K_ESC);
    EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s));
    EXPECT_TRUE(st.messages.has(c.told)) << c.told;
    EXPECT_TRUE(st.journal().empty()) << c.told;
  }
}

TEST(Matching, NettingPrintsTheNoteAndLeavesTheRemainderWithdrawalRestores) {
  SettleStation st;
  st.party('O', "K2");
  st.post('O', "K2", "FV", "2", 100.00, 0);
  st.post('O', "K2", "KP", "7", 0, 60.00, "0");
  Marking m(st.items('O', "K2"));
  m.markAll();
  const std::vector<std::string> note = KOMPENSDRUK(*st.s, m);
  auto has = [&note](const std::string& l) {
    for (const auto& x : note)
      if (x == l) return true;
    return false;
  };
  EXPECT_TRUE(has("  RAZEM                                     100.00            60.00"));
  EXPECT_TRUE(has("  SALDO                                      40.00"));
  EXPECT_TRUE(has("| FV -       2       | 05.03.2014 |         100.00 |                |"));
  EXPECT_TRUE(has("| KP -       7       | 05.03.2014 |                |          60.00 |"));

  onParty(st, "K2");
  st.term.pushKeys({'+', k::K_F10});
  st.term.pushKey(k::K_ESC);  // the viewer
  st.term.pushText("T");      // "Kompensowac ?"
  EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s));
  auto open = st.items('O', "K2");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].rd, "KO ");
  EXPECT_EQ(rt::trimRight(open[0].tresc), "FV-2");
  EXPECT_EQ(open[0].wn, 4000);
  const Turnover t = st.account('O', "K2");
  EXPECT_EQ(t.wn - t.ma, 4000);

  // Alt-F8 on the remainder: the note again, then the withdrawal.
  st.term.pushKeys({k::K_HOME, k::altF(8)});
  st.term.pushKey(k::K_ESC);
  st.term.pushText("T");
  st.term.pushKey(k::K_ESC);
  EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s));
  auto back = st.items('O', "K2");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].reference(), "FV-2");
  EXPECT_EQ(back[1].reference(), "KP-7");
  EXPECT_EQ(st.account('O', "K2"), (Turnover{10000, 6000}));
}

// F3 on an invoice marked alone: "DOWOD KP" stores a KP of its amount,
// marked in the list; Esc then settles the pair after "ROZLICZYC ?".
TEST(Matching, F3MakesTheReceiptOfAMarkedInvoiceAndEscSettlesThem) {
  SettleStation st({"KP_VIEW.TXT"});
  st.party('O', "K3");
  st.post('O', "K3", "FV", "3", 250.00, 0);
  onParty(st, "K3");
  st.term.pushKeys({k::K_HOME, k::K_SPACE, k::K_F3});
  st.term.pushKey(k::K_ENTER);  // DOWOD KP
  std::string print;
  st.term.pushAction([&] { print = st.term.screenText(); });
  st.term.pushKey(k::K_ESC);  // the viewer
  std::string saldo;
  st.term.pushAction([&] { saldo = st.term.rowText(23); });
  st.term.pushKey(k::K_ESC);
  st.term.pushText("T");
  EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s));
  EXPECT_NE(saldo.find("Saldo X:          0.00"), std::string::npos) << saldo;
  EXPECT_NE(print.find("od kogo:"), std::string::npos) << print;
  EXPECT_NE(print.find("FV-3"), std::string::npos) << print;
  auto j = st.journal();
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0].first.reference(), "FV-3");
  EXPECT_EQ(j[1].first.rd, "KP ");
  EXPECT_EQ(j[1].first.ma, 25000);
  EXPECT_EQ(rt::trimRight(j[1].first.tresc), "FV-3");
  EXPECT_EQ(st.account('O', "K3"), (Turnover{0, 0}));
}

TEST(Matching, NameLinesBreakAfterASeparator) {
  EXPECT_EQ(NOWE_M_NODB("KOWALSKI").second, rt::padRight("KOWALSKI", 43));
  const auto [a, b] = NOWE_M_NODB("PRZEDSIEBIORSTWO HANDLOWO-USLUGOWE KOWALSKI I SYNOWIE SPOLKA");
  // Broken after the last blank at or before position 43; the second
  // line runs to position 50.
  EXPECT_EQ(rt::trimRight(a), "PRZEDSIEBIORSTWO HANDLOWO-USLUGOWE");
  EXPECT_EQ(rt::trimRight(b), "KOWALSKI I SYNO");
}

}  // namespace
}  // namespace settlements
