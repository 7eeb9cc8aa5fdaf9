#include "settlements/matching.h"

#include <gtest/gtest.h>

#include "documents/print/channel.h"
#include "master/parties.h"
#include "rt/io/file.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "rt/text/picture.h"
#include "settlements/cash_print.h"
#include "settlements/document_view.h"
#include "settlements/netting_note.h"
#include "settlements/scratch.h"
#include "settlements/settlements_testing.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"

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

namespace settlements {
namespace {

void regon(SettleStation& st, const std::string& code, const std::string& nip) {
  auto acc = findAccount(*st.s, 'O', code);
  ASSERT_TRUE(acc.ok());
  store::Edit e(*st.s);
  e.record(*acc->area, acc->rec).set(store::zo::REGON, rt::Value(nip));
  ASSERT_TRUE(e.write().ok());
}

// Mode 157: the items of every party sharing the tax number, each settled
// off its own party's account.
TEST(Matching, TaxNumberMatchingReducesEachItemsOwnParty) {
  SettleStation st;
  st.party('O', "A1");
  st.party('O', "A2");
  st.party('O', "B1");
  regon(st, "A1", "526-10-20-300");
  regon(st, "A2", "5261020300");
  regon(st, "B1", "1111111111");
  st.post('O', "A1", "FV", "1", 80.00, 0);
  st.post('O', "A2", "KP", "1", 0, 80.00, "0");
  st.post('O', "B1", "FV", "2", 5.00, 0);
  auto items = taxNumberItems(*st.s, 'O', "A1");
  ASSERT_TRUE(items.ok());
  ASSERT_EQ(items->size(), 2u) << "the other tax number stays out";
  EXPECT_EQ(rt::trimRight((*items)[1].tresc), "A2") << "the text is the party's code";

  onParty(st, "A1");
  st.term.pushKeys({'+', k::K_F10});
  EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s, 157));
  EXPECT_EQ(st.account('O', "A1"), (Turnover{0, 0}));
  EXPECT_EQ(st.account('O', "A2"), (Turnover{0, 0}));
  EXPECT_EQ(st.account('O', "B1"), (Turnover{500, 0}));
  EXPECT_EQ(st.journal().size(), 2u);
}

// F3 over items of two parties makes one document per item; the next Esc
// settles nothing, the payments stay open.
TEST(Matching, PaymentsForSeveralPartiesStayOpen) {
  SettleStation st;
  st.party('O', "A1");
  st.party('O', "A2");
  regon(st, "A1", "5261020300");
  regon(st, "A2", "5261020300");
  st.post('O', "A1", "FV", "1", 30.00, 0);
  st.post('O', "A2", "FV", "2", 45.00, 0);
  onParty(st, "A1");
  const std::string flag = st.s->paths().lower(severalPartiesFlag(*st.s));
  EXPECT_EQ(severalPartiesFlag(*st.s), "NIP_FA01.TXT");
  bool flagged = false;
  st.term.pushKeys({'+', k::K_F3, k::K_ENTER});
  st.term.pushAction([&] { flagged = st.s->fs().exists(flag); });
  st.term.pushKey(k::K_ESC);
  EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s, 157));
  EXPECT_TRUE(flagged);
  EXPECT_FALSE(st.s->fs().exists(flag));
  EXPECT_TRUE(st.journal().empty());
  for (const auto& [code, amount] : {std::pair{"A1", 3000}, std::pair{"A2", 4500}}) {
    auto open = st.items('O', code);
    ASSERT_EQ(open.size(), 2u) << code;
    EXPECT_EQ(open[1].rd, "KP ") << code;
    EXPECT_EQ(open[1].ma, amount) << code;
    EXPECT_TRUE(*accountAgrees(*st.s, 'O', code)) << code;
  }
}

// The flag is the station's file: left by an earlier screen, it keeps the
// next Esc from settling a balanced marking, once.
TEST(Matching, TheSeveralPartiesFlagOutlivesTheScreen) {
  SettleStation st;
  st.party('O', "A3");
  st.post('O', "A3", "FV", "1", 123.00, 0);
  st.post('O', "A3", "KP", "1", 0, 123.00, "0");
  ASSERT_TRUE(raiseSeveralPartiesFlag(*st.s).ok());
  onParty(st, "A3");
  st.term.pushKeys({'+', k::K_ESC});
  EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s));
  EXPECT_TRUE(st.journal().empty());
  EXPECT_FALSE(st.s->paths().exists(severalPartiesFlag(*st.s)));
  st.term.pushKeys({'+', k::K_ESC});
  st.term.pushText("T");  // "ROZLICZYC ?"
  EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s));
  EXPECT_EQ(st.journal().size(), 2u);
}

// A EUR invoice at 4.0: the list shows its PLN value; the receipt made from
// it alone is in euro for 100.00 and the account takes 400.00.
TEST(Matching, AReceiptForAForeignInvoiceIsInItsCurrency) {
  SettleStation st;
  st.party('O', "E1");
  st.post('O', "E1", "FV", "9", 100.00, 0, "1", "EUR", 4.0);
  EXPECT_EQ(st.account('O', "E1"), (Turnover{40000, 0}));
  Marking m(st.items('O', "E1"));
  m.toggle(0);
  auto r = PP_DODAJ(*st.s, m, "KP ", paymentText(m.markedItems()));
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(r->item.waluta, "EUR");
  EXPECT_EQ(r->item.ma, 10000);
  EXPECT_EQ(st.account('O', "E1"), (Turnover{40000, 40000}));
  EXPECT_TRUE(m.balanced());
  ASSERT_TRUE(settle(*st.s, m.markedItems(), stampNow(*st.s)).ok());
  EXPECT_EQ(st.account('O', "E1"), (Turnover{0, 0}));
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// TAB at a site keeping currency shows the raw amount and the rate; F4
// writes the text of the item, cut to 12.
TEST(Matching, CurrencyViewAndTheItemsText) {
  SettleStation st({"DOLAR.TXT"});
  st.party('O', "E2");
  st.post('O', "E2", "FV", "8", 100.00, 0, "1", "EUR", 4.0);
  onParty(st, "E2");
  ASSERT_TRUE(shell::marker(*st.s, shell::Marker::kDolar));
  std::string pln_row, raw_row;
  st.term.pushAction([&] { pln_row = st.term.rowText(2); });
  st.term.pushKey(k::K_TAB);
  std::string title;
  st.term.pushAction([&] {
    raw_row = st.term.rowText(2);
    const rt::table::WorkArea& zo = st.area(store::kZoArea);
    const bool lower = rt::table::has(zo, "E_MAIL") && rt::table::has(zo, "E_UWAGI");
    title = st.term.rowText(lower ? 13 : 12);
  });
  st.term.pushKeys({k::K_TAB, k::K_F4});
  st.term.pushText("ZA PAZDZIERNIK 2013");
  st.term.pushKeys({k::K_ENTER, k::K_ESC});
  EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s));
  EXPECT_NE(pln_row.find("400.00"), std::string::npos) << pln_row;
  EXPECT_NE(raw_row.find("100.00"), std::string::npos) << raw_row;
  EXPECT_NE(raw_row.find("EUR      4.000000"), std::string::npos) << raw_row;
  EXPECT_TRUE(title.starts_with("         ROZRACHUNKI Z ODBIORCAMI          TAB - tresc")) << title;
  EXPECT_TRUE(st.messages.has("Poprawilem fa_n"));
  EXPECT_EQ(st.items('O', "E2")[0].tresc, "ZA PAZDZIERN");
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// The customer register: the first F2 shows the open items, the second
// opens the matching screen, whose F10 settles the pair; the register's
// list then shows the account balanced.
TEST(Matching, TheCustomerRegisterReachesTheMatchingScreen) {
  SettleStation st;
  registerSettlements(st.s->routines());
  st.party('O', "!A1", "PIERWSZY NA LISCIE");
  st.post('O', "!A1", "FV", "1", 123.00, 0);
  st.post('O', "!A1", "KP", "1", 0, 123.00, "0");
  std::string matching;
  int marked_rows = 0;
  st.term.pushKeys({k::K_F2, k::K_F2});
  st.term.pushAction([&] {
    matching = st.term.screenText();
    // The party's row of the list stays in sight below, in white on blue
    // over its whole width (its highlight gone).
    for (int r = 13; r < 23; ++r)
      if (st.term.rowText(r).starts_with("!A1")) {
        ++marked_rows;
        for (int c : {0, 1, 40, 79})
          EXPECT_EQ(st.term.screen().at(r, c).attr, (k::Attr{15, 1})) << c;
      }
  });
  st.term.pushKeys({k::K_UP, k::K_SPACE, k::K_DOWN, k::K_SPACE, k::K_F10, k::K_ESC, k::K_ESC});
  EXPECT_TRUE(master::DBU_ZO(*st.s, 1));
  EXPECT_NE(matching.find("Spacja-Zaznaczenie"), std::string::npos) << matching;
  EXPECT_NE(matching.find("KP -       1"), std::string::npos) << matching;
  EXPECT_EQ(marked_rows, 1);
  EXPECT_EQ(st.journal().size(), 2u);
  EXPECT_EQ(st.account('O', "!A1"), (Turnover{0, 0}));
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// Alt-F4 (operator 0, after the emergency password): the amount entered in
// the item's currency gives the rate, the item and the account move with
// its PLN value, and the invoice's header of the working period takes the
// rate too. Another operator's Alt-F4 changes nothing.
TEST(Matching, AltF4SetsTheRateFromTheAmountInCurrency) {
  for (const char* op : {"0", "3"}) {
    SCOPED_TRACE(op);
    SettleStation st;
    st.party('O', "R1");
    st.post('O', "R1", "FV", "9", 400.00, 0, "1", "EUR", 0);
    store::Edit e(*st.s);
    e.append(st.area(store::kDowodArea))
        .set(store::dowod::RD, rt::Value("FV "))
        .set(store::dowod::NRD, rt::Value("       9"))
        .set(store::dowod::ODB, rt::Value("R1"))
        .set(store::dowod::MAG, rt::Value("1"))
        .set(store::dowod::DATA, rt::Value(st.s->today()))
        .set(store::dowod::KWOTA, rt::Value(400.0))
        .set(store::dowod::WALUTA, rt::Value("EUR"));
    ASSERT_TRUE(e.write().ok());
    st.s->vars().set(shell::M_NR, rt::Value(op));
    onParty(st, "R1");
    st.term.pushKey(k::altF(4));
    st.term.pushText("TOPIEL");
    st.term.pushKey(k::K_ENTER);
    st.term.pushText("100");
    st.term.pushKeys({k::K_ENTER, k::K_ENTER});
    std::string row;
    st.term.pushAction([&] { row = st.term.rowText(2); });
    st.term.pushKey(k::K_ESC);
    EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s));
    const auto items = st.items('O', "R1");
    ASSERT_EQ(items.size(), 1u);
    rt::table::WorkArea& h = st.area(store::kDowodArea);
    ASSERT_TRUE(h.goBottom().ok());
    if (std::string(op) == "0") {
      EXPECT_DOUBLE_EQ(items[0].kurs, 4.0);
      EXPECT_EQ(items[0].wn, 40000);
      EXPECT_EQ(st.account('O', "R1"), (Turnover{160000, 0}));
      EXPECT_TRUE(st.messages.has("Poprawilem fa_n"));
      EXPECT_TRUE(st.messages.has("Poprawilem dowod"));
      EXPECT_DOUBLE_EQ(store::get(h, store::dowod::KURS), 4.0);
      EXPECT_NE(row.find("1 600.00"), std::string::npos) << row;
    } else {
      EXPECT_DOUBLE_EQ(items[0].kurs, 0.0);
      EXPECT_EQ(st.account('O', "R1"), (Turnover{40000, 0}));
      EXPECT_DOUBLE_EQ(store::get(h, store::dowod::KURS), 0.0);
    }
    auto agrees = accountAgrees(*st.s, 'O', "R1");
    EXPECT_TRUE(agrees.ok() && *agrees);
  }
}

// Enter on an item opens its document when it is of the working period;
// F9 on an item that is no netting says so.
TEST(Matching, EnterViewsTheDocumentAndF9WantsANetting) {
  SettleStation st;
  st.party('O', "V1");
  st.post('O', "V1", "FV", "3", 50.00, 0, "1", "", 0, rt::Date::fromYmd(2014, 1, 20));
  onParty(st, "V1");
  st.term.pushKeys({k::K_ENTER, k::K_F9, k::K_ESC});
  EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s));
  EXPECT_TRUE(st.messages.has("Brak pliku 14\\01\\dowod.dbf"));
  EXPECT_TRUE(st.messages.has("To nie wyglada na kompensate"));
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// With "KOD_ODB.TXT" the note names the party's code and its KOMU above the
// signature; without it no such line.
TEST(Matching, TheNettingNoteNamesThePartysCodeWithTheMarker) {
  for (bool marker : {false, true}) {
    SettleStation st(marker ? std::initializer_list<const char*>{"KOD_ODB.TXT"}
                            : std::initializer_list<const char*>{});
    st.party('O', "K3");
    auto acc = findAccount(*st.s, 'O', "K3");
    ASSERT_TRUE(acc.ok());
    store::Edit e(*st.s);
    e.record(*acc->area, acc->rec).set(store::zo::KOMU, rt::Value("JANEK"));
    ASSERT_TRUE(e.write().ok());
    st.post('O', "K3", "FV", "2", 100.00, 0);
    st.post('O', "K3", "KP", "7", 0, 60.00, "0");
    Marking m(st.items('O', "K3"));
    m.markAll();
    const auto note = KOMPENSDRUK(*st.s, m);
    const bool named = std::find(note.begin(), note.end(), "KOD: K3, JANEK") != note.end();
    EXPECT_EQ(named, marker);
  }
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// With "NR_BANKU.TXT" a credit note from the marking takes the bank the
// transfer routine chose and another date of the same month for its
// header and item; a date of another month is not accepted. The screen is
// left then.
TEST(Matching, ANoteRemembersItsBankAndTakesADateOfTheMonth) {
  SettleStation st({"NR_BANKU.TXT", "KP_VIEW.TXT"});
  st.s->routines().add("PP_DRUK1", [](shell::Session& x, shell::Args) {
    x.vars().set(shell::M_NR_BANKU, rt::Value(2.0));
    return rt::Value(true);
  });
  st.party('O', "B1");
  st.post('O', "B1", "FV", "4", 70.00, 0);
  onParty(st, "B1");
  st.term.pushKeys({k::K_HOME, k::K_SPACE, k::K_F3, k::K_DOWN, k::K_ENTER});  // NOTA UZNANIOWA
  st.term.pushKey(k::K_ESC);  // the note in the viewer
  st.term.pushText("01.04.2014");
  st.term.pushKey(k::K_ENTER);  // refused: another month
  st.term.pushKey(k::K_CTRL_Y);
  st.term.pushText("20.03.2014");
  st.term.pushKey(k::K_ENTER);
  EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s));
  const auto items = st.items('O', "B1");
  ASSERT_EQ(items.size(), 2u);
  const Item& nou = items.back();
  EXPECT_EQ(nou.rd, "NOU");
  EXPECT_EQ(nou.data, rt::Date::fromYmd(2014, 3, 20));
  auto h = storedHeader(*st.s, "NOU", nou.nrd);
  ASSERT_TRUE(h.ok());
  rt::table::WorkArea& dw = st.area(store::kDowodArea);
  ASSERT_TRUE(dw.goTo(h->rec).ok());
  EXPECT_DOUBLE_EQ(store::get(dw, store::dowod::NR_BANKU), 2.0);
  EXPECT_EQ(store::get(dw, store::dowod::DATA), rt::Date::fromYmd(2014, 3, 20));
  EXPECT_TRUE(st.journal().empty()) << "left without settling";
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// A payment made from the marking while an earlier period is worked in is
// dated that period's last day, so that it lands in its tables' month.
TEST(Matching, APaymentInAnotherPeriodIsDatedItsLastDay) {
  for (const char* hh : {"14\\03", "14\\02"}) {
    SettleStation st;
    st.s->vars().set(shell::HH, rt::Value(hh));
    st.party('O', "P1");
    st.post('O', "P1", "FV", "5", 90.00, 0);
    Marking m(st.items('O', "P1"));
    m.toggle(0);
    auto r = PP_DODAJ(*st.s, m, "KP ", paymentText(m.markedItems()));
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_EQ(r->item.data,
              std::string(hh) == "14\\03" ? st.s->today() : rt::Date::fromYmd(2014, 2, 28))
        << hh;
  }
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// Enter on an item of an earlier month shows its document from that
// month's own tables: the header and its lines.
TEST(Matching, EnterShowsADocumentOfAnEarlierMonth) {
  SettleStation st;
  st.s->vars().set(shell::HH, rt::Value("14\\01"));
  ASSERT_TRUE(store::createTable(*st.s, "dowod"));
  ASSERT_TRUE(store::createTable(*st.s, "dow"));
  st.s->vars().set(shell::HH, rt::Value("14\\03"));
  const rt::Date jan = rt::Date::fromYmd(2014, 1, 20);
  {
    rt::table::WorkArea h, l;
    ASSERT_TRUE(h.open(st.s->path("14\\01\\dowod.dbf")).ok());
    ASSERT_TRUE(h.appendBlank().ok());
    for (const auto& [f, v] : std::initializer_list<std::pair<const char*, rt::Value>>{
             {"RD", rt::Value("FV ")},
             {"NRD", rt::Value("       3")},
             {"DATA", rt::Value(jan)},
             {"ODB", rt::Value("V2")},
             {"NODB", rt::Value("STARY ODBIORCA")},
             {"KWOTA", rt::Value(50.0)},
             {"MAG", rt::Value("1")}})
      ASSERT_TRUE(h.put(f, v).ok());
    ASSERT_TRUE(h.commit().ok());
    ASSERT_TRUE(h.close().ok());
    ASSERT_TRUE(l.open(st.s->path("14\\01\\dow.dbf")).ok());
    ASSERT_TRUE(l.appendBlank().ok());
    for (const auto& [f, v] :
         std::initializer_list<std::pair<const char*, rt::Value>>{{"RD", rt::Value("FV ")},
                                                                  {"NRD", rt::Value("       3")},
                                                                  {"INDEKS", rt::Value("MLEKO")},
                                                                  {"NAZWA", rt::Value("MLEKO 2%")},
                                                                  {"ILOSC", rt::Value(10.0)},
                                                                  {"CENA", rt::Value(5.0)}})
      ASSERT_TRUE(l.put(f, v).ok());
    ASSERT_TRUE(l.commit().ok());
    ASSERT_TRUE(l.close().ok());
  }
  st.party('O', "V2");
  st.post('O', "V2", "FV", "3", 50.00, 0, "1", "", 0, jan);
  onParty(st, "V2");
  std::string view;
  st.term.pushKey(k::K_ENTER);
  st.term.pushAction([&] { view = st.term.screenText(); });
  st.term.pushKeys({k::K_ESC, k::K_ESC});
  EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s));
  EXPECT_NE(view.find("Dowod FV-3 z dnia 20.01.2014"), std::string::npos) << view;
  EXPECT_NE(view.find("STARY ODBIORCA"), std::string::npos) << view;
  EXPECT_NE(view.find("MLEKO 2%"), std::string::npos) << view;
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// Enter on an item of the working period opens the document loop on its
// kind and number (here it finds no such document and says so); the
// matching screen is drawn again afterwards.
TEST(Matching, EnterOpensTheDocumentOfTheWorkingPeriod) {
  SettleStation st;
  st.party('O', "V3");
  st.post('O', "V3", "FV", "77", 20.00, 0);
  onParty(st, "V3");
  std::string back;
  st.term.pushKey(k::K_ENTER);
  st.term.pushAction([&] { back = st.term.screenText(); });
  st.term.pushKeys({k::K_ESC, k::K_ESC, k::K_ESC});
  EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s));
  bool said = false;
  for (const auto& m : st.messages.shown)
    said |= m.find("NIE MA TAKIEGO DOKUMENTU") != std::string::npos;
  EXPECT_TRUE(said);
  EXPECT_NE(back.find("FV -      77"), std::string::npos) << back;
  EXPECT_NE(back.find("F10-ROZLICZENIE"), std::string::npos) << back;
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// A goods receipt of January: 100.00 net, 23.00 VAT, nothing paid.
void januaryReceipt(SettleStation& st, rt::Date jan) {
  st.s->vars().set(shell::HH, rt::Value("14\\01"));
  ASSERT_TRUE(store::createTable(*st.s, "dowod"));
  st.s->vars().set(shell::HH, rt::Value("14\\03"));
  rt::table::WorkArea h;
  ASSERT_TRUE(h.open(st.s->path("14\\01\\dowod.dbf")).ok());
  ASSERT_TRUE(h.appendBlank().ok());
  for (const auto& [f, v] :
       std::initializer_list<std::pair<const char*, rt::Value>>{{"R_P", rt::Value("P")},
                                                                {"S_Z", rt::Value("Z")},
                                                                {"RD", rt::Value("PZ ")},
                                                                {"NRD", rt::Value("       5")},
                                                                {"DATA", rt::Value(jan)},
                                                                {"KTO", rt::Value("D")},
                                                                {"ODB", rt::Value("S1")},
                                                                {"SPZ", rt::Value("P")},
                                                                {"NETTO", rt::Value(100.0)},
                                                                {"VAT", rt::Value(23.0)},
                                                                {"KWOTA", rt::Value(0.0)},
                                                                {"MAG", rt::Value("1")}})
    ASSERT_TRUE(h.put(f, v).ok());
  ASSERT_TRUE(h.commit().ok());
  ASSERT_TRUE(h.close().ok());
}

// Enter on a goods receipt whose payable item says less than its header
// posts: after the view the correction is offered; taken, the item and
// the account follow the header and the screen is left; refused, or
// already right, nothing moves.
TEST(Matching, EnterOnAGoodsReceiptCorrectsItsPayableFromTheHeader) {
  struct Case {
    double stored;
    const char* answer;  // "" when no question may come
    Grosze ma_after;
  };
  const Case cases[] = {{100.00, "T", 12300}, {100.00, "N", 10000}, {123.00, "", 12300}};
  const rt::Date jan = rt::Date::fromYmd(2014, 1, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    SettleStation st;
    januaryReceipt(st, jan);
    st.party('D', "S1");
    st.post('D', "S1", "PZ", "5", 0, c.stored, "1", "", 0, jan);
    st.s->vars().set(shell::M_KTO, rt::Value("D"));
    st.s->vars().set(shell::M_ODB, rt::Value(rt::padRight("S1", 8)));
    std::string asked;
    st.term.pushKey(k::K_ENTER);
    st.term.pushKey(k::K_ESC);  // the viewer
    if (*c.answer) {
      st.term.pushAction([&] { asked = st.term.screenText(); });
      st.term.pushText(c.answer);
    }
    if (std::string(c.answer) != "T") st.term.pushKey(k::K_ESC);
    EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s));
    if (*c.answer) {
      EXPECT_NE(asked.find("Poprawic zobowiazanie PZ-5 na 123.00 ?"), std::string::npos) << asked;
    }
    auto open = st.items('D', "S1");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].ma, c.ma_after);
    EXPECT_EQ(st.account('D', "S1"), (Turnover{0, c.ma_after}));
  }
}

// The receipt's header of the working period is found by kind and number,
// its payable the whole value past a million;
// another kind asks for nothing.
TEST(Matching, TheReceiptPayableOfTheWorkingPeriod) {
  SettleStation st;
  st.party('D', "S2");
  store::Edit e(*st.s);
  e.append(st.area(store::kDowodArea))
      .set(store::dowod::R_P, rt::Value("P"))
      .set(store::dowod::S_Z, rt::Value("Z"))
      .set(store::dowod::RD, rt::Value("PZ "))
      .set(store::dowod::NRD, rt::Value("      41"))
      .set(store::dowod::KTO, rt::Value("D"))
      .set(store::dowod::ODB, rt::Value("S2"))
      .set(store::dowod::MAG, rt::Value("1"))
      .set(store::dowod::SPZ, rt::Value("P"))
      .set(store::dowod::DATA, rt::Value(st.s->today()))
      .set(store::dowod::NETTO, rt::Value(1000000.0))
      .set(store::dowod::VAT, rt::Value(230000.0))
      .set(store::dowod::KWOTA, rt::Value(200000.0));
  ASSERT_TRUE(e.write().ok());
  const Item pz = st.post('D', "S2", "PZ", "41", 0, 1.00);
  const Item fv = st.post('D', "S2", "FV", "41", 0, 1.00);
  auto due = receiptPayable(*st.s, pz);
  ASSERT_TRUE(due.ok()) << due.status().message();
  ASSERT_TRUE(due->has_value());
  EXPECT_EQ(**due, 123000000);  // the payment stands on the other side
  auto none = receiptPayable(*st.s, fv);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// F3 stores its receipt and prints it; printed directly on a page printer
// a second copy follows the original on a page of its own, on another
// printer, or through the viewer, none.
TEST(Matching, F3PrintsASecondCopyOnAPagePrinter) {
  SettleStation st;
  st.party('O', "K7");
  st.post('O', "K7", "FV", "7", 80.00, 0);
  onParty(st, "K7");
  st.term.pushKeys({k::K_HOME, k::K_SPACE, k::K_F3});
  st.term.pushKey(k::K_ENTER);  // DOWOD KP
  st.term.pushKey(k::K_ESC);    // no printer ready
  st.term.pushKey(k::K_ESC);
  st.term.pushText("N");
  EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s));
  auto open = st.items('O', "K7");
  ASSERT_EQ(open.size(), 2u);
  const Item kp = open[1];
  ASSERT_EQ(kp.rd, "KP ");
  struct Case {
    const char* printer;
    bool page_copy;
    size_t copies;
  };
  for (const Case& c :
       {Case{"PACKARD", true, 2}, Case{"EPSON", true, 1}, Case{"PACKARD", false, 1}}) {
    SCOPED_TRACE(std::string(c.printer) + (c.page_copy ? " F3" : " form"));
    st.s->vars().set(shell::M_DRUKARKA, rt::Value(c.printer));
    auto lines = cashPrint(*st.s, kp.rd, kp.nrd, {}, c.page_copy);
    ASSERT_TRUE(lines.ok());
    size_t originals = 0, copies = 0, ejects = 0;
    for (const std::string& l : *lines) {
      originals += l.find("ORYGINAL") != std::string::npos;
      copies += l.find("KOPIA") != std::string::npos;
      ejects += l.starts_with("\f");
    }
    EXPECT_EQ(originals, 1u);
    EXPECT_EQ(copies, c.copies - 1);
    EXPECT_EQ(ejects, c.copies - 1);
    EXPECT_EQ(lines->size() % c.copies, 0u);
  }
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// The netting note follows the printer: its set-up first, and on a page
// printer fewer blank lines and a page eject where a needle printer feeds
// five lines.
TEST(Matching, TheNettingNoteFollowsThePrinter) {
  struct Case {
    const char* printer;
    std::string setup;
    size_t blank_before_title;
    std::vector<std::string> tail;
  };
  const Case cases[] = {
      {"EPSON",
       "\x1B"
       "3\x1C\x1B!\x11",
       2,
       {"", "", "", "", "", ""}},
      {"PACKARD", print::sequence(print::PrinterKind::kPage, print::Role::kBody), 1, {"\f", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    SettleStation st;
    st.s->vars().set(shell::M_DRUKARKA, rt::Value(c.printer));
    st.party('O', "K4");
    st.post('O', "K4", "FV", "2", 100.00, 0);
    st.post('O', "K4", "KP", "7", 0, 60.00, "0");
    Marking m(st.items('O', "K4"));
    m.markAll();
    const std::vector<std::string> note = KOMPENSDRUK(*st.s, m);
    ASSERT_GT(note.size(), 10u);
    EXPECT_TRUE(note[0].starts_with(c.setup));
    size_t title = 0;
    while (title < note.size() && !note[title].starts_with(".  ")) ++title;
    ASSERT_LT(title, note.size());
    size_t blank = 0;
    for (size_t i = title; i > 0 && note[i - 1].empty(); --i) ++blank;
    EXPECT_EQ(blank, c.blank_before_title);
    size_t data = note.size();
    while (data > 0 && !note[data - 1].starts_with("DATA : ")) --data;
    ASSERT_GT(data, 0u);
    EXPECT_EQ(std::vector<std::string>(note.begin() + static_cast<long>(data), note.end()), c.tail);
  }
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// A letter chosen in F3 finds the party's items in the station's scratch,
// the marked ones "X"; a scratch that cannot be made ends the screen.
TEST(Matching, TheLettersReadTheMarkedItemsFromTheStationsScratch) {
  SettleStation st;
  st.party('O', "L1");
  st.post('O', "L1", "FV", "1", 40.00, 0);
  st.post('O', "L1", "FV", "2", 12345.67, 0);
  st.post('O', "L1", "KP", "1", 0, 5.00, "0");
  onParty(st, "L1");
  std::vector<std::string> rows;
  st.s->routines().add("WEZWANIE", [&rows](shell::Session& x, shell::Args) {
    rt::table::WorkArea a;
    EXPECT_TRUE(a.open(x.paths().lower(scratchTable(x))).ok());
    for (rt::Status s = a.goTop(); s.ok() && !a.eof(); s = a.skip(1))
      rows.push_back(rt::table::text(a, "ZAP") + rt::table::text(a, "RD") +
                     rt::trimAll(rt::table::text(a, "NRD")) + " " +
                     rt::transform(rt::Value(rt::table::number(a, "OBWN")), "9999999.99"));
    EXPECT_TRUE(a.close().ok());
    return rt::Value(true);
  });
  st.term.pushKeys({k::K_UP, k::K_SPACE, k::K_F3, k::K_DOWN, k::K_DOWN, k::K_ENTER, k::K_ESC});
  EXPECT_TRUE(FA_N_ROZLICZANIE(*st.s));
  EXPECT_EQ(scratchTable(*st.s), "rob\\fa_n01.dbf");
  EXPECT_EQ(rows,
            (std::vector<std::string>{" FV 1      40.00", "XFV 2   12345.67", " KP 1       0.00"}));

  SettleStation broken;
  // A directory where the table should be.
  ASSERT_TRUE(broken.s->fs().makeDirs(broken.s->paths().lower(scratchTable(*broken.s))).ok());
  onParty(broken, "L1");
  EXPECT_FALSE(FA_N_ROZLICZANIE(*broken.s));
  EXPECT_TRUE(broken.messages.has("Plik rob\\fa_n01.dbf niedostepny"));
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// The netting note printed again from the journal names the party's
// second and third name lines; the note of a marking only the second.
TEST(Matching, TheReprintedNettingNoteNamesTheThirdNameLine) {
  SettleStation st({"NODB2.TXT"});
  st.party('O', "K5", "PIERWSZA");
  const rt::table::WorkArea& zo = st.area(store::kZoArea);
  if (!rt::table::has(zo, "NODB2")) GTEST_SKIP() << "the customers have no third name line";
  auto acc = findAccount(*st.s, 'O', "K5");
  ASSERT_TRUE(acc.ok());
  store::Edit e(*st.s);
  e.record(*acc->area, acc->rec)
      .set(store::zo::NODB1, rt::Value("DRUGA"))
      .set(store::zo::NODB2, rt::Value("TRZECIA"));
  ASSERT_TRUE(e.write().ok());
  const Item fv = st.post('O', "K5", "FV", "2", 100.00, 0);
  Batch b;
  b.entries = {fv};
  auto named = [](const std::vector<std::string>& lines, const std::string& n) {
    return std::find(lines.begin(), lines.end(), std::string(22, ' ') + n) != lines.end();
  };
  const auto again = KOMPENS_8_DRUK(*st.s, fv, b);
  EXPECT_TRUE(named(again, "DRUGA"));
  EXPECT_TRUE(named(again, "TRZECIA"));
  Marking m({fv});
  m.markAll();
  const auto note = KOMPENSDRUK(*st.s, m);
  EXPECT_TRUE(named(note, "DRUGA"));
  EXPECT_FALSE(named(note, "TRZECIA"));
}

}  // namespace
}  // namespace settlements
