// Invoicing goods issue notes by party: the notes grouped by party, the
// generation mark that keeps two stations off one party's invoice (and a
// stale mark of a station that is gone taken over), and the chosen party's
// invoice handed to line entry with its notes loaded.
#include "documents/rwz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "documents/documents_testing.h"
#include "documents/loop.h"
#include "documents/numbering.h"
#include "rt/io/file.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "store/edit.h"
#include "store/views.h"

namespace documents {
namespace {

namespace k = rt::term;
using rt::Date;
using rt::Value;
using store::testing::Child;

// A station whose tree gains two customers and four notes. ALFA's first note by number is not its
// earliest, and two of its three notes share a remark, so order, minimum and merging all show in
// the results. BETA's note has no remark.
struct RwzStation : testing::DocStation {
  RwzStation() {
    party("ALFA");
    party("BETA");
    note(12, "ALFA", Date::fromYmd(2014, 3, 4), "ZAM 5");
    note(15, "ALFA", Date::fromYmd(2014, 3, 2), "ZAM 5");
    note(17, "ALFA", Date::fromYmd(2014, 3, 2), "ZAM 6");
    note(13, "BETA", Date::fromYmd(2014, 3, 3));
  }
  void party(const char* odb) {
    store::Edit e(*s);
    e.append(area(store::kZoArea))
        .set(store::zo::ODB, Value(odb))
        .set(store::zo::NODB, Value(std::string("FIRMA ") + odb))
        .set(store::zo::REGON, Value("5260250274"));
    ASSERT_TRUE(e.write().ok());
  }
  // Stores a note's header and its single line in one edit, using the first item of the register
  // so that the line names an existing one. DATA_WYD stays empty, so grouping falls back to DATA.
  // NETTO is not set either and reads as 0, which places the note on the '+' side. Price 9.00
  // against list price 10.00 makes a discount of 10.
  void note(int nrd, const char* odb, Date date, const char* remark = "") {
    rt::table::WorkArea& as = area(store::kAsArea);
    (void)as.goTop();
    const std::string indeks = store::get(as, store::as::INDEKS);
    const std::string mag = store::get(as, store::as::MAG);
    store::Edit e(*s);
    e.append(area(store::kDowodArea))
        .set(store::dowod::RD, Value("WZ "))
        .set(store::dowod::NRD, Value(formatNumber(nrd)))
        .set(store::dowod::DATA, Value(date))
        .set(store::dowod::ODB, Value(odb))
        .set(store::dowod::ODBIORC1, Value(remark));
    e.append(area(store::kDowArea))
        .set(store::dow::RD, Value("WZ "))
        .set(store::dow::NRD, Value(formatNumber(nrd)))
        .set(store::dow::LP, Value("  1"))
        .set(store::dow::MAG, Value(mag))
        .set(store::dow::INDEKS, Value(indeks))
        .set(store::dow::ILOSC, Value(1.0))
        .set(store::dow::R_P, Value("R"))
        .set(store::dow::S_Z, Value("D"))
        .set(store::dow::CENA, Value(9.0))
        .set(store::dow::CENA_N, Value(10.0));
    ASSERT_TRUE(e.write().ok());
  }
  // The mark as stored: the date as text and the station number trimmed, so an empty second part
  // means that no station holds the party.
  std::pair<std::string, std::string> mark(const char* odb) {
    rt::table::WorkArea& a = area(store::kZoArea);
    (void)a.setOrder(1);
    (void)a.seek(Value(rt::padRight(odb, 8)));
    return {store::get(a, store::zo::R_DATA).dtoc(), rt::trimAll(store::get(a, store::zo::RD))};
  }
  // Writes the mark directly, past the checks of takeGenerationMark, so a test can plant one for
  // any station. Its date is 4 March, a day before the one the tests expect from a mark just
  // taken, so an overwritten mark can be told from a planted one.
  void setMark(const char* odb, int holder) {
    rt::table::WorkArea& a = area(store::kZoArea);
    (void)a.setOrder(1);
    ASSERT_TRUE(a.seek(Value(rt::padRight(odb, 8))).ok());
    store::Edit e(*s);
    e.record(a, a.recno())
        .set(store::zo::R_DATA, Value(Date::fromYmd(2014, 3, 4)))
        .set(store::zo::RD, Value(rt::strNum(holder, 3, 0)));
    ASSERT_TRUE(e.write().ok());
  }
};

TEST(InvoicingNotes, NotesAreGroupedByPartyWithTheirEarliestDate) {
  RwzStation st;
  const auto parties = notesByParty(*st.s);
  // The tree has parties of its own besides these two, hence the lower bound and the search by
  // name.
  ASSERT_GE(parties.size(), 2u);
  const PartyNotes* alfa = nullptr;
  for (const PartyNotes& p : parties)
    if (rt::trimAll(p.odb) == "ALFA") alfa = &p;
  ASSERT_TRUE(alfa);
  EXPECT_EQ(alfa->remarks, "WZ 12 15 17");
  EXPECT_EQ(alfa->second, "ZAM 5, ZAM 6") << "each note's remark once";
  // Note 12, the first one read, is dated 4 March; the two after it bring the date down to the
  // 2nd.
  EXPECT_EQ(alfa->issued, Date::fromYmd(2014, 3, 2));
}

TEST(InvoicingNotes, TheGenerationMarkKeepsOutAnotherRunningStationOnly) {
  RwzStation st;
  shell::Session& s = *st.s;
  const std::string locks = (st.dir / "stacje.lck").string();
  // Station 5 runs: it holds its byte.
  Child five([&](Child& c) {
    auto f = rt::io::Fs::real().open(locks, rt::io::Open::kCreate);
    if (!f.ok() || !(*f)->lock(5, 1, true).ok()) return 1;
    c.send('L');
    return c.receive() == 'q' ? 0 : 2;
  });
  // Waits until the child has its lock; without this the case for station 5 could run while that
  // station still looks gone. The child keeps the lock until it is sent 'q'.
  ASSERT_EQ(five.receive(), 'L');
  struct Case {
    int holder;  // 0: no mark
    bool taken;
  };
  // No mark at all, a running station, a station that is not running, and this station itself. The
  // unmarked case comes first because it needs the untouched tree; the later ones overwrite
  // whatever mark is there.
  const Case cases[] = {{0, true}, {5, false}, {7, true}, {1, true}};
  for (const Case& c : cases) {
    if (c.holder) st.setMark("ALFA", c.holder);
    const rt::Status r = takeGenerationMark(s, "ALFA");
    EXPECT_EQ(r.ok(), c.taken) << c.holder << " " << r.message();
    if (c.taken) {
      // The session's date and station 1 replace both planted values, which shows that a stale
      // mark is taken over and not just tolerated.
      EXPECT_EQ(st.mark("ALFA"), std::make_pair(std::string("05.03.2014"), std::string("1")));
      ASSERT_TRUE(dropGenerationMark(s, "ALFA").ok());
      EXPECT_EQ(st.mark("ALFA").second, "");
    } else {
      EXPECT_EQ(r.code(), rt::Code::kLocked);
      EXPECT_EQ(r.message(), "Ktos juz generuje FV dla ALFA");
      // Dropping succeeds although nothing is cleared: another station's mark is no error, it is
      // only left alone.
      ASSERT_TRUE(dropGenerationMark(s, "ALFA").ok());
      EXPECT_EQ(st.mark("ALFA").second, "5") << "another station's mark stays";
    }
  }
  five.send('q');
  EXPECT_EQ(five.wait(), 0);
}

TEST(InvoicingNotes, TheChosenPartysInvoiceGoesToLineEntryWithItsNotesAndTheMarkHeld) {
  RwzStation st;
  shell::Session& s = *st.s;
  s.term().settings().confirm = true;
  Document seen;
  std::pair<std::string, std::string> mark_during;
  // Starts at a value the calculation is not expected to give, so a line service that never ran
  // cannot pass for a correct discount.
  double discount = -1;
  // Stands in for the line screen. It copies the document and reads the mark at the moment of the
  // call, since the mark is gone again once OTB_RWZ returns.
  loopServices(s).lines = [&](shell::Session&, Document& d) {
    seen = d;
    mark_during = st.mark("ALFA");
    rt::table::WorkArea& dd = st.area(store::kDdArea);
    (void)dd.goTop();
    discount = rt::table::number(dd, "UPUST0");
    return true;
  };
  std::string screen;
  // The list is in party order: ALFA before BETA and the demo's parties.
  const auto parties = notesByParty(s);
  // The position of ALFA in the list is the number of times the cursor must go down from the top.
  size_t row = 0;
  while (row < parties.size() && rt::trimAll(parties[row].odb) != "ALFA") ++row;
  std::string confirm;
  // Input is queued before OTB_RWZ runs, and the actions take the screen between keys: the first
  // sees the list before any key, the next one the confirmation. The last Esc leaves the list.
  st.term.pushAction([&] { screen = st.term.screenText(); });
  for (size_t i = 0; i < row; ++i) st.term.pushKey(k::K_DOWN);
  st.term.pushKeys({k::K_ENTER, k::K_ENTER});  // the party, the question
  st.term.pushAction([&] { confirm = st.term.screenText(); });
  st.term.pushKeys({k::K_ENTER, k::K_ENTER, k::K_ESC});  // kind and remarks as proposed
  EXPECT_TRUE(OTB_RWZ(s));
  EXPECT_NE(screen.find("Generowanie FV do dowodow WZ"), std::string::npos) << screen;
  EXPECT_NE(screen.find("WZ 12 15 17"), std::string::npos) << screen;
  EXPECT_NE(confirm.find("Generowanie FV lub innego dowodu sprzedazy"), std::string::npos)
      << confirm;
  EXPECT_NE(confirm.find("Firma   : ALFA FIRMA ALFA"), std::string::npos) << confirm;
  EXPECT_NE(confirm.find("Biore: 3 WZ"), std::string::npos) << confirm;
  EXPECT_EQ(seen.h.M_RD, "FV ");
  EXPECT_EQ(rt::trimAll(seen.h.M_ODB), "ALFA");
  EXPECT_EQ(seen.h.M_NODB, "FIRMA ALFA");
  // The three notes named in the remarks were found and loaded, not just copied as text.
  ASSERT_EQ(seen.notes.size(), 3u);
  EXPECT_EQ(seen.h.M_ODBIORCA, "WZ 12 15 17");
  EXPECT_EQ(seen.h.M_ODBIORC1, "ZAM 5, ZAM 6");
  EXPECT_EQ(mark_during.second, "1");
  EXPECT_EQ(discount, 10) << "9.00 against the list price 10.00";
  EXPECT_EQ(st.mark("ALFA").second, "") << "cleared afterwards";
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// The markers that ask which notes to invoice: by sign of their value, by
// kind (WZ or RW), by the kind's third character.
TEST(InvoicingNotes, TheMarkersChooseWhichNotesAreInvoiced) {
  struct Case {
    const char* marker;
    const char* typed;
    // Empty when the typed answer is expected to be refused, so that no choice comes back at all.
    std::vector<std::string> numbers;  // of ALFA, trimmed
  };
  // Note 21 is given the value -20, so it alone answers to '-' under the sign marker; the others
  // read as 0 and count as '+'. Under WZU.TXT the typed character becomes the third of the kind:
  // "-" gives "WZ-" and so only note 40, while "*" gives "WZ" and takes both WZ kinds in index
  // order, 21 and 40 included, but not RW note 30.
  const Case cases[] = {
      {"WZ_PLUS.TXT", "+", {"12", "15", "17"}},
      {"WZ_PLUS.TXT", "-", {"21"}},
      {"WZ_RW.TXT", "RW", {"30"}},
      {"WZ_RW.TXT", "PZ", {}},  // refused: asked again, then Esc
      {"WZU.TXT", "-", {"40"}},
      {"WZU.TXT", "*", {"12", "15", "17", "21", "40"}},
  };
  for (const Case& c : cases) {
    // A new tree for each case, so that the marker of the case before does not decide which
    // question is asked.
    RwzStation st;
    shell::Session& s = *st.s;
    s.term().settings().confirm = true;
    st.write(c.marker, "");
    st.note(21, "ALFA", Date::fromYmd(2014, 3, 4));
    {
      rt::table::WorkArea& h = st.area(store::kDowodArea);
      (void)h.setOrder(1);
      // note() stores no value, so the negative one is put into the header afterwards.
      ASSERT_TRUE(h.seek(Value("WZ " + formatNumber(21))).ok());
      store::Edit e(s);
      e.record(h, h.recno()).set(store::dowod::NETTO, Value(-20.0));
      ASSERT_TRUE(e.write().ok());
    }
    ASSERT_TRUE(ensureKind(s, {"WZ-", "WZ KOREKTA", "R", "D", "U", "O", "1", ""}).ok());
    for (auto [rd, nrd] : {std::pair{"RW ", 30}, std::pair{"WZ-", 40}}) {
      store::Edit e(s);
      e.append(st.area(store::kDowodArea))
          .set(store::dowod::RD, Value(rd))
          .set(store::dowod::NRD, Value(formatNumber(nrd)))
          .set(store::dowod::ODB, Value("ALFA"));
      ASSERT_TRUE(e.write().ok());
    }
    // The field opens with a default answer, which is cleared before typing. The closing Esc
    // matters for the refused "PZ": the question comes back and Esc ends it. In the other cases
    // chooseNotes has returned by then.
    st.term.pushKey(k::K_CTRL_Y);
    st.term.pushText(c.typed);
    st.term.pushKey(k::K_ENTER);
    st.term.pushKey(k::K_ESC);
    const auto choice = chooseNotes(s);
    if (c.numbers.empty()) {
      EXPECT_FALSE(choice) << c.marker << " " << c.typed;
      continue;
    }
    ASSERT_TRUE(choice) << c.marker << " " << c.typed;
    std::vector<std::string> got;
    // Only ALFA's numbers are compared, as the tree may hold notes of other parties that fit the
    // choice.
    for (const PartyNotes& p : notesByParty(s, *choice))
      if (rt::trimAll(p.odb) == "ALFA")
        for (const std::string& n : p.numbers) got.push_back(rt::trimAll(n));
    EXPECT_EQ(got, c.numbers) << c.marker << " " << c.typed;
  }
}

}  // namespace
}  // namespace documents

namespace documents {
namespace {

// The confirmation refuses a kind that is no sale and remarks that name no
// notes; what it refuses never reaches line entry.
TEST(InvoicingNotes, TheConfirmationRefusesANonSaleKindAndRemarksWithoutNotes) {
  RwzStation st;
  shell::Session& s = *st.s;
  s.term().settings().confirm = true;
  int entered = 0;
  loopServices(s).lines = [&](shell::Session&, Document&) { return ++entered > 0; };
  PartyNotes p;
  for (const PartyNotes& n : notesByParty(s))
    if (rt::trimAll(n.odb) == "ALFA") p = n;
  std::string rd = proposedInvoiceKind(s, p);
  EXPECT_EQ(rd, "FV ");
  // The three rounds share `p` and `rd`: a refusal leaves both as they were, so each round opens
  // with "FV " and the same remarks. This one types another kind and accepts the remarks.
  st.term.pushKey(k::K_CTRL_Y);
  st.term.pushText("PZ");
  st.term.pushKeys({k::K_ENTER, k::K_ENTER});
  EXPECT_FALSE(confirmInvoice(s, p, rd));
  // Here the kind is accepted and the remarks are replaced by text that does not begin with WZ.
  st.term.pushKeys({k::K_ENTER, k::K_CTRL_Y});
  st.term.pushText("FA 12");
  st.term.pushKey(k::K_ENTER);
  EXPECT_FALSE(confirmInvoice(s, p, rd)) << "the remarks name no notes";
  // With nothing changed the same screen accepts, so the refusals above came from what was typed.
  st.term.pushKeys({k::K_ENTER, k::K_ENTER});
  EXPECT_TRUE(confirmInvoice(s, p, rd));
  EXPECT_EQ(entered, 0);
}

// F9: every party's invoice made and posted at once, after the date
// question and the collective-invoicing password; a party that is not in
// the customer register is left listed.
TEST(InvoicingNotes, F9InvoicesAndPostsEveryPartyAtOnce) {
  RwzStation st;
  shell::Session& s = *st.s;
  s.term().settings().confirm = true;
  // Set only for this test and removed after the run, so that other tests in the process do not
  // see it.
  setenv("SKLAD_INVOICING_PASSWORD", "RAZEM", 1);
  // A note whose party has no customer record: seekCustomer fails for it, and the run passes it
  // over without stopping.
  st.note(20, "NIKT", Date::fromYmd(2014, 3, 3));
  std::string after;
  // F9, then the date question, whose default is no, then the password. The screen is taken after
  // the run has redrawn the list, and Esc leaves it.
  st.term.pushKey(k::K_F9);
  st.term.pushText("T");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("RAZEM");
  st.term.pushKey(k::K_ENTER);
  st.term.pushAction([&] { after = st.term.screenText(); });
  st.term.pushKey(k::K_ESC);
  EXPECT_TRUE(OTB_RWZ(s));
  unsetenv("SKLAD_INVOICING_PASSWORD");
  // The stored documents: an invoice per party, the notes invoiced gone.
  std::map<std::string, std::string> invoices;  // party -> payment form
  std::vector<std::string> notes;
  rt::table::WorkArea& dowod = st.area(store::kDowodArea);
  // Walks all stored documents. Invoices are kept for ALFA and BETA only, because the run also
  // covers the tree's own parties.
  for (auto r = dowod.goTop(); r.ok() && !dowod.eof(); r = dowod.skip(1)) {
    const std::string rd = store::get(dowod, store::dowod::RD);
    const std::string odb = rt::trimAll(store::get(dowod, store::dowod::ODB));
    if (rd == "FV " && (odb == "ALFA" || odb == "BETA"))
      invoices[odb] = store::get(dowod, store::dowod::SPZ);
    if (rd == "WZ ") notes.push_back(odb);
  }
  EXPECT_EQ(invoices.size(), 2u) << ::testing::PrintToString(st.messages.shown);
  // party() stores no payment form, so collectiveTerms falls back to "P". That form is neither "G"
  // nor "B", so posting is asked to leave the settlement item counted below.
  EXPECT_EQ(invoices["ALFA"], "P");
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "ALFA"), 0);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "BETA"), 0);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), "NIKT"), 1) << "no such customer";
  // A term sale leaves its settlement item.
  rt::table::WorkArea& fa = st.area(store::kFaNArea);
  int items = 0;
  for (auto r = fa.goTop(); r.ok() && !fa.eof(); r = fa.skip(1))
    items += rt::trimAll(store::get(fa, store::fa_n::ODB)) == "ALFA";
  // One item for the party's one invoice, though three notes went into it.
  EXPECT_EQ(items, 1);
  EXPECT_NE(after.find("NIKT"), std::string::npos) << after;
  EXPECT_EQ(st.mark("ALFA").second, "");
}

}  // namespace
}  // namespace documents
