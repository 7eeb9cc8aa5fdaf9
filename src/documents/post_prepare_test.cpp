// What posting makes of the document before it stores it, read back from
// the stored header, lines, party registers and settlement items.
#include "documents/post_prepare.h"

#include <gtest/gtest.h>

#include "documents/numbering.h"
#include "documents/post.h"
#include "documents/post_testing.h"
#include "rt/term/keys.h"
#include "shell/base/vars.h"

namespace documents {
namespace {

using rt::Value;
using testing::PostStation;

std::string storedText(PostStation& st, int area, const std::string& key, std::string_view f) {
  rt::table::WorkArea& a = st.area(area);
  EXPECT_TRUE(a.setOrder(1).ok());
  EXPECT_TRUE(a.seek(Value(key)).ok());
  if (!a.found()) return "<none>";
  auto v = a.get(f);
  return v.ok() && v->isText() ? v->text() : "<none>";
}

// An offer is stored only when the operator confirms it; declined, nothing
// is written and the lines stay.
TEST(PostingPrepare, OfferAsksBeforeStoring) {
  for (const int answer : {'N', 'T'}) {
    PostStation st;
    shell::Session& s = *st.s;
    st.item("A", 50, 10.00);
    st.party(store::kZoArea, "ODB1");
    st.line("A", 3, 12.50, "23", 37.50, 8.63);
    Document d = st.document("FV ", "ODB1", "P", 14);
    d.h.M_ODBIORCA = "OFERTA NA KWIECIEN";
    const double counter = d.kind.NRD;
    st.term.pushKeys({answer, rt::term::K_ENTER});
    Posted p;
    auto r = REP_DOW_WITH_D(s, d, {}, &p);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, answer == 'T');
    EXPECT_EQ(findKind(s, "FV ")->NRD, counter + (answer == 'T' ? 1 : 0));
    EXPECT_EQ(st.stock("A"), answer == 'T' ? 47 : 50);
    EXPECT_EQ(st.ddLines(), answer == 'T' ? 0 : 1);
  }
}

// A card sale is the card operator's: its record made (or refreshed) with
// the buyer's name, the settlement item and the turnover on it; the
// markers choose the operator or keep the party.
TEST(PostingPrepare, CardSaleGoesToTheCardOperator) {
  struct Case {
    std::vector<const char*> markers;
    const char* odb;
    const char* stored;
  };
  const Case cases[] = {
      {{}, "ODB1", "POLKARD "},
      {{"ESERVICE.TXT"}, "ODB1", "ESERVICE"},
      {{}, "POLBANK", "POLBANK "},
      {{"POLKARD.TXT"}, "POLBANK", "POLKARD "},
      {{"POLKARD.---"}, "ODB1", "ODB1    "},
      {{"POLKARD.---"}, "", "DETAL   "},
  };
  for (const Case& c : cases) {
    PostStation st;
    for (const char* m : c.markers) st.write(m, "");
    shell::Session& s = *st.s;
    st.item("A", 50, 10.00);
    if (*c.odb) st.party(store::kZoArea, c.odb);
    st.line("A", 2, 50.00, "23", 100.00, 23.00);
    Document d = st.document("FV ", c.odb, "C", 0);
    d.h.M_NODB = "JAN KOWALSKI";
    d.h.M_MODB = "RADOM";
    Posted p;
    auto r = REP_DOW_WITH_D(s, d, {}, &p);
    ASSERT_TRUE(r.ok() && *r) << c.odb;
    const std::string key = "FV " + p.NRD;
    EXPECT_EQ(storedText(st, store::kDowodArea, key, "ODB"), c.stored) << c.odb;
    EXPECT_EQ(storedText(st, store::kFaNArea, key, "ODB"), c.stored);
    EXPECT_DOUBLE_EQ(st.num(store::kZoArea, c.stored, "OBWN"), 123.00) << c.stored;
    if (std::string(c.stored) == "POLKARD " || std::string(c.stored) == "ESERVICE") {
      EXPECT_EQ(rt::trimRight(storedText(st, store::kZoArea, c.stored, "NODB")), "JAN KOWALSKI");
    }
    if (std::string(c.stored) == "DETAL   ") {
      EXPECT_EQ(rt::trimRight(storedText(st, store::kZoArea, c.stored, "NODB")), "DETAL");
    }
  }
}

// A retail sale of an item marked MOD11 counts its quantity on the
// customer's loyalty counter, in the posting's own step; a counter about
// to overflow starts at 10.
TEST(PostingPrepare, LoyaltyCounter) {
  struct Case {
    double before, after;
  };
  for (const Case c : {Case{5, 8}, Case{9999997, 10}}) {
    PostStation st;
    shell::Session& s = *st.s;
    st.item("A", 50, 10.00);
    st.item("B", 50, 10.00);
    {
      rt::table::WorkArea& as = st.area(store::kAsArea);
      store::Edit e(s);
      e.record(as, as.lastRec()).set("T_W_O_K", Value("MOD11"));
      ASSERT_TRUE(e.write().ok());
    }
    st.party(store::kZoArea, "KLIENT");
    {
      rt::table::WorkArea& zo = st.area(store::kZoArea);
      store::Edit e(s);
      e.record(zo, zo.lastRec()).set("ILOSC", Value(c.before));
      ASSERT_TRUE(e.write().ok());
    }
    st.line("A", 1, 12.30, "23", 12.30, 2.30, "B");
    st.line("B", 3, 12.30, "23", 36.90, 6.90, "B");
    Document d = st.document("SD ", "KLIENT", "G", 0);
    auto r = REP_DOW_WITH_D(s, d);
    ASSERT_TRUE(r.ok() && *r);
    EXPECT_EQ(st.num(store::kZoArea, "KLIENT  ", "ILOSC"), c.after) << c.before;
  }
}

// With DETAL.SD a cash receipt is the anonymous retail party's; the "SD"
// remarks of a net invoice lose their prefix.
TEST(PostingPrepare, FixedPartyAndReceiptRemarks) {
  struct Case {
    const char* rd;
    const char* spz;
    const char* remarks;
    const char* odb;
    const char* stored_remarks;
  };
  const Case cases[] = {
      {"SD ", "G", "SPRZEDAZ", "DETAL   ", "SPRZEDAZ"},
      {"SD ", "P", "SPRZEDAZ", "ODB1    ", "SPRZEDAZ"},
      {"FV ", "P", "SD   17", "ODB1    ", "17"},
  };
  for (const Case& c : cases) {
    PostStation st({"DETAL.SD"});
    shell::Session& s = *st.s;
    st.item("A", 50, 10.00);
    st.party(store::kZoArea, "ODB1");
    st.line("A", 1, 12.30, "23", 12.30, 2.30, *c.rd == 'S' ? "B" : "N");
    Document d = st.document(c.rd, "ODB1", c.spz, 0);
    d.h.M_ODBIORCA = c.remarks;
    Posted p;
    auto r = REP_DOW_WITH_D(s, d, {}, &p);
    ASSERT_TRUE(r.ok() && *r);
    const std::string key = c.rd + p.NRD;
    EXPECT_EQ(storedText(st, store::kDowodArea, key, "ODB"), c.odb) << c.rd << c.spz;
    EXPECT_EQ(rt::trimRight(storedText(st, store::kDowodArea, key, "ODBIORCA")), c.stored_remarks);
    if (std::string(c.odb) == "DETAL   ") {
      EXPECT_EQ(rt::trimRight(storedText(st, store::kDowodArea, key, "NODB")), "");
    }
  }
}

// An export sale priced in zloty is stored in its currency: each line
// divided by the rate, its value and VAT computed again; a second posting
// of the same document after a refusal does not divide again.
TEST(PostingPrepare, ExportSaleIsConvertedOnce) {
  PostStation st({"WAL.DBF"});
  shell::Session& s = *st.s;
  ASSERT_TRUE(ensureKind(s, {"FE ", "FAKTURA EXPORT", "R", "S", "U", "O", "1", "N"}).ok());
  st.item("A", 50, 10.00);
  st.item("B", 50, 10.00);
  st.party(store::kZoArea, "ODB1");
  st.line("A", 10, 40.00, "23", 400.00, 92.00);
  st.line("B", 3, 45.00, " 8", 135.00, 10.80, "B");
  Document d = st.document("FE ", "ODB1", "P", 14);
  d.h.M_WALUTA = "EUR";
  d.h.M_KURS = 4.0;
  Posted p;
  auto r = REP_DOW_WITH_D(s, d, {}, &p);
  ASSERT_TRUE(r.ok() && *r) << (st.messages.shown.empty() ? "" : st.messages.shown.back());
  const std::string key = "FE " + p.NRD;
  // A: 10 x 10.00 net; B: 3 x 11.25 gross 33.75; a sale in a currency
  // bears no VAT once the totals are made again.
  EXPECT_DOUBLE_EQ(st.num(store::kDowArea, key + "  1", "CENA"), 10.00);
  EXPECT_DOUBLE_EQ(st.num(store::kDowArea, key + "  1", "WARTOSC"), 100.00);
  EXPECT_DOUBLE_EQ(st.num(store::kDowArea, key + "  2", "CENA"), 11.25);
  EXPECT_DOUBLE_EQ(st.num(store::kDowArea, key + "  2", "WARTOSC"), 33.75);
  EXPECT_DOUBLE_EQ(st.num(store::kDowodArea, key, "NETTO"), 133.75);
  EXPECT_DOUBLE_EQ(st.num(store::kDowodArea, key, "VAT"), 0);
  EXPECT_EQ(storedText(st, store::kDowodArea, key, "WALUTA_X"), "X");
  EXPECT_TRUE(d.converted);

  // Converted, refused for a busy item, posted again: the prices stay.
  PostStation st2({"WAL.DBF"});
  shell::Session& s2 = *st2.s;
  ASSERT_TRUE(ensureKind(s2, {"FE ", "FAKTURA EXPORT", "R", "S", "U", "O", "1", "N"}).ok());
  st2.item("A", 50, 10.00);
  st2.party(store::kZoArea, "ODB1");
  st2.line("A", 10, 40.00, "23", 400.00, 92.00);
  Document d2 = st2.document("FE ", "ODB1", "P", 14);
  d2.h.M_WALUTA = "EUR";
  d2.h.M_KURS = 4.0;
  ASSERT_TRUE(convertToCurrency(s2, d2, d2.kind).ok());
  Posted p2;
  auto r2 = REP_DOW_WITH_D(s2, d2, {}, &p2);
  ASSERT_TRUE(r2.ok() && *r2);
  EXPECT_DOUBLE_EQ(st2.num(store::kDowArea, "FE " + p2.NRD + "  1", "CENA"), 10.00);

  // A correction's lines come from the stored document, in its currency.
  st2.line("A", 10, 10.00, "23", 100.00, 0);
  Document kor = st2.document("FE ", "ODB1", "P", 14);
  kor.mode = Mode::kCorrect;
  kor.h.M_WALUTA = "EUR";
  kor.h.M_KURS = 4.0;
  ASSERT_TRUE(convertToCurrency(s2, kor, kor.kind).ok());
  rt::table::WorkArea& dd = st2.area(store::kDdArea);
  ASSERT_TRUE(dd.goTo(dd.lastRec()).ok());
  EXPECT_DOUBLE_EQ(dd.get("CENA")->num(), 10.00);
}

}  // namespace
}  // namespace documents
