// The header screen as the operator fills it: a net invoice for a customer
// (dates, payment form and term, the tax number required), an unknown party
// code that creates the party, a purchase that needs the supplier's
// invoice number.
#include <gtest/gtest.h>

#include "documents/documents_testing.h"
#include "documents/header.h"
#include "documents/numbering.h"
#include "documents/rates.h"
#include "rt/term/keys.h"
#include "store/catalogue.h"
#include "store/edit.h"
#include "store/net.h"
#include "store/views.h"

namespace documents {
namespace {

namespace k = rt::term;
using rt::Value;

struct HeaderStation : testing::DocStation {
  HeaderStation() { s->term().settings().confirm = true; }
  void enter(int n = 1) {
    for (int i = 0; i < n; ++i) term.pushKey(k::K_ENTER);
  }
  void type(const char* text) {
    term.pushText(text);
    term.pushKey(k::K_ENTER);
  }
  void retype(const char* text) {
    term.pushKey(k::K_CTRL_Y);
    type(text);
  }
  void party(std::string_view table, std::string code, std::string name, std::string regon) {
    store::Edit e(*s);
    e.append(area(table == "zd" ? store::areaOf("zd") : store::areaOf("zo")))
        .set(store::zo::ODB, Value(code))
        .set(store::zo::NODB, Value(name))
        .set(store::zo::REGON, Value(regon))
        .set(store::zo::SPZ, Value("P"))
        .set(store::zo::TEZ, Value(14.0));
    ASSERT_TRUE(e.write().ok());
  }
  // A field of the party's register record read afresh.
  std::string stored(std::string_view table, std::string_view code, std::string_view f) {
    rt::table::WorkArea a;
    if (!a.open((dir / "14/03" / (std::string(table) + ".dbf")).string()).ok()) return "?";
    for (auto st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1))
      if (rt::trimAll(rt::table::text(a, "ODB")) == code) return rt::trimAll(rt::table::text(a, f));
    return "<none>";
  }
};

TEST(HeaderScreen, ANetInvoiceForACustomerChecksTheDateTheTermAndWantsTheTaxNumber) {
  HeaderStation st;
  shell::Session& s = *st.s;
  st.party("zo", "BEZNIPU1", "HURTOWNIA BEZ NIPU", "");
  Document d;
  ASSERT_TRUE(PUSTY_NAG(s, d));
  const std::string nrd = d.h.M_NRD;
  std::string first, after;
  st.term.pushAction([&] { first = st.term.screenText(); });
  st.enter();                  // the kind FV proposed
  st.retype("04042014");       // outside the period: refused, the date reset
  st.enter();                  // today
  st.type("P");                // transfer: the installation's 14 days
  st.enter();                  // term
  st.enter();                  // warehouse
  st.type("BEZNIPU1");         // the party form opens
  st.term.pushKey(k::K_PGDN);  // no tax number: refused
  st.enter(7);
  st.type("5260250274");
  st.term.pushKey(k::K_PGDN);
  st.enter(3);  // name, remarks, second remarks
  ASSERT_TRUE(ED_NAG(s, d));
  after = st.term.screenText();
  EXPECT_NE(first.find("E D Y C J A   D O W O D O W"), std::string::npos) << first;
  EXPECT_NE(first.find("Nazwa kontrahenta"), std::string::npos) << first;
  EXPECT_NE(first.find(nrd), std::string::npos) << first;
  EXPECT_TRUE(st.told("BIEZACYM MIESIACEM JEST Marzec '2014"));
  EXPECT_TRUE(st.told("Wpisz NIP !"));
  EXPECT_EQ(d.h.M_RD, "FV ");
  EXPECT_EQ(d.h.M_NRD, nrd);
  EXPECT_EQ(d.h.M_DATA, rt::Date::fromYmd(2014, 3, 5));
  EXPECT_EQ(d.h.M_SPZ, "P");
  EXPECT_EQ(d.h.M_TEZ, 14);
  EXPECT_EQ(d.h.M_TERMIN, rt::Date::fromYmd(2014, 3, 19));
  EXPECT_EQ(rt::trimAll(d.h.M_ODB), "BEZNIPU1");
  EXPECT_EQ(d.h.M_NODB, "HURTOWNIA BEZ NIPU");
  EXPECT_EQ(rt::trimAll(d.h.M_REGON), "5260250274");
  EXPECT_EQ(st.stored("zo", "BEZNIPU1", "REGON"), "5260250274") << "written back to the register";
  EXPECT_EQ(st.stored("zo", "BEZNIPU1", "NR_INI"), "A");
  EXPECT_NE(after.find("19.03.2014"), std::string::npos) << after;
  EXPECT_EQ(s.vars()[shell::M_ODB], d.h.M_ODB) << "published for the older routines";
}

TEST(HeaderScreen, AnUnknownPartyCodeCreatesTheParty) {
  HeaderStation st;
  shell::Session& s = *st.s;
  Document d;
  ASSERT_TRUE(PUSTY_NAG(s, d));
  st.enter(4);  // kind, date, form G, term
  st.enter();   // warehouse
  st.type("NOWAFIRM");
  st.enter();  // "CZY WPISAC GO DO KATALOGU ?" T
  st.type("NOWA FIRMA HANDLOWA");
  st.enter();  // second name line
  st.type("00950");
  st.type("WARSZAWA");
  st.type("UL. POLNA 1");
  st.enter(2);  // salesperson, country
  st.type("5260250274");
  st.term.pushKey(k::K_PGDN);
  st.enter(3);
  ASSERT_TRUE(ED_NAG(s, d));
  EXPECT_TRUE(st.told("BRAK KONTRAHENTA O PODANYM KODZIE"));
  EXPECT_EQ(st.stored("zo", "NOWAFIRM", "NODB"), "NOWA FIRMA HANDLOWA");
  EXPECT_EQ(st.stored("zo", "NOWAFIRM", "MODB"), "WARSZAWA");
  EXPECT_EQ(st.stored("zo", "NOWAFIRM", "KODB"), "00-950");
  EXPECT_EQ(st.stored("zo", "NOWAFIRM", "REGON"), "5260250274");
  EXPECT_EQ(st.stored("zo", "NOWAFIRM", "NR_INI"), "N");
  EXPECT_EQ(d.h.M_NODB, "NOWA FIRMA HANDLOWA");
  EXPECT_NE(d.party.recno, 0u);
}

TEST(HeaderScreen, APurchaseNeedsTheSuppliersInvoiceNumber) {
  HeaderStation st;
  shell::Session& s = *st.s;
  st.party("zd", "DOSTAWCA", "DOSTAWCA TOWAROW", "5260250274");
  Document d;
  ASSERT_TRUE(PUSTY_NAG(s, d));
  std::string prompt_screen;
  st.retype("PZ");  // purchase: transfer, 14 days
  st.term.pushAction([&] { prompt_screen = st.term.screenText(); });
  st.enter();  // date
  st.enter();  // form P
  st.enter();  // due date
  st.enter();  // term
  st.enter();  // warehouse
  st.type("DOSTAWCA");
  st.term.pushKey(k::K_PGDN);  // the party form as it is
  st.enter();                  // name
  st.enter();                  // remarks empty: refused
  st.type("FV 123/2014");
  st.enter();  // supplier's invoice date
  ASSERT_TRUE(ED_NAG(s, d));
  EXPECT_NE(prompt_screen.find("Nr faktury lub WZ           :"), std::string::npos)
      << prompt_screen;
  EXPECT_TRUE(st.told("Wpisz: Nr faktury lub WZ"));
  EXPECT_EQ(d.h.M_RD, "PZ ");
  EXPECT_EQ(d.h.M_SPZ, "P");
  EXPECT_EQ(d.h.M_TEZ, 14);
  EXPECT_EQ(d.h.M_ODBIORCA, "FV 123/2014");
  EXPECT_EQ(d.h.M_DATA_FA, rt::Date::fromYmd(2014, 3, 5));
  EXPECT_EQ(d.h.M_NODB, "DOSTAWCA TOWAROW");
}

// A customer on transfer with 21 days, a header on transfer with 14: the
// header keeps its 14 days and the operator is told the customer's terms;
// a customer paying cash on delivery gives the header its form and term.
TEST(HeaderScreen, TheCustomersTermsReplaceTheHeadersUnlessTheFormAlreadyAgrees) {
  struct Case {
    const char* party_spz;
    double party_tez;
    const char* spz_after;
    double tez_after;
    bool told;
  };
  const Case cases[] = {
      {"P", 21, "P", 14, true}, {"H", 90, "H", 90, false}, {"T", 7, "T", 7, false}};
  for (const Case& c : cases) {
    HeaderStation st;
    shell::Session& s = *st.s;
    st.party("zo", "STALY", "STALY KLIENT", "5260250274");
    {
      rt::table::WorkArea& zo = st.area(store::areaOf("zo"));
      (void)zo.setOrder(1);
      ASSERT_TRUE(zo.seek(Value("STALY   ")).ok() && zo.found());
      store::Edit e(s);
      e.record(zo, zo.recno())
          .set(store::zo::SPZ, Value(c.party_spz))
          .set(store::zo::TEZ, Value(c.party_tez));
      ASSERT_TRUE(e.write().ok());
    }
    Document d;
    d.kind = *findKind(s, "FV");
    d.h.M_DATA = s.today();
    d.h.M_SPZ = "P";
    d.h.M_TEZ = 14;
    d.h.M_ODB = "STALY";
    st.term.pushKey(k::K_PGDN);
    ASSERT_TRUE(SPR_ODB(s, d));
    EXPECT_EQ(d.h.M_SPZ, c.spz_after) << c.party_spz;
    EXPECT_EQ(d.h.M_TEZ, c.tez_after) << c.party_spz;
    EXPECT_EQ(st.told(std::string("Zmien termin zaplaty ") + c.party_spz + " 21"), c.told);
    EXPECT_EQ(d.h.M_NODB, "STALY KLIENT");
  }
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// With quick retail sales on, a receipt's header ends after its kind.
TEST(HeaderScreen, AReceiptSkipsTheRestOfTheHeaderWithQuickRetailSales) {
  struct Case {
    const char* quick;
    bool skipped;
  };
  for (const Case& c : {Case{"T", true}, Case{"N", false}}) {
    HeaderStation st;
    shell::Session& s = *st.s;
    s.vars().set(shell::J_SD_Z1MAG, Value(c.quick));
    Document d;
    ASSERT_TRUE(PUSTY_NAG(s, d));
    st.retype("SD");
    if (!c.skipped) {
      // Date, form, term, warehouse, party, name, remarks, second remarks.
      st.enter(4);
      st.enter();
      st.enter(3);
    }
    ASSERT_TRUE(ED_NAG(s, d)) << c.quick;
    EXPECT_EQ(d.h.M_RD, "SD ");
    EXPECT_EQ(d.h.M_SPZ, "G");
    EXPECT_EQ(st.term.scriptLeft(), 0u) << c.quick;
  }
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// An import purchase: the rate of the supplier's invoice date and of the
// day before from the rate table; a rate typed over it is kept there.
TEST(HeaderScreen, AnImportTakesItsRatesFromTheTableAndKeepsATypedOne) {
  HeaderStation st;
  shell::Session& s = *st.s;
  rt::table::WorkArea& wal = st.area(store::areaOf("wal"));
  if (!wal.used()) {
    if (!st.exists("wal.dbf")) {
      ASSERT_TRUE(store::createTable(s, "wal"));
    }
    ASSERT_TRUE(s.areas().select(store::areaOf("wal")).ok());
    ASSERT_TRUE(store::NET_USE(s, store::tablePath(s, "wal"), "wal", false, 1));
  }
  for (auto [day, kurs] : {std::pair{3, 4.10}, std::pair{4, 4.20}, std::pair{7, 4.50}}) {
    store::Edit e(s);
    e.append(wal)
        .set("WALUTA", Value("EUR"))
        .set("DATA", Value(rt::Date::fromYmd(2014, 3, day)))
        .set("KURS", Value(kurs));
    ASSERT_TRUE(e.write().ok());
  }
  ASSERT_TRUE(ensureKind(s, {"PI ", "ZAKUP IMPORT", "P", "Z", "C", "D", "1", ""}).ok());
  st.party("zd", "DOSTAWCA", "DOSTAWCA Z UNII", "DE123456789");
  Document d;
  ASSERT_TRUE(PUSTY_NAG(s, d));
  st.retype("PI");
  st.enter(5);  // date, form, due date, term, warehouse
  st.type("DOSTAWCA");
  st.term.pushKey(k::K_PGDN);
  st.enter();  // name
  st.type("INV 77/2014");
  std::string rates;
  st.retype("04032014");  // the supplier's invoice date
  st.type("EUR");
  st.term.pushAction([&] { rates = st.term.screenText(); });
  st.retype("4.25");
  st.enter(2);
  ASSERT_TRUE(ED_NAG(s, d));
  EXPECT_NE(rates.find("4.200000"), std::string::npos) << rates;
  EXPECT_NE(rates.find("4.100000"), std::string::npos) << rates;
  EXPECT_EQ(d.h.M_WALUTA, "EUR");
  EXPECT_EQ(d.h.M_KURS, 4.25);
  EXPECT_EQ(d.h.M_KURS_1, 4.10);
  EXPECT_EQ(*rateOn(s, "EUR", rt::Date::fromYmd(2014, 3, 4)), 4.25) << "the typed rate kept";
  EXPECT_EQ(*rateOn(s, "EUR", rt::Date::fromYmd(2014, 3, 6)), 4.25);
  EXPECT_FALSE(rateOn(s, "USD", rt::Date::fromYmd(2014, 3, 6)));
}

}  // namespace
}  // namespace documents
