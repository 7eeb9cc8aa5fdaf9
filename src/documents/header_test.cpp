// The header's checks one by one: the date against the period, today and
// the previous document; the payment form and term; the party's terms
// replacing the header's; the kind's defaults and the number proposed.
#include "documents/header.h"

#include <gtest/gtest.h>

#include "documents/documents_testing.h"
#include "documents/numbering.h"
#include "rt/term/keys.h"
#include "store/catalogue.h"
#include "store/edit.h"
#include "store/net.h"
#include "store/views.h"

namespace documents {
namespace {

namespace k = rt::term;
using rt::Date;
using rt::Value;
using testing::DocStation;

// Days default to March 2014, the month of the station's clock: its today is the 5th, so day(4) is
// yesterday and day(6) tomorrow.
Date day(int d, int m = 3) { return Date::fromYmd(2014, m, d); }

// Pads the code to the three characters M_RD holds ("FV" becomes "FV ") and lets SPR_RD fill in
// the kind, the payment form, the warehouse and the number. The date is set only after that, so
// SPR_RD runs here with M_DATA still empty. The check is an EXPECT because a gtest ASSERT cannot
// be used in a function that returns a value.
Document newDocument(DocStation& st, std::string_view rd) {
  Document d;
  d.h.M_RD = rt::padRight(rd, 3);
  EXPECT_TRUE(SPR_RD(*st.s, d));
  d.h.M_DATA = st.s->today();
  return d;
}

// Builds the operator's twenty rights as a string of T and N, one position per right, with the
// refused ones given as letters: "n" is 'n' - 'a' = 13, so the fourteenth character becomes N.
// Only the letters a to t fit, as the index is not checked.
void rights(DocStation& st, std::string_view denied) {
  std::string p(20, 'T');
  for (char c : denied) p[static_cast<size_t>(c - 'a')] = 'N';
  st.s->vars().set(shell::M_PRAWA, Value(p));
}

TEST(HeaderDate, TheDateMustLieInThePeriodAndBeTodayUnlessTheOperatorMayOtherwise) {
  struct Case {
    Date typed;
    const char* period;
    const char* denied;  // rights refused, as letters a = 1, n = 14
    bool accepted;
    Date after;
    std::vector<const char*> told;  // UTF-8
  };
  // A refused date is not treated alike in all rows. An empty date or one outside the period is
  // replaced: by today when the period is March, by 28 February when it is February. A date inside
  // the period that only lacks the right stays as typed. With the right held, yesterday is
  // accepted, but the operator is still told what day it is.
  const Case cases[] = {
      {Date(), "14\\03", "", false, day(5), {}},
      {day(5), "14\\03", "n", true, day(5), {}},
      {day(4), "14\\03", "", true, day(4), {"POMYLONO DATE ! Dzisiaj jest 05.03.2014"}},
      {day(4),
       "14\\03",
       "n",
       false,
       day(4),
       {"POMYLONO DATE ! Dzisiaj jest 05.03.2014", "NIE MASZ PRAWA !!!!"}},
      {day(5, 4), "14\\03", "", false, day(5), {"BIEZACYM MIESIACEM JEST Marzec '2014"}},
      // Entered on the 3rd of the next month, the period still open.
      {day(3),
       "14\\02",
       "",
       false,
       Date::fromYmd(2014, 2, 28),
       {"BIEZACYM MIESIACEM JEST Luty '2014", "Zamknij okres obrachunkowy"}},
  };
  // Each row gets a fresh station, so messages, rights and the period of one row cannot satisfy or
  // spoil the checks of the next.
  for (const Case& c : cases) {
    DocStation st;
    shell::Session& s = *st.s;
    rights(st, c.denied);
    s.vars().set(shell::HH, Value(std::string(c.period)));
    Document d;
    d.kind = *findKind(s, "PW");
    d.h.M_DATA = c.typed;
    EXPECT_EQ(SPR_DATA(s, d), c.accepted) << c.typed.dtoc() << " " << c.period;
    EXPECT_EQ(d.h.M_DATA, c.after) << c.typed.dtoc();
    for (const char* m : c.told)
      EXPECT_TRUE(st.told(m)) << m << " / " << ::testing::PrintToString(st.messages.shown);
    // A row without messages demands complete silence, which is stricter than skipping the check:
    // the empty date must be reset without a word.
    if (c.told.empty()) {
      EXPECT_TRUE(st.messages.shown.empty()) << c.typed.dtoc();
    }
  }
}

// Invoice 12 dated the 5th while invoice 11 is dated the 6th.
TEST(HeaderDate, ASaleDateMayNotFallBeforeThePreviousNumbersDate) {
  struct Case {
    Date typed;
    const char* denied;
    bool accepted;
  };
  // Both dates lie before the 6th, so each row raises the conflict. The 5th passes even without
  // right 1 (a); the 4th passes only with it. The 5th is today as well as one day before invoice
  // 11, so these rows do not tell which of the two lets it through.
  const Case cases[] = {{day(5), "a", true}, {day(4), "a", false}, {day(4), "", true}};
  for (const Case& c : cases) {
    DocStation st;
    shell::Session& s = *st.s;
    rights(st, c.denied);
    {
      store::Edit e(s);
      e.append(st.area(store::kDowodArea))
          .set(store::dowod::RD, Value("FV "))
          .set(store::dowod::NRD, Value(formatNumber(11)))
          .set(store::dowod::DATA, Value(day(6)));
      ASSERT_TRUE(e.write().ok());
    }
    Document d;
    d.kind = *findKind(s, "FV");
    // The document must carry number 12 before the check, since the conflict is looked for at the
    // number before it, the stored 11.
    d.h.M_NRD = formatNumber(12);
    d.h.M_DATA = c.typed;
    EXPECT_EQ(SPR_DATA(s, d), c.accepted) << c.typed.dtoc() << c.denied;
    EXPECT_TRUE(st.told("1. KONFLIKT DAT z: FV-11"));
    // The conflict is announced in each row, but this last message must come only when the date is
    // let through, so its presence is compared with the expected result.
    EXPECT_EQ(st.told("3. Puszczam wyjatkowo"), c.accepted);
  }
}

// The table drives SPR_SPZ, which settles the form, the term and the due date together; the tail
// then calls SPR_TEZ by itself to go the other way, from a due date to a term.
TEST(HeaderPayment, TheFormDecidesTheTermAndTheDueDate) {
  struct Case {
    const char* rd;
    const char* opis;  // replaces the kind's description when given
    const char* spz;
    double tez;
    bool accepted;
    const char* spz_after;
    double tez_after;
    const char* told;  // UTF-8, or null
  };
  // A refused form still changes the field: a blank becomes the suggestion T for FV or B for PW,
  // and "x" becomes "X". For P a zero term turns into 14 while a given 30 is kept; G and K wipe
  // out a term of 14. WZ forces B whatever was typed. "SPZ=H" or "TEZ=021" in the kind's
  // description wins over the operator's entry, giving H with 90 days, or 21 days instead of 14.
  const Case cases[] = {
      {"FV", nullptr, " ", 0, false, "T", 0, "JAKI JEST SPOSOB ZAPŁATY ?"},
      {"PW", nullptr, " ", 0, false, "B", 0, "JAKI JEST SPOSOB ZAPŁATY ?"},
      {"FV", nullptr, "x", 0, false, "X", 0, "ZALECANE SYMBOLE : P,G,B,C,T,F,K,H,N"},
      {"FV", nullptr, "P", 0, true, "P", 14, nullptr},
      {"FV", nullptr, "p", 30, true, "P", 30, nullptr},
      {"FV", nullptr, "H", 0, true, "H", 90, nullptr},
      {"FV", nullptr, "G", 14, true, "G", 0, nullptr},
      {"FV", nullptr, "K", 14, true, "K", 0, nullptr},
      {"WZ", nullptr, "P", 14, true, "B", 0, nullptr},
      {"FV", "FAKTURA POBRANIOWA SPZ=H", "P", 14, true, "H", 90, nullptr},
      {"FV", "FAKTURA TEZ=021", "P", 14, true, "P", 21, nullptr},
  };
  for (const Case& c : cases) {
    DocStation st;
    shell::Session& s = *st.s;
    if (c.opis) {
      store::Edit e(s);
      e.record(st.area(store::kSlowArea), findKind(s, c.rd)->recno)
          .set(store::slow::OPIS, Value(c.opis));
      ASSERT_TRUE(e.write().ok());
    }
    Document d;
    // The kind is looked up only after the description has been written, so that d.kind carries
    // the replaced text.
    d.kind = *findKind(s, c.rd);
    d.h.M_DATA = day(5);
    d.h.M_SPZ = c.spz;
    d.h.M_TEZ = c.tez;
    EXPECT_EQ(SPR_SPZ(s, d), c.accepted) << c.rd << " " << c.spz;
    EXPECT_EQ(d.h.M_SPZ, c.spz_after) << c.rd << " " << c.spz;
    EXPECT_EQ(d.h.M_TEZ, c.tez_after) << c.rd << " " << c.spz;
    // The due date is the document date plus the settled term: 5 March and 14 days give 19 March,
    // 90 days give 3 June. Refused rows promise nothing about it.
    if (c.accepted) {
      EXPECT_EQ(d.h.M_TERMIN, day(5) + static_cast<int>(c.tez_after));
    }
    if (c.told) {
      EXPECT_TRUE(st.told(c.told)) << c.told;
    }
  }
  // The due date typed gives the term; cash has none.
  DocStation st;
  Document d;
  d.kind = *findKind(*st.s, "PZ");
  d.h.M_DATA = day(5);
  d.h.M_SPZ = "P";
  d.h.M_TERMIN = day(26);
  // With true the term is derived from M_TERMIN: 26 March less 5 March is 21 days.
  SPR_TEZ(*st.s, d, true);
  EXPECT_EQ(d.h.M_TEZ, 21);
  d.h.M_SPZ = "G";
  d.h.M_TERMIN = day(26);
  // The same due date under form G is not kept: the term drops to 0 and M_TERMIN is pulled back to
  // the document date.
  SPR_TEZ(*st.s, d, true);
  EXPECT_EQ(d.h.M_TEZ, 0);
  EXPECT_EQ(d.h.M_TERMIN, day(5));
}

TEST(HeaderKind, TheKindGivesTheWarehouseTheFormAndTheNumber) {
  struct Case {
    const char* rd;
    const char* spz;
    double tez;
    const char* prompt;
  };
  const Case cases[] = {
      {"FV", "G", 0, "Uwagi                       :"},
      {"PZ", "P", 14, "Nr faktury lub WZ           :"},
      {"WZ", "B", 0, "Uwagi                       :"},
      {"MM", "B", 0, "Uwagi                       :"},
      {"KF", "G", 0, "Nr faktury korygowanej      :"},
      {"PW", "B", 0, "Nr faktury lub WZ           :"},
  };
  for (const Case& c : cases) {
    DocStation st;
    Document d = newDocument(st, c.rd);
    EXPECT_EQ(d.h.M_SPZ, c.spz) << c.rd;
    EXPECT_EQ(d.h.M_TEZ, c.tez) << c.rd;
    EXPECT_EQ(d.remarks_prompt, c.prompt) << c.rd;
    EXPECT_EQ(d.h.M_MAG, "1");
    // The counter is read after SPR_RD has proposed the number and must still be one behind it:
    // proposing a number does not use it up.
    EXPECT_EQ(d.h.M_NRD, formatNumber(findKind(*st.s, c.rd)->NRD + 1)) << c.rd;
  }
  // An operator limited to other kinds, and an unknown code left in the list.
  DocStation st;
  shell::Session& s = *st.s;
  // The list names the kinds this operator is kept away from, not those allowed: PZ stands in it
  // and is refused, with right 7 (g) withdrawn.
  s.vars().set(shell::M_RD_POMIN, Value("PZ,KZ"));
  rights(st, "g");
  Document d;
  d.h.M_RD = "PZ ";
  EXPECT_FALSE(SPR_RD(s, d));
  EXPECT_TRUE(st.told("Ta zabawa nie dla ciebie"));
  d.h.M_RD = "QQ ";
  // The keys are scripted, so the Escape that leaves the list has to be queued before SPR_RD opens
  // it.
  st.term.pushKey(k::K_ESC);
  EXPECT_FALSE(SPR_RD(s, d));
  EXPECT_TRUE(st.told("ZŁY SYMBOL"));
}

TEST(HeaderDefaults, ANewDocumentStartsOnTheDefaultKindAndTheOperatorsWarehouse) {
  DocStation st;
  shell::Session& s = *st.s;
  // Has to be set before PUSTY_NAG, which picks the warehouse while it fills the empty header.
  s.vars().set(shell::M_NR_MAG, Value("2"));
  Document d;
  ASSERT_TRUE(PUSTY_NAG(s, d));
  EXPECT_EQ(d.h.M_RD, "FV ");
  EXPECT_EQ(d.h.M_DATA, day(5));
  EXPECT_EQ(d.h.M_MAG, "2") << "the kind's warehouse 1 is not this operator's";
  EXPECT_EQ(rt::trimAll(d.h.M_ODB), "");
  // Today after the period: its last day.
  s.vars().set(shell::HH, Value("14\\02"));
  EXPECT_EQ(defaultDate(s), Date::fromYmd(2014, 2, 28));
  s.vars().set(shell::HH, Value("14\\04"));
  // Today, 5 March, comes before April begins, so the default moves forward to the period's first
  // day.
  EXPECT_EQ(defaultDate(s), Date::fromYmd(2014, 4, 1));
  s.vars().set(shell::HH, Value("96\\02"));
  // The two-digit year 96 is read as 1996 while 14 is read as 2014, and the last day follows the
  // leap year.
  EXPECT_EQ(periodDays(s).last, Date::fromYmd(1996, 2, 29));
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// Correcting a stored document: who may, and with which password.
TEST(HeaderCorrection, AStoredDocumentIsCorrectedOnlyWithTheRightsAndThePassword) {
  struct Case {
    const char* rd;
    int day;
    const char* denied;
    const char* typed;  // null: no password asked
    bool accepted;
    const char* told;
  };
  // Losing right 13 (m) alone still leads to the password, but losing 13 and 14 (mn) ends in
  // refusal before any password is asked. A document of another day gets a different warning and
  // the same password. The null message in the RW row means that none is checked, not that none
  // appears.
  const Case cases[] = {
      {"FV", 5, "", "KLON", true, "NIE BAW SIE W POPRAWY DOWODOW !"},
      {"FV", 4, "", "KLON", true, "TO NIE JEST DOWOD Z DZISIEJSZA DATA"},
      {"FV", 5, "", "ZLE", false, "NIE POZWOLE NA KANTY"},
      {"FV", 5, "mn", nullptr, false, "NIE MASZ PRAWA !! !"},
      {"FV", 5, "m", "KLON", true, "NIE BAW SIE W POPRAWY DOWODOW !"},
      {"RW", 5, "", "KLON", true, nullptr},
  };
  for (const Case& c : cases) {
    DocStation st;
    shell::Session& s = *st.s;
    rights(st, c.denied);
    s.vars().set(shell::J_BOSS, Value("KLON"));
    // This copy serves to find the record and the code; it is taken before UZGODNIC is changed, so
    // the document further down looks the kind up again.
    const Kind kd = *findKind(s, c.rd);
    if (std::string(c.rd) == "RW") {
      store::Edit e(s);
      e.record(st.area(store::kSlowArea), kd.recno).set(store::slow::UZGODNIC, Value("N"));
      ASSERT_TRUE(e.write().ok());
    }
    store::Edit e(s);
    // The stored document is a header row and one line row, tied together by the same RD and NRD.
    e.append(st.area(store::kDowodArea))
        .set(store::dowod::RD, Value(kd.RD))
        .set(store::dowod::NRD, Value(formatNumber(900)))
        .set(store::dowod::DATA, Value(day(c.day)));
    e.append(st.area(store::kDowArea))
        .set(store::dow::RD, Value(kd.RD))
        .set(store::dow::NRD, Value(formatNumber(900)))
        .set(store::dow::LP, Value("  1"));
    ASSERT_TRUE(e.write().ok());
    Document d;
    d.mode = Mode::kCorrect;
    d.kind = *findKind(s, c.rd);
    // The number is given as the operator would type it, without padding; the check must bring it
    // to the stored form even when the correction is refused.
    d.h.M_NRD = "900";
    if (std::string(c.rd) == "RW") {
      // The RW kind, with UZGODNIC set to N, puts a question before the password, so this T must
      // be queued ahead of it.
      st.term.pushText("T");
      st.term.pushKey(k::K_ENTER);
    }
    if (c.typed) {
      st.term.pushText(c.typed);
      st.term.pushKey(k::K_ENTER);
    }
    EXPECT_EQ(SPR_NRD(s, d), c.accepted) << c.rd << c.day << c.denied;
    if (c.told) {
      EXPECT_TRUE(st.told(c.told)) << c.told << ::testing::PrintToString(st.messages.shown);
    }
    EXPECT_EQ(d.h.M_NRD, formatNumber(900));
  }
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// The credit check: a customer with an invoice overdue past the grace days
// is a late payer; the rights or cash let the sale through, else the boss
// password; a customer blocked with "*" needs right 1.
TEST(HeaderCredit, ALatePayerNeedsTheRightsCashOrTheBossPassword) {
  struct Case {
    const char* party_spz;
    int due_day;  // of the open invoice, March; two days of grace
    const char* spz;
    const char* denied;
    const char* typed;  // the boss password, when asked
    bool passes;
    const char* told;
  };
  // The document is dated 5 March. An invoice due on the 1st with two days of grace runs out on
  // the 3rd and is late; one due on the 4th runs to the 6th and is not. With right 15 (o) refused,
  // right 1 (a) is still enough, and with both refused only cash or the password helps. A "*"
  // customer is reported even to an operator whose right 1 lets the sale pass, and cash gets past
  // that block too.
  const Case cases[] = {
      {"P", 1, "P", "o", nullptr, true, "1. Prawa puszczaja"},
      {"P", 1, "P", "ao", "KLON", true, "Zly platnik ale mozesz sprzedac"},
      {"P", 1, "P", "ao", "ZLE", false, "Klient nie placi w terminie(1)"},
      {"P", 1, "G", "ao", nullptr, true, "1. Prawa puszczaja"},
      {"P", 4, "P", "ao", nullptr, true, nullptr},
      {"*", 4, "P", "a", nullptr, false, "Blokada dla klienta !!!"},
      {"*", 4, "P", "", nullptr, true, "Blokada dla klienta !!!"},
      {"*", 4, "G", "a", nullptr, true, nullptr},
  };
  for (const Case& c : cases) {
    DocStation st;
    shell::Session& s = *st.s;
    rights(st, c.denied);
    s.vars().set(shell::M_BOSS0, Value("KLON"));
    s.vars().set(shell::J_KARENCJA, Value(2.0));
    {
      store::Edit e(s);
      // The party, its invoice and the document use the same code padded to eight characters,
      // "DLUZNIK ", so that they match.
      e.append(st.area(store::kZoArea))
          .set(store::zo::ODB, Value("DLUZNIK "))
          .set(store::zo::NODB, Value("DLUZNIK"))
          .set(store::zo::SPZ, Value(c.party_spz));
      e.append(st.area(store::kFaNArea))
          .set(store::fa_n::KTO, Value("O"))
          .set(store::fa_n::ODB, Value("DLUZNIK "))
          .set(store::fa_n::RD, Value("FV "))
          .set(store::fa_n::NRD, Value(formatNumber(1)))
          .set(store::fa_n::OBWN, Value(100.0))
          .set(store::fa_n::SPZ, Value("P"))
          .set(store::fa_n::TERMIN, Value(day(c.due_day)));
      ASSERT_TRUE(e.write().ok());
    }
    Document d;
    d.kind = *findKind(s, "FV");
    d.h.M_ODB = "DLUZNIK ";
    d.h.M_DATA = day(5);
    d.h.M_SPZ = c.spz;
    if (c.typed) {
      st.term.pushText(c.typed);
      st.term.pushKey(k::K_ENTER);
    }
    EXPECT_EQ(INFO_D_W(s, d), c.passes) << c.party_spz << c.due_day << c.spz << c.denied;
    if (c.told) {
      EXPECT_TRUE(st.told(c.told)) << c.told << ::testing::PrintToString(st.messages.shown);
    }
  }
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// A transfer kind booked as a receipt: paid in cash against the fixed
// party "PARAGON", added to the customers the first time.
TEST(HeaderKind, AReceiptTransferKindTakesTheFixedPartyAddingItOnce) {
  DocStation st;
  shell::Session& s = *st.s;
  ASSERT_TRUE(ensureKind(s, {"MP ", "PRZESUNIECIE PARAGON", "M", "D", "C", "O", "1", ""}).ok());
  // Both rounds share one station: the first has to add the party, the second has to find it
  // already there.
  for (int round = 0; round < 2; ++round) {
    Document d = newDocument(st, "MP");
    EXPECT_EQ(d.h.M_SPZ, "G");
    EXPECT_EQ(d.h.M_TEZ, 0);
    EXPECT_EQ(d.h.M_ODB, "PARAGON ");
    EXPECT_NE(d.party.recno, 0u);
  }
  rt::table::WorkArea& zo = st.area(store::kZoArea);
  int parties = 0;
  // The whole table is walked because a seek would stop at the first match and hide a duplicate.
  for (auto r = zo.goTop(); r.ok() && !zo.eof(); r = zo.skip(1))
    if (store::get(zo, store::zo::ODB) == "PARAGON ") ++parties;
  EXPECT_EQ(parties, 1);
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// "[EUR]" on a sale kind: the installation's currency at the table's rate,
// else 4.0 (1 with the marker KURS_EUR.1).
TEST(HeaderKind, AEuroSaleKindProposesTheCurrencyAndItsRate) {
  struct Case {
    bool marker;
    bool rate_in_table;
    double kurs;
  };
  for (const Case& c : {Case{false, true, 4.18}, Case{false, false, 4.0}, Case{true, false, 1}}) {
    // The marker files go in through the constructor, so they are in place before any header code
    // runs. The list type is spelled out in both branches because a bare braced list cannot be an
    // operand of the conditional operator.
    DocStation st(c.marker ? std::initializer_list<const char*>{"KURS_EUR.1"}
                           : std::initializer_list<const char*>{});
    shell::Session& s = *st.s;
    rt::table::WorkArea& wal = st.area(store::areaOf("wal"));
    // The rate table may be neither open nor present yet: it is created when missing, then opened
    // in its own area, to which the rate is appended through wal.
    if (!wal.used()) {
      if (!st.exists("wal.dbf")) {
        ASSERT_TRUE(store::createTable(s, "wal"));
      }
      ASSERT_TRUE(s.areas().select(store::areaOf("wal")).ok());
      ASSERT_TRUE(store::NET_USE(s, store::tablePath(s, "wal"), "wal", false, 1));
    }
    if (c.rate_in_table) {
      store::Edit e(s);
      // The rate is dated 1 March and the document 5 March, so the row passes only if the latest
      // earlier rate counts, not just one of the same day.
      e.append(wal).set("WALUTA", Value("EUR")).set("DATA", Value(day(1))).set("KURS", Value(4.18));
      ASSERT_TRUE(e.write().ok());
    }
    ASSERT_TRUE(ensureKind(s, {"FE ", "FAKTURA EXPORT [EUR]", "R", "S", "U", "O", "1", "N"}).ok());
    Document d;
    // Unlike in newDocument, the date is set before SPR_RD, so the document already has its day
    // when the kind proposes a rate.
    d.h.M_DATA = day(5);
    d.h.M_RD = "FE ";
    ASSERT_TRUE(SPR_RD(s, d));
    EXPECT_EQ(d.h.M_WALUTA, "EUR");
    EXPECT_EQ(d.h.M_KURS, c.kurs) << c.marker << c.rate_in_table;
    EXPECT_EQ(d.h.M_SPZ, "P") << "an export invoice is paid by transfer";
  }
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// A tax number typed in the header finds its party, with SZUKAJ.NIP also in
// the registers of earlier periods: the party is copied into this one.
TEST(HeaderParty, ATaxNumberFindsThePartyAlsoInAnEarlierPeriod) {
  for (bool marker : {false, true}) {
    DocStation st(marker ? std::initializer_list<const char*>{"SZUKAJ.NIP"}
                         : std::initializer_list<const char*>{});
    shell::Session& s = *st.s;
    // The period is switched to January only so that createTable makes the register there; it must
    // be back on March before the search, or the old register would be the current one.
    s.vars().set(shell::HH, Value("14\\01"));
    ASSERT_TRUE(store::createTable(s, "zo"));
    s.vars().set(shell::HH, Value("14\\03"));
    {
      rt::table::WorkArea old;
      ASSERT_TRUE(
          old.open((st.dir / "14/01/zo.dbf").string(), "", rt::table::Share::kExclusive).ok());
      ASSERT_TRUE(old.appendBlank().ok());
      ASSERT_TRUE(store::putFields(old, {{"ODB", Value("STARY   ")},
                                         {"NODB", Value("STARY KLIENT")},
                                         {"REGON", Value("526-025-02-74")}})
                      .ok());
      // The old register was opened for exclusive use, so it has to be closed before SPR_NIP can
      // look into it.
      ASSERT_TRUE(old.close().ok());
    }
    Document d;
    d.kind = *findKind(s, "FV");
    // The tax number is typed as bare digits while the old record holds "526-025-02-74", so the
    // search has to match them regardless of the hyphens.
    d.h.M_REGON = "5260250274";
    // The check passes whether or not a party is found; the difference shows only in the code, the
    // message and the register.
    EXPECT_TRUE(SPR_NIP(s, d));
    EXPECT_EQ(rt::trimAll(d.h.M_ODB), marker ? "STARY" : "") << marker;
    EXPECT_EQ(st.told("Dopisze STARY"), marker);
    rt::table::WorkArea& zo = st.area(store::kZoArea);
    (void)zo.setOrder(1);
    // Looks in the current period's register by the padded code: with the marker the party must
    // have been copied there, without it nothing may have been added.
    EXPECT_EQ(zo.seek(Value("STARY   ")).ok() && zo.found(), marker);
  }
}

}  // namespace
}  // namespace documents
