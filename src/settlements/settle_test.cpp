/*
 * Checks settlements on test stations by comparing the open items, the journal and the party's
 * account after each operation. Fixed cases cover a balanced pair, the currency rule, netting and
 * its withdrawal, stale screens, rebuilding, new rates and the review of a remainder. A random run
 * then mixes the operations and tests accountAgrees after every step, and a two-process test lets
 * two stations compete for one invoice. Amounts are posted in zloty and expected in grosze, so
 * 123.00 is checked as 12300.
 */
#include "settlements/settle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "settlements/cash.h"
#include "settlements/settlements_testing.h"
#include "store/init_dbf.h"
#include "store/store_testing.h"

namespace settlements {
namespace {

using testing::SettleStation;

// Marks through Marking::markAll, so the totals are counted as they are on the screen.
Marking markAll(std::vector<Item> items) {
  Marking m(std::move(items));
  m.markAll();
  return m;
}

TEST(Settle, ABalancedPairMovesIntoOneBatchAndTheAccountFallsByWhatMoved) {
  SettleStation st;
  st.party('O', "K1");
  st.post('O', "K1", "FV", "1", 123.00, 0);
  st.post('O', "K1", "KP", "1", 0, 123.00, "0");
  st.post('O', "K1", "FV", "5", 77.50, 0);
  // 123.00 + 77.50 makes 20050 on the debit side, before anything is settled.
  EXPECT_EQ(st.account('O', "K1"), (Turnover{20050, 12300}));

  Marking m(st.items('O', "K1"));
  // The indexes follow the order of posting: FV-1 and KP-1 are marked, FV-5 stays out and must
  // still be open afterwards.
  m.toggle(0);
  m.toggle(1);
  ASSERT_TRUE(m.balanced());
  auto moved = settle(*st.s, m.markedItems(), stampNow(*st.s));
  ASSERT_TRUE(moved.ok()) << moved.status().message();

  auto j = st.journal();
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0].second, j[1].second) << "one stamp for the batch";
  // The stamp is the station's date and time joined, and the expected value relies on the test
  // station's clock standing at this moment.
  EXPECT_EQ(j[0].second, "20140305 12:00:00");
  EXPECT_EQ(j[0].first.reference(), "FV-1");
  EXPECT_EQ(j[1].first.reference(), "KP-1");
  auto left = st.items('O', "K1");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].reference(), "FV-5");
  // 20050 - 12300 leaves 7750, exactly the invoice that was not marked.
  EXPECT_EQ(st.account('O', "K1"), (Turnover{7750, 0}));
}

// Balance is judged among items of one currency only, and as whole grosze
// past a million.
TEST(Settle, BalancedOnlyWithinOneCurrencyAndExactToTheGrosz) {
  struct Case {
    const char* what;
    double wn, ma;
    const char *cur_wn, *cur_ma;
    double kurs_wn, kurs_ma;
    bool balanced;
  };
  // The pair a grosz apart would pass if sums were compared loosely. The EUR invoice of 100 at 4.0
  // against 400 PLN has equal PLN sums of 40000 and is still refused, because two currencies are
  // marked.
  const Case cases[] = {
      {"PLN equal", 123.00, 123.00, "", "", 0, 0, true},
      {"past a million, a grosz apart", 1234567.89, 1234567.88, "", "", 0, 0, false},
      {"past a million, equal", 12345678.91, 12345678.91, "", "", 0, 0, true},
      {"EUR invoice, PLN payment of the same figure", 100, 100, "EUR", "", 4.0, 0, false},
      {"EUR invoice, PLN payment of its PLN value", 100, 400, "EUR", "", 4.0, 0, false},
      {"EUR both, raw equal at other rates", 100, 100, "EUR", "EUR", 4.0, 4.1, true},
      {"EUR and USD of the same figure", 100, 100, "EUR", "USD", 4.0, 4.0, false},
  };
  for (const Case& c : cases) {
    // The items are built in memory with only amounts and currency; balanced needs neither a party
    // nor a stored record.
    Item a, b;
    a.wn = grosze(c.wn);
    a.waluta = c.cur_wn;
    a.kurs = c.kurs_wn;
    b.ma = grosze(c.ma);
    b.waluta = c.cur_ma;
    b.kurs = c.kurs_ma;
    Marking m = markAll({a, b});
    EXPECT_EQ(m.balanced(), c.balanced) << c.what;
  }
}

// Follows one netting there and back: 100.00 against 60.00 leaves 40.00 open, and the withdrawal
// must bring back both items and the account as they were.
TEST(Settle, NettingLeavesTheRemainderOpenAndWithdrawalRestoresTheItems) {
  SettleStation st;
  st.party('O', "K2");
  st.post('O', "K2", "FV", "2", 100.00, 0);
  st.post('O', "K2", "KP", "7", 0, 60.00, "0");
  Marking m = markAll(st.items('O', "K2"));
  ASSERT_FALSE(m.balanced());
  auto n = net(*st.s, m, stampNow(*st.s));
  ASSERT_TRUE(n.ok()) << n.status().message();

  auto open = st.items('O', "K2");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].rd, "KO ");
  // The remainder's text names the invoice, as plannedNetting builds it from the marked items.
  EXPECT_EQ(rt::trimRight(open[0].tresc), "FV-2");
  EXPECT_EQ(open[0].wn, 4000);
  EXPECT_EQ(open[0].ma, 0);
  EXPECT_EQ(open[0].mag, "0");
  // The account equals the one item left open: 10000 - 10000 + 4000 debit, 6000 - 6000 credit.
  EXPECT_EQ(st.account('O', "K2"), (Turnover{4000, 0}));
  auto j = st.journal();
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[2].first.rd, "KO ");
  // The balancing entry carries the 4000 on the credit side, so the journal batch balances: 10000
  // against 6000 + 4000.
  EXPECT_EQ(j[2].first.ma, 4000);
  EXPECT_TRUE(j[0].second == j[1].second && j[1].second == j[2].second);

  ASSERT_TRUE(withdraw(*st.s, open[0]).ok());
  auto back = st.items('O', "K2");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].reference(), "FV-2");
  EXPECT_EQ(back[0].r_p, " ");
  EXPECT_EQ(back[1].reference(), "KP-7");
  EXPECT_EQ(st.account('O', "K2"), (Turnover{10000, 6000}));
  EXPECT_EQ(st.journal().size(), 3u) << "the journal keeps the batch";
  // The batch is still in the journal and nettingBatch finds it again, so the refusal comes from
  // the remainder's record being gone.
  EXPECT_EQ(withdraw(*st.s, open[0]).code(), rt::Code::kNotFound)
      << "a remainder already gone is not withdrawn twice";
}

// A screen read before another station changed or settled an item moves
// nothing at all.
TEST(Settle, AStaleMarkingMovesNothing) {
  struct Case {
    const char* what;
    // Runs between reading the screen and settling, in the place of another station's work on the
    // first marked item.
    std::function<void(SettleStation&, const Item&)> elsewhere;
    rt::Code code;
  };
  const Case cases[] = {
      {"settled elsewhere",
       [](SettleStation& st, const Item& i) {
         ASSERT_TRUE(settle(*st.s, {i}, stampNow(*st.s)).ok());
       },
       rt::Code::kNotFound},
      {"amount changed elsewhere",
       [](SettleStation& st, const Item& i) {
         store::Edit e(*st.s);
         // Changes the item alone and leaves the account, which is why the account is later
         // compared with its state after this change and not with the items.
         e.record(st.area(store::kFaNArea), i.rec).set(store::fa_n::OBWN, rt::Value(120.0));
         ASSERT_TRUE(e.write().ok());
       },
       rt::Code::kChanged},
  };
  for (const Case& c : cases) {
    SettleStation st;
    st.party('O', "K3");
    st.post('O', "K3", "FV", "3", 100.00, 0);
    st.post('O', "K3", "KP", "3", 0, 100.00, "0");
    Marking m = markAll(st.items('O', "K3"));
    c.elsewhere(st, m.items()[0]);
    // Taken after the other change, so the comparisons below show what the refused settlement did,
    // not what came before it.
    const size_t journal = st.journal().size();
    const Turnover after_other = st.account('O', "K3");
    auto r = settle(*st.s, m.markedItems(), stampNow(*st.s));
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.status().code(), c.code) << c.what;
    EXPECT_EQ(st.journal().size(), journal) << c.what;
    EXPECT_EQ(st.account('O', "K3"), after_other) << c.what;
    // Settled elsewhere, the invoice is gone and the payment remains; changed elsewhere, both are
    // still open. The payment was untouched in either case and must not move alone.
    EXPECT_EQ(st.items('O', "K3").size(), c.code == rt::Code::kNotFound ? 1u : 2u) << c.what;
  }
}

TEST(Settle, RebuildSetsTheAccountToItsOpenItems) {
  SettleStation st;
  st.party('D', "S1");
  st.post('D', "S1", "PZ", "1", 0, 250.00);
  st.post('D', "S1", "KW", "1", 50.00, 0, "0");
  st.post('D', "S1", "PZ", "2", 0, 100.00, "1", "EUR", 4.3211);
  {
    // Spoils the stored credit on purpose, without touching an item, so that rebuild has something
    // to put right.
    store::Edit e(*st.s);
    auto acc = findAccount(*st.s, 'D', "S1");
    ASSERT_TRUE(acc.ok());
    e.record(*acc->area, acc->rec).set(store::zo::OBMA, rt::Value(9.99));
    ASSERT_TRUE(e.write().ok());
  }
  EXPECT_FALSE(*accountAgrees(*st.s, 'D', "S1"));
  ASSERT_TRUE(rebuild(*st.s, 'D', "S1").ok());
  // The credit is 250.00 PLN plus 100.00 EUR at 4.3211, that is 25000 + 43211. The rebuild has to
  // sum PLN values, not raw amounts.
  EXPECT_EQ(st.account('D', "S1"), (Turnover{5000, 25000 + 43211}));
  EXPECT_TRUE(*accountAgrees(*st.s, 'D', "S1"));
}

TEST(Settle, ANewRateMovesTheAccountWithTheItem) {
  struct Case {
    const char* waluta;
    double kurs;
    Grosze pln;
  };
  // The invoice of 100.00 starts in EUR at 4.0, worth 40000. The cases are a new rate, a return to
  // PLN and another currency, each with its PLN value.
  for (const Case& c : {Case{"EUR", 4.25, 42500}, Case{"", 0, 10000}, Case{"USD", 3.9, 39000}}) {
    SettleStation st;
    st.party('O', "R1");
    const Item inv = st.post('O', "R1", "FV", "4", 100.00, 0, "1", "EUR", 4.0);
    ASSERT_TRUE(setRate(*st.s, inv, c.waluta, c.kurs).ok()) << c.waluta;
    EXPECT_EQ(st.account('O', "R1"), (Turnover{c.pln, 0})) << c.waluta;
    EXPECT_TRUE(*accountAgrees(*st.s, 'O', "R1")) << c.waluta;
    // inv still holds the currency and rate from before the first call, so it no longer matches
    // the stored record.
    EXPECT_EQ(setRate(*st.s, inv, "EUR", 5.0).code(), rt::Code::kChanged)
        << "a rate set from a stale screen is refused";
  }
}

// Random work on a few parties: postings, payments (cash documents among
// them), settlements of
// balanced pairs, nettings, withdrawals and corrections of an item through
// its account. After every step each account equals its open items.
TEST(SettleProperty, AccountsAlwaysEqualTheirOpenItems) {
  SettleStation st;
  const std::vector<std::string> codes = {"P1", "P2", "P3"};
  for (const auto& c : codes) st.party('O', c);
  // A fixed seed makes a failing step come back on the next run with the same library.
  std::mt19937 rng(26);
  // n must not be 0, as n - 1 would wrap round; the cases below test for an empty list before they
  // pick from it.
  auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  // From 0.01 to 50000.00, drawn as whole grosze so that no fraction of a grosz arises.
  auto amount = [&rng] { return std::uniform_int_distribution<int>(1, 5'000'000)(rng) / 100.0; };
  int nrd = 0, nets = 0, settles = 0, withdrawals = 0;
  for (int step = 0; step < 160; ++step) {
    const std::string code = codes[pick(codes.size())];
    // Read afresh at each step, so the operations start from current items and a refusal is not
    // due to an old screen.
    std::vector<Item> open = st.items('O', code);
    switch (pick(9)) {
      case 0:
        st.post('O', code, "FV", std::to_string(++nrd), amount(), 0);
        break;
      case 1:
        if (rng() % 3 == 0)
          st.post('O', code, "FV", std::to_string(++nrd), amount(), 0, "1", "EUR", 4.2917);
        else
          st.post('O', code, "KP", std::to_string(++nrd), 0, amount(), "0");
        break;
      case 2: {  // a payment of exactly one open invoice, then settled
        if (open.empty()) break;
        const Item inv = open[pick(open.size())];
        // Limited to debits in PLN, so that a PLN payment of the same amount is certain to
        // balance.
        if (inv.wn == 0 || !inv.currency().empty()) break;
        Item pay = st.post('O', code, "KP", std::to_string(++nrd), 0, zl(inv.wn), "0");
        Marking m = markAll({inv, pay});
        ASSERT_TRUE(m.balanced());
        ASSERT_TRUE(settle(*st.s, m.markedItems(), stampNow(*st.s)).ok());
        ++settles;
        break;
      }
      case 3: {  // netting of a random marking
        if (open.size() < 2) break;
        Marking m(open);
        for (size_t i = 0; i < open.size(); ++i)
          if (rng() % 2) m.toggle(i);
        // Markings that net is not meant for are skipped: fewer than two items, or sides that
        // already balance.
        if (m.markedItems().size() < 2 || m.balanced()) break;
        auto n = net(*st.s, m, stampNow(*st.s));
        // net may still refuse, for example when mixed currencies have equal PLN sums and nothing
        // remains to net. Success is therefore counted, not demanded.
        if (n.ok()) ++nets;
        break;
      }
      case 4: {  // withdrawal of an open netting
        for (const Item& i : open)
          if (i.rd == "KO ") {
            // One withdrawal is tried for the first KO item found, then the loop ends because
            // `open` is out of date.
            if (withdraw(*st.s, i).ok()) ++withdrawals;
            break;
          }
        break;
      }
      case 5: {  // a correction: the item's amount changed with its account
        if (open.empty()) break;
        const Item i = open[pick(open.size())];
        // For a PLN item the raw difference is also the account's difference, so no rate is needed
        // below. KO remainders are left out because nettingBatch finds their batch by amount.
        if (i.rd == "KO " || !i.currency().empty()) break;
        const Grosze to = grosze(amount());
        auto acc = findAccount(*st.s, 'O', code);
        ASSERT_TRUE(acc.ok());
        store::Edit e(*st.s);
        store::Edit::Part& p = e.record(st.area(store::kFaNArea), i.rec);
        p.check([i](store::EditFields& f) { return sameItem(f, i); });
        // Only the side that holds the amount changes. Correcting a debit from 10000 to 12000
        // gives d.wn = 2000 and leaves d.ma at 0.
        Turnover d;
        if (i.wn != 0) {
          p.set(store::fa_n::OBWN, rt::Value(zl(to)));
          d.wn = to - i.wn;
        } else {
          p.set(store::fa_n::OBMA, rt::Value(zl(to)));
          d.ma = to - i.ma;
        }
        addTurnover(e.record(*acc->area, acc->rec), d);
        ASSERT_TRUE(e.write().ok());
        break;
      }
      case 6: {  // a cash document paying an open invoice ("Za co")
        if (open.empty()) break;
        const Item inv = open[pick(open.size())];
        if (inv.wn == 0 || inv.mag == "0") break;
        CashDocument d;
        d.rd = "KP ";
        d.data = st.s->today();
        d.odb = code;
        d.text = inv.reference();
        // About half of the payments match the invoice; the others are for a random amount, which
        // may be smaller or larger.
        d.amount = rng() % 2 ? inv.wn : grosze(amount());
        d.za_rd = inv.rd;
        d.za_nrd = inv.nrd;
        auto r = storeCash(*st.s, d);
        ASSERT_TRUE(r.ok()) << r.status().message();
        break;
      }
      case 7: {  // a rate set on an item (Alt-F4)
        if (open.empty()) break;
        const Item i = open[pick(open.size())];
        // Rates run from 1.0000 to 6.0000 in steps of 0.0001. About one call in four passes an
        // empty currency together with a rate, which setRate must store as 0.
        const double kurs = std::uniform_int_distribution<int>(10000, 60000)(rng) / 10000.0;
        ASSERT_TRUE(setRate(*st.s, i, rng() % 4 ? "EUR" : "", kurs).ok());
        break;
      }
      case 8: {  // the review of an open netting (USTAL_KO)
        for (const Item& i : open)
          if (i.rd == "KO ") {
            auto b = nettingBatch(*st.s, i);
            if (b.ok()) {
              ASSERT_TRUE(USTAL_KO(*st.s, i, *b).ok());
            }
            break;
          }
        break;
      }
    }
    // Every party is tested, not just the one picked, so a change that lands on the wrong account
    // shows up at the step that made it.
    for (const auto& c : codes) {
      auto agrees = accountAgrees(*st.s, 'O', c);
      ASSERT_TRUE(agrees.ok());
      ASSERT_TRUE(*agrees) << "step " << step << " party " << c;
    }
  }
  // Steps that do not apply are skipped silently, so these counts prove that the run did reach the
  // three operations.
  EXPECT_GT(settles, 0);
  EXPECT_GT(nets, 0);
  EXPECT_GT(withdrawals, 0);
}

// Two stations as two processes on one tree, each with a screen read
// before either settles, marking overlapping items: whichever comes second
// moves nothing, and the accounts equal their items afterwards.
TEST(SettleStations, TheSecondOfTwoOverlappingSettlementsMovesNothing) {
  SettleStation st;
  st.party('O', "K9");
  st.post('O', "K9", "FV", "1", 100.00, 0);
  st.post('O', "K9", "KP", "1", 0, 100.00, "0");
  st.post('O', "K9", "KP", "2", 0, 100.00, "0");
  // st prepares the data and inspects the result; the settling is done by stations 1 and 2, opened
  // on the same directory.
  const std::string root = st.dir.string();
  // Both screens are read first, then both settle at the same moment.
  store::testing::Child other([&](store::testing::Child& me) {
    testing::RealStation os(root, 2);
    shell::Session& s = os.s;
    // Exit codes: 0 settled, 1 refused, and 2 to 4 mean that the child never got as far as
    // settling.
    if (!os.open()) return 2;
    auto items = openItems(s, 'O', "K9");
    if (!items.ok() || items->size() != 3) return 3;
    Marking m(*items);
    m.toggle(0);
    m.toggle(2);  // FV-1 with KP-2
    // The child reports that its screen is read and waits for the go-ahead. The parent reads its
    // own items before sending it, so both markings are made while the three items are open.
    me.send('r');
    if (me.receive() != 'g') return 4;
    auto r = settle(s, m.markedItems(), stampNow(s));
    return r.ok() ? 0 : 1;
  });
  testing::RealStation me(root, 1);
  ASSERT_TRUE(me.open());
  ASSERT_EQ(other.receive(), 'r');
  Marking m(st.items('O', "K9"));
  m.toggle(0);
  m.toggle(1);  // FV-1 with KP-1
  other.send('g');
  auto mine = settle(me.s, m.markedItems(), stampNow(me.s));
  const int theirs = other.wait();
  // Any other code is a fault of the setup and would make the comparison below meaningless.
  ASSERT_TRUE(theirs == 0 || theirs == 1) << theirs;
  // True when one succeeded and the other did not. Which of them wins is left open.
  EXPECT_NE(mine.ok(), theirs == 0) << "exactly one of the two settles";
  auto j = st.journal();
  // Two entries mean a single batch; a second settlement would have added its own copy of FV-1.
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0].first.reference(), "FV-1");
  auto left = st.items('O', "K9");
  ASSERT_EQ(left.size(), 1u);
  // The winner's payment is gone and the loser's is still open: KP-1 was marked here, KP-2 by the
  // child.
  EXPECT_EQ(left[0].reference(), mine.ok() ? "KP-2" : "KP-1");
  EXPECT_TRUE(*accountAgrees(*st.s, 'O', "K9"));
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// The review of a netting brings the remainder to the saldo its batch
// prints when they differ (a journal entry changed since), and the
// account moves with it; when they agree nothing is written.
TEST(Settle, TheReviewSetsTheRemainderToItsBatchsSaldo) {
  SettleStation st;
  st.party('O', "K4");
  st.post('O', "K4", "FV", "2", 100.00, 0);
  st.post('O', "K4", "KP", "7", 0, 60.00, "0");
  Marking m(st.items('O', "K4"));
  m.markAll();
  ASSERT_TRUE(net(*st.s, m, stampNow(*st.s)).ok());
  // The remainder of 100.00 against 60.00, with debit 4000, is the one item left open.
  const Item ko = st.items('O', "K4").front();
  auto b = nettingBatch(*st.s, ko);
  ASSERT_TRUE(b.ok());
  // The entries give 10000 - 6000 = 4000, the same as the remainder, so the item comes back
  // unchanged.
  auto same = USTAL_KO(*st.s, ko, *b);
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same->wn, 4000);

  rt::table::WorkArea& j = st.area(testing::kJournal);
  ASSERT_TRUE(j.goTop().ok());
  store::Edit e(*st.s);
  // Raises the journal copy from 100.00 to 110.00. The balancing entry keeps its 4000, so the
  // batch can still be found from the remainder.
  e.record(j, j.recno()).set(store::fa_n::OBWN, rt::Value(110.0));  // the FV entry
  ASSERT_TRUE(e.write().ok());
  // Read again, because the batch from before holds copies with the old amount.
  b = nettingBatch(*st.s, ko);
  ASSERT_TRUE(b.ok());
  auto set = USTAL_KO(*st.s, ko, *b);
  ASSERT_TRUE(set.ok()) << set.status().message();
  // 11000 - 6000 = 5000. The account must rise by the same 1000 as the remainder, which the checks
  // below confirm.
  EXPECT_EQ(set->wn, 5000);
  EXPECT_EQ(st.items('O', "K4").front().wn, 5000);
  EXPECT_EQ(st.account('O', "K4"), (Turnover{5000, 0}));
  auto agrees = accountAgrees(*st.s, 'O', "K4");
  EXPECT_TRUE(agrees.ok() && *agrees);
}

}  // namespace
}  // namespace settlements
