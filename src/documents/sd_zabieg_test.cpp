// The merge of a document's lines at its print, on a working table written
// as line entry leaves it: one line per item with its values summed and
// revalued, lines netting to nothing dropped with what they held given
// back, and the per-rate discount lines of a net sale correction.
#include "documents/sd_zabieg.h"

#include <gtest/gtest.h>

#include "documents/documents_testing.h"
#include "documents/doget.h"
#include "documents/kinds.h"
#include "rt/table/fields.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/views.h"

namespace documents {
namespace {

using rt::Value;
namespace as = store::as;

// A station with merging switched on and an empty document of the given kind, already published.
// Tests add lines with line() and read the result back with rows(); reserve() and reserved() deal
// with the stock register separately, as line() doesn't touch it.
struct MergeStation : testing::DocStation {
  Document d;
  explicit MergeStation(const char* rd, std::initializer_list<const char*> markers = {})
      : DocStation(markers) {
    s->vars().set(shell::J_SD_SCAL, Value("T"));
    auto k = findKind(*s, rd);
    // EXPECT and not ASSERT, because gtest's fatal assertions can't be used in a constructor.
    EXPECT_TRUE(k) << rd;
    if (k) d.kind = *k;
    d.h.M_RD = rd;
    d.h.M_NRD = "       7";
    d.h.M_DATA = s->today();
    d.h.M_MAG = "1";
    publish(*s, d);
  }
  // A line as line entry leaves it; `held` what it reserved on the item.
  void line(const char* indeks, double qty, double price, const char* rate, double held = 0) {
    // appendLine leaves the new line current, and putFields then fills it in.
    ASSERT_TRUE(appendLine(*s, d).ok());
    const double value = qty * price;
    // PODATEK is left out, so the tax a test finds afterwards was worked out by the merge. The
    // values go in unrounded, with WARTOSC equal to BRUTTO.
    ASSERT_TRUE(store::putFields(lines(*s), {{"MAG", Value("1")},
                                             {"INDEKS", Value(indeks)},
                                             {"NAZWA", Value(std::string("TOWAR ") + indeks)},
                                             {"ILOSC", Value(qty)},
                                             {"CENA", Value(price)},
                                             {"PODATEK0", Value(rate)},
                                             {"WARTOSC", Value(value)},
                                             {"BRUTTO", Value(value)},
                                             {"REZ_ILOSC", Value(held)}})
                    .ok());
  }
  // One live line as read back; `held` is its REZ_ILOSC.
  struct Row {
    std::string mag, indeks, nazwa;
    double ilosc, cena, wartosc, podatek, brutto, held;
    std::string lp;
  };
  // Lines come in record order with deleted ones skipped, so the indexes in the tests also check
  // the order in which the merge wrote them. Texts lose only their trailing blanks, except LP,
  // which is trimmed on both sides.
  std::vector<Row> rows() {
    std::vector<Row> out;
    rt::table::WorkArea& dd = lines(*s);
    for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
      EXPECT_TRUE(dd.goTo(r).ok());
      if (dd.deleted()) continue;
      auto t = [&](const char* f) { return rt::trimRight(rt::table::text(dd, f)); };
      auto n = [&](const char* f) { return rt::table::number(dd, f); };
      out.push_back({t("MAG"), t("INDEKS"), t("NAZWA"), n("ILOSC"), n("CENA"), n("WARTOSC"),
                     n("PODATEK"), n("BRUTTO"), n("REZ_ILOSC"), rt::trimAll(t("LP"))});
    }
    return out;
  }
  // Puts an item with 100 in stock and `q` reserved into the register. For the figures to agree,
  // `q` should equal the sum of `held` over the item's lines.
  void reserve(const char* indeks, double q) {
    store::Edit e(*s);
    e.append(area(store::kAsArea))
        .set(as::MAG, Value("1"))
        .set(as::INDEKS, Value(indeks))
        .set(as::NAZWA, Value(std::string("TOWAR ") + indeks))
        .set(as::ILOSC, Value(100.0))
        .set(as::REZERWA0, Value(q));
    ASSERT_TRUE(e.write().ok());
  }
  double reserved(const char* indeks) {
    rt::table::WorkArea& a = area(store::kAsArea);
    // Order 1 is keyed by MAG and the padded INDEKS, the same key discountItem seeks by.
    EXPECT_TRUE(a.setOrder(1).ok());
    EXPECT_TRUE(a.seek(Value(std::string("1") + rt::padRight(indeks, 8))).ok());
    return rt::table::number(a, as::REZERWA0);
  }
};

// Five lines end as two. G sums to 3 pieces and is repriced at 48.37, A passes through alone, and
// N sums to 2 - 2 = 0 and is dropped. A comes first although G was entered first, as the groups
// are sorted by item.
TEST(LineMerge, ARetailSaleKeepsOneLinePerItemRevaluedGross) {
  MergeStation st("SD ");
  st.reserve("G", 3);
  st.reserve("N", 2);
  st.line("G", 1, 48.371, "23", 1);
  st.line("A", 2, 10.00, " 8");
  st.line("G", 2, 48.371, "23", 2);
  // Only the first N line holds a reservation, so giving back 2 + 0 must bring the register from 2
  // to 0.
  st.line("N", 2, 5.00, "23", 2);
  st.line("N", -2, 5.00, "23", 0);
  ASSERT_TRUE(mergesAtPrint(*st.s, st.d));
  ASSERT_TRUE(SD_ZABIEG(*st.s, st.d).ok());
  const auto r = st.rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].indeks, "A");
  EXPECT_EQ(r[0].lp, "1");
  EXPECT_DOUBLE_EQ(r[0].brutto, 20.00);
  EXPECT_EQ(r[1].indeks, "G");
  EXPECT_EQ(r[1].lp, "2");
  EXPECT_DOUBLE_EQ(r[1].ilosc, 3);
  EXPECT_DOUBLE_EQ(r[1].cena, 48.37) << "the price rounded to the grosz";
  EXPECT_DOUBLE_EQ(r[1].brutto, 145.11);
  EXPECT_DOUBLE_EQ(r[1].wartosc, 145.11);
  EXPECT_DOUBLE_EQ(r[1].podatek, 27.13) << "145.11 * 23 / 123 as the field keeps it";
  // Reservations are summed like quantities, 1 + 2, and the register figure for G is left alone
  // because the merged line still holds them.
  EXPECT_DOUBLE_EQ(r[1].held, 3) << "what the merged lines held";
  EXPECT_DOUBLE_EQ(st.reserved("G"), 3);
  // The lines of N netted to nothing: gone, and what they held given back.
  EXPECT_DOUBLE_EQ(st.reserved("N"), 0);
}

// Each case differs in the kind, the parameter, the remarks or the mode. The two purchase cases
// show that a tag alone is enough for a kind that is neither a transfer nor a sale.
TEST(LineMerge, WhenTheLinesAreMerged) {
  struct Case {
    const char* what;
    const char* rd;
    const char* scal;
    const char* remarks;
    Mode mode;
    bool merges;
  } cases[] = {
      {"a sale", "FV ", "T", "", Mode::kNew, true},
      {"a transfer", "MM ", "T", "", Mode::kNew, true},
      {"a correction of a sale", "FV ", "T", "", Mode::kCorrect, true},
      {"a purchase", "PZ ", "T", "", Mode::kNew, false},
      {"a purchase tagged [1]", "PZ ", "T", "DOSTAWA [1]", Mode::kNew, true},
      {"the parameter off", "FV ", "N", "", Mode::kNew, false},
      {"viewing", "FV ", "T", "", Mode::kView, false},
  };
  for (const Case& c : cases) {
    // A fresh station for each case, so no setting carries over. The document isn't published
    // again, as mergesAtPrint reads the mode and remarks straight from it.
    MergeStation st(c.rd);
    st.s->vars().set(shell::J_SD_SCAL, Value(c.scal));
    st.d.h.M_ODBIORCA = c.remarks;
    st.d.mode = c.mode;
    EXPECT_EQ(mergesAtPrint(*st.s, st.d), c.merges) << c.what;
  }
}

// The marker together with the KF kind selects the per-rate path. At 23% the values -10.00 and
// -5.00 make -15.00 with tax -3.45; at 8% the single 4.00 gives 0.32. The items A, B and C vanish
// from the lines, replaced by the discount codes.
TEST(LineMerge, ANetSaleCorrectionBecomesOneDiscountLinePerRate) {
  MergeStation st("KF ", {"FV_KOR.TXT"});
  st.line("A", -1, 10.00, "23");
  st.line("B", -2, 2.50, "23");
  st.line("C", 1, 4.00, " 8");
  ASSERT_TRUE(SD_ZABIEG(*st.s, st.d).ok());
  const auto r = st.rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].mag, "U");
  // The rate is trimmed in the code but not in the name, hence the two blanks before the 8 in the
  // name below.
  EXPECT_EQ(r[0].indeks, "RABAT-8");
  EXPECT_EQ(r[0].nazwa, "RABAT POTRANSAKCYJNY - VAT  8%");
  EXPECT_DOUBLE_EQ(r[0].ilosc, 1);
  EXPECT_DOUBLE_EQ(r[0].cena, 4.00);
  EXPECT_DOUBLE_EQ(r[0].podatek, 0.32);
  EXPECT_EQ(r[1].indeks, "RABAT-23");
  EXPECT_DOUBLE_EQ(r[1].ilosc, -1) << "a negative value is a negative quantity";
  EXPECT_DOUBLE_EQ(r[1].cena, 15.00);
  EXPECT_DOUBLE_EQ(r[1].wartosc, -15.00);
  EXPECT_DOUBLE_EQ(r[1].podatek, -3.45);
  EXPECT_DOUBLE_EQ(r[1].brutto, -18.45);
  EXPECT_EQ(st.d.h.M_MAG, "U");
  // The discount items exist in the register, unit "---".
  rt::table::WorkArea& a = st.area(store::kAsArea);
  ASSERT_TRUE(a.setOrder(1).ok());
  // RABAT-23 fills the eight characters of INDEKS exactly, so this key needs no padding.
  ASSERT_TRUE(a.seek(Value("URABAT-23")).ok());
  ASSERT_TRUE(a.found());
  EXPECT_EQ(rt::trimAll(store::get(a, as::JM)), "---");
}

}  // namespace
}  // namespace documents
