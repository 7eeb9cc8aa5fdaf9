/*
 * Checks the cash report, the opening balance dialog and the endings of the printed lists against
 * a test station. The helpers write and openingBalance store headers and the cash account through
 * store::Edit, then the tests call the report and compare balances in grosze and whole printed
 * lines. Dialogs are driven by queued input, which must be queued before the call that reads it.
 * Tests that store headers empty dowod first, so the sums come from their own rows.
 */
#include "settlements/cash_report.h"

#include <gtest/gtest.h>

#include "documents/print/channel.h"
#include "master/operators.h"
#include "rt/term/keys.h"
#include "settlements/batch_notes.h"
#include "settlements/cash_opening.h"
#include "settlements/matching.h"
#include "settlements/open_items_print.h"
#include "settlements/settlements_testing.h"

namespace settlements {
namespace {

using testing::SettleStation;

// One row of dowod in short form: `day` is a day of March 2014, `b50` the number of vouchers of
// 50, and an empty `waluta` counts as PLN.
struct Header {
  const char *r_p, *s_z, *rd, *nrd, *mag, *spz;
  double kwota;
  int day;
  int b50 = 0;
  const char* waluta = "";
};

// The number is padded on the left to eight places, as KW_KP_DRUK looks it up. OPERATOR is not
// set, so a test that needs one must edit the record afterwards.
void write(SettleStation& st, const Header& h) {
  store::Edit e(*st.s);
  store::Edit::Part& p = e.append(st.area(store::kDowodArea));
  namespace dw = store::dowod;
  p.set(dw::R_P, rt::Value(h.r_p))
      .set(dw::S_Z, rt::Value(h.s_z))
      .set(dw::RD, rt::Value(h.rd))
      .set(dw::NRD, rt::Value(rt::padLeft(h.nrd, 8)))
      .set(dw::MAG, rt::Value(h.mag))
      .set(dw::SPZ, rt::Value(h.spz))
      .set(dw::KWOTA, rt::Value(h.kwota))
      .set(dw::DATA, rt::Value(rt::Date::fromYmd(2014, 3, h.day)))
      .set(dw::ODB, rt::Value("K1"))
      .set(dw::ODBIORCA, rt::Value(std::string(h.rd) + " " + h.nrd))
      .set(dw::WALUTA, rt::Value(h.waluta))
      .set(dw::B50, rt::Value(static_cast<double>(h.b50)));
  // A failed assertion here leaves this helper but not the calling test, which then runs on
  // without the row.
  ASSERT_TRUE(e.write().ok());
}

void openingBalance(SettleStation& st, double amount) {
  rt::table::WorkArea& pk = st.area(store::areaOf("pk"));
  store::Edit e(*st.s);
  ASSERT_TRUE(pk.goTop().ok());
  // The first record is reused when there is one, because BO_KASY reads no other.
  store::Edit::Part& p = pk.eof() ? e.append(pk) : e.record(pk, pk.recno());
  p.set("NRKON", rt::Value("100")).set("OBWN", rt::Value(amount));
  // The remaining seven fields of BO_KASY's sum are cleared, POWN and POMA included, so the
  // opening is exactly `amount`.
  for (const char* f : {"BOWN", "BOMA", "OBNAWN", "OBNAMA", "OBMA", "POWN", "POMA"})
    p.set(f, rt::Value(0.0));
  ASSERT_TRUE(e.write().ok());
}

TEST(CashReport, ADayFromItsOpeningToItsClosingAndTheNextDayOpensThere) {
  SettleStation st({"BONY.TXT"});
  st.emptyTable(store::kDowodArea);
  openingBalance(st, 500.00);
  const Header day[] = {
      {"R", "S", "FV ", "1", "1", "G", 246.00, 10},
      {"R", " ", "KP ", "1", "0", "G", 100.00, 10},
      {"P", " ", "KW ", "1", "0", "G", 50.00, 10},
      {"R", "S", "FV ", "2", "1", "G", 120.00, 10, 2},
      // Outside the day's cash: a sale on transfer, a credit note, a
      // receipt in euro; and a duplicate of a sale stored by two stations.
      {"R", "S", "FV ", "3", "1", "P", 0.00, 10},
      {"R", " ", "NOU", "1", "0", " ", 30.00, 10},
      {"R", " ", "KP ", "2", "0", "G", 40.00, 10, 0, "EUR"},
      {"R", "S", "FV ", "2", "1", "G", 120.00, 10, 2},
      // The next day.
      {"R", " ", "KP ", "3", "0", "G", 10.00, 11},
  };
  // Taken before the rows are written, so the later count shows that the report removed none of
  // the nine.
  const uint32_t stored = st.area(store::kDowodArea).lastRec();
  for (const Header& h : day) write(st, h);

  auto r = cashReport(*st.s, rt::Date::fromYmd(2014, 3, 10), rt::Date::fromYmd(2014, 3, 10));
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(r->previous, 50000);
  // 246.00 + 100.00 + 20.00 = 366.00: the second sale of 120.00 brings 20.00 in cash because two
  // vouchers of 50 cover the rest.
  EXPECT_EQ(r->receipts, 36600);
  EXPECT_EQ(r->payments, 5000);
  EXPECT_EQ(r->vouchers, 10000);
  // 500.00 + 366.00 - 50.00 = 816.00. The transfer sale is listed without moving this, and the
  // note, the euro receipt and the duplicate are not entries at all.
  EXPECT_EQ(r->closing(), 81600);
  EXPECT_EQ(r->entries.size(), 5u) << "FV-1, KP-1, KW-1, FV-2 and the sale on transfer";
  EXPECT_EQ(st.area(store::kDowodArea).lastRec(), stored + 9) << "the duplicate stays stored";

  const std::vector<std::string> lines = cashReportLines(*st.s, *r);
  auto has = [&lines](const std::string& text) {
    for (const auto& l : lines)
      if (l == text) return true;
    return false;
  };
  EXPECT_TRUE(has("RAPORT KASOWY Z DNIA 10.03.2014 r"));
  EXPECT_TRUE(
      has("Obroty razem" + std::string(57, ' ') + "        366.00" + "  " + "         50.00"));
  EXPECT_TRUE(has("  BONY ->    " + std::string("        100.00")));
  EXPECT_TRUE(has("Stan kasy poprzedni          500.00        ---   "));
  EXPECT_TRUE(has("Stan kasy obecny             ---           816.00"));
  bool voucher_line = false;
  // The 50-wide text and the party fields are not spelled out here; the start, the cash amount and
  // the voucher amount at the end are enough to know the line.
  for (const auto& l : lines)
    voucher_line |= l.starts_with("   4 FV -2") && l.find("         20.00") != std::string::npos &&
                    l.ends_with("        100.00");
  EXPECT_TRUE(voucher_line) << "the sale shows 20.00 in cash and 100.00 in vouchers";

  auto next = cashReport(*st.s, rt::Date::fromYmd(2014, 3, 11), rt::Date::fromYmd(2014, 3, 11));
  ASSERT_TRUE(next.ok());
  // Here the 816.00 is reached by another path: BO_KASY adds the movements of the 10th to the
  // 500.00 of the account. The receipt of 10.00 then closes the day at 826.00.
  EXPECT_EQ(next->previous, 81600) << "the next day opens at the closing";
  EXPECT_EQ(next->closing(), 82600);

  // No header has the date of the 12th, which is what makes this an error and not an empty report.
  EXPECT_EQ(cashReport(*st.s, rt::Date::fromYmd(2014, 3, 12), rt::Date::fromYmd(2014, 3, 12))
                .status()
                .message(),
            "BRAK OPERACJI");
}

TEST(CashReport, OnlyCashWhenAskedAndTheOpeningWithoutContinuity) {
  SettleStation st;
  st.emptyTable(store::kDowodArea);
  openingBalance(st, 200.00);
  write(st, {"R", "S", "FV ", "1", "1", "P", 0.00, 10});
  write(st, {"R", " ", "KP ", "1", "0", "G", 70.00, 9});
  // "T" leaves out whatever is not cash. The sale of the 10th still proves that the day has a
  // header, so the report succeeds with no entries.
  st.s->vars().set(shell::J_RK_CZYST, rt::Value("T"));
  auto r = cashReport(*st.s, rt::Date::fromYmd(2014, 3, 10), rt::Date::fromYmd(2014, 3, 10));
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->entries.empty()) << "the sale on transfer is left out";
  // 200.00 of the account and the receipt of 70.00 from the 9th; with J_TOCZ_KAS "N" below, the
  // same call stops at the account's 200.00.
  EXPECT_EQ(r->previous, 27000);
  st.s->vars().set(shell::J_TOCZ_KAS, rt::Value("N"));
  EXPECT_EQ(*BO_KASY(*st.s, rt::Date::fromYmd(2014, 3, 10)), 20000);
}

// With J_SD_RAZEM "T" the day's retail receipts are one line "sprzedaz bez
// rachunkow" at their cash total; with "N" each has its line. The totals
// are the same either way.
TEST(CashReport, RetailReceiptsSummedIntoOneLineWhenAsked) {
  for (const char* razem : {"T", "N"}) {
    SCOPED_TRACE(razem);
    SettleStation st;
    st.emptyTable(store::kDowodArea);
    st.s->vars().set(shell::J_SD_RAZEM, rt::Value(razem));
    write(st, {"R", "S", "SD ", "1", "1", "G", 10.00, 10});
    write(st, {"R", "S", "SD ", "2", "1", "G", 15.50, 10});
    write(st, {"R", " ", "KP ", "1", "0", "G", 4.00, 10});
    auto r = cashReport(*st.s, rt::Date::fromYmd(2014, 3, 10), rt::Date::fromYmd(2014, 3, 10));
    ASSERT_TRUE(r.ok());
    // 10.00 + 15.50 + 4.00 = 29.50, whether the two retail receipts are summed or listed.
    EXPECT_EQ(r->receipts, 2950);
    const auto lines = cashReportLines(*st.s, *r);
    int sd_lines = 0;
    std::string summed;
    for (const auto& l : lines) {
      // The kind is stored as three characters, so a listed retail receipt reads "SD " followed by
      // the dash.
      sd_lines += l.find("SD -") != std::string::npos;
      if (l.find("sprzedaz bez rachunkow") != std::string::npos) summed = l;
    }
    if (std::string(razem) == "T") {
      EXPECT_EQ(sd_lines, 0);
      // The summed line takes the number after the last entry: the KP receipt is 1, so it is 2,
      // with 10.00 + 15.50 = 25.50 on it.
      EXPECT_TRUE(summed.starts_with("   2 ")) << summed;
      EXPECT_NE(summed.find("G         25.50"), std::string::npos) << summed;
    } else {
      EXPECT_EQ(sd_lines, 2);
      EXPECT_TRUE(summed.empty());
    }
  }
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// " Ustawienie BO kasy ": the cash account is made when pk has none, the
// amount typed becomes the opening balance after "CZY DANE SA POPRAWNE ?"
// and the next cash report opens with it; Esc changes nothing.
TEST(CashReport, TheOpeningBalanceDialogSetsTheCashAccount) {
  SettleStation st;
  st.emptyTable(store::areaOf("pk"));
  st.emptyTable(store::kDowodArea);
  // "T" chooses the title for the month; another value would give the one for the day.
  st.s->vars().set(shell::J_TOCZ_KAS, rt::Value("T"));
  registerSettlements(st.s->routines());
  std::string shown;
  // The queue is used in order: the screen is kept while the form is open, then the amount and
  // Enter go to the form, and the T answers the question.
  st.term.pushAction([&] { shown = st.term.screenText(); });
  st.term.pushText("750");
  st.term.pushKey(rt::term::K_ENTER);
  st.term.pushText("T");
  // Called by name, which also checks that registerSettlements has made the routine known and that
  // the mode arrives as a number.
  auto r = st.s->routines().call(*st.s, "USTAW_DATE", std::vector<rt::Value>{rt::Value(2.0)});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->logic());
  EXPECT_NE(shown.find(" STAN KASY NA POCZATKU MIESIACA "), std::string::npos) << shown;
  EXPECT_NE(shown.find("Aktualna data : 05.03.2014r"), std::string::npos) << shown;
  EXPECT_EQ(*cashOpening(*st.s), 75000);
  write(st, {"R", " ", "KP ", "1", "0", "G", 10.00, 10});
  // The receipt is dated on the 10th itself, so it is not part of the opening of that day.
  EXPECT_EQ(*BO_KASY(*st.s, rt::Date::fromYmd(2014, 3, 10)), 75000);

  // Esc after typing: the form is abandoned, so no question follows and no answer is queued.
  st.term.pushText("5");
  st.term.pushKey(rt::term::K_ESC);
  EXPECT_FALSE(USTAW_DATE(*st.s, 2));
  EXPECT_EQ(*cashOpening(*st.s), 75000);
  rt::table::WorkArea& pk = st.area(store::areaOf("pk"));
  ASSERT_TRUE(pk.goTop().ok());
  EXPECT_EQ(rt::trimAll(rt::table::text(pk, "NRKON")), "100");
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// A cash-only operator's report holds only his own cash documents, and
// his number is proposed; a period other than today's is proposed whole.
TEST(CashReport, ACashOnlyOperatorSeesHisOwnCashAndAnotherPeriodWhole) {
  SettleStation st;
  st.emptyTable(store::kDowodArea);
  const Header mine{"R", " ", "KP ", "1", "0", "G", 30.00, 10};
  const Header other{"R", " ", "KP ", "2", "0", "G", 40.00, 10};
  const Header transfer{"R", "S", "FV ", "3", "1", "P", 50.00, 10};
  // The three rows differ in one point each: the operator's own cash, another's cash, and his own
  // sale on transfer. The first alone may remain.
  for (const auto& [h, op] : {std::pair{mine, "5"}, {other, "6"}, {transfer, "5"}}) {
    write(st, h);
    rt::table::WorkArea& d = st.area(store::kDowodArea);
    store::Edit e(*st.s);
    // write has just appended the header, so the last record is the one that gets its operator.
    e.record(d, d.lastRec()).set(store::dowod::OPERATOR, rt::Value(op));
    ASSERT_TRUE(e.write().ok());
  }
  st.s->vars().set(shell::TOJESTKASA, rt::Value(true));
  st.s->vars().set(shell::M_NR, rt::Value("5"));
  auto r = cashReport(*st.s, rt::Date::fromYmd(2014, 3, 10), rt::Date::fromYmd(2014, 3, 10), "5");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->entries.size(), 1u);
  EXPECT_EQ(rt::trimAll(r->entries[0].nrd), "1");
  if (!st.s->paths().exists("prawa.dbf")) {
    ASSERT_TRUE(master::createPrawa(*st.s));
  }
  {
    // The new row is committed and the file closed before cashReportLines looks up the name, which
    // it may read from the file itself.
    rt::table::WorkArea p;
    ASSERT_TRUE(p.open(st.s->path("prawa.dbf")).ok());
    ASSERT_TRUE(p.appendBlank().ok());
    ASSERT_TRUE(p.put("NR", rt::Value("5")).ok());
    ASSERT_TRUE(p.put("NAZWISKO", rt::Value("Kasjer Piaty")).ok());
    ASSERT_TRUE(p.commit().ok());
    ASSERT_TRUE(p.close().ok());
  }
  const auto lines = cashReportLines(*st.s, *r);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "OPERATOR Nr 5  Kasjer Piaty"), lines.end());

  // February 2014 does not hold the station's day in March, so the dialog proposes 01.02 to 28.02
  // and not today twice.
  st.s->vars().set(shell::HH, rt::Value("14\\02"));
  std::string dialog;
  st.term.pushAction([&] { dialog = st.term.screenText(); });
  // Esc ends the dialog after its screen has been kept, so no report is built.
  st.term.pushKey(rt::term::K_ESC);
  EXPECT_FALSE(RAP_RK(*st.s));
  EXPECT_NE(dialog.find("Nr operatora            : 5"), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("01.02.2014"), std::string::npos) << dialog;
  EXPECT_NE(dialog.find("28.02.2014"), std::string::npos) << dialog;
}

}  // namespace
}  // namespace settlements

namespace settlements {
namespace {

// The prints end as the printer needs: a page printer ejects its page,
// a needle printer is fed blank lines; the open-items list opens with the
// printer's set-up.
TEST(CashReport, ThePrintsFollowThePrinter) {
  for (const char* printer : {"PACKARD", "EPSON"}) {
    SCOPED_TRACE(printer);
    const bool page = std::string(printer) == "PACKARD";
    SettleStation st;
    st.s->vars().set(shell::M_DRUKARKA, rt::Value(printer));
    st.s->vars().set(shell::M_NAZWISKO, rt::Value("JAN KASJER"));
    st.party('O', "P1");
    st.post('O', "P1", "FV", "1", 10.00, 0);

    // An empty report is enough, since the ending depends on the printer and J_PAPIER and not on
    // entries.
    CashReport r;
    const std::vector<std::string> report = cashReportLines(*st.s, r);
    ASSERT_FALSE(report.empty());
    // Compares two truths: the eject must be last on the page printer and must not be last on the
    // other.
    EXPECT_EQ(report.back() == "\f", page);

    BatchNotes b{"NOU", "1", st.s->today(), "RABAT", grosze(5.00), 'O', "P1"};
    const std::vector<std::string> list = batchNotes(*st.s, b, false);
    ASSERT_GE(list.size(), 14u);
    size_t blank = 0;
    // Counts the blank lines at the end. On a page printer the last line is the eject, which is
    // not empty, so the count stops at 0.
    for (size_t i = list.size(); i > 0 && list[i - 1].empty(); --i) ++blank;
    EXPECT_EQ(blank, page ? 0u : 14u);
    if (page) {
      EXPECT_EQ(list.back(), "\f");
    }

    const std::vector<std::string> items = ALT_D_DRUK(*st.s, 'O', "P1");
    ASSERT_FALSE(items.empty());
    // The open-items list is checked at its start: its first line must begin with the set-up
    // sequence of the printer in use.
    EXPECT_TRUE(
        items[0].starts_with(page ? print::sequence(print::PrinterKind::kPage, print::Role::kBody)
                                  : print::DRUK(' ', 5)))
        << items[0];
  }
}

}  // namespace
}  // namespace settlements
