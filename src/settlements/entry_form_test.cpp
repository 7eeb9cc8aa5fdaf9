#include "settlements/entry_form.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "documents/rates.h"
#include "fiscal/frames.h"
#include "fiscal/simulator.h"
#include "rt/term/keys.h"
#include "settlements/matching.h"
#include "settlements/open_items_print.h"
#include "settlements/settlements_testing.h"
#include "shell/base/byname.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"

namespace settlements {
namespace {

using testing::SettleStation;
namespace k = rt::term;

void onParty(SettleStation& st, char kto, const std::string& code) {
  st.s->vars().set(shell::M_KTO, rt::Value(std::string(1, kto)));
  st.s->vars().set(shell::M_ODB, rt::Value(rt::padRight(code, 8)));
}

// The form as the operator fills it (with every right: the number is
// reached, left empty): kind, the date, then "Za co", text and amount,
// "CZY DANE SA POPRAWNE ?", Wyjscie, and the answer to "CZY ZAPAMIETAC
// DOWOD ?".
void fill(SettleStation& st, const char* kind, const char* za_rd, const char* za_nrd,
          const char* text, const char* amount, const char* store) {
  st.term.pushText(kind);
  st.term.pushKeys({k::K_ENTER, k::K_ENTER, k::K_ENTER});  // kind, no number, date kept
  st.term.pushText(za_rd);
  st.term.pushKey(k::K_ENTER);
  st.term.pushText(za_nrd);
  st.term.pushKey(k::K_ENTER);
  st.term.pushText(text);
  st.term.pushKey(k::K_ENTER);
  st.term.pushText(amount);
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("T");  // CZY DANE SA POPRAWNE ?
  st.term.pushText("W");  // Wyjscie
  st.term.pushText(store);
}

TEST(EntryForm, AReceiptForItsInvoiceIsStoredMarkedAndTheBalanceIsZero) {
  SettleStation st;
  st.party('O', "K1");
  st.post('O', "K1", "FV", "1", 123.00, 0);
  onParty(st, 'O', "K1");
  fill(st, "KP", "FV", "1", "FV-1", "123", "T");
  EXPECT_TRUE(EW_NAL_ZOB(*st.s));
  auto items = st.items('O', "K1");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].zap, "R");
  EXPECT_EQ(items[1].zap, "R");
  EXPECT_EQ(items[1].rd, "KP ");
  EXPECT_EQ(rt::trimRight(items[1].tresc), "FV-1");
  const Turnover t = st.account('O', "K1");
  EXPECT_EQ(t.wn - t.ma, 0);
}

// Answering no to "CZY ZAPAMIETAC DOWOD ?" stores nothing, uses up no
// number and hands nothing to the transfer queue.
TEST(EntryForm, NothingIsStoredOrQueuedUnlessTheOperatorSaysSo) {
  SettleStation st;
  st.party('D', "S1");
  onParty(st, 'D', "S1");
  int queued = 0;
  st.s->routines().add("PP_DRUK", [&queued](shell::Session&, shell::Args) {
    ++queued;
    return rt::Value(0.0);
  });
  // Wyjscie on a transfer order asks "Wyslac do zbioru PP ?" first.
  st.term.pushText("PP");
  st.term.pushKey(k::K_ENTER);
  for (int i = 0; i < 7; ++i) st.term.pushKey(k::K_ENTER);  // to the amount
  st.term.pushText("75");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("TWT");  // correct, Wyjscie, send to PP
  st.term.pushText("N");    // CZY ZAPAMIETAC DOWOD ?
  EXPECT_FALSE(EW_NAL_ZOB(*st.s));
  EXPECT_EQ(queued, 0);
  EXPECT_TRUE(st.items('D', "S1").empty());

  st.term.pushText("PP");
  st.term.pushKey(k::K_ENTER);
  for (int i = 0; i < 7; ++i) st.term.pushKey(k::K_ENTER);  // to the amount
  st.term.pushText("75");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("TWTT");
  EXPECT_TRUE(EW_NAL_ZOB(*st.s));
  EXPECT_EQ(queued, 1);
  auto items = st.items('D', "S1");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].wn, 7500);
  EXPECT_EQ(items[0].spz, "P");
}

TEST(Routines, TheRegisterReachesTheSettlementsByName) {
  SettleStation st;
  registerSettlements(st.s->routines());
  for (const char* name : {"FA_N_ROZLICZANIE", "FUN_ALT_F2", "EW_NAL_ZOB", "USUN_PAROWANIA",
                           "ALT_D_DRUK", "FA_N_WAL", "KW_KP_DRUK", "RAP_RK", "BO_KASY"})
    EXPECT_TRUE(st.s->routines().has(name)) << name;
  st.party('O', "K5");
  st.post('O', "K5", "FV", "1", 100.00, 0);
  st.post('O', "K5", "KP", "1", 0, 100.00, "0");
  Marking m(st.items('O', "K5"));
  m.markAll();
  ASSERT_TRUE(settle(*st.s, m.markedItems(), stampNow(*st.s)).ok());
  st.party('O', "K6");
  st.post('O', "K6", "FV", "2", 10.00, 0);
  ASSERT_EQ(st.journal().size(), 2u);
  auto n = USUN_PAROWANIA(*st.s, 'O', "K5");
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 2);
  EXPECT_TRUE(st.journal().empty());
}

TEST(Routines, TheOpenItemsPrintEndsWithTheSaldo) {
  SettleStation st;
  st.party('O', "K7", "ODBIORCA SIODMY");
  st.post('O', "K7", "FV", "1", 1500.00, 0);
  st.post('O', "K7", "KP", "1", 0, 250.50, "0");
  st.post('O', "K7", "FV", "2", 100.00, 0, "1", "EUR", 4.0);
  const auto lines = ALT_D_DRUK(*st.s, 'O', "K7");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3],
            "RAZEM" + std::string(58, ' ') + "     1 900.00" + "|" + "       250.50");
  EXPECT_EQ(lines.back(), "SALDO" + std::string(58, ' ') + "     1 649.50");
  const auto wal = FA_N_WAL(*st.s, 'O', "K7");
  int razem = 0;
  for (const auto& l : wal) razem += l.starts_with("RAZEM");
  EXPECT_EQ(razem, 3) << "one total per currency and the grand total in PLN";
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

TEST(EntryForm, ADateOutsideThePeriodIsRefused) {
  SettleStation st;
  st.party('O', "K1");
  st.s->vars().set(shell::M_KTO, rt::Value("O"));
  st.s->vars().set(shell::M_ODB, rt::Value("K1      "));
  st.s->vars().set(shell::HH, rt::Value("14\\03"));
  st.term.pushText("KP");
  st.term.pushKeys({k::K_ENTER, k::K_ENTER});
  st.term.pushText("01.04.2014");
  st.term.pushKeys({k::K_ENTER, k::K_ESC, k::K_ESC});
  EXPECT_FALSE(EW_NAL_ZOB(*st.s));
  EXPECT_TRUE(st.messages.has("Data spoza okresu 14\\03"));
  EXPECT_TRUE(st.items('O', "K1").empty());
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// A station with the project's fiscal printer simulator on COM1.
struct FiscalDesk : SettleStation {
  explicit FiscalDesk(std::initializer_list<const char*> markers = {}) : SettleStation(markers) {
    sim = fiscal::sim::Simulator::onPty().value();
    write("vat.ini", "[System]\r\nCom1Device=" + sim->device() + "\r\n");
    s->vars().set(shell::M_DRUKARKA, rt::Value("COM1"));
    s->vars().set(shell::JEST_DF_300, rt::Value(true));
  }
  // What the printer got, once it has been quiet for a while.
  std::vector<fiscal::Frame> frames() {
    size_t seen = 0;
    for (int quiet = 0; quiet < 3;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      const size_t now = sim->frames().size();
      quiet = now == seen ? quiet + 1 : 0;
      seen = now;
    }
    return sim->frames();
  }
  std::unique_ptr<fiscal::sim::Simulator> sim;
};

// A "KP_" listed in J_DF goes to the fiscal printer as a one-line receipt
// after "Wyslac ... do fiskalnej ?", its text marked with the rate; the
// answer no sends nothing.
TEST(EntryForm, AFiscalKpGoesToThePrinterWhenTheOperatorSaysSo) {
  for (bool send : {true, false}) {
    SCOPED_TRACE(send);
    FiscalDesk st;
    st.s->vars().set(shell::J_DF, rt::Value("SD ,KP_"));
    st.s->vars().set(shell::J_VAT, rt::Value("23"));
    st.party('O', "F1");
    onParty(st, 'O', "F1");
    // "KP_" is never corrected: its number is not reached.
    st.term.pushText("KP_");
    st.term.pushKeys({k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER});
    st.term.pushText("zaliczka");
    st.term.pushKey(k::K_ENTER);
    st.term.pushText("80");
    st.term.pushKey(k::K_ENTER);
    st.term.pushText("TWT");
    std::string asked;
    st.term.pushAction([&] { asked = st.term.screenText(); });
    st.term.pushText(send ? "T" : "N");
    EXPECT_TRUE(EW_NAL_ZOB(*st.s));
    EXPECT_NE(asked.find("Wyslac 80.00/23 do fiskalnej ?"), std::string::npos) << asked;
    const auto items = st.items('O', "F1");
    ASSERT_EQ(items.size(), 1u);
    auto h = storedHeader(*st.s, "KP_", items[0].nrd);
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(h->text, "ZALICZKA/PTU 23");
    EXPECT_EQ(rt::trimRight(items[0].tresc), "ZALICZKA") << "the item keeps the text";
    st.frames();
    const auto receipts = st.sim->receipts();
    if (!send) {
      EXPECT_TRUE(receipts.empty());
      continue;
    }
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_DOUBLE_EQ(receipts[0].total, 80.00);
  }
}

// A printed KW opens the cash drawer of the fiscal printer; an "FP"
// printer only where the site has a drawer.
TEST(EntryForm, APrintedCashPaymentOpensTheDrawer) {
  struct Case {
    const char* printer;
    bool drawer_site;
    bool opened;
  };
  for (const Case& c : {Case{"DF-300  ", false, true}, Case{"FP-600  ", false, false},
                        Case{"FP-600  ", true, true}}) {
    SCOPED_TRACE(std::string(c.printer) + (c.drawer_site ? " with drawer" : ""));
    FiscalDesk st({"KP_VIEW.TXT"});
    st.s->vars().set(shell::J_DF_NAZWA, rt::Value(c.printer));
    st.s->vars().set(shell::JEST_SZUFLADA, rt::Value(c.drawer_site));
    st.party('D', "S2");
    onParty(st, 'D', "S2");
    st.term.pushText("KW");
    st.term.pushKeys({k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER, k::K_ENTER});
    st.term.pushText("40");
    st.term.pushKey(k::K_ENTER);
    st.term.pushText("T");      // CZY DANE SA POPRAWNE ?
    st.term.pushText("D");      // Druk
    st.term.pushText("T");      // CZY ZAPAMIETAC DOWOD ?
    st.term.pushKey(k::K_ESC);  // the viewer
    EXPECT_TRUE(EW_NAL_ZOB(*st.s));
    bool opened = false;
    for (const fiscal::Frame& f : st.frames()) opened |= f.body == "1$d" || f.word == "opendrwr";
    EXPECT_EQ(opened, c.opened);
  }
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

TEST(EntryForm, ZaCoNumberWithItsMonth) {
  SettleStation st;
  st.s->vars().set(shell::HH, rt::Value("14\\03"));
  const rt::Date doc = rt::Date::fromYmd(2014, 3, 5);
  struct Case {
    const char* typed;
    const char* nrd;
    const char* month;  // dtos, "" for none
  };
  const Case cases[] = {
      {"12/02", "      12", "20140201"},
      {"7/11", "       7", "20131101"},  // November would lie after the document
      {"15", "      15", ""},
      {"15/", "      15", ""},
  };
  for (const Case& c : cases) {
    const ZaCo z = parseZaCo(*st.s, c.typed, doc);
    EXPECT_EQ(z.nrd, c.nrd) << c.typed;
    EXPECT_EQ(z.month.empty() ? "" : z.month.dtos(), c.month) << c.typed;
  }
}

// At a site keeping rates, "Za co" written "number/month" finds the
// party's invoice of that month: its currency and rate are proposed, the
// receipt is stored in the currency and both items are marked paid.
TEST(EntryForm, TheInvoicePaidProposesItsCurrencyAndRate) {
  SettleStation st({"WAL.INI"});
  ASSERT_TRUE(store::createTable(*st.s, "wal"));
  st.open();
  ASSERT_TRUE(shell::marker(*st.s, shell::Marker::kWalDbf));
  ASSERT_TRUE(documents::storeRate(*st.s, "EUR", rt::Date::fromYmd(2014, 3, 1), 4.10).ok());
  st.party('O', "W1");
  st.post('O', "W1", "FV", "12", 100.00, 0, "1", "EUR", 4.30, rt::Date::fromYmd(2014, 2, 10));
  st.post('O', "W1", "FV", "12", 55.00, 0, "1", "", 0, rt::Date::fromYmd(2014, 1, 10));
  onParty(st, 'O', "W1");
  std::string proposed;
  st.term.pushText("KP");
  st.term.pushKeys({k::K_ENTER, k::K_ENTER, k::K_ENTER});
  st.term.pushText("FV");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("12/02");
  st.term.pushKey(k::K_ENTER);
  st.term.pushAction([&] { proposed = st.term.rowText(24); });
  st.term.pushText("FV-12");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("100");
  st.term.pushKeys({k::K_ENTER, k::K_ENTER, k::K_ENTER});  // the currency and rate kept
  st.term.pushText("TWT");
  EXPECT_TRUE(EW_NAL_ZOB(*st.s));
  EXPECT_NE(proposed.find("EUR"), std::string::npos) << proposed;
  EXPECT_NE(proposed.find("4.300000"), std::string::npos) << proposed;
  const auto items = st.items('O', "W1");
  ASSERT_EQ(items.size(), 3u);
  const Item& kp = items.back();
  EXPECT_EQ(kp.rd, "KP ");
  EXPECT_EQ(kp.waluta, "EUR");
  EXPECT_DOUBLE_EQ(kp.kurs, 4.30);
  EXPECT_EQ(kp.ma, 10000);
  EXPECT_EQ(kp.zap, "R");
  for (const Item& i : items)
    if (i.rd == "FV ") {
      EXPECT_EQ(i.zap, i.kurs > 0 ? "R" : " ") << i.data.dtoc();
    }
  EXPECT_EQ(st.account('O', "W1"), (Turnover{43000 + 5500, 43000}));
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// F10's print of the open items makes the account its printed totals when
// no item needed a rate; with a foreign item the account is left alone.
TEST(Routines, TheOpenItemsPrintSetsTheAccountToItsTotals) {
  for (bool foreign : {false, true}) {
    SCOPED_TRACE(foreign);
    SettleStation st;
    registerSettlements(st.s->routines());
    st.party('O', "A9");
    st.post('O', "A9", "FV", "1", 300.00, 0);
    if (foreign) st.post('O', "A9", "FV", "2", 10.00, 0, "1", "EUR", 4.0);
    auto acc = findAccount(*st.s, 'O', "A9");
    ASSERT_TRUE(acc.ok());
    store::Edit e(*st.s);
    e.record(*acc->area, acc->rec).set(store::zo::OBWN, rt::Value(999.0));
    ASSERT_TRUE(e.write().ok());
    onParty(st, 'O', "A9");
    st.term.pushKey(k::K_ESC);  // the viewer
    ASSERT_TRUE(st.s->routines().call(*st.s, "ALT_D_DRUK", {}).ok());
    EXPECT_EQ(st.account('O', "A9").wn, foreign ? 99900 : 30000);
  }
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// A note's form shows the party's bank and account as fields; what the
// operator types there is kept on the party's record with the note, whose
// item is due 14 days on.
TEST(EntryForm, TheBankTypedOnANoteIsKeptOnTheParty) {
  SettleStation st;
  st.party('O', "N1");
  onParty(st, 'O', "N1");
  st.term.pushText("NOO");
  st.term.pushKeys({k::K_ENTER, k::K_ENTER, k::K_ENTER});  // kind, no number, date
  st.term.pushText("PKO BP");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("11 2222 3333");
  st.term.pushKeys({k::K_ENTER, k::K_ENTER, k::K_ENTER});  // account, "Za co"
  st.term.pushText("KARA");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("20");
  st.term.pushKeys({k::K_ENTER, k::K_ENTER});  // amount, due date kept
  st.term.pushText("TWT");
  EXPECT_TRUE(EW_NAL_ZOB(*st.s));
  auto acc = findAccount(*st.s, 'O', "N1");
  ASSERT_TRUE(acc.ok());
  ASSERT_TRUE(acc->area->goTo(acc->rec).ok());
  EXPECT_EQ(rt::trimRight(store::get(*acc->area, store::zo::BODB)), "PKO BP");
  EXPECT_EQ(rt::trimRight(store::get(*acc->area, store::zo::NRBO)), "11 2222 3333");
  const auto items = st.items('O', "N1");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].wn, 2000);
  EXPECT_EQ(items[0].termin, st.s->today() + 14);
  EXPECT_EQ(items[0].tez, 14);
}

}  // namespace
}  // namespace settlements
