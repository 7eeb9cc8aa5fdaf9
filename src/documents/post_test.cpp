// Posting a document: the stored header, lines, stock, purchase prices,
// settlement item and party turnover of each kind family, to the grosz.
#include "documents/post.h"

#include <gtest/gtest.h>

#include "documents/ile_wplaca.h"
#include "documents/numbering.h"
#include "documents/post_testing.h"
#include "documents/purchase_price.h"
#include "shell/base/vars.h"

namespace documents {
namespace {

using rt::Value;
using testing::PostStation;

constexpr int kZd = store::areaOf("zd");

// The net invoice of three lines over two rates: the stored header sums,
// the stock issued with every reservation released, and the settlement of
// a deferred payment against the cash one that writes none.
TEST(Posting, NetInvoiceStoresSumsStockAndSettlement) {
  struct Case {
    const char* spz;
    bool item;          // a settlement item is written
    double party_obwn;  // the customer's OBWN afterwards
    double kwota;
  };
  const Case cases[] = {{"P", true, 566.61, 0}, {"G", false, 0, 566.61}};
  for (const Case& c : cases) {
    PostStation st;
    shell::Session& s = *st.s;
    st.item("A", 50, 10.00, 3);
    st.item("B", 100, 12.00, 7, " 8");
    st.item("C", 30, 17.60, 12);
    st.party(store::kZoArea, "ODB1");
    st.line("A", 3, 12.50, "23", 37.50, 8.63);
    st.line("B", 7, 35.11, " 8", 245.77, 19.66);
    st.line("C", 12, 17.28, "23", 207.36, 47.69);
    Document d = st.document("FV ", "ODB1", c.spz, 14);
    d.reserve("1", "A       ", 3);
    d.reserve("1", "B       ", 7);
    d.reserve("1", "C       ", 12);
    const double counter = d.kind.NRD;
    Posted p;
    auto r = REP_DOW_WITH_D(s, d, {}, &p);
    ASSERT_TRUE(r.ok()) << r.status().message();
    ASSERT_TRUE(*r) << (st.messages.shown.empty() ? "" : st.messages.shown.back());
    const std::string nrd = formatNumber(counter + 1);
    EXPECT_EQ(p.NRD, nrd);
    const std::string key = "FV " + nrd;
    EXPECT_DOUBLE_EQ(st.num(store::kDowodArea, key, "NETTO"), 490.63) << c.spz;
    EXPECT_DOUBLE_EQ(st.num(store::kDowodArea, key, "VAT"), 75.98);
    EXPECT_DOUBLE_EQ(st.num(store::kDowodArea, key, "WARTOSC0"), 325.20);
    EXPECT_DOUBLE_EQ(st.num(store::kDowodArea, key, "KWOTA"), c.kwota);
    EXPECT_EQ(findKind(s, "FV ")->NRD, counter + 1);
    struct Stock {
      const char* indeks;
      double left, issued;
    };
    const Stock stock[] = {{"A", 47, 3}, {"B", 93, 7}, {"C", 18, 12}};
    for (const Stock& i : stock) {
      EXPECT_EQ(st.stock(i.indeks), i.left) << i.indeks;
      EXPECT_EQ(st.stock(i.indeks, "REZERWA0"), 0) << i.indeks;
      EXPECT_EQ(st.stock(i.indeks, "B_R_I"), i.issued) << i.indeks;
      EXPECT_EQ(st.stock(i.indeks, "B_R_I_SD"), i.issued) << i.indeks;
    }
    // The lines in order, numbered, at the cost of the issue.
    const std::pair<const char*, double> lines[] = {{"  1", 10.00}, {"  2", 12.00}, {"  3", 17.60}};
    for (const auto& [lp, cena0] : lines)
      EXPECT_DOUBLE_EQ(st.num(store::kDowArea, key + lp, "CENA0"), cena0) << lp;
    EXPECT_EQ(st.num(store::kFaNArea, key, "OBWN") == 566.61, c.item) << c.spz;
    if (c.item) {
      rt::table::WorkArea& fa = st.area(store::kFaNArea);
      EXPECT_EQ(store::get(fa, store::fa_n::TERMIN), s.today() + 14);
      EXPECT_DOUBLE_EQ(store::get(fa, store::fa_n::OBMA), 0);
    }
    EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), c.party_obwn);
    EXPECT_EQ(st.ddLines(), 0);
    EXPECT_FALSE(s.fs().exists(postingJournalPath(s)));
  }
}

// A purchase onto stock of 5 at 9.00: the average and last purchase price
// for positive, slightly negative and deeply negative stock, and the
// supplier credited the gross value.
// With the marker DD\DD.DD the stored document's lines stay copied aside
// in dd\ddNN before the working table is emptied.
TEST(Posting, TheLinesAreKeptAsideWhereTheSiteAsks) {
  PostStation st;
  shell::Session& s = *st.s;
  st.write("dd/dd.dd", "");
  st.item("A", 50, 10.00, 3);
  st.party(store::kZoArea, "ODB1");
  st.line("A", 3, 12.50, "23", 37.50, 8.63);
  Document d = st.document("FV ", "ODB1", "P", 14);
  auto r = REP_DOW_WITH_D(s, d);
  ASSERT_TRUE(r.ok() && *r);
  rt::table::WorkArea copy;
  ASSERT_TRUE(copy.open(s.path("DD\\DD01")).ok());
  EXPECT_EQ(copy.lastRec(), 1u);
  EXPECT_EQ(st.area(store::kDdArea).lastRec(), 0u);
}

TEST(Posting, ReceiptAveragesThePurchasePrice) {
  struct Case {
    double stock, cena0_after;
    const char* zle_uzgo;
  };
  const Case cases[] = {
      {5, 11.00, "N"}, {-5, 12.00, "N"}, {-20, 9.00, "N"}, {-20, 12.00, "T"}, {0, 12.00, "N"}};
  for (const Case& c : cases) {
    PostStation st;
    shell::Session& s = *st.s;
    s.vars().set(shell::J_ZLE_UZGO, Value(c.zle_uzgo));
    st.item("X", c.stock, 9.00);
    st.party(kZd, "DOST1");
    st.line("X", 10, 12.00, "23", 120.00, 27.60);
    Document d = st.document("PZ ", "DOST1", "P", 7);
    Posted p;
    auto r = REP_DOW_WITH_D(s, d, {}, &p);
    ASSERT_TRUE(r.ok() && *r) << (st.messages.shown.empty() ? "" : st.messages.shown.back());
    EXPECT_NEAR(st.stock("X", "CENA0"), c.cena0_after, 1e-9) << c.stock << c.zle_uzgo;
    EXPECT_DOUBLE_EQ(st.stock("X", "CENA_PZ"), 12.00);
    EXPECT_DOUBLE_EQ(st.stock("X"), c.stock + 10);
    EXPECT_DOUBLE_EQ(st.num(kZd, "DOST1   ", "OBMA"), 147.60);
    EXPECT_DOUBLE_EQ(st.num(store::kFaNArea, "PZ " + p.NRD, "OBMA"), 147.60);
    EXPECT_EQ(store::get(st.area(store::kAsArea), store::as::RD_PZ), "PZ ");
  }
}

TEST(Posting, AveragePurchasePriceBranches) {
  struct Case {
    AverageInput in;
    double out;
  };
  auto in = [](double s, double c0, double q, double p) {
    AverageInput a;
    a.s = s;
    a.c0 = c0;
    a.q = q;
    a.p = p;
    a.line_cena0 = 7;
    return a;
  };
  AverageInput x = in(5, 9, 10, 12);
  x.x_kind = true;
  AverageInput foreign = in(-5, 9, 10, 2);
  foreign.foreign = true;
  foreign.k = 4.5;
  AverageInput bo = in(5, 9, 10, 12);
  bo.bo_correction = true;
  const Case cases[] = {{in(5, 9, 10, 12), 11},   {x, (45 + 70) / 15.0}, {bo, 7},
                        {in(-5, 9, 10, 12), 12},  {foreign, 9},          {in(-20, 9, 10, 12), 9},
                        {in(10, 9, -10, 12), 12}, {in(10, 9, -4, 12), 9}};
  for (const Case& c : cases) EXPECT_NEAR(averagePurchasePrice(c.in), c.out, 1e-9) << c.out;
}

// A purchase from a farmer: the levy withheld only from 500.00 net once
// the cut-over date has passed, and always before it.
TEST(Posting, FarmerLevy) {
  struct Case {
    double netto;
    rt::Date data_rr;
    double levy;
  };
  const rt::Date before = rt::Date::fromYmd(2014, 1, 1);
  const rt::Date after = rt::Date::fromYmd(2014, 12, 1);
  const Case cases[] = {{499.99, before, 0},
                        {500.00, before, 0.50},
                        {499.99, after, 0.50},
                        {499.99, rt::Date::fromYmd(2001, 1, 1), 0.50}};
  for (const Case& c : cases) {
    PostStation st;
    shell::Session& s = *st.s;
    ASSERT_TRUE(ensureKind(s, {"FVR", "FAKTURA VAT RR ROLNIK", "P", "Z", "C", "D", "1", "N"}).ok());
    s.vars().set(shell::M_DATA_RR, Value(c.data_rr));
    st.item("Z", 0, 0);
    st.party(kZd, "ROLNIK1");
    st.line("Z", 1, c.netto, "ZW", c.netto, 0);
    Document d = st.document("FVR", "ROLNIK1", "P", 14);
    Posted p;
    auto r = REP_DOW_WITH_D(s, d, {}, &p);
    ASSERT_TRUE(r.ok() && *r) << (st.messages.shown.empty() ? "" : st.messages.shown.back());
    EXPECT_DOUBLE_EQ(p.levy, c.levy) << c.netto;
    EXPECT_DOUBLE_EQ(st.num(kZd, "ROLNIK1 ", "OBMA"), c.netto - c.levy) << c.netto;
    EXPECT_DOUBLE_EQ(st.num(store::kFaNArea, "FVR" + p.NRD, "OBMA"), c.netto - c.levy);
  }
}

// Storing a goods issue note as posting would have: header and lines.
void storeNote(PostStation& st, const std::string& nrd, const std::string& odb,
               std::vector<std::pair<std::string, double>> lines) {
  store::Edit e(*st.s);
  e.append(st.area(store::kDowodArea))
      .set("R_P", Value("R"))
      .set("S_Z", Value("D"))
      .set("RD", Value("WZ "))
      .set("NRD", Value(formatNumber(std::stod(nrd))))
      .set("DATA", Value(st.s->today()))
      .set("ODB", Value(rt::padRight(odb, 8)));
  int lp = 0;
  for (const auto& [indeks, q] : lines)
    e.append(st.area(store::kDowArea))
        .set("R_P", Value("R"))
        .set("RD", Value("WZ "))
        .set("NRD", Value(formatNumber(std::stod(nrd))))
        .set("LP", Value(rt::padLeft(std::to_string(++lp), 3)))
        .set("MAG", Value("1"))
        .set("INDEKS", Value(rt::padRight(indeks, 8)))
        .set("ILOSC", Value(q));
  ASSERT_TRUE(e.write().ok());
}

// An invoice of two goods issue notes: the notes leave the books with
// their stock given back before the invoice issues it, so the goods leave
// once; a note of another party, or one invoiced meanwhile, refuses the
// whole posting.
TEST(Posting, InvoicingTwoNotes) {
  struct Case {
    const char* second_party;
    bool invoiced_before;
    bool posted;
  };
  const Case cases[] = {{"ODB1", false, true}, {"ODB2", false, false}, {"ODB1", true, false}};
  for (const Case& c : cases) {
    PostStation st;
    shell::Session& s = *st.s;
    st.item("A", 40, 10.00);  // after the notes issued 6 + 4
    st.item("B", 95, 12.00);  // after the note issued 5
    st.party(store::kZoArea, "ODB1");
    storeNote(st, "12", "ODB1", {{"A", 6}, {"B", 5}});
    storeNote(st, "15", c.second_party, {{"A", 4}});
    if (c.invoiced_before) {
      auto found = st.area(store::kDowodArea).lastRec();
      store::Edit e(s);
      e.record(st.area(store::kDowodArea), found).set("R_RD", Value("FV "));
      ASSERT_TRUE(e.write().ok());
    }
    st.line("A", 10, 12.50, "23", 125.00, 28.75);
    st.line("B", 5, 12.50, "23", 62.50, 14.38);
    Document d = st.document("FV ", "ODB1", "P", 14);
    d.addNote({"WZ ", formatNumber(12), "ODB1    ", "14\\03"});
    d.addNote({"WZ ", formatNumber(15), "ODB1    ", "14\\03"});
    Posted p;
    auto r = REP_DOW_WITH_D(s, d, {}, &p);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, c.posted) << c.second_party << c.invoiced_before << " " << st.utf(p.refused);
    EXPECT_EQ(st.stock("A"), 40) << c.second_party;
    EXPECT_EQ(st.stock("B"), 95);
    rt::table::WorkArea& dowod = st.area(store::kDowodArea);
    for (const char* n : {"12", "15"}) {
      const bool live =
          st.num(store::kDowodArea, "WZ " + formatNumber(std::stod(n)), "NETTO") != -99999;
      EXPECT_EQ(live, !c.posted) << n;
    }
    EXPECT_EQ(st.num(store::kDowArea, "WZ " + formatNumber(12) + "  1", "ILOSC") != -99999,
              !c.posted);
    if (c.posted) {
      // The deleted note names the invoice that took it.
      s.areas().setShowDeleted(true);
      ASSERT_TRUE(dowod.setOrder(1).ok());
      ASSERT_TRUE(dowod.seek(Value("WZ " + formatNumber(12))).ok());
      EXPECT_EQ(store::get(dowod, store::dowod::R_NRD), p.NRD);
      s.areas().setShowDeleted(false);
    } else {
      EXPECT_EQ(st.ddLines(), 2);
    }
  }
}

// An item held by another station: nothing of the document is written, the
// operator is told, and the lines stay for another try.
TEST(Posting, BusyItemWritesNothing) {
  PostStation st;
  shell::Session& s = *st.s;
  st.item("A", 50, 10.00);
  st.party(store::kZoArea, "ODB1");
  st.line("A", 3, 12.50, "23", 37.50, 8.63);
  Document d = st.document("FV ", "ODB1", "P", 14);
  const double counter = d.kind.NRD;
  const uint32_t dowod_before = st.area(store::kDowodArea).lastRec();
  store::testing::Child holder([&](store::testing::Child& ch) {
    rt::table::WorkArea a;
    if (!a.open(st.area(store::kAsArea).path()).ok()) return 2;
    if (!a.lockRecord(st.area(store::kAsArea).lastRec()).ok()) return 3;
    ch.send('l');
    (void)ch.receive();
    return 0;
  });
  ASSERT_EQ(holder.receive(), 'l');
  PostOptions o;
  o.wait = 0.3;
  auto r = REP_DOW_WITH_D(s, d, o);
  holder.send('q');
  EXPECT_EQ(holder.wait(), 0);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_EQ(findKind(s, "FV ")->NRD, counter);
  EXPECT_EQ(st.stock("A"), 50);
  EXPECT_EQ(st.ddLines(), 1);
  // The appended blanks are withdrawn: nothing shows.
  rt::table::WorkArea& dowod = st.area(store::kDowodArea);
  for (uint32_t rec = dowod_before + 1; rec <= dowod.lastRec(); ++rec) {
    ASSERT_TRUE(dowod.goTo(rec).ok());
    EXPECT_TRUE(dowod.deleted());
  }
  EXPECT_FALSE(st.messages.shown.empty());
  EXPECT_FALSE(s.fs().exists(postingJournalPath(s)));
}

}  // namespace
}  // namespace documents
