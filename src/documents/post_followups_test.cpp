// The follow-up documents of a posting, read back from the stored headers,
// lines, kinds, parties, settlement items and stock.
#include "documents/post_followups.h"

#include <gtest/gtest.h>

#include "documents/numbering.h"
#include "documents/post_testing.h"
#include "shell/base/vars.h"

namespace documents {
namespace {

using rt::Value;
using testing::PostStation;

std::string textOf(PostStation& st, int area, const std::string& key, std::string_view f) {
  rt::table::WorkArea& a = st.area(area);
  EXPECT_TRUE(a.setOrder(1).ok());
  EXPECT_TRUE(a.seek(Value(key)).ok());
  if (!a.found()) return "<none>";
  auto v = a.get(f);
  return v.ok() && v->isText() ? v->text() : "<none>";
}

// An invoice made for a retail sale takes the sale back with an "SD-" of
// its lines negated, on the retail party, its kind made when missing: the
// goods the receipt issued come back once, the invoice keeps its own
// header, party and settlement.
TEST(PostingFollowUps, InvoiceForRetailSaleCancelsIt) {
  for (const bool kelner : {false, true}) {
    PostStation st;
    if (kelner) st.write("KELNER__.TXT", "");
    shell::Session& s = *st.s;
    ASSERT_TRUE(
        ensureKind(s, {"FD ", "FAKTURA DO PARAGONU SD-", "R", "S", "U", "O", "1", "B"}).ok());
    st.item("A", 50, 10.00);
    st.party(store::kZoArea, "ODB1");
    st.line("A", 2, 12.30, "23", 20.00, 4.60, "B");
    Document d = st.document("FD ", "ODB1", "P", 14);
    Posted p;
    auto r = REP_DOW_WITH_D(s, d, {}, &p);
    ASSERT_TRUE(r.ok() && *r) << (st.messages.shown.empty() ? "" : st.messages.shown.back());
    auto k = findKind(s, "SD-");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->R_P, "K");
    EXPECT_EQ(rt::trimRight(k->OPIS), "KOREKTA FD");
    EXPECT_EQ(k->NB, "B");
    const std::string sd = "SD-" + formatNumber(k->NRD);
    const std::string party = kelner ? "ODB1    " : "DETAL-FD";
    EXPECT_EQ(textOf(st, store::kDowodArea, sd, "ODB"), party);
    EXPECT_EQ(rt::trimRight(textOf(st, store::kDowodArea, sd, "NODB")), "()");
    EXPECT_DOUBLE_EQ(st.num(store::kDowArea, sd + "  1", "ILOSC"), -2);
    EXPECT_DOUBLE_EQ(st.num(store::kDowArea, sd + "  1", "WARTOSC"), -24.60);
    EXPECT_DOUBLE_EQ(st.num(store::kDowodArea, sd, "VAT"), -4.60);
    EXPECT_EQ(st.stock("A"), 50);
    EXPECT_NE(st.num(store::kZoArea, party, "OBWN"), -99999) << "party made";
    // The invoice as it was posted.
    const std::string fd = "FD " + p.NRD;
    EXPECT_EQ(textOf(st, store::kDowodArea, fd, "ODB"), "ODB1    ");
    EXPECT_DOUBLE_EQ(st.num(store::kDowodArea, fd, "NETTO"), 20.00);
    EXPECT_DOUBLE_EQ(st.num(store::kFaNArea, fd, "OBWN"), 24.60);
    EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), 24.60);
    EXPECT_EQ(st.num(store::kFaNArea, sd, "OBWN"), -99999) << "paid at the till";
    EXPECT_TRUE(st.told("Robie: SD- " + rt::trimAll(formatNumber(k->NRD))));
  }
}

// A delivery with returnable packaging on the station's pallet table
// issues it on a "WO " of its own, exempt, paid on term 0; the table is
// emptied.
TEST(PostingFollowUps, DeliveryIssuesItsPallets) {
  PostStation st({"PALETA.TXT"});
  shell::Session& s = *st.s;
  st.item("A", 50, 10.00);
  st.item("PAL", 100, 15.00);
  st.party(store::kZoArea, "ODB1");
  // The pallet table has the working table's fields.
  st.line("PAL", 3, 20.00, "23", 0, 0);
  rt::table::WorkArea& dd = st.area(store::kDdArea);
  const std::string pal = s.path("pal\\pal01.dbf");
  std::filesystem::create_directories(std::filesystem::path(pal).parent_path());
  ASSERT_TRUE(dd.copyTo(pal).ok());
  ASSERT_TRUE(dd.zap().ok());
  st.line("A", 4, 12.00, "23", 48.00, 11.04);
  Document d = st.document("WZ ", "ODB1", "P", 14);
  Posted p;
  auto r = REP_DOW_WITH_D(s, d, {}, &p);
  ASSERT_TRUE(r.ok() && *r) << (st.messages.shown.empty() ? "" : st.messages.shown.back());
  auto k = findKind(s, "WO ");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->MAG, "O");
  const std::string wo = "WO " + formatNumber(k->NRD);
  EXPECT_EQ(rt::trimRight(textOf(st, store::kDowodArea, wo, "ODBIORCA")),
            "PALETY DO WZ -" + rt::trimAll(p.NRD));
  EXPECT_EQ(textOf(st, store::kDowodArea, wo, "SPZ"), "T");
  EXPECT_EQ(textOf(st, store::kDowArea, wo + "  1", "PODATEK0"), "ZW");
  EXPECT_DOUBLE_EQ(st.num(store::kDowArea, wo + "  1", "WARTOSC"), 60.00);
  EXPECT_DOUBLE_EQ(st.num(store::kFaNArea, wo, "OBWN"), 60.00);
  EXPECT_EQ(st.stock("PAL"), 97);
  EXPECT_EQ(st.stock("A"), 46);
  rt::table::WorkArea a;
  ASSERT_TRUE(a.open(pal).ok());
  EXPECT_EQ(a.lastRec(), 0u);
  ASSERT_TRUE(a.close().ok());
}

// A receipt whose kind moves the goods on: every line leaves the source
// and enters the target at the cost it came in, the item made there; a
// kind naming no warehouse stores nothing at all.
TEST(PostingFollowUps, ReceiptMovedOnToAnotherWarehouse) {
  PostStation st;
  shell::Session& s = *st.s;
  ASSERT_TRUE(ensureKind(s, {"PZM", "PRZYJECIE M-+2", "P", "Z", "C", "D", "1", "N"}).ok());
  ASSERT_TRUE(ensureKind(s, {"PZX", "PRZYJECIE M-+", "P", "Z", "C", "D", "1", "N"}).ok());
  st.item("A", 5, 9.00);
  st.party(store::areaOf("zd"), "DOST1");
  st.line("A", 10, 12.00, "23", 120.00, 27.60);
  Document d = st.document("PZM", "DOST1", "P", 14);
  Posted p;
  auto r = REP_DOW_WITH_D(s, d, {}, &p);
  ASSERT_TRUE(r.ok() && *r) << (st.messages.shown.empty() ? "" : st.messages.shown.back());
  auto k = findKind(s, "M-+");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->MAG, "2");
  EXPECT_EQ(k->UZGODNIC, "N");
  EXPECT_EQ(rt::trimRight(k->OPIS), "PRZESUNIECIE Z MAG. 1 -> 2");
  EXPECT_EQ(st.stock("A"), 5);
  EXPECT_DOUBLE_EQ(st.stock("A", "CENA0"), 11.00);
  EXPECT_EQ(st.num(store::kAsArea, "2A       ", "ILOSC"), 10);
  EXPECT_DOUBLE_EQ(st.num(store::kAsArea, "2A       ", "CENA0"), 11.00);
  const std::string mm = "M-+" + formatNumber(k->NRD);
  EXPECT_DOUBLE_EQ(st.num(store::kDowodArea, mm, "NETTO"), 0);
  EXPECT_DOUBLE_EQ(st.num(store::kDowodArea, "PZM" + p.NRD, "NETTO"), 120.00);
  EXPECT_DOUBLE_EQ(st.num(store::areaOf("zd"), "DOST1   ", "OBMA"), 147.60);

  // No warehouse to move to: refused before anything is written.
  ASSERT_TRUE(st.area(store::kSlowArea).used());
  {
    store::Edit e(s);
    e.record(st.area(store::kSlowArea), k->recno).set("MAG", Value(" "));
    ASSERT_TRUE(e.write().ok());
  }
  st.line("A", 1, 12.00, "23", 12.00, 2.76);
  Document x = st.document("PZX", "DOST1", "P", 14);
  const double counter = x.kind.NRD;
  auto rx = REP_DOW_WITH_D(s, x);
  ASSERT_TRUE(rx.ok());
  EXPECT_FALSE(*rx);
  EXPECT_TRUE(st.told("Nie wiem gdzie przesunac"));
  EXPECT_EQ(findKind(s, "PZX")->NRD, counter);
  EXPECT_EQ(st.stock("A"), 5);
  EXPECT_EQ(st.ddLines(), 1);
}

// An invoice for retail receipts named in its remarks cancels each once
// with an "SD-" of the receipt's lines negated, its stock given back and
// the amount paid at the till taken off the customer's debt; a receipt an
// invoice took already, or one not stored, is told and left alone.
TEST(PostingFollowUps, InvoiceOfReceiptsCancelsEachOnce) {
  PostStation st;
  shell::Session& s = *st.s;
  ASSERT_TRUE(ensureKind(s, {"FD ", "FAKTURA DETAL", "R", "S", "U", "O", "1", "B"}).ok());
  st.item("A", 48, 10.00);  // the receipt issued 2
  st.party(store::kZoArea, "ODB1");
  {
    store::Edit e(s);
    e.append(st.area(store::kDowodArea))
        .set("R_P", Value("R"))
        .set("S_Z", Value("S"))
        .set("RD", Value("SD "))
        .set("NRD", Value(formatNumber(7)))
        .set("DATA", Value(rt::Date::fromYmd(2014, 3, 2)))
        .set("SPZ", Value("G"))
        .set("NETTO", Value(20.0))
        .set("VAT", Value(4.6));
    e.append(st.area(store::kDowArea))
        .set("R_P", Value("R"))
        .set("S_Z", Value("S"))
        .set("RD", Value("SD "))
        .set("NRD", Value(formatNumber(7)))
        .set("LP", Value("  1"))
        .set("MAG", Value("1"))
        .set("INDEKS", Value("A       "))
        .set("NAZWA", Value("TOWAR A"))
        .set("ILOSC", Value(2.0))
        .set("CENA", Value(12.30))
        .set("NB", Value("B"))
        .set("PODATEK0", Value("23"))
        .set("WARTOSC", Value(24.60))
        .set("PODATEK", Value(4.60));
    ASSERT_TRUE(e.write().ok());
  }
  auto invoice = [&](const std::string& remarks) {
    st.line("A", 2, 12.30, "23", 20.00, 4.60, "B");
    Document d = st.document("FD ", "ODB1", "P", 14);
    d.h.M_ODBIORCA = remarks;
    Posted p;
    auto r = REP_DOW_WITH_D(s, d, {}, &p);
    EXPECT_TRUE(r.ok() && *r);
    return p;
  };
  const Posted fd = invoice("SD 7, 8, 7");
  auto k = findKind(s, "SD-");
  ASSERT_TRUE(k);
  const std::string sd = "SD-" + formatNumber(k->NRD);
  EXPECT_EQ(k->NRD, 1);
  EXPECT_EQ(rt::trimRight(textOf(st, store::kDowodArea, sd, "ODBIORCA")),
            "7 Z DNIA 02.03.2014, WYSTAWIONO FD-" + rt::trimAll(fd.NRD) + " w dniu 05.03.2014");
  EXPECT_DOUBLE_EQ(st.num(store::kDowArea, sd + "  1", "ILOSC"), -2);
  EXPECT_DOUBLE_EQ(st.num(store::kDowodArea, sd, "NETTO"), -20.00);
  EXPECT_EQ(st.stock("A"), 48);
  EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), 0);
  EXPECT_EQ(textOf(st, store::kDowodArea, "SD " + formatNumber(7), "R_RD"), "FD ");
  EXPECT_TRUE(st.told("SD-: Brak paragonu SD 8"));

  invoice("SD 7");
  EXPECT_EQ(findKind(s, "SD-")->NRD, 1) << "no second cancellation";
  EXPECT_TRUE(st.told("SD-: SD 7 juz zafakturowany"));
  EXPECT_EQ(st.stock("A"), 46);
}

// An invoice for all the receipts of a day: the receipts issued the goods,
// so the invoice is cancelled by an "SD-" of its own lines, its stock back.
TEST(PostingFollowUps, AnInvoiceForADaysReceiptsCancelsItselfOnly) {
  PostStation st;
  shell::Session& s = *st.s;
  ASSERT_TRUE(ensureKind(s, {"FD ", "FAKTURA DETAL", "R", "S", "U", "O", "1", "B"}).ok());
  st.item("A", 48, 10.00);  // the day's receipts issued 2
  st.party(store::kZoArea, "ODB1");
  st.line("A", 2, 12.30, "23", 20.00, 4.60, "B");
  Document d = st.document("FD ", "ODB1", "P", 14);
  d.h.M_ODBIORCA = "SD 7 8";
  d.h.M_ODBIORC1 = ".Z DNIA 02.03.2014";
  Posted p;
  auto r = REP_DOW_WITH_D(s, d, {}, &p);
  ASSERT_TRUE(r.ok() && *r) << (st.messages.shown.empty() ? "" : st.messages.shown.back());
  auto k = findKind(s, "SD-");
  ASSERT_TRUE(k);
  const std::string sd = "SD-" + formatNumber(k->NRD);
  EXPECT_DOUBLE_EQ(st.num(store::kDowArea, sd + "  1", "ILOSC"), -2);
  EXPECT_EQ(st.stock("A"), 48) << "issued once, by the receipts";
  EXPECT_EQ(textOf(st, store::kDowodArea, "FD " + p.NRD, "R_RD"), "FD ") << "taken once";
  EXPECT_FALSE(st.told("SD-: Brak paragonu SD 7")) << "the receipts named are not looked for";
}

// A new opening balance with AUTOZBBO.TXT first closes the stock it
// replaces: a "ZB " of each item's stock at its cost, none for an item
// without stock or closed later; then the balance itself is posted whole.
TEST(PostingFollowUps, OpeningBalanceClosesThePreviousStock) {
  PostStation st({"AUTOZBBO.TXT"});
  shell::Session& s = *st.s;
  st.item("A", 7, 9.00);
  st.item("B", 0, 9.00);
  st.item("C", 4, 9.00);
  {
    rt::table::WorkArea& as = st.area(store::kAsArea);
    store::Edit e(s);
    e.record(as, as.lastRec()).set("DATA_ZB", Value(s.today() + 3));
    ASSERT_TRUE(e.write().ok());
  }
  st.line("A", 10, 12.00, "23", 120.00, 0);
  st.line("B", 5, 3.00, "23", 15.00, 0);
  st.line("C", 2, 1.00, "23", 2.00, 0);
  Document d = st.document("BO ", "", "G", 0);
  Posted p;
  auto r = REP_DOW_WITH_D(s, d, {}, &p);
  ASSERT_TRUE(r.ok() && *r) << (st.messages.shown.empty() ? "" : st.messages.shown.back());
  auto k = findKind(s, "ZB ");
  ASSERT_TRUE(k);
  EXPECT_EQ(rt::trimRight(k->OPIS), "ZAMKNIECIE BUDOWY AUTO");
  const std::string zb = "ZB " + formatNumber(k->NRD);
  EXPECT_DOUBLE_EQ(st.num(store::kDowArea, zb + "  1", "ILOSC"), 7);
  EXPECT_DOUBLE_EQ(st.num(store::kDowArea, zb + "  1", "WARTOSC"), 63.00);
  EXPECT_EQ(st.num(store::kDowArea, zb + "  2", "ILOSC"), -99999) << "one line only";
  EXPECT_EQ(st.stock("A"), 10);
  EXPECT_EQ(st.stock("B"), 5);
  EXPECT_EQ(st.stock("C"), 6);
  // st.stock("C") left the item register on C, closed later: kept.
  EXPECT_EQ(store::get(st.area(store::kAsArea), store::as::DATA_ZB), s.today() + 3);
  ASSERT_TRUE(st.area(store::kAsArea).seek(Value("1A       ")).ok());
  EXPECT_EQ(store::get(st.area(store::kAsArea), store::as::DATA_ZB), s.today());
  EXPECT_DOUBLE_EQ(st.num(store::kDowArea, "BO " + p.NRD + "  3", "ILOSC"), 2);
  EXPECT_EQ(st.ddLines(), 0);
  EXPECT_TRUE(st.told("Robie z automatu ZB"));
  EXPECT_FALSE(st.exists("rob/zbbo01.dbf"));
}

}  // namespace
}  // namespace documents
