// The advance register after posting advance and final invoices, read
// back from ZALICZKI\DOWOD.
#include "documents/post_advances.h"

#include <gtest/gtest.h>

#include "documents/numbering.h"
#include "documents/post_side_tables.h"
#include "documents/post_testing.h"
#include "rt/text/codepage.h"
#include "shell/base/vars.h"

namespace documents {
namespace {

using rt::Value;
using testing::PostStation;

// One register record as read back. Texts keep their padding, except uwagi_2, which is trimmed and
// turned into UTF-8 for comparison.
struct Rec {
  bool deleted;
  std::string rd, nrd, rodzaj, rozliczona, rd_1, indeks, uwagi_2;
  double brutto, rozlicz, brutto_1;
};

// Reads by record number with no index, so got[0] is the oldest record and removed ones are still
// listed, with `deleted` set.
std::vector<Rec> advances(PostStation& st) {
  std::vector<Rec> out;
  rt::table::WorkArea a;
  EXPECT_TRUE(a.open(st.s->path("ZALICZKI\\DOWOD.dbf")).ok());
  for (uint32_t r = 1; r <= a.lastRec(); ++r) {
    EXPECT_TRUE(a.goTo(r).ok());
    auto t = [&](const char* f) { return a.get(f)->text(); };
    auto n = [&](const char* f) { return a.get(f)->num(); };
    out.push_back({a.deleted(), t("RD"), t("NRD"), t("RODZAJ"), t("ROZLICZONA"), t("RD_1"),
                   t("INDEKS"), rt::trimRight(rt::toUtf8(t("UWAGI_2"))), n("BRUTTO"), n("ROZLICZ"),
                   n("BRUTTO_1")});
  }
  EXPECT_TRUE(a.close().ok());
  return out;
}

struct PostingAdvance : ::testing::Test {
  // The marker file turns the register on; without it advanceMode returns none and nothing would
  // be recorded. `st` must stand before `s`, which refers into it.
  PostStation st{{"ZALICZKI.TXT"}};
  shell::Session& s = *st.s;
  void SetUp() override {
    ASSERT_TRUE(ensureKind(s, {"FZ ", "FAKTURA ZALICZKOWA ", "R", "S", "U", "O", "1", "N"}).ok());
    st.item("ZAL", 0, 0);
    st.item("A", 50, 300.00);
    st.party(store::kZoArea, "ODB1");
  }
  // Posts an advance of 1000.00 net and 230.00 tax, 1230.00 gross. Posting empties the working
  // table, so lines added afterwards belong to the next document.
  Posted advance() {
    st.line("ZAL", 1, 1000.00, "23", 1000.00, 230.00);
    Document d = st.document("FZ ", "ODB1", "P", 14);
    Posted p;
    auto r = REP_DOW_WITH_D(s, d, {}, &p);
    EXPECT_TRUE(r.ok() && *r);
    return p;
  }
};

// A final invoice settles its advance by the gross of its lines and the
// advance it gives back; in full, the advance is marked settled.
TEST_F(PostingAdvance, FinalInvoiceSettlesTheAdvance) {
  // The advance of 1230.00 is settled in two halves of 615.00, the first leaving it open and the
  // second closing it.
  const Posted fz = advance();
  auto got = advances(st);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rd + got[0].nrd, "FZ " + fz.NRD);
  EXPECT_EQ(got[0].rodzaj, "0");
  EXPECT_EQ(got[0].indeks, "ZAL     ");
  EXPECT_DOUBLE_EQ(got[0].brutto, 1230.00);

  // Part of it: 615.00.
  st.line("A", 1, 500.00, "23", 500.00, 115.00);
  Document part = st.document("FV ", "ODB1", "P", 14);
  // The number is given trimmed, as an operator would type it; FUN_FZ_NRD pads it back to the
  // eight places of the key.
  part.h.M_ODBIORCA = "FZ " + rt::trimAll(fz.NRD);
  ASSERT_TRUE(*REP_DOW_WITH_D(s, part));
  got = advances(st);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_DOUBLE_EQ(got[0].rozlicz, 615.00);
  EXPECT_EQ(got[0].rozliczona, " ");
  EXPECT_EQ(got[1].rodzaj, "1");
  EXPECT_EQ(got[1].rd_1, "FV ");
  EXPECT_DOUBLE_EQ(got[1].brutto_1, 615.00);

  // The rest, with a line giving back part of the advance.
  st.line("A", 1, 100.00, "23", 100.00, 23.00);
  // This line's gross is -492.00. With the goods at 123.00 it makes 615.00, which brings the
  // running total to 1230.00.
  st.line("ZAL", -1, 400.00, "23", -400.00, -92.00);
  {
    // The name is put into the last working line by hand, since readLines knows a returned advance
    // by the start of NAZWA. Without it the negative line would count for nothing and the advance
    // would stay open.
    rt::table::WorkArea& dd = st.area(store::kDdArea);
    ASSERT_TRUE(dd.goTo(dd.lastRec()).ok());
    ASSERT_TRUE(dd.put("NAZWA", Value("ZWROT ZALICZKI")).ok());
    ASSERT_TRUE(dd.commit().ok());
  }
  Document rest = st.document("FV ", "ODB1", "P", 14);
  // Named in the second remarks line this time, so the fallback from the first line is covered as
  // well.
  rest.h.M_ODBIORC1 = "FZ " + rt::trimAll(fz.NRD);
  ASSERT_TRUE(*REP_DOW_WITH_D(s, rest));
  got = advances(st);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_DOUBLE_EQ(got[0].rozlicz, 1230.00);
  EXPECT_EQ(got[0].rozliczona, "2");
  EXPECT_EQ(got[2].rozliczona, "2");
  EXPECT_DOUBLE_EQ(got[2].brutto_1, 615.00);
}

// An advance number used twice takes the earlier open record out, named.
TEST_F(PostingAdvance, NumberUsedTwiceReplacesTheOpenRecord) {
  // The kind's NRD is the last number given out, so the next posting takes this one; the assertion
  // on fz.NRD below confirms that the two really collide.
  const double next = findKind(s, "FZ ")->NRD + 1;
  {
    rt::table::WorkArea a;
    ASSERT_TRUE(openSideTable(s, a, advanceRegister()).ok());
    store::Edit e(s);
    // ROZLICZONA is not set and stays blank, which makes the record an open advance that the seek
    // for "0 " finds.
    e.append(a)
        .set("ODB", Value("ODB1    "))
        .set("RD", Value("FZ "))
        .set("NRD", Value(formatNumber(next)))
        .set("DATA", Value(rt::Date::fromYmd(2014, 3, 1)))
        .set("RODZAJ", Value("0"))
        .set("BRUTTO", Value(500.0));
    ASSERT_TRUE(e.write().ok());
    ASSERT_TRUE(a.close().ok());
  }
  // The operator's mark, which must turn up in the removal note UWAGI_2.
  s.vars().set(shell::M_NR, Value("7"));
  const Posted fz = advance();
  ASSERT_EQ(fz.NRD, formatNumber(next));
  // The old record is still there but marked deleted, so two records are expected, with the new
  // one second.
  auto got = advances(st);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].deleted);
  EXPECT_EQ(got[0].uwagi_2, "kasuje bo 7 zakłada nową");
  EXPECT_FALSE(got[1].deleted);
  EXPECT_DOUBLE_EQ(got[1].brutto, 1230.00);
  EXPECT_TRUE(st.told("Kasuje bo dublujesz nr zal"));
}

TEST(PostingAdvances, AdvanceNamedInTheRemarks) {
  struct Case {
    const char *first, *second, *nrd;
  };
  // A number alone in the first line, a number followed by words in the second, and none at all,
  // which gives eight blanks.
  const Case cases[] = {
      {"FZ 12", "", "      12"}, {"UWAGI", "FZ 7 ZA TOWAR", "       7"}, {"UWAGI", "", "        "}};
  for (const Case& c : cases) {
    Header h;
    h.M_ODBIORCA = c.first;
    h.M_ODBIORC1 = c.second;
    EXPECT_EQ(FUN_FZ_NRD(h), c.nrd) << c.first << c.second;
  }
}

}  // namespace
}  // namespace documents
