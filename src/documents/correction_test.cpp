// Loading a stored document for viewing and correction: the undoing of a
// posted invoice and its posting again, the refusals, the average purchase
// price of a receipt corrected without change, and viewing, which writes
// nothing.
#include "documents/correction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "documents/correction_journal.h"
#include "documents/correction_lock.h"
#include "documents/correction_testing.h"
#include "documents/documents.h"
#include "documents/finish.h"
#include "documents/loop.h"
#include "documents/parking.h"
#include "documents/purchase_price.h"
#include "documents/reserve.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/init_dbf.h"

namespace documents {
namespace {

using rt::Value;
using testing::CorrectionStation;

constexpr int kZd = store::areaOf("zd");

// The invoice A x3 + B x7 corrected to A x2: undone, the stored document
// is gone with its settlement item and turnover, its stock back and held
// by the lines again; posted once more it stands as if issued so at first.
TEST(Correction, InvoiceCorrectedFromThreeToTwoIsExactOnceStoredAgain) {
  CorrectionStation st;
  shell::Session& s = *st.s;
  ASSERT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), 311.56);
  // The register lost the party's name; the document still knows it.
  rt::table::WorkArea& zo = st.area(store::kZoArea);
  {
    ASSERT_TRUE(zo.setOrder(1).ok());
    ASSERT_TRUE(zo.seek(Value("ODB1    ")).ok());
    store::Edit e(s);
    e.record(zo, zo.recno()).set("NODB", Value(""));
    ASSERT_TRUE(e.write().ok());
  }
  Document d = st.stored(Mode::kCorrect);
  auto r = REP_D_WITH_DOW(s, d);
  ASSERT_TRUE(r.ok()) << r.status().message();
  ASSERT_TRUE(*r) << (st.messages.shown.empty() ? "" : st.messages.shown.back());

  EXPECT_EQ(st.live(store::kDowodArea), 0);
  EXPECT_EQ(st.live(store::kDowArea), 0);
  EXPECT_EQ(st.live(store::kFaNArea), 0);
  EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), 0);
  EXPECT_EQ(rt::trimAll(rt::table::text(zo, "NODB")), "FIRMA ODB1");
  struct Stock {
    const char* indeks;
    double ilosc, b_r_i, rezerwa0;
  };
  for (const Stock& i : {Stock{"A", 50, 0, 3}, Stock{"B", 100, 0, 7}}) {
    EXPECT_EQ(st.stock(i.indeks), i.ilosc) << i.indeks;
    EXPECT_EQ(st.stock(i.indeks, "B_R_I"), i.b_r_i) << i.indeks;
    EXPECT_EQ(st.stock(i.indeks, "B_R_I_SD"), i.b_r_i) << i.indeks;
    EXPECT_EQ(st.stock(i.indeks, "REZERWA0"), i.rezerwa0) << i.indeks;
  }
  // The deleted header says who undid it.
  rt::table::WorkArea& dowod = st.area(store::kDowodArea);
  s.areas().setShowDeleted(true);
  ASSERT_TRUE(dowod.setOrder(1).ok());
  ASSERT_TRUE(dowod.seek(Value("FV " + st.nrd)).ok());
  ASSERT_TRUE(dowod.found());
  EXPECT_TRUE(dowod.deleted());
  EXPECT_EQ(rt::table::text(dowod, "ZAP"), "2");
  EXPECT_EQ(rt::table::date(dowod, "R_DATA"), s.today());
  s.areas().setShowDeleted(false);
  // The lines are back in entry, numbered afresh, holding their quantities.
  ASSERT_EQ(st.ddLines(), 2);
  rt::table::WorkArea& dd = st.area(store::kDdArea);
  ASSERT_TRUE(dd.goTo(1).ok());
  EXPECT_EQ(rt::table::text(dd, "LP"), "  1");
  EXPECT_EQ(rt::table::text(dd, "ODB"), "ODB1    ");
  EXPECT_DOUBLE_EQ(rt::table::number(dd, "REZ_ILOSC"), 3);
  EXPECT_DOUBLE_EQ(rt::table::number(dd, "BRUTTO"), 46.13);
  EXPECT_DOUBLE_EQ(rt::table::number(dd, "CENA_N"), 12.50);
  EXPECT_DOUBLE_EQ(d.M2_WARTOSC, 311.56);
  EXPECT_TRUE(holdsCorrectionLock(s, "FV ", st.nrd));
  EXPECT_TRUE(s.fs().exists(correctionMarkerPath(s)));

  st.changeQuantity("A", 2, 25.00, 5.75);
  auto p = REP_DOW_WITH_D(s, d);
  ASSERT_TRUE(p.ok() && *p) << (st.messages.shown.empty() ? "" : st.messages.shown.back());
  // Stored again under its own number, the settlement item and turnover
  // of the new value; the audit lines of the finishing dialogue are its own.
  EXPECT_EQ(d.h.M_NRD, st.nrd);
  EXPECT_EQ(st.live(store::kDowodArea), 1);
  EXPECT_EQ(st.live(store::kDowArea), 2);
  EXPECT_EQ(st.live(store::kFaNArea), 1);
  EXPECT_DOUBLE_EQ(st.num(store::kFaNArea, "FV " + st.nrd, "OBWN"), 296.18);
  EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), 296.18);
  EXPECT_DOUBLE_EQ(st.num(store::kDowodArea, "FV " + st.nrd, "NETTO"), 270.77);
  EXPECT_EQ(rt::table::text(st.area(store::kDowodArea), "ZAP"), "2");
  for (const Stock& i : {Stock{"A", 48, 2, 0}, Stock{"B", 93, 7, 0}}) {
    EXPECT_EQ(st.stock(i.indeks), i.ilosc) << i.indeks;
    EXPECT_EQ(st.stock(i.indeks, "B_R_I"), i.b_r_i) << i.indeks;
    EXPECT_EQ(st.stock(i.indeks, "B_R_I_SD"), i.b_r_i) << i.indeks;
    EXPECT_EQ(st.stock(i.indeks, "REZERWA0"), i.rezerwa0) << i.indeks;
  }
  EXPECT_EQ(st.ddLines(), 0);
  EXPECT_FALSE(correctionPending(s));
  EXPECT_FALSE(holdsCorrectionLock(s, "FV ", st.nrd));
}

// The same correction finished as the operator finishes it: the dialogue
// posts it without asking to post, and the audit log records the change of
// value, byte for byte.
TEST(Correction, AFinishedCorrectionIsPostedAndItsChangeOfValueLogged) {
  CorrectionStation st;
  shell::Session& s = *st.s;
  s.vars().set(shell::M_NAZWISKO, Value("Anna Nowak"));
  s.vars().set(shell::J_KANTY, Value("T"));
  Document d = st.stored(Mode::kCorrect);
  auto r = REP_D_WITH_DOW(s, d);
  ASSERT_TRUE(r.ok() && *r) << (st.messages.shown.empty() ? "" : st.messages.shown.back());
  st.changeQuantity("A", 2, 25.00, 5.75);
  std::string asked;
  st.term.pushAction([&] { asked = st.term.screenText(); });
  st.term.pushKey('T');  // "CZY SKONCZYŁES EDYCJE DOWODU ?"
  ASSERT_TRUE(WYJSCIE(s, d)) << ::testing::PrintToString(st.messages.shown);
  EXPECT_NE(asked.find(rt::toUtf8(rt::pl("CZY SKONCZYŁES EDYCJE DOWODU ?"))), std::string::npos)
      << asked;
  EXPECT_EQ(st.live(store::kDowodArea), 1);
  EXPECT_DOUBLE_EQ(st.num(store::kFaNArea, "FV " + st.nrd, "OBWN"), 296.18);
  EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), 296.18);
  EXPECT_EQ(st.stock("A"), 48);
  EXPECT_TRUE(st.told("ZAPAMIETAM TWOJE KANTY !!"));
  std::ifstream in(st.dir / "operator.txt", std::ios::binary);
  std::ostringstream log;
  log << in.rdbuf();
  const std::string when = s.today().dtoc() + " godz. " + s.clock().time().substr(0, 5);
  EXPECT_EQ(log.str(), d.h.M_DATA.dtoc() + " | FV -" + st.nrd + " | " + std::string(8, ' ') +
                           "     311.56 | FIRMA ODB1\r\n" + when + " zmieniono na      296.18" +
                           "   Anna Nowak\r\n" + std::string(80, '-') + "\r\n");
}

// Each refusal says why and leaves the stored document, its stock, its
// settlement and the working table as they were, the lock let go.
TEST(Correction, RefusalsLeaveTheStoredDocumentWhole) {
  struct Case {
    const char* name;
    const char* remarks;  // the stored remarks, when set
    bool settled;         // the settlement item was settled (gone)
    const char* prawa;    // M_PRAWA
    const char* prawa1;   // M_PRAWA1
    const char* told;     // UTF-8
  };
  const Case cases[] = {
      {"marked", "\x05zablokowany", false, "", "NNNNNNNNNNNNNNNNNNNN",
       "\x05 - poprawe wybij sobie z glowy"},
      {"settled, no right 1", nullptr, true, "NTTTTTTTTTTTTTTTTTTT", "NNNNNNNNNNNNNNNNNNNN",
       "Musisz miec większe prawa"},
      {"restricted 7, a sale", nullptr, false, "", "NNNNNNTNNNNNNNNNNNNN",
       "NIE MASZ PRAWA POPRAWIAC"},
      {"restricted 4, not a purchase", nullptr, false, "", "NNNTNNNNNNNNNNNNNNNN",
       "NIE MASZ PRAWA POPRAWIAC"},
  };
  for (const Case& c : cases) {
    CorrectionStation st;
    shell::Session& s = *st.s;
    if (c.remarks) {
      rt::table::WorkArea& a = st.area(store::kDowodArea);
      ASSERT_TRUE(a.setOrder(1).ok());
      ASSERT_TRUE(a.seek(Value("FV " + st.nrd)).ok());
      store::Edit e(s);
      e.record(a, a.recno()).set("ODBIORCA", Value(c.remarks));
      ASSERT_TRUE(e.write().ok());
    }
    if (c.settled) {
      rt::table::WorkArea& fa = st.area(store::kFaNArea);
      ASSERT_TRUE(fa.setOrder(1).ok());
      ASSERT_TRUE(fa.seek(Value("FV " + st.nrd)).ok());
      store::Edit e(s);
      e.record(fa, fa.recno()).remove();
      ASSERT_TRUE(e.write().ok());
    }
    s.vars().set(shell::M_NR, Value("5"));
    s.vars().set(shell::M_PRAWA, Value(std::string(c.prawa)));
    s.vars().set(shell::M_PRAWA1, Value(std::string(c.prawa1)));
    Document d = st.stored(Mode::kCorrect);
    auto r = REP_D_WITH_DOW(s, d);
    ASSERT_TRUE(r.ok()) << c.name;
    EXPECT_FALSE(*r) << c.name;
    EXPECT_TRUE(st.told(c.told)) << c.name;
    EXPECT_EQ(st.live(store::kDowodArea), 1) << c.name;
    EXPECT_EQ(st.live(store::kDowArea), 2) << c.name;
    EXPECT_EQ(st.live(store::kFaNArea), c.settled ? 0 : 1) << c.name;
    EXPECT_EQ(st.stock("A"), 47) << c.name;
    EXPECT_EQ(st.stock("A", "REZERWA0"), 0) << c.name;
    EXPECT_EQ(st.ddLines(), 0) << c.name;
    EXPECT_FALSE(correctionPending(s)) << c.name;
    EXPECT_FALSE(holdsCorrectionLock(s, "FV ", st.nrd)) << c.name;
  }
}

// The undone header names who undid it, unless the installation keeps
// the operator who stored it (its marker).
TEST(Correction, TheUndoneHeaderNamesItsOperator) {
  for (const bool keep : {false, true}) {
    CorrectionStation st;
    shell::Session& s = *st.s;
    if (keep) st.write(shell::markerName(shell::Marker::kOperatorCon), "");
    rt::table::WorkArea& dowod = st.area(store::kDowodArea);
    ASSERT_TRUE(dowod.setOrder(1).ok());
    ASSERT_TRUE(dowod.seek(Value("FV " + st.nrd)).ok());
    const uint32_t recno = dowod.recno();
    {
      store::Edit e(s);
      e.record(dowod, recno).set("OPERATOR", Value("1"));
      ASSERT_TRUE(e.write().ok());
    }
    s.vars().set(shell::M_NR, Value("7"));
    Document d = st.stored(Mode::kCorrect);
    auto r = REP_D_WITH_DOW(s, d);
    ASSERT_TRUE(r.ok() && *r);
    s.areas().setShowDeleted(true);
    ASSERT_TRUE(dowod.goTo(recno).ok());
    EXPECT_TRUE(dowod.deleted());
    EXPECT_EQ(rt::trimAll(rt::table::text(dowod, "OPERATOR")), keep ? "1" : "7");
    EXPECT_EQ(rt::table::text(dowod, "R_CZAS"), "12:00:00");
    s.areas().setShowDeleted(false);
  }
}

// A settled document: operator "0" corrects it with the emergency
// password and is warned that it was settled; a wrong one refuses it.
TEST(Correction, ASettledDocumentNeedsTheEmergencyPassword) {
  struct Case {
    const char* typed;
    bool loads;
  };
  for (const Case& c : {Case{"TOPIEL", true}, Case{"ZLE", false}}) {
    CorrectionStation st;
    shell::Session& s = *st.s;
    rt::table::WorkArea& fa = st.area(store::kFaNArea);
    ASSERT_TRUE(fa.setOrder(1).ok());
    ASSERT_TRUE(fa.seek(Value("FV " + st.nrd)).ok());
    {
      store::Edit e(s);
      e.record(fa, fa.recno()).remove();
      ASSERT_TRUE(e.write().ok());
    }
    s.vars().set(shell::M_NR, Value("0"));
    for (int i = 0; i < 2; ++i) {
      st.term.pushText(c.typed);
      st.term.pushKey(rt::term::K_ENTER);
    }
    Document d = st.stored(Mode::kCorrect);
    auto r = REP_D_WITH_DOW(s, d);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, c.loads) << c.typed;
    EXPECT_TRUE(st.told("Poprawiasz dowod rozliczony !!")) << c.typed;
    int warned = 0;
    for (const std::string& m : st.messages.shown)
      warned += m == "Poprawiasz dowod rozliczony. Beda jaja";
    EXPECT_EQ(warned, c.loads ? 3 : 0) << c.typed;
    EXPECT_EQ(st.live(store::kDowodArea), c.loads ? 0 : 1) << c.typed;
    EXPECT_EQ(st.stock("A"), c.loads ? 50 : 47) << c.typed;
    // Nothing to take off the turnover: the item was settled.
    EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), 311.56) << c.typed;
  }
}

// A sale line priced below its list price comes back with its discount.
TEST(Correction, ALoadedSaleLineGetsItsDiscountBack) {
  struct Case {
    const char* rabat_as;
    bool marker;  // no discounts derived by the group marker
    double upust0;
  };
  const Case cases[] = {{"T", false, 17}, {"N", false, 16.7}, {"T", true, 0}};
  for (const Case& c : cases) {
    testing::PostStation st;
    shell::Session& s = *st.s;
    if (c.marker) st.write(shell::markerName(shell::Marker::kRabatGr), "");
    s.vars().set(shell::J_RABAT_AS, Value(c.rabat_as));
    st.item("A", 50, 10.00);
    {
      rt::table::WorkArea& as = st.area(store::kAsArea);
      ASSERT_TRUE(as.setOrder(1).ok());
      ASSERT_TRUE(as.seek(Value("1A       ")).ok());
      store::Edit e(s);
      e.record(as, as.recno()).set("CENA", Value(15.00));
      ASSERT_TRUE(e.write().ok());
    }
    st.line("A", 3, 12.50, "23", 37.50, 8.63, "N", 0);
    Document d = st.document("FV ", "", "G", 0);
    auto posted = REP_DOW_WITH_D(s, d);
    ASSERT_TRUE(posted.ok() && *posted);
    d.mode = Mode::kView;
    auto r = REP_D_WITH_DOW(s, d);
    ASSERT_TRUE(r.ok() && *r);
    rt::table::WorkArea& dd = st.area(store::kDdArea);
    ASSERT_TRUE(dd.goTo(1).ok());
    EXPECT_DOUBLE_EQ(rt::table::number(dd, "CENA_N"), 15.00) << c.rabat_as;
    EXPECT_DOUBLE_EQ(rt::table::number(dd, "UPUST0"), c.upust0) << c.rabat_as << c.marker;
  }
}

// An item gone from the register comes back from the corrected line.
TEST(Correction, AMissingItemIsCreatedFromItsLine) {
  CorrectionStation st;
  shell::Session& s = *st.s;
  {
    rt::table::WorkArea& as = st.area(store::kAsArea);
    ASSERT_TRUE(as.setOrder(1).ok());
    ASSERT_TRUE(as.seek(Value("1B       ")).ok());
    store::Edit e(s);
    e.record(as, as.recno()).remove();
    ASSERT_TRUE(e.write().ok());
  }
  Document d = st.stored(Mode::kCorrect);
  auto r = REP_D_WITH_DOW(s, d);
  ASSERT_TRUE(r.ok() && *r);
  EXPECT_TRUE(st.told("BRAK ASORTYMENTU W KATALOGU !"));
  EXPECT_TRUE(st.told("BEDA PROBLEMY !"));
  EXPECT_EQ(st.stock("B"), 7);
  EXPECT_EQ(rt::trimAll(rt::table::text(st.area(store::kAsArea), "NAZWA")), "TOWAR B");
  EXPECT_EQ(st.stock("B", "REZERWA0"), 7);
  auto p = REP_DOW_WITH_D(s, d);
  ASSERT_TRUE(p.ok() && *p);
  EXPECT_EQ(st.stock("B"), 0);
  EXPECT_EQ(st.stock("B", "REZERWA0"), 0);
  EXPECT_EQ(st.stock("A"), 47);
}

// A station gone after the undoing: the start offers the document back,
// "T" stores it again as it was, "N" parks it with its lines, which still
// hold their stock.
TEST(Correction, AStartOffersAnUndoneDocumentBack) {
  for (const char answer : {'T', 'N'}) {
    CorrectionStation st;
    Document d = st.stored(Mode::kCorrect);
    auto r = REP_D_WITH_DOW(*st.s, d);
    ASSERT_TRUE(r.ok() && *r);
    // The program ends without a word (its lock goes with it).
    st.reset();
    shell::Session& s = *st.s;
    st.messages.watch(s);
    store::initDbfHooks(s).beforeNewDd = releaseBeforeNewDd;
    store::initDbfHooks(s).postingRepair = repairAtStart;
    s.vars().set(shell::STACJA, Value(1.0));
    s.areas().setShowDeleted(false);
    st.term.pushKey(answer);
    ASSERT_TRUE(store::INIT_DBF(s)) << answer;
    EXPECT_FALSE(correctionPending(s)) << answer;
    EXPECT_EQ(st.ddLines(), 0) << answer;
    const bool stored = answer == 'T';
    EXPECT_EQ(st.live(store::kDowodArea), stored ? 1 : 0) << answer;
    EXPECT_EQ(st.live(store::kFaNArea), stored ? 1 : 0) << answer;
    EXPECT_EQ(st.stock("A"), stored ? 47 : 50) << answer;
    EXPECT_EQ(st.stock("A", "REZERWA0"), stored ? 0 : 3) << answer;
    EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), stored ? 311.56 : 0) << answer;
    auto parked = parkedNames(s);
    ASSERT_TRUE(parked.ok());
    EXPECT_EQ(parked->size(), stored ? 0u : 1u) << answer;
  }
}

// An order is not reloaded in correction: its lines in entry are
// revalued and nothing stored is touched.
TEST(Correction, AnOrderIsRevaluedNotReloaded) {
  CorrectionStation st;
  shell::Session& s = *st.s;
  {
    auto k = findKind(s, "WZ ");
    ASSERT_TRUE(k);
    store::Edit e(s);
    e.record(st.area(store::kSlowArea), k->recno).set("OPIS", Value("ZAMOWIENIE ODBIORCY"));
    ASSERT_TRUE(e.write().ok());
  }
  st.line("A", 2, 10.00, "23", 0, 0, "N", 0);
  Document d;
  d.mode = Mode::kCorrect;
  d.kind = *findKind(s, "WZ ");
  d.h.M_RD = "WZ ";
  d.h.M_NRD = st.nrd;
  auto r = REP_D_WITH_DOW(s, d);
  ASSERT_TRUE(r.ok() && *r);
  rt::table::WorkArea& dd = st.area(store::kDdArea);
  ASSERT_TRUE(dd.goTo(1).ok());
  EXPECT_DOUBLE_EQ(rt::table::number(dd, "WARTOSC"), 20.00);
  EXPECT_DOUBLE_EQ(rt::table::number(dd, "PODATEK"), 4.60);
  EXPECT_DOUBLE_EQ(rt::table::number(dd, "BRUTTO"), 24.60);
  EXPECT_EQ(st.live(store::kDowodArea), 1);
  EXPECT_EQ(st.stock("A"), 47);
  EXPECT_FALSE(correctionPending(s));
}

// The mended average: undoing a receipt backs its quantity and price out,
// so a correction without change leaves the price where it was.
TEST(Correction, AnUnchangedReceiptKeepsTheAveragePurchasePrice) {
  struct Case {
    double s, c0, q, p, expect;
  };
  const Case rule[] = {
      {15, 11.00, 10, 12.00, 9.00},   // what remains is priced as before
      {10, 11.00, 10, 12.00, 11.00},  // nothing remains: unchanged
      {4, 11.00, 10, 12.00, 11.00},   // less than received: unchanged
  };
  for (const Case& c : rule) {
    AverageInput in;
    in.s = c.s;
    in.c0 = c.c0;
    in.q = c.q;
    in.p = c.p;
    EXPECT_DOUBLE_EQ(purchasePriceWithout(in), c.expect) << c.s;
  }

  testing::PostStation st;
  shell::Session& s = *st.s;
  st.item("X", 5, 9.00);
  st.party(kZd, "DOST1");
  st.line("X", 10, 12.00, "23", 120.00, 27.60, "N", 0);
  Document pz = st.document("PZ ", "DOST1", "P", 14);
  auto posted = REP_DOW_WITH_D(s, pz);
  ASSERT_TRUE(posted.ok() && *posted);
  ASSERT_DOUBLE_EQ(st.stock("X", "CENA0"), 11.00);
  Document d;
  d.mode = Mode::kCorrect;
  d.kind = pz.kind;
  d.h.M_RD = pz.h.M_RD;
  d.h.M_NRD = pz.h.M_NRD;
  rt::table::WorkArea& a = st.area(store::kDowodArea);
  ASSERT_TRUE(a.setOrder(1).ok());
  ASSERT_TRUE(a.seek(Value(d.h.M_RD + d.h.M_NRD)).ok());
  ASSERT_TRUE(PELNY_NAG(s, d));
  auto r = REP_D_WITH_DOW(s, d);
  ASSERT_TRUE(r.ok() && *r) << (st.messages.shown.empty() ? "" : st.messages.shown.back());
  EXPECT_EQ(st.stock("X"), 5);
  EXPECT_DOUBLE_EQ(st.stock("X", "CENA0"), 9.00);
  EXPECT_DOUBLE_EQ(st.num(kZd, "DOST1   ", "OBMA"), 0);
  auto again = REP_DOW_WITH_D(s, d);
  ASSERT_TRUE(again.ok() && *again);
  EXPECT_EQ(st.stock("X"), 15);
  EXPECT_DOUBLE_EQ(st.stock("X", "CENA0"), 11.00);
  EXPECT_DOUBLE_EQ(st.num(kZd, "DOST1   ", "OBMA"), 147.60);
}

// Each kind family undone and stored again without change: the stock
// comes back for the corrected lines (issues held again by their lines,
// receipts backed out of the price), and the second posting leaves the
// item exactly as the first did.
TEST(Correction, EveryKindFamilyUndoesWhatItsPostingDid) {
  struct Case {
    const char* rd;
    const char* odb;
    bool issue;
    const char* fvzmieni;
    double posted, undone, held;  // stock after posting and after the undoing, REZERWA0 undone
  };
  const Case cases[] = {
      {"WZ ", "", true, "T", 16, 20, 4},
      {"RW ", "", true, "T", 16, 20, 4},
      {"MM ", "2", true, "T", 16, 20, 4},
      {"FV ", "", true, "N", 20, 20, 0},  // sales leave stock to the issue notes
      {"PW ", "", false, "T", 24, 20, 0},
      {"PZ ", "", false, "T", 24, 20, 0},
  };
  for (const Case& c : cases) {
    testing::PostStation st;
    shell::Session& s = *st.s;
    s.vars().set(shell::J_FVZMIENI, Value(c.fvzmieni));
    const bool held = c.issue && c.fvzmieni[0] == 'T';
    st.item("X", 20, 5.00, held ? 4 : 0);
    st.line("X", 4, 6.00, "23", 24.00, 5.52, "N", held ? 4 : 0);
    Document d = st.document(c.rd, c.odb, "G", 0);
    auto posted = REP_DOW_WITH_D(s, d);
    ASSERT_TRUE(posted.ok() && *posted) << c.rd;
    ASSERT_EQ(st.stock("X"), c.posted) << c.rd;
    const double cena0 = st.stock("X", "CENA0");
    Document k;
    k.mode = Mode::kCorrect;
    k.kind = d.kind;
    k.h.M_RD = d.h.M_RD;
    k.h.M_NRD = d.h.M_NRD;
    rt::table::WorkArea& a = st.area(store::kDowodArea);
    ASSERT_TRUE(a.setOrder(1).ok());
    ASSERT_TRUE(a.seek(Value(k.h.M_RD + k.h.M_NRD)).ok());
    ASSERT_TRUE(PELNY_NAG(s, k));
    auto r = REP_D_WITH_DOW(s, k);
    ASSERT_TRUE(r.ok() && *r) << c.rd
                              << (st.messages.shown.empty() ? "" : st.messages.shown.back());
    EXPECT_EQ(st.stock("X"), c.undone) << c.rd;
    EXPECT_EQ(st.stock("X", "REZERWA0"), c.held) << c.rd;
    EXPECT_EQ(st.stock("X", c.issue ? "B_R_I" : "B_P_I"), 0) << c.rd;
    if (!c.issue) {
      EXPECT_NEAR(st.stock("X", "CENA0"), 5.00, 1e-5) << c.rd;
    }
    auto again = REP_DOW_WITH_D(s, k);
    ASSERT_TRUE(again.ok() && *again) << c.rd;
    EXPECT_EQ(st.stock("X"), c.posted) << c.rd;
    EXPECT_EQ(st.stock("X", "REZERWA0"), 0) << c.rd;
    EXPECT_NEAR(st.stock("X", "CENA0"), cena0, 1e-5) << c.rd;
  }
}

std::string bytesOf(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream b;
  b << f.rdbuf();
  return b.str();
}

// Viewing loads the lines and leaves every stored file byte for byte.
TEST(Correction, ViewingWritesNothingStored) {
  CorrectionStation st;
  shell::Session& s = *st.s;
  // A party whose register lost its address: viewing does not fill it.
  {
    rt::table::WorkArea& zo = st.area(store::kZoArea);
    ASSERT_TRUE(zo.setOrder(1).ok());
    ASSERT_TRUE(zo.seek(Value("ODB1    ")).ok());
    store::Edit e(s);
    e.record(zo, zo.recno()).set("NODB", Value(""));
    ASSERT_TRUE(e.write().ok());
  }
  for (int n = 1; n <= rt::table::WorkAreas::kCount; ++n) {
    if (st.area(n).used()) {
      ASSERT_TRUE(st.area(n).commit().ok());
    }
  }
  std::map<std::string, std::string> before;
  for (const auto& e : std::filesystem::recursive_directory_iterator(st.dir))
    if (e.is_regular_file() && e.path().string().find("rob") == std::string::npos)
      before[e.path().string()] = bytesOf(e.path());
  Document d = st.stored(Mode::kView);
  auto r = REP_D_WITH_DOW(s, d);
  ASSERT_TRUE(r.ok() && *r);
  EXPECT_EQ(st.ddLines(), 2);
  EXPECT_FALSE(correctionPending(s));
  EXPECT_FALSE(holdsCorrectionLock(s, "FV ", st.nrd));
  for (int n = 1; n <= rt::table::WorkAreas::kCount; ++n) {
    if (st.area(n).used()) {
      ASSERT_TRUE(st.area(n).commit().ok());
    }
  }
  for (const auto& [path, bytes] : before) EXPECT_EQ(bytesOf(path), bytes) << path;
}

// The document loop opens a stored document in view and correction mode
// through the loading service; a correction whose screen ends with its
// lines still in the working table is stored again, not left undone.
TEST(Correction, TheLoopLoadsAndNeverLeavesACorrectionUndone) {
  struct Case {
    Mode mode;
    bool change;     // line entry corrects A to 2 and posts
    double a_stock;  // A afterwards
    double obwn;     // the customer's turnover afterwards
  };
  const Case cases[] = {{Mode::kView, false, 47, 311.56},
                        {Mode::kCorrect, true, 48, 296.18},
                        {Mode::kCorrect, false, 47, 311.56}};
  for (const Case& c : cases) {
    CorrectionStation st;
    shell::Session& s = *st.s;
    registerDocuments(s.routines());
    fillCorrection(s);
    int loaded = -1;
    loopServices(s).lines = [&](shell::Session& s, Document& d) {
      loaded = st.ddLines();
      if (!c.change) return true;
      st.changeQuantity("A", 2, 25.00, 5.75);
      auto p = REP_DOW_WITH_D(s, d);
      return p.ok() && *p;
    };
    // No boss password to give; the header as it stands.
    s.vars().set(shell::J_BOSS, Value(""));
    st.term.pushKeys({rt::term::K_PGDN, rt::term::K_ENTER, rt::term::K_ENTER});
    EXPECT_TRUE(DBU_DOW(s, c.mode, "FV ", st.nrd));
    EXPECT_EQ(loaded, 2) << static_cast<int>(c.mode);
    EXPECT_EQ(st.live(store::kDowodArea), 1);
    EXPECT_EQ(st.stock("A"), c.a_stock);
    EXPECT_EQ(st.stock("A", "REZERWA0"), 0);
    EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), c.obwn);
    EXPECT_FALSE(correctionPending(s));
    EXPECT_FALSE(holdsCorrectionLock(s, "FV ", st.nrd));
  }
}

}  // namespace
}  // namespace documents
