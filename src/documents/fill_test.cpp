// The fill commands: goods issue notes pulled into an invoice once each
// with the lines past the available stock marked, and a correction that
// takes the named invoice back with its signs reversed.
#include "documents/fill.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "documents/documents_testing.h"
#include "documents/numbering.h"
#include "documents/reserve.h"
#include "rt/table/dbf.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "store/catalogue.h"
#include "store/edit.h"
#include "store/views.h"

namespace documents {
namespace {

namespace k = rt::term;
using rt::Date;
using rt::Value;

// One line for document() to store. Value and tax are not given here: document() works them out
// from qty and price, so price is the net unit price and 0 stores a line with no value.
struct Line {
  const char* indeks;
  double qty, price;
};

// Writes items and documents straight into the store's tables, so a test fixes the stock and the
// source documents before it runs a fill. The inherited constructors let a test pass names such as
// "CENAMIN.TXT" to the station.
struct FillStation : testing::DocStation {
  using testing::DocStation::DocStation;
  // Appends an item of warehouse 1 at 10.00 net, 12.30 gross and 23 % tax, so just the stock
  // differs between tests. The assertion leaves this helper on failure, not the calling test,
  // which then goes on without the item.
  void item(const char* indeks, double stock) {
    store::Edit e(*s);
    e.append(area(store::kAsArea))
        .set(store::as::MAG, Value("1"))
        .set(store::as::INDEKS, Value(indeks))
        .set(store::as::NAZWA, Value(std::string("TOWAR ") + indeks))
        .set(store::as::PODATEK0, Value("23"))
        .set(store::as::CENA, Value(10.0))
        .set(store::as::CENA2, Value(12.3))
        .set(store::as::ILOSC, Value(stock));
    ASSERT_TRUE(e.write().ok());
  }
  // Stores a header for the party KLIENT and its lines through one Edit, written by one write().
  // Header and lines share RD and the formatted NRD, which is how a fill finds the lines of the
  // document it was given.
  void document(const char* rd, int nrd, Date date, std::vector<Line> lines) {
    store::Edit e(*s);
    e.append(area(store::kDowodArea))
        .set(store::dowod::RD, Value(rd))
        .set(store::dowod::NRD, Value(formatNumber(nrd)))
        .set(store::dowod::DATA, Value(date))
        .set(store::dowod::MAG, Value("1"))
        .set(store::dowod::ODB, Value("KLIENT  "))
        .set(store::dowod::NODB, Value("KLIENT HURTOWY"))
        .set(store::dowod::REGON, Value("5260250274"));
    // The counter is raised before use, so the first line gets "  1": three characters,
    // right-aligned, which keeps the text in number order.
    int lp = 0;
    for (const Line& l : lines) {
      // Net value of the line; the tax below is 23 % of it. For example 2 at 10 gives 20 and 4.6.
      const double value = l.qty * l.price;
      e.append(area(store::kDowArea))
          .set(store::dow::RD, Value(rd))
          .set(store::dow::R_P, Value(findKind(*s, rd) ? findKind(*s, rd)->R_P : ""))
          .set(store::dow::S_Z, Value(findKind(*s, rd) ? findKind(*s, rd)->S_Z : ""))
          .set(store::dow::NRD, Value(formatNumber(nrd)))
          .set(store::dow::LP, Value(rt::strNum(++lp, 3, 0)))
          .set(store::dow::MAG, Value("1"))
          .set(store::dow::INDEKS, Value(l.indeks))
          .set(store::dow::NAZWA, Value(std::string("TOWAR ") + l.indeks))
          .set(store::dow::ILOSC, Value(l.qty))
          .set(store::dow::CENA, Value(l.price))
          .set(store::dow::NB, Value("N"))
          .set(store::dow::WARTOSC, Value(value))
          .set(store::dow::PODATEK0, Value("23"))
          .set(store::dow::PODATEK, Value(value * 0.23));
    }
    ASSERT_TRUE(e.write().ok());
  }
  // A copy of one working-table line that stays valid after the table moves on. The name keeps its
  // padding because the tests look at its 30th character, where a line can be marked.
  struct Row {
    std::string indeks, name;
    double qty, value, vat, gross;
  };
  // Walks the working table from the top and leaves it at the end, so a test that reads the table
  // itself afterwards must call goTop() first. A failed read ends the walk and gives a shorter
  // list.
  std::vector<Row> rows() {
    std::vector<Row> out;
    rt::table::WorkArea& dd = area(store::kDdArea);
    for (auto st = dd.goTop(); st.ok() && !dd.eof(); st = dd.skip(1))
      out.push_back({rt::trimAll(rt::table::text(dd, "INDEKS")), rt::table::text(dd, "NAZWA"),
                     rt::table::number(dd, "ILOSC"), rt::table::number(dd, "WARTOSC"),
                     rt::table::number(dd, "PODATEK"), rt::table::number(dd, "BRUTTO")});
    return out;
  }
  // The quantity held on an item of warehouse 1. The key is the warehouse character followed by
  // the index padded to 8, and order 1 is selected because a fill may have left another one. It
  // moves the item table's position.
  double reserved(const char* indeks) {
    rt::table::WorkArea& a = area(store::kAsArea);
    (void)a.setOrder(1);
    (void)a.seek(Value(std::string("1") + rt::padRight(indeks, 8)));
    return store::get(a, store::as::REZERWA0);
  }
  // An unsaved invoice FV 5 of today for KLIENT, with the remarks that carry the command. Tests
  // that need another kind replace d.kind afterwards; M_RD then still says "FV ".
  Document invoice(std::string remarks) {
    Document d;
    d.kind = *findKind(*s, "FV");
    d.h.M_RD = "FV ";
    d.h.M_NRD = formatNumber(5);
    d.h.M_DATA = s->today();
    d.h.M_ODB = "KLIENT  ";
    d.h.M_ODBIORCA = remarks;
    return d;
  }
};

// Reading the numbers does not drop duplicates: 12 comes back twice, and it is the fill that loads
// a note once. Commas separate as well as spaces, and remarks that start with another command give
// an empty list.
TEST(FillNotes, NoteNumbersAreReadAsStored) {
  EXPECT_EQ(noteNumbers("WZ 12 15 12"),
            (std::vector<std::string>{"      12", "      15", "      12"}));
  EXPECT_EQ(noteNumbers("WZ  3,4"), (std::vector<std::string>{"       3", "       4"}));
  EXPECT_TRUE(noteNumbers("FZ 12").empty());
}

// Remarks "WZ 12 15 12 99": notes 12 and 15 once each, 99 does not exist.
TEST(FillNotes, EachNoteIsLoadedOnceAndALineBeyondTheStockIsMarked) {
  FillStation st;
  shell::Session& s = *st.s;
  // The stock is chosen so that TESTA, 2 + 1 of 10, stays within it while TESTB, 5 of 3, goes past
  // it.
  st.item("TESTA", 10);
  st.item("TESTB", 3);
  st.document("WZ ", 12, Date::fromYmd(2014, 3, 3), {{"TESTA", 2, 10}});
  st.document("WZ ", 15, Date::fromYmd(2014, 3, 2), {{"TESTB", 5, 10}, {"TESTA", 1, 9.5}});
  Document d = st.invoice("WZ 12 15 12 99");
  // Neither the repeated 12 nor the absent 99 refuses the document; the fill still returns true.
  ASSERT_TRUE(FILL_DD(s, d));
  const auto rows = st.rows();
  // One line from note 12 and two from note 15, in the order the remarks name the notes.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].indeks, "TESTA");
  EXPECT_EQ(rows[0].qty, 2);
  EXPECT_EQ(rows[0].value, 20);
  EXPECT_EQ(rows[0].vat, 4.6);
  EXPECT_EQ(rows[1].indeks, "TESTB");
  // Index 29 is the last character of a 30-character name. The mark goes there, so the name must
  // reach the table padded to full width.
  EXPECT_EQ(rows[1].name[29], '\xB1') << "5 issued of 3 in stock";
  EXPECT_NE(rows[0].name[29], '\xB1');
  EXPECT_EQ(rows[2].value, 9.5) << "a note priced with a discount keeps its price";
  // Both notes' lines count towards the hold, 2 + 1. TESTB below is held at the full 5 although 3
  // are in stock: the mark warns but does not cut the quantity.
  EXPECT_EQ(st.reserved("TESTA"), 3);
  EXPECT_EQ(st.reserved("TESTB"), 5);
  // Two entries for four numbers in the remarks: the repeat and the missing note leave no trace
  // here. The entry also keeps the party and the period the note was read from.
  ASSERT_EQ(d.notes.size(), 2u);
  EXPECT_EQ(d.notes[0], (LoadedNote{"WZ ", formatNumber(12), "KLIENT  ", "14\\03"}));
  EXPECT_EQ(d.notes[1].nrd, formatNumber(15));
  // The remarks are rewritten to what was loaded, so the second 12 and the 99 are gone.
  EXPECT_EQ(d.h.M_ODBIORCA, "WZ 12 15");
  // This is the date of note 15, the last one loaded and also the earlier of the two. The leading
  // dot is part of the stored text.
  EXPECT_EQ(d.h.M_ODBIORC1, ".Z DNIA 02.03.2014");
  // Each line records what it holds, so the invoice given up frees it all.
  ASSERT_TRUE(REZ_ZW0(*st.s).ok());
  EXPECT_EQ(st.reserved("TESTA"), 0);
  EXPECT_EQ(st.reserved("TESTB"), 0);
}

// "WZ-" takes every note of the party, "WZ=" also those of the parties
// with its tax number; "SD ..." receipts only into a gross invoice.
TEST(FillNotes, ThePartysNotesAndReceiptsAreLoadedByTheirCommands) {
  // One command tried on one kind of invoice: how many lines it gives and what the remarks say
  // afterwards.
  struct Case {
    const char* rd;
    const char* remarks;
    size_t lines;
    const char* remarks_after;
  };
  // KLIENT has notes 12 and 15, and KLIENT2 has 16. "WZ-" therefore gives two lines and "WZ="
  // three, both with the command replaced by the numbers found. The receipt SD 3 keeps its remarks
  // whether or not it was loaded.
  const Case cases[] = {
      {"FV", "WZ-", 2, "WZ 12 15"},
      {"FV", "WZ=", 3, "WZ 12 15 16"},
      {"FV", "SD 3", 0, "SD 3"},
      {"FB", "SD 3", 1, "SD 3"},
  };
  for (const Case& c : cases) {
    FillStation st;
    shell::Session& s = *st.s;
    st.item("TESTA", 10);
    // The gross kind has to be made sure of first, because findKind's result is dereferenced below
    // without a check.
    ASSERT_TRUE(ensureKind(s, {"FB ", "FAKTURA BRUTTO", "R", "S", "U", "O", "1", "B"}).ok());
    // Both parties get the same tax number in their register. Note 16 is stored without one in its
    // header, so the register is what ties KLIENT2 to the invoice's party.
    for (const char* odb : {"KLIENT  ", "KLIENT2 "}) {
      store::Edit e(s);
      e.append(st.area(store::kZoArea))
          .set(store::zo::ODB, Value(odb))
          .set(store::zo::REGON, Value("5260250274"));
      ASSERT_TRUE(e.write().ok());
    }
    st.document("WZ ", 12, Date::fromYmd(2014, 3, 3), {{"TESTA", 2, 0}});
    st.document("WZ ", 15, Date::fromYmd(2014, 3, 2), {{"TESTA", 1, 0}});
    st.document("SD ", 3, Date::fromYmd(2014, 3, 2), {{"TESTA", 1, 12.3}});
    {
      // Another customer with the same tax number.
      store::Edit e(s);
      // Written by hand because document() puts KLIENT on whatever it stores.
      e.append(st.area(store::kDowodArea))
          .set(store::dowod::RD, Value("WZ "))
          .set(store::dowod::NRD, Value(formatNumber(16)))
          .set(store::dowod::ODB, Value("KLIENT2 "));
      e.append(st.area(store::kDowArea))
          .set(store::dow::RD, Value("WZ "))
          .set(store::dow::NRD, Value(formatNumber(16)))
          .set(store::dow::MAG, Value("1"))
          .set(store::dow::INDEKS, Value("TESTA"))
          .set(store::dow::ILOSC, Value(4.0));
      ASSERT_TRUE(e.write().ok());
    }
    Document d = st.invoice(c.remarks);
    d.kind = *findKind(s, c.rd);
    // True is expected for the refused receipt too: "SD 3" on a net invoice leaves the table empty
    // and shows a message, but the document itself goes on.
    ASSERT_TRUE(FILL_DD(s, d)) << c.remarks;
    EXPECT_EQ(st.rows().size(), c.lines) << c.rd << " " << c.remarks;
    EXPECT_EQ(d.h.M_ODBIORCA, c.remarks_after) << c.rd << " " << c.remarks;
    if (c.lines == 0) {
      EXPECT_TRUE(st.told("FV  musi byc od BRUTTO !!!"));
    }
  }
}

// The price a note's line takes on the invoice, by the kinds of both.
TEST(FillNotes, ANoteLineIsPricedByTheKindsOfTheNoteAndTheInvoice) {
  // A note's price basis and price, the invoice's kind and discount, and the unit price that must
  // come out.
  struct Case {
    const char* note_cuv;  // the goods issue kind's price basis
    const char* invoice;   // FV net, FB gross
    double note_price;     // net on the note
    double rabat;
    bool cenamin;
    double price;
  };
  // The arithmetic behind the table: 10 net becomes 10 * 1.23 = 12.3 on a gross invoice. With
  // basis "C" the note's 9.5 is ignored and the item's 10 is used: 10 % off gives 9, 40 % is
  // refused and leaves 10, and 20 % would give 8 but is lifted to the minimum of 8.5.
  const Case cases[] = {
      {"U", "FV", 9.5, 0, false, 9.5},  // priced already: kept
      {"U", "FB", 10, 0, false, 12.3},  // turned gross for a gross invoice
      {"C", "FV", 9.5, 0, false, 10},   // at purchase prices: the item's price
      {"C", "FV", 9.5, 10, false, 9},   // less the customer's discount
      {"C", "FV", 9.5, 40, false, 10},  // a discount beyond 30 % is not taken
      {"C", "FV", 9.5, 20, true, 8.5},  // never below the minimum price
  };
  for (const Case& c : cases) {
    // The name "CENAMIN.TXT" is what turns the minimum price on; the other cases pass a neutral
    // name in its place.
    FillStation st({c.cenamin ? "CENAMIN.TXT" : "X.X"});
    shell::Session& s = *st.s;
    st.item("TESTA", 10);
    {
      rt::table::WorkArea& as = st.area(store::kAsArea);
      // The seek puts the table on the item, so that recno() below names the right record to edit.
      ASSERT_TRUE(as.seek(Value(std::string("1") + rt::padRight("TESTA", 8))).ok());
      store::Edit e(s);
      // The minimum price is set in each case, including those without "CENAMIN.TXT", so its
      // presence on the item alone does not decide the price.
      e.record(as, as.recno()).set(store::as::CENAM, Value(8.5));
      // The basis belongs to the kind of the note, not to the note, so the case rewrites the WZ
      // kind's own record before the fill reads it.
      e.record(st.area(store::kSlowArea), findKind(s, "WZ")->recno)
          .set(store::slow::CUV, Value(c.note_cuv));
      ASSERT_TRUE(e.write().ok());
    }
    ASSERT_TRUE(ensureKind(s, {"FB ", "FAKTURA BRUTTO", "R", "S", "U", "O", "1", "B"}).ok());
    st.document("WZ ", 12, Date::fromYmd(2014, 3, 3), {{"TESTA", 1, c.note_price}});
    Document d = st.invoice("WZ 12");
    d.kind = *findKind(s, c.invoice);
    d.h.M_RABAT = c.rabat;
    ASSERT_TRUE(FILL_DD(s, d));
    // The unit price is not among the fields rows() copies, so it is read from the working table
    // directly.
    rt::table::WorkArea& dd = st.area(store::kDdArea);
    ASSERT_TRUE(dd.goTop().ok());
    EXPECT_EQ(rt::table::number(dd, "CENA"), c.price)
        << c.note_cuv << " " << c.invoice << " " << c.rabat << " " << c.cenamin;
  }
}

// With J_FV_WZ_SC the notes' quantities of one item make one line.
TEST(FillNotes, NotesOfOneItemJoinOneLineWhenAsked) {
  // The two settings and the number of lines they should leave from three note lines of one item.
  struct Case {
    const char* merge;
    const char* rabat_as;
    size_t lines;
  };
  // The notes hold 2 and 1 at price 10 and 3 at price 9. Without merging that makes three lines.
  // Merging with J_RABAT_AS "T" ignores the price and gives one; with "N" a different price stays
  // apart, so 2 + 1 join and the 3 stand alone.
  for (const Case& c : {Case{"N", "T", 3}, Case{"T", "T", 1}, Case{"T", "N", 2}}) {
    FillStation st;
    shell::Session& s = *st.s;
    s.vars().set(shell::J_FV_WZ_SC, Value(c.merge));
    s.vars().set(shell::J_RABAT_AS, Value(c.rabat_as));
    st.item("TESTA", 10);
    st.document("WZ ", 12, Date::fromYmd(2014, 3, 3), {{"TESTA", 2, 10}});
    st.document("WZ ", 15, Date::fromYmd(2014, 3, 2), {{"TESTA", 1, 10}, {"TESTA", 3, 9}});
    Document d = st.invoice("WZ 12 15");
    ASSERT_TRUE(FILL_DD(s, d));
    const auto rows = st.rows();
    EXPECT_EQ(rows.size(), c.lines) << c.merge << c.rabat_as;
    // Totals are compared instead of single lines, since the lines differ from case to case while
    // the quantity must stay 2 + 1 + 3 = 6.
    double qty = 0, value = 0;
    for (const auto& r : rows) {
      qty += r.qty;
      value += r.value;
    }
    EXPECT_EQ(qty, 6) << c.merge << c.rabat_as;
    // Joining keeps the value at 20 + 10 + 27 = 57 when prices are kept apart. A single line made
    // from prices 10 and 9 need not add up to that, so its value is not checked.
    if (c.lines != 1) {
      EXPECT_EQ(value, 57) << c.merge << c.rabat_as;
    }
  }
}

// Notes of the month before, named by "DNIA" in the second remarks line.
TEST(FillNotes, NotesOfAnotherPeriodAreReadFromItsTables) {
  FillStation st;
  shell::Session& s = *st.s;
  st.item("TESTA", 10);
  // createTable makes tables for the period in HH, so HH is moved to February for the two calls
  // and then back to March, the period the invoice is made in.
  s.vars().set(shell::HH, Value("14\\02"));
  ASSERT_TRUE(store::createTable(s, "dowod"));
  ASSERT_TRUE(store::createTable(s, "dow"));
  s.vars().set(shell::HH, Value("14\\03"));
  {
    // Local work areas, apart from the session's own, which stay on the current period. They are
    // opened exclusively and closed again before the fill, which has to open the same tables
    // itself.
    rt::table::WorkArea h, l;
    ASSERT_TRUE(
        h.open((st.dir / "14/02/dowod.dbf").string(), "", rt::table::Share::kExclusive).ok());
    ASSERT_TRUE(h.appendBlank().ok());
    ASSERT_TRUE(store::putFields(h, {{"RD", Value("WZ ")},
                                     {"NRD", Value(formatNumber(8))},
                                     {"DATA", Value(Date::fromYmd(2014, 2, 27))}})
                    .ok());
    ASSERT_TRUE(h.close().ok());
    ASSERT_TRUE(l.open((st.dir / "14/02/dow.dbf").string(), "", rt::table::Share::kExclusive).ok());
    ASSERT_TRUE(l.appendBlank().ok());
    ASSERT_TRUE(store::putFields(l, {{"RD", Value("WZ ")},
                                     {"R_P", Value("R")},
                                     {"S_Z", Value("D")},
                                     {"NRD", Value(formatNumber(8))},
                                     {"LP", Value("  1")},
                                     {"MAG", Value("1")},
                                     {"INDEKS", Value("TESTA")},
                                     {"ILOSC", Value(3.0)},
                                     {"CENA", Value(10.0)}})
                    .ok());
    ASSERT_TRUE(l.close().ok());
  }
  Document d = st.invoice("WZ 8");
  // The date in the second remarks line selects the period: 27.02.2014 leads to 14\02. Note 8 does
  // not exist in the March tables, so a line can come from nowhere else.
  d.h.M_ODBIORC1 = "Z DNIA 27.02.2014";
  ASSERT_TRUE(FILL_DD(s, d));
  const auto rows = st.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].qty, 3);
  ASSERT_EQ(d.notes.size(), 1u);
  // The note is recorded under the period it was read from, not the invoice's, so the two can be
  // told apart later.
  EXPECT_EQ(d.notes[0].period, "14\\02");
  // The line was given without the leading dot and comes back with it.
  EXPECT_EQ(d.h.M_ODBIORC1, ".Z DNIA 27.02.2014");
}

// "WZOR": the template's lines, their items held, a missing item left out.
TEST(FillNotes, TheTemplateGivesTheInvoiceItsLines) {
  FillStation st;
  shell::Session& s = *st.s;
  st.item("TESTA", 1);
  {
    rt::table::WorkArea& dd = st.area(store::kDdArea);
    // The working table is still empty, so the copy gives the template the same fields and no
    // lines.
    ASSERT_TRUE(dd.copyTo((st.dir / "WZOR.DBF").string()).ok());
    rt::table::WorkArea w;
    ASSERT_TRUE(w.open((st.dir / "WZOR.DBF").string(), "", rt::table::Share::kExclusive).ok());
    // TESTA is in the register with 1 in stock and the template asks for 2; NIEMA has no item at
    // all. The first must be marked, the second left out.
    for (auto [indeks, qty] : {std::pair{"TESTA", 2.0}, std::pair{"NIEMA", 1.0}}) {
      ASSERT_TRUE(w.appendBlank().ok());
      ASSERT_TRUE(store::putFields(w, {{"MAG", Value("1")},
                                       {"INDEKS", Value(indeks)},
                                       {"NAZWA", Value(std::string("TOWAR ") + indeks)},
                                       {"ILOSC", Value(qty)},
                                       {"CENA", Value(10.0)}})
                      .ok());
    }
    // Closed before the fill, because an exclusive opening would keep the template from being
    // read.
    ASSERT_TRUE(w.close().ok());
  }
  s.term().settings().confirm = true;
  // The key is queued ahead of the call, since the question is asked inside FILL_DD; Enter alone
  // accepts the offered T.
  st.term.pushKey(k::K_ENTER);  // "Wczytac wzor faktury ?" T
  Document d = st.invoice("WZOR");
  ASSERT_TRUE(FILL_DD(s, d));
  const auto rows = st.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].indeks, "TESTA");
  EXPECT_EQ(rows[0].name[29], '\xB1') << "2 of 1 in stock";
  // The shown texts are searched by their beginning, so whatever follows the item's name in the
  // message does not matter.
  bool told = false;
  for (const std::string& m : st.messages.shown)
    told |= m.starts_with("Brak 1 NIEMA    TOWAR NIEMA");
  EXPECT_TRUE(told) << ::testing::PrintToString(st.messages.shown);
  // The full 2 are held although 1 is in stock, as for the lines of a note.
  EXPECT_EQ(st.reserved("TESTA"), 2);
  // The line records what it holds: giving the document up gives it back.
  ASSERT_TRUE(REZ_ZW0(s).ok());
  EXPECT_EQ(st.reserved("TESTA"), 0);
}

TEST(FillCorrection, TheNamedInvoiceIsTakenBackWithItsSignsReversed) {
  // The remarks as typed and as the fill leaves them.
  struct Case {
    const char* remarks;
    const char* rewritten;
  };
  // The text is compared exactly, spaces included. The start of the remarks is cut short and the
  // corrected document's date put after it, so ZWROT is left as ZWR and RABAT as RABA; the reason
  // then follows the date in full, as "ZWROT TOWARU" or "RABAT".
  const Case cases[] = {
      {"FV 7", "FV 7     Z DNIA 03.03.2014"},
      {"FV 7 ZWROT", "FV 7 ZWR Z DNIA 03.03.2014  ZWROT TOWARU"},
      {"FV 7 RABAT", "FV 7 RABA Z DNIA 03.03.2014 RABAT"},
  };
  for (const Case& c : cases) {
    FillStation st;
    shell::Session& s = *st.s;
    st.item("TESTA", 10);
    // NIEMA is deliberately not added to the register, so the correction has to cope with an item
    // that is gone.
    st.document("FV ", 7, Date::fromYmd(2014, 3, 3), {{"TESTA", 2, 10}, {"NIEMA", 1, 5}});
    // Built by hand and without a party, so the party and name checked below can have come from
    // the corrected invoice alone.
    Document d;
    d.kind = *findKind(s, "KF");
    d.h.M_RD = "KF ";
    d.h.M_NRD = formatNumber(1);
    d.h.M_DATA = s.today();
    d.h.M_ODBIORCA = c.remarks;
    ASSERT_TRUE(FILL_DD(s, d)) << c.remarks;
    const auto rows = st.rows();
    ASSERT_EQ(rows.size(), 2u);
    // Quantity, value, tax and gross all turn negative: 2 at 10 becomes -2, -20, -4.6 and -24.6,
    // while the unit price is not reversed.
    EXPECT_EQ(rows[0].qty, -2);
    EXPECT_EQ(rows[0].value, -20);
    EXPECT_NEAR(rows[0].vat, -4.6, 1e-9);
    EXPECT_NEAR(rows[0].gross, -24.6, 1e-9);
    // The item no longer in the register is made again from the line.
    rt::table::WorkArea& as = st.area(store::kAsArea);
    ASSERT_TRUE(as.seek(Value(std::string("1") + rt::padRight("NIEMA", 8))).ok());
    ASSERT_TRUE(as.found());
    // The item made again carries a '#' in the 30th character of its name. Its prices come from
    // the line: 5 net, and 5 * 1.23 = 6.15 gross.
    EXPECT_EQ(rt::padRight(store::get(as, store::as::NAZWA), 30)[29], '#');
    EXPECT_EQ(store::get(as, store::as::CENA), 5);
    EXPECT_EQ(store::get(as, store::as::CENA2), 6.15);
    // Having been made again, the item is not reported as missing from the catalogue.
    EXPECT_FALSE(st.told("BRAK ASORTYMENTU W KATALOGU !"));
    EXPECT_EQ(d.h.M_ODBIORCA, c.rewritten);
    EXPECT_EQ(rt::trimAll(d.h.M_ODB), "KLIENT");
    EXPECT_EQ(d.h.M_NODB, "KLIENT HURTOWY");
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(d.notes[0].rd + d.notes[0].nrd, "FV " + formatNumber(7));
  }
  // A purchase returned to the supplier: no more than the stock, a line
  // without stock or item left out, the lines numbered anew.
  {
    FillStation st;
    shell::Session& s = *st.s;
    // Purchase lines against stock: TESTB has 0 and NIEMA no item, so both drop out; TESTA has 1
    // of the 3 bought, so 1 goes back; TESTC has enough, so its 2 go back whole.
    st.item("TESTA", 1);
    st.item("TESTB", 0);
    st.item("TESTC", 9);
    // Digits name a document of the current kind's first two letters.
    st.document("KZ ", 4, Date::fromYmd(2014, 3, 3),
                {{"TESTB", 2, 10}, {"NIEMA", 1, 5}, {"TESTA", 3, 10}, {"TESTC", 2, 4}});
    Document d;
    d.kind = *findKind(s, "KZ");
    d.h.M_NRD = formatNumber(1);
    d.h.M_ODBIORCA = "4 ZWROT";
    ASSERT_TRUE(REP_FV_RU_WITH_DOW(s, d));
    const auto rows = st.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].indeks, "TESTA");
    EXPECT_EQ(rows[0].qty, -1) << "one in stock of three bought";
    // The value follows the reduced quantity: -1 at 10, not the -30 of the whole purchase line.
    EXPECT_EQ(rows[0].value, -10);
    EXPECT_EQ(rows[1].indeks, "TESTC");
    EXPECT_EQ(rows[1].qty, -2);
    rt::table::WorkArea& dd = st.area(store::kDdArea);
    ASSERT_TRUE(dd.goTop().ok());
    EXPECT_EQ(rt::table::text(dd, "LP"), "  1");
    ASSERT_TRUE(dd.skip(1).ok());
    EXPECT_EQ(rt::table::text(dd, "LP"), "  2");
  }
  // "Z DNIA" with a date of another period reads that period's tables.
  {
    FillStation st;
    shell::Session& s = *st.s;
    st.item("TESTA", 10);
    // The period is switched just long enough to create February's tables; the correction itself
    // is made in March.
    s.vars().set(shell::HH, Value("14\\02"));
    ASSERT_TRUE(store::createTable(s, "dowod"));
    ASSERT_TRUE(store::createTable(s, "dow"));
    s.vars().set(shell::HH, Value("14\\03"));
    {
      rt::table::WorkArea h, l;
      ASSERT_TRUE(
          h.open((st.dir / "14/02/dowod.dbf").string(), "", rt::table::Share::kExclusive).ok());
      ASSERT_TRUE(h.appendBlank().ok());
      ASSERT_TRUE(store::putFields(h, {{"RD", Value("FV ")},
                                       {"NRD", Value(formatNumber(9))},
                                       {"DATA", Value(Date::fromYmd(2014, 2, 20))},
                                       {"ODB", Value("LUTY    ")}})
                      .ok());
      ASSERT_TRUE(h.close().ok());
      ASSERT_TRUE(
          l.open((st.dir / "14/02/dow.dbf").string(), "", rt::table::Share::kExclusive).ok());
      for (const char* lp : {"  2", "  1"}) {
        ASSERT_TRUE(l.appendBlank().ok());
        ASSERT_TRUE(store::putFields(l, {{"RD", Value("FV ")},
                                         {"NRD", Value(formatNumber(9))},
                                         {"LP", Value(lp)},
                                         {"MAG", Value("1")},
                                         {"INDEKS", Value("TESTA")},
                                         {"ILOSC", Value(lp[2] == '1' ? 1.0 : 2.0)}})
                        .ok());
      }
      ASSERT_TRUE(l.close().ok());
    }
    Document d;
    d.kind = *findKind(s, "KF");
    d.h.M_NRD = formatNumber(1);
    // Here the date stands in the first remarks line, after the number, and selects the period in
    // the same way as the second line does for notes.
    d.h.M_ODBIORCA = "FV 9 Z DNIA 20.02.2014";
    ASSERT_TRUE(FILL_DD(s, d));
    const auto rows = st.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].qty, -1) << "in line order";
    EXPECT_EQ(rows[1].qty, -2);
    // LUTY appears just on the February header, which shows that the header too was read from that
    // period.
    EXPECT_EQ(rt::trimAll(d.h.M_ODB), "LUTY");
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(d.notes[0].period, "14\\02");
    EXPECT_TRUE(st.told("Szukam FV        9 w 14\\02"));
  }
  // A document that is not stored loads nothing; remarks without a number say so.
  FillStation st;
  // One station and one document serve both refusals: first a number that is not stored, then
  // remarks with no number in them. Both return false, and the first must leave the working table
  // empty.
  Document d;
  d.kind = *findKind(*st.s, "KF");
  d.h.M_ODBIORCA = "FV 8";
  EXPECT_FALSE(FILL_DD(*st.s, d));
  EXPECT_TRUE(st.rows().empty());
  d.h.M_ODBIORCA = "FV X";
  EXPECT_FALSE(REP_FV_RU_WITH_DOW(*st.s, d));
  EXPECT_TRUE(st.told("2"));
}

// A bonus correction first takes the lines back and then issues them again at the reduced price,
// so the document's total is the bonus alone: with 10 %, -20 + 18 = -2 net.
TEST(FillCorrection, ABonusKindIssuesTheTakenBackLinesAgainCheaper) {
  // The percentage typed and, line by line, the figures expected. At 10 % the second line is 2 at
  // 9, worth 18 with tax 4.14. At 0 % there is nothing to issue cheaper, so just the reversed line
  // remains.
  struct Case {
    const char* percent;
    std::vector<double> qty, price, value, vat;
  } cases[] = {
      {"10", {-2, 2}, {10, 9}, {-20, 18}, {-4.6, 4.14}},
      {"0", {-2}, {10}, {-20}, {-4.6}},
  };
  for (const Case& c : cases) {
    FillStation st;
    shell::Session& s = *st.s;
    st.item("TESTA", 10);
    st.document("FV ", 7, Date::fromYmd(2014, 3, 3), {{"TESTA", 2, 10}});
    auto kind = ensureKind(s, {"KB ", "KOREKTA BONUS", "K", "S", "U", "O", "1", "N"});
    ASSERT_TRUE(kind.ok());
    Document d;
    d.kind = *kind;
    d.h.M_RD = "KB ";
    d.h.M_NRD = formatNumber(1);
    d.h.M_DATA = s.today();
    d.h.M_ODBIORCA = "FV 7";
    std::string asked;
    // Queued in front of the typed percentage, so it runs while the question is on the screen and
    // can copy it; after the Enter the text could be gone.
    st.term.pushAction([&] { asked = st.term.screenText(); });
    st.term.pushText(c.percent);
    st.term.pushKey(k::K_ENTER);
    ASSERT_TRUE(REP_FV_RU_WITH_DOW(s, d)) << c.percent;
    EXPECT_NE(asked.find("Dac bonus"), std::string::npos) << asked;
    const auto rows = st.rows();
    ASSERT_EQ(rows.size(), c.qty.size()) << c.percent;
    rt::table::WorkArea& dd = st.area(store::kDdArea);
    // rows() left the table at its end. From here the table is stepped along with the copied rows,
    // because the unit price is not part of a Row.
    ASSERT_TRUE(dd.goTop().ok());
    for (size_t i = 0; i < rows.size(); ++i, (void)dd.skip(1)) {
      EXPECT_EQ(rows[i].qty, c.qty[i]) << c.percent << " line " << i;
      EXPECT_EQ(rt::table::number(dd, "CENA"), c.price[i]) << c.percent << " line " << i;
      EXPECT_NEAR(rows[i].value, c.value[i], 1e-9) << c.percent << " line " << i;
      EXPECT_NEAR(rows[i].vat, c.vat[i], 1e-9) << c.percent << " line " << i;
      EXPECT_NEAR(rows[i].gross, c.value[i] + c.vat[i], 1e-9) << c.percent << " line " << i;
    }
  }
}

// "OFERTA" takes one unit of the first item of each subgroup; "CCC" the
// party's recurring lines of the customers' price list. Each line holds
// what it takes, so giving the document up gives it all back.
TEST(FillLists, AnOfferAndARecurringInvoiceFillTheirLinesAndHoldThem) {
  FillStation st;
  shell::Session& s = *st.s;
  // A helper of its own, because item() writes to warehouse 1 and sets no subgroup, and the offer
  // depends on both.
  auto put = [&](const char* mag, const char* indeks, const char* group, double stock) {
    store::Edit e(s);
    e.append(st.area(store::kAsArea))
        .set(store::as::MAG, Value(mag))
        .set(store::as::INDEKS, Value(indeks))
        .set(store::as::NAZWA, Value(std::string("TOWAR ") + indeks))
        .set(store::as::PODGRUPA, Value(group))
        .set(store::as::PODATEK0, Value("23"))
        .set(store::as::CENA, Value(10.0))
        .set(store::as::CENA2, Value(12.3))
        .set(store::as::ILOSC, Value(stock));
    ASSERT_TRUE(e.write().ok());
  };
  // Three subgroups in warehouse 7. A2 shares a subgroup with A1 and must not appear; B1 has no
  // stock but is still the first of its subgroup, so it is taken and marked.
  put("7", "A1", "AAAA", 5);
  put("7", "A2", "AAAA", 5);
  put("7", "B1", "BBBB", 0);
  put("7", "C1", "CCCC", 5);
  {
    Document d = st.invoice("OFERTA");
    // The offer draws on the warehouse set on the document.
    d.h.M_MAG = "7";
    st.term.pushKey(k::K_ENTER);  // "Wybrac po 1 szt z grupy ?" T
    ASSERT_TRUE(FILL_DD(s, d));
    const auto rows = st.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].indeks, "A1");
    EXPECT_EQ(rows[1].indeks, "B1");
    EXPECT_EQ(rows[1].name[29], '\xB1') << "nothing in stock";
    EXPECT_EQ(rows[2].indeks, "C1");
    EXPECT_EQ(rows[0].qty, 1);
    EXPECT_EQ(rows[0].value, 10);
    EXPECT_NEAR(rows[0].gross, 12.3, 1e-9);
    EXPECT_EQ(st.reserved("A1"), 0) << "warehouse 1 untouched";
    // The holds are recorded in the working table's lines, so they are given back before the next
    // FILL_DD empties it.
    ASSERT_TRUE(REZ_ZW0(s).ok());
  }
  // The customers' price list: this party's lines only.
  rt::table::WorkArea list;
  // The directory must exist before the price list can be created in it.
  std::filesystem::create_directories(st.dir / "hlp");
  const std::string path = (st.dir / "hlp" / "rabat.dbf").string();
  ASSERT_TRUE(rt::table::DbfFile::create(s.fs(), path,
                                         {{"ODB", rt::Type::kChar, 8, 0},
                                          {"MAG", rt::Type::kChar, 1, 0},
                                          {"INDEKS", rt::Type::kChar, 8, 0},
                                          {"ILOSC", rt::Type::kNum, 10, 3},
                                          {"CENA", rt::Type::kNum, 10, 2}})
                  .ok());
  ASSERT_TRUE(list.open(path, "", rt::table::Share::kExclusive).ok());
  // One row of the price list; zero in qty or price means the list gives none.
  struct Row {
    const char *odb, *indeks;
    // INNY's row names the same item as KLIENT's, with other figures, so taking it by mistake
    // would show. The zeros for TESTB make the fill fall back on one unit at the item's own price
    // of 10.
    double qty, price;
  } wanted[] = {{"KLIENT", "TESTA", 3, 8.5}, {"INNY", "TESTA", 9, 1}, {"KLIENT", "TESTB", 0, 0}};
  for (const Row& r : wanted) {
    ASSERT_TRUE(list.appendBlank().ok());
    ASSERT_TRUE(store::putFields(list, {{"ODB", Value(r.odb)},
                                        {"MAG", Value("1")},
                                        {"INDEKS", Value(r.indeks)},
                                        {"ILOSC", Value(r.qty)},
                                        {"CENA", Value(r.price)}})
                    .ok());
  }
  ASSERT_TRUE(list.close().ok());
  st.item("TESTA", 10);
  st.item("TESTB", 10);
  Document d = st.invoice("CCC");
  st.term.pushKey(k::K_ENTER);  // "Wczytac cykliczna fakture ?" T
  ASSERT_TRUE(FILL_DD(s, d));
  const auto rows = st.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].indeks, "TESTA");
  EXPECT_EQ(rows[0].qty, 3);
  // The list's price wins over the item's: 3 * 8.5 = 25.5, not 30.
  EXPECT_EQ(rows[0].value, 25.5);
  EXPECT_EQ(rows[1].indeks, "TESTB");
  EXPECT_EQ(rows[1].qty, 1) << "no quantity in the list: one";
  EXPECT_EQ(rows[1].value, 10) << "no price in the list: the item's";
  EXPECT_EQ(st.reserved("TESTA"), 3);
  ASSERT_TRUE(REZ_ZW0(s).ok());
  EXPECT_EQ(st.reserved("TESTA"), 0);
  EXPECT_EQ(st.reserved("TESTB"), 0);
}

// A farmer's correction carries the corrected document's remarks on, and
// a sale correction marks the corrected document with its date and number.
TEST(FillCorrection, TheCorrectedDocumentIsMarkedAndAFarmersRemarksCarriedOn) {
  FillStation st({"ADRES.TXT"});
  shell::Session& s = *st.s;
  st.item("TESTA", 10);
  st.document("FV ", 7, Date::fromYmd(2014, 3, 3), {{"TESTA", 2, 10}});
  rt::table::WorkArea& dowod = st.area(store::kDowodArea);
  // The invoice was appended last, so the bottom record is the one to give remarks to.
  ASSERT_TRUE(dowod.goBottom().ok());
  {
    store::Edit e(s);
    e.record(dowod, dowod.recno()).set(store::dowod::ODBIORCA, Value("SKUP ZBOZA"));
    ASSERT_TRUE(e.write().ok());
  }
  // Kept because the correction may move the header table; the mark is later looked for on exactly
  // this record.
  const uint32_t corrected = dowod.recno();
  auto kind = ensureKind(s, {"KR ", "KOREKTA ROLNIK", "K", "S", "U", "O", "1", "N"});
  ASSERT_TRUE(kind.ok());
  Document d;
  d.kind = *kind;
  // M_RD is left unset, yet the mark below says "KR ", so its letters come from the document's
  // kind.
  d.h.M_NRD = formatNumber(3);
  d.h.M_DATA = s.today();
  d.h.M_ODBIORCA = "FV 7";
  ASSERT_TRUE(REP_FV_RU_WITH_DOW(s, d));
  // The corrected invoice's own remarks are added after the date, behind a comma.
  EXPECT_EQ(d.h.M_ODBIORCA, "FV 7     Z DNIA 03.03.2014, SKUP ZBOZA");
  ASSERT_TRUE(dowod.goTo(corrected).ok());
  // The mark on the corrected invoice is the correction's date, a byte of value 7, the kind's
  // letters and the number. The date is the session's today, not the invoice's 03.03.2014.
  EXPECT_EQ(rt::trimRight(store::get(dowod, store::dowod::NR_ZAM)),
            "05.03.2014\x07KR " + formatNumber(3));
}

// A document corrected before: its corrections named, and a new one made
// only when the operator says so.
TEST(FillCorrection, ADocumentCorrectedBeforeIsCorrectedAgainOnlyWhenAsked) {
  // The same set-up is answered once with N and once with T; just the answer may change the
  // result.
  for (bool go_on : {false, true}) {
    FillStation st;
    shell::Session& s = *st.s;
    st.item("TESTA", 10);
    st.document("FV ", 7, Date::fromYmd(2014, 3, 3), {{"TESTA", 2, 10}});
    std::filesystem::create_directories(st.dir / "korekty");
    const std::string links = s.path("KOREKTY\\KOREK_14.dbf");
    // The table that links documents to their corrections: RD, NRD and DATA name the corrected
    // document, and the same names with an underscore name the correction.
    ASSERT_TRUE(rt::table::DbfFile::create(s.fs(), links,
                                           {{"RD", rt::Type::kChar, 3, 0},
                                            {"NRD", rt::Type::kChar, 8, 0},
                                            {"DATA", rt::Type::kDate, 8, 0},
                                            {"RD_", rt::Type::kChar, 3, 0},
                                            {"NRD_", rt::Type::kChar, 8, 0},
                                            {"DATA_", rt::Type::kDate, 8, 0}})
                    .ok());
    {
      rt::table::WorkArea a;
      ASSERT_TRUE(a.open(links, "", rt::table::Share::kExclusive).ok());
      ASSERT_TRUE(a.appendBlank().ok());
      // Records that FV 7 already has the correction KF 3 of the next day. The new one gets number
      // 4, so a message naming 3 can have come from this row alone.
      ASSERT_TRUE(store::putFields(a, {{"RD", Value("FV ")},
                                       {"NRD", Value(formatNumber(7))},
                                       {"DATA", Value(Date::fromYmd(2014, 3, 3))},
                                       {"RD_", Value("KF ")},
                                       {"NRD_", Value(formatNumber(3))},
                                       {"DATA_", Value(Date::fromYmd(2014, 3, 4))}})
                      .ok());
      ASSERT_TRUE(a.close().ok());
    }
    Document d;
    d.kind = *findKind(s, "KF");
    d.h.M_RD = "KF ";
    d.h.M_NRD = formatNumber(4);
    d.h.M_DATA = s.today();
    d.h.M_ODBIORCA = "FV 7";
    // The answer is a letter followed by Enter, so the question is set to wait for the Enter.
    s.term().settings().confirm = true;
    st.term.pushText(go_on ? "T" : "N");
    st.term.pushKey(k::K_ENTER);
    // The operator's answer is the result: N refuses the document and leaves the table empty, T
    // loads the one line. Both messages are shown either way.
    EXPECT_EQ(REP_FV_RU_WITH_DOW(s, d), go_on);
    EXPECT_TRUE(st.told("BYŁA już KOREKTA !"));
    EXPECT_TRUE(st.told("Sprawdz: KF        3 z dnia 04.03.2014"))
        << ::testing::PrintToString(st.messages.shown);
    EXPECT_EQ(st.rows().size(), go_on ? 1u : 0u);
  }
}

}  // namespace
}  // namespace documents
