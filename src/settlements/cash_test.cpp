#include "settlements/cash.h"

#include <gtest/gtest.h>

#include <set>

#include "settlements/cash_print.h"
#include "settlements/settle.h"
#include "settlements/settlements_testing.h"
#include "store/init_dbf.h"
#include "store/store_testing.h"

namespace settlements {
namespace {

using testing::SettleStation;

double counter(SettleStation& st, std::string_view field) {
  auto v = documents::counterValue(*st.s, {&st.area(store::kFirmaArea), 1, std::string(field)});
  EXPECT_TRUE(v.ok());
  return v.ok() ? *v : -1;
}

CashDocument kp(SettleStation& st, const std::string& code, double amount,
                const std::string& za_nrd = "") {
  CashDocument d;
  d.rd = "KP ";
  d.data = st.s->today();
  d.kto = 'O';
  d.odb = code;
  d.text = za_nrd.empty() ? "WPLATA" : "FV-" + za_nrd;
  d.amount = grosze(amount);
  if (!za_nrd.empty()) {
    d.za_rd = "FV";
    d.za_nrd = za_nrd;
  }
  return d;
}

// "Za co" marks the invoice and the payment "R" only for the exact amount.
TEST(Cash, APaymentForExactlyItsInvoiceMarksBothSettled) {
  struct Case {
    double paid;
    bool marked;
  };
  for (const Case& c : {Case{123.00, true}, Case{100.00, false}}) {
    SettleStation st;
    st.party('O', "K1");
    st.post('O', "K1", "FV", "1", 123.00, 0);
    auto r = storeCash(*st.s, kp(st, "K1", c.paid, "1"));
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_EQ(r->paid_marked, c.marked) << c.paid;
    auto items = st.items('O', "K1");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].zap, c.marked ? "R" : " ") << c.paid;
    EXPECT_EQ(items[1].zap, c.marked ? "R" : " ") << c.paid;
    EXPECT_EQ(items[1].rd, "KP ");
    EXPECT_EQ(items[1].ma, grosze(c.paid));
    const Turnover t = st.account('O', "K1");
    EXPECT_EQ(t.wn - t.ma, grosze(123.00 - c.paid)) << "balance";
    EXPECT_TRUE(*accountAgrees(*st.s, 'O', "K1"));
    if (!c.marked) continue;
    // Settling the pair: one batch, one stamp, the account at zero.
    Marking m(items);
    m.markAll();
    ASSERT_TRUE(m.balanced());
    ASSERT_TRUE(settle(*st.s, m.markedItems(), stampNow(*st.s)).ok());
    auto j = st.journal();
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0].second, j[1].second);
    EXPECT_EQ(st.account('O', "K1"), (Turnover{0, 0}));
  }
}

// Each kind on its side, its class, its form of payment and its counter.
TEST(Cash, EachKindGoesToItsSideAndCounter) {
  struct Case {
    const char* rd;
    char kto;
    bool credit;
    const char *r_p, *spz, *counter;
  };
  const Case cases[] = {
      {"KP ", 'O', true, "R", "G", "KP"},    {"KW ", 'D', false, "P", "G", "KW"},
      {"NOU", 'O', true, "R", " ", "NO"},    {"NOO", 'O', false, "P", " ", "NO"},
      {"KP_", 'P', true, "R", "G", "KP_KW"}, {"KW_", 'P', false, "P", "G", "KP_KW"},
      {"PP ", 'D', false, "P", "P", ""},     {"BDW", 'D', false, "P", "G", ""},
  };
  SettleStation st;
  for (char kto : {'O', 'D', 'P'}) st.party(kto, "C1");
  for (const Case& c : cases) {
    const double before = c.counter[0] ? counter(st, c.counter) : 0;
    CashDocument d;
    d.rd = c.rd;
    d.data = st.s->today();
    d.kto = c.kto;
    d.odb = "C1";
    d.text = "ZALICZKA";
    d.amount = grosze(100.00);
    const Turnover t0 = st.account(c.kto, "C1");
    auto r = storeCash(*st.s, d);
    ASSERT_TRUE(r.ok()) << c.rd << ": " << r.status().message();
    const Turnover t1 = st.account(c.kto, "C1");
    EXPECT_EQ(t1.wn - t0.wn, c.credit ? 0 : 10000) << c.rd;
    EXPECT_EQ(t1.ma - t0.ma, c.credit ? 10000 : 0) << c.rd;
    EXPECT_EQ(r->item.r_p, c.r_p) << c.rd;
    EXPECT_EQ(r->item.spz, c.spz) << c.rd;
    if (c.counter[0]) {
      EXPECT_EQ(counter(st, c.counter), before + 1) << c.rd;
      EXPECT_EQ(r->nrd, documents::formatNumber(before + 1)) << c.rd;
    } else {
      EXPECT_EQ(rt::trimAll(r->nrd), "") << c.rd;
    }
    EXPECT_TRUE(*accountAgrees(*st.s, c.kto, "C1")) << c.rd;
  }
}

// A typed number already stored moves to the first free one above it and
// raises the counter; a three-letter J_XKP stores a typed KP under its code
// numbered from the common counter.
TEST(Cash, NumbersAreTakenFreeWhenStored) {
  SettleStation st;
  st.party('O', "K1");
  CashDocument d = kp(st, "K1", 10.00);
  d.nrd = "500";
  auto a = storeCash(*st.s, d);
  auto b = storeCash(*st.s, d);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->nrd, "     500");
  EXPECT_EQ(b->nrd, "     501");
  EXPECT_EQ(counter(st, "KP"), 501);

  st.s->vars().set(shell::J_XKP, rt::Value("KPX"));
  EXPECT_EQ(storedKind(*st.s, "KP "), "KPX");
  EXPECT_EQ(storedKind(*st.s, "KP_"), "KP_");
  const double common = counter(st, "KP_KW");
  d.rd = storedKind(*st.s, "KP ");
  d.nrd = "";
  auto c = storeCash(*st.s, d);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->item.rd, "KPX");
  EXPECT_EQ(counter(st, "KP_KW"), common + 1);
  EXPECT_EQ(counter(st, "KP"), 501);
}

TEST(Cash, NothingIsStoredWithoutAmountOrName) {
  SettleStation st;
  st.party('O', "K1");
  st.party('O', "NONAME", "");
  const double before = counter(st, "KP");
  auto zero = storeCash(*st.s, kp(st, "K1", 0));
  auto noname = storeCash(*st.s, kp(st, "NONAME", 5));
  EXPECT_EQ(zero.status().code(), rt::Code::kInvalid);
  EXPECT_EQ(noname.status().code(), rt::Code::kInvalid);
  EXPECT_EQ(counter(st, "KP"), before) << "no number used up";
  EXPECT_TRUE(st.items('O', "K1").empty());
}

// A correction changes header, item and account together; the last KP
// corrected to 0 is deleted and gives its number back.
TEST(Cash, ACorrectionMovesTheAccountAndZeroDeletesTheLastNumber) {
  SettleStation st;
  st.party('O', "K1");
  auto first = storeCash(*st.s, kp(st, "K1", 100.00));
  ASSERT_TRUE(first.ok());
  const double number = counter(st, "KP");
  CashDocument d = kp(st, "K1", 80.00);
  d.nrd = first->nrd;
  auto fixed = correctCash(*st.s, d);
  ASSERT_TRUE(fixed.ok()) << fixed.status().message();
  EXPECT_EQ(*fixed, "POPRAWIONO DOWOD");
  auto items = st.items('O', "K1");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].ma, 8000);
  EXPECT_EQ(st.account('O', "K1"), (Turnover{0, 8000}));
  EXPECT_EQ(storedHeader(*st.s, "KP ", first->nrd)->amount, 8000);

  d.amount = 0;
  auto gone = correctCash(*st.s, d);
  ASSERT_TRUE(gone.ok());
  EXPECT_EQ(*gone, "SKASOWANO DOWOD KP");
  EXPECT_TRUE(st.items('O', "K1").empty());
  EXPECT_EQ(st.account('O', "K1"), (Turnover{0, 0}));
  EXPECT_EQ(storedHeader(*st.s, "KP ", first->nrd)->rec, 0u);
  EXPECT_EQ(counter(st, "KP"), number - 1);

  // A document with goods is never corrected here.
  store::Edit e(*st.s);
  e.append(st.area(store::kDowodArea))
      .set(store::dowod::RD, rt::Value("KP "))
      .set(store::dowod::NRD, rt::Value("     777"))
      .set(store::dowod::MAG, rt::Value("1"));
  ASSERT_TRUE(e.write().ok());
  d.nrd = "777";
  EXPECT_EQ(correctCash(*st.s, d).status().message(), "Poprawa niemozliwa !");
}

// Two stations as two processes storing receipts at the same moment: every
// receipt gets a number of its own and the account all of them.
TEST(CashStations, ReceiptsStoredAtOnceGetNumbersOfTheirOwn) {
  SettleStation st;
  st.party('O', "K1");
  const std::string root = st.dir.string();
  constexpr int kEach = 15;
  store::testing::Child other([&](store::testing::Child& me) {
    testing::RealStation os(root, 2);
    shell::Session& s = os.s;
    if (!os.open()) return 2;
    me.send('r');
    if (me.receive() != 'g') return 3;
    for (int i = 0; i < kEach; ++i) {
      CashDocument d;
      d.rd = "KP ";
      d.data = s.today();
      d.odb = "K1";
      d.text = "DRUGA";
      d.amount = grosze(2.00);
      auto r = storeCash(s, d);
      if (!r.ok()) {
        std::fprintf(stderr, "child %d: %s\n", i, r.status().message().c_str());
        return 1;
      }
    }
    return 0;
  });
  testing::RealStation mine(root, 1);
  ASSERT_TRUE(mine.open());
  ASSERT_EQ(other.receive(), 'r');
  other.send('g');
  for (int i = 0; i < kEach; ++i) {
    auto r = storeCash(mine.s, kp(st, "K1", 1.00));
    ASSERT_TRUE(r.ok()) << i << ": " << r.status().message();
  }
  ASSERT_EQ(other.wait(), 0);
  auto items = st.items('O', "K1");
  ASSERT_EQ(items.size(), 2u * kEach);
  std::set<std::string> numbers;
  for (const Item& i : items) numbers.insert(i.nrd);
  EXPECT_EQ(numbers.size(), items.size()) << "no number given twice";
  EXPECT_EQ(st.account('O', "K1"), (Turnover{0, kEach * 300}));
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// A KW1 paid to an employee whose remarks name "KW1" is received by the
// second cash desk at once: a KP1 of "KASJERB" (made when missing) with
// the next common number, operator "B", and the payment named in its
// text; an employee without the remark gets no KP1.
TEST(Cash, AKw1ToTheSecondDeskIsReceivedThereAsKp1) {
  for (bool remark : {true, false}) {
    SCOPED_TRACE(remark);
    SettleStation st;
    st.party('P', "JAN");
    if (remark) {
      auto acc = findAccount(*st.s, 'P', "JAN");
      ASSERT_TRUE(acc.ok());
      store::Edit e(*st.s);
      e.record(*acc->area, acc->rec).set(store::zo::NOTES, rt::Value("KASA KW1"));
      ASSERT_TRUE(e.write().ok());
    }
    const double common = counter(st, "KP_KW");
    CashDocument d;
    d.rd = "KW1";
    d.data = st.s->today();
    d.kto = 'P';
    d.odb = "JAN";
    d.text = "ZALICZKA";
    d.amount = grosze(250.00);
    auto r = storeCash(*st.s, d);
    ASSERT_TRUE(r.ok()) << r.status().message();
    const auto kasjer = openItems(*st.s, 'P', "KASJERB");
    if (!remark) {
      EXPECT_TRUE(r->kp1_nrd.empty());
      EXPECT_TRUE(!kasjer.ok() || kasjer->empty());
      EXPECT_EQ(counter(st, "KP_KW"), common + 1);
      continue;
    }
    EXPECT_EQ(counter(st, "KP_KW"), common + 2) << "the KW1 and the KP1 from one counter";
    ASSERT_TRUE(kasjer.ok());
    ASSERT_EQ(kasjer->size(), 1u);
    const Item& kp1 = kasjer->front();
    EXPECT_EQ(kp1.rd, "KP1");
    EXPECT_EQ(kp1.ma, 25000);
    EXPECT_EQ(kp1.nrd, r->kp1_nrd);
    auto h = storedHeader(*st.s, "KP1", r->kp1_nrd);
    ASSERT_TRUE(h.ok());
    ASSERT_NE(h->rec, 0u);
    EXPECT_EQ(h->text, "KW1-" + rt::trimLeft(r->nrd) + ",B,JAN,ZALICZKA");
    rt::table::WorkArea& dw = st.area(store::kDowodArea);
    ASSERT_TRUE(dw.goTo(h->rec).ok());
    EXPECT_EQ(rt::trimAll(store::get(dw, store::dowod::OPERATOR)), "B");
    EXPECT_EQ(store::get(dw, store::dowod::SPZ), "G");
    EXPECT_EQ(st.account('P', "KASJERB"), (Turnover{0, 25000}));
    EXPECT_EQ(st.account('P', "JAN"), (Turnover{25000, 0}));
  }
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// A payment without a text lists the items it pays: a sale by its kind and
// number, a purchase by the supplier's number in its text, and the total.
TEST(Cash, APaymentForSeveralItemsListsThemInItsPrint) {
  SettleStation st;
  st.party('D', "S5");
  Item pz = st.post('D', "S5", "PZ", "4", 0, 120.00);
  pz.tresc = "FA 77/2014  ";
  Item fz = st.post('D', "S5", "FZ", "9", 0, 30.00);
  CashDocument d;
  d.rd = "KW ";
  d.data = st.s->today();
  d.kto = 'D';
  d.odb = "S5";
  d.amount = grosze(150.00);
  auto r = storeCash(*st.s, d);
  ASSERT_TRUE(r.ok()) << r.status().message();
  auto lines = KW_KP_DRUK(*st.s, "KW ", r->nrd, {pz, fz});
  ASSERT_TRUE(lines.ok());
  auto line = [&](std::string_view start) {
    for (const auto& l : *lines)
      if (l.starts_with(start)) return l;
    return std::string();
  };
  EXPECT_NE(line("| FA 77/2014"), "");
  EXPECT_NE(line("| FZ-9"), "");
  EXPECT_EQ(line("Razem  :"), "Razem  :        150.00");
  EXPECT_NE(line("WP"), "");
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// "KPE" counts on the common counter, or with "KP_DO_FV.TXT" on the KP_
// receipts' own.
TEST(Cash, AKpeCountsWithTheKpReceiptsWhenTheSiteSaysSo) {
  for (bool marker : {false, true}) {
    SettleStation st(marker ? std::initializer_list<const char*>{"KP_DO_FV.TXT"}
                            : std::initializer_list<const char*>{});
    st.party('O', "E5");
    const char* field = marker ? "KP_" : "KP_KW";
    const double before = counter(st, field);
    CashDocument d = kp(st, "E5", 12.00);
    d.rd = "KPE";
    auto r = storeCash(*st.s, d);
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_EQ(counter(st, field), before + 1) << field;
    EXPECT_EQ(r->nrd, documents::formatNumber(before + 1));
  }
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// The KW1 and its KP1 are one edit: a write failing anywhere in it leaves
// neither document, both accounts as they were and the common counter
// where it stood; past the edit's last write both are stored.
TEST(Cash, AKw1AndItsKp1AreStoredTogetherOrNotAtAll) {
  bool whole = false;
  for (int k = 1; k < 400 && !whole; ++k) {
    SCOPED_TRACE(k);
    SettleStation st;
    st.party('P', "JAN");
    auto acc = findAccount(*st.s, 'P', "JAN");
    ASSERT_TRUE(acc.ok());
    {
      store::Edit e(*st.s);
      e.record(*acc->area, acc->rec).set(store::zo::NOTES, rt::Value("KW1"));
      ASSERT_TRUE(e.write().ok());
    }
    ASSERT_TRUE(ensureParty(*st.s, 'P', "KASJERB", "KASJERB").ok());
    const double common = counter(st, "KP_KW");
    CashDocument d;
    d.rd = "KW1";
    d.data = st.s->today();
    d.kto = 'P';
    d.odb = "JAN";
    d.text = "DO KASY B";
    d.amount = grosze(80.00);
    const int base = st.fault.writes();
    // The k-th write from here fails: the numbers taken, then the edit.
    st.fault.on_write = [base, k](const std::string&, int n) {
      return n == base + k ? rt::Status::Io("dysk pelny") : rt::Status::Ok();
    };
    auto r = storeCash(*st.s, d);
    st.fault.on_write = nullptr;
    const size_t kw = st.items('P', "JAN").size(), kp = st.items('P', "KASJERB").size();
    if (r.ok()) {
      whole = true;
      EXPECT_EQ(kw, 1u);
      EXPECT_EQ(kp, 1u);
    } else {
      EXPECT_EQ(kw, 0u);
      EXPECT_EQ(kp, 0u);
      EXPECT_EQ(st.account('P', "JAN"), (Turnover{0, 0}));
      EXPECT_EQ(st.account('P', "KASJERB"), (Turnover{0, 0}));
      EXPECT_EQ(counter(st, "KP_KW"), common);
    }
  }
  EXPECT_TRUE(whole);
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// A receipt number typed past a gap comes down to just after the highest
// receipt stored, unless "KP_NRD.TXT" says to keep it; other kinds and a
// first receipt keep theirs.
TEST(Cash, ATypedReceiptNumberPastAGapComesDown) {
  struct Case {
    bool marker;
    const char* rd;
    const char* want;
  };
  for (const Case& c : {Case{false, "KP ", "       4"}, Case{true, "KP ", "      10"},
                        Case{false, "KW ", "      10"}}) {
    SCOPED_TRACE(std::string(c.rd) + (c.marker ? " KP_NRD" : ""));
    SettleStation st(c.marker ? std::initializer_list<const char*>{"KP_NRD.TXT"}
                              : std::initializer_list<const char*>{});
    st.party('O', "K1");
    CashDocument d = kp(st, "K1", 10.00);
    d.rd = c.rd;
    d.nrd = "3";
    auto first = storeCash(*st.s, d);
    ASSERT_TRUE(first.ok()) << first.status().message();
    EXPECT_EQ(first->nrd, "       3");
    d.nrd = "10";
    auto next = storeCash(*st.s, d);
    ASSERT_TRUE(next.ok()) << next.status().message();
    EXPECT_EQ(next->nrd, c.want);
  }
}

}  // namespace
}  // namespace settlements
