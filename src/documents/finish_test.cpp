// Finishing a document: the checks before it is left (credit limit, VAT
// rates), the finishing dialogue posting or giving it up with its number
// given back across two real stations, and the audit log's exact bytes,
// appended by two processes at once and never rewriting other parameters.
#include "documents/finish.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "documents/mydow.h"
#include "documents/numbering.h"
#include "documents/parking.h"
#include "documents/post.h"
#include "documents/post_testing.h"
#include "documents/reserve.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "shell/base/hooks.h"
#include "shell/base/params.h"
#include "shell/base/vars.h"
#include "store/init_dbf.h"
#include "store/store_hooks.h"
#include "store/store_testing.h"

namespace documents {
namespace {

using rt::Value;
using namespace rt::term;
using store::testing::Child;
using testing::PostStation;

// Binary mode keeps the CR LF pairs, which the log tests compare byte for byte. A file that does
// not exist gives an empty string.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream b;
  b << f.rdbuf();
  return b.str();
}

// Sets the last number taken, so the next one proposed is n + 1. A failed ASSERT leaves this
// helper alone and the calling test goes on with the old counter.
void setCounter(PostStation& st, const char* rd, double n) {
  auto k = findKind(*st.s, rd);
  ASSERT_TRUE(k);
  store::Edit e(*st.s);
  e.record(st.area(store::kSlowArea), k->recno).set(store::slow::NRD, Value(n));
  ASSERT_TRUE(e.write().ok());
}

// Asks through kindCounter() and counterValue() instead of reading NRD from the kind's record. The
// kind has to exist, as it is not tested here; a failed read gives -1.
double counter(shell::Session& s, const char* rd) {
  auto k = findKind(s, rd);
  auto v = counterValue(s, kindCounter(s, *k));
  return v.ok() ? *v : -1;
}

// ---- the audit log ----

struct LogStation : PostStation {
  Document d;
  LogStation() {
    s->vars().set(shell::J_KANTY, Value("T"));
    s->vars().set(shell::M_NAZWISKO, Value(rt::padRight("KOWALSKI", 30)));
    s->vars().set(shell::M_NR, Value("3"));
    d = document("FV ", "K1", "P", 14);
    d.h.M_NRD = "      17";
    d.h.M_NODB = "FIRMA K1";
    // Three different amounts, so that the text of an entry shows which of them it used: 100 and
    // 120 for the earlier value, 80 for the present one.
    d.M0_WARTOSC = 100;
    d.M2_WARTOSC = 120;
    s->vars().set(shell::M_WARTOSC, Value(80.0));
  }
  std::string log() const { return slurp(dir / "operator.txt"); }
};

// The entries go into one file, and after each of them the whole file is compared with everything
// expected so far, so an entry that damaged an earlier one would fail too. Entry 2 reports the
// change from 120 and entry 3 from 100, both to 80; entry 999 prints the caller's text without any
// document.
TEST(AuditLog, EachEntryHasItsExactBytes) {
  LogStation st;
  const std::string head = "05.03.2014 | FV -      17 |         ";
  const std::string dashes = std::string(80, '-') + "\r\n";
  const struct {
    int entry;
    const char* text;
    std::string bytes;
  } cases[] = {
      {1, "",
       head + "     100.00 | FIRMA K1\r\n05.03.2014 godz. 12:00 zlikwidowano " +
           std::string(12, ' ') + "KOWALSKI\r\n" + dashes},
      {2, "",
       head +
           "     120.00 | FIRMA K1\r\n05.03.2014 godz. 12:00 zmieniono na       80.00   "
           "KOWALSKI\r\n" +
           dashes},
      {3, "",
       head +
           "     100.00 | FIRMA K1\r\n05.03.2014 godz. 12:00 zmieniono na       80.00   "
           "KOWALSKI\r\n" +
           dashes},
      {999, "Zmiana parametrow",
       "Zmiana parametrow\r\n05.03.2014 godz. 12:00   KOWALSKI\r\n" + dashes},
  };
  std::string expect;
  for (const auto& c : cases) {
    EXPECT_TRUE(TWORZ_KANT(*st.s, st.d, c.entry, c.text)) << c.entry;
    expect += c.bytes;
    EXPECT_EQ(st.log(), expect) << "entry " << c.entry;
  }
  // The log's date went into the parameters.
  EXPECT_NE(std::string(st.s->vars()[shell::J_DAT_OPE]), "01/01/94");
}

TEST(AuditLog, AnEntrySavesOnlyTheLogsDateAndTime) {
  LogStation st;
  st.s->vars().set(shell::J_AUTOMAT, Value("N"));
  // The file now holds "N", the value this session also keeps in memory. If the log saved the
  // whole set of parameters, it would put that "N" back over the "T" the other station is about to
  // store.
  ASSERT_TRUE(shell::saveParameters(*st.s, shell::kParamFile).ok());
  {
    // Another station changes a parameter after this one read them.
    shell::Session other({.root = st.dir.string(), .term = &st.term});
    ASSERT_TRUE(shell::restoreParameters(other, shell::kParamFile).ok());
    other.vars().set(shell::J_AUTOMAT, Value("T"));
    ASSERT_TRUE(shell::saveParameters(other, shell::kParamFile).ok());
  }
  ASSERT_TRUE(TWORZ_KANT(*st.s, st.d, 1));
  // A fresh session reads the file itself, so the result does not come from the variables either
  // earlier session still holds.
  shell::Session after({.root = st.dir.string(), .term = &st.term});
  ASSERT_TRUE(shell::restoreParameters(after, shell::kParamFile).ok());
  EXPECT_EQ(std::string(after.vars()[shell::J_AUTOMAT]), "T") << "the newer value stays";
  EXPECT_EQ(std::string(after.vars()[shell::J_DAT_OPE]),
            std::string(st.s->vars()[shell::J_DAT_OPE]));
  EXPECT_NE(std::string(after.vars()[shell::J_DAT_OPE]), "01/01/94");
}

TEST(AuditLog, NothingIsWrittenWhenSwitchedOffOrWhenTheFileCannotBeMade) {
  {
    // Switched off on another station: the parameter file is read first.
    LogStation st;
    st.s->vars().set(shell::J_KANTY, Value("N"));
    // The file says "N" while the memory of this session says "T"; the log has to follow the file,
    // so that switching it off elsewhere takes effect here at once.
    ASSERT_TRUE(shell::saveParameters(*st.s, shell::kParamFile).ok());
    st.s->vars().set(shell::J_KANTY, Value("T"));
    EXPECT_FALSE(TWORZ_KANT(*st.s, st.d, 1));
    EXPECT_FALSE(st.exists("operator.txt"));
  }
  {
    LogStation st;
    // A directory under the log's name makes opening the file for writing fail.
    std::filesystem::create_directories(st.dir / "operator.txt");
    EXPECT_FALSE(TWORZ_KANT(*st.s, st.d, 1));
    // The work goes on: the document is still given up.
    st.d.printed = true;
    st.d.number_taken = true;
    // The document has no lines and no key is queued, so it is given up without a question; the
    // log that cannot be written must not hold this up.
    EXPECT_TRUE(WYJSCIE(*st.s, st.d));
  }
}

// Two processes write 60 entries each, every entry being three lines: its text, the date with the
// operator, and the dashes. Reading the file back in threes proves that no entry was split by the
// other station, and the count of 120 different texts proves that none was lost or doubled.
TEST(AuditLog, TwoStationsAppendingAtOnceLoseAndInterleaveNothing) {
  LogStation st;
  constexpr int kEach = 60;
  const std::string root = st.dir.string();
  auto body = [&](int nr) {
    // `nr` is copied because this function object outlives the call that made it; what it takes by
    // reference belongs to the test and lives until both children have ended.
    return [&, nr](Child& ch) {
      store::testing::SleepingTerminal term;
      rt::io::FixedClock clock{rt::io::FixedClock::at(2014, 3, 5, 12, 0, 0)};
      shell::Session s({.root = root, .term = &term, .clock = &clock});
      s.vars().set(shell::J_KANTY, Value("T"));
      s.vars().set(shell::M_NAZWISKO, Value("STACJA" + std::to_string(nr)));
      ch.send('r');
      // Both stations report ready before either gets the word to go, so opening the sessions does
      // not spread their writing apart.
      if (ch.receive() != 'g') return 1;
      Document none;
      for (int i = 0; i < kEach; ++i)
        if (!TWORZ_KANT(s, none, 999, "S" + std::to_string(nr) + "-" + std::to_string(i))) return 2;
      return 0;
    };
  };
  Child a(body(1)), b(body(2));
  ASSERT_EQ(a.receive(), 'r');
  ASSERT_EQ(b.receive(), 'r');
  a.send('g');
  b.send('g');
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);
  std::istringstream in(st.log());
  std::set<std::string> seen;
  std::string first, second, third;
  while (std::getline(in, first)) {
    // getline leaves the CR at the end of each line, so the expected texts carry it as well.
    ASSERT_TRUE(std::getline(in, second) && std::getline(in, third)) << first;
    const std::string who = first.substr(1, 1);
    EXPECT_EQ(second, "05.03.2014 godz. 12:00   STACJA" + who + "\r") << first;
    EXPECT_EQ(third, std::string(80, '-') + "\r");
    EXPECT_TRUE(seen.insert(first).second) << "twice: " << first;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(2 * kEach));
}

// The sale was printed at 100 and its lines now make 80. Posting it succeeds, but the reduction
// must leave two traces: an entry in operator.txt and a line in the month's file under kant, whose
// extension is the operator's number.
TEST(AuditLog, APrintedSaleReducedBeforePostingIsRecorded) {
  LogStation st;
  st.s->vars().set(shell::J_NAZWA, Value("SKLEP (K)"));
  st.item("A", 10, 5.00);
  st.d = st.document("SD ", "", "G", 0);
  st.line("A", 1, 80.00, "23", 80.00, 0, "B");
  publish(*st.s, st.d);
  // Takes the number now; it is part of the line expected in the file under kant.
  ASSERT_TRUE(fixNumber(*st.s, st.d).ok());
  st.d.printed = true;
  st.d.M0_WARTOSC = 100;
  // As the print key ends: both questions answered.
  EXPECT_TRUE(WYJSCIE(*st.s, st.d, true));
  const std::string log = st.log();
  EXPECT_NE(log.find("|         " + std::string("     100.00 | ")), std::string::npos) << log;
  EXPECT_NE(log.find(" zmieniono na       80.00   KOWALSKI\r\n"), std::string::npos) << log;
  EXPECT_EQ(slurp(st.dir / "kant" / "r2014_03.3"),
            "05.03.2014 12:00SD " + st.d.h.M_NRD +
                " 100.00->80.00 zmniejszono wartosc po wydrukowaniu 3\r\n");
  EXPECT_TRUE(st.told("ZAPAMIETAM TWOJE KANTY !!!"));
  EXPECT_EQ(st.stock("A"), 9) << "posted";
}

TEST(AuditLog, APrintedSaleGivenUpReturnsItsNumberAndIsRecorded) {
  LogStation st;
  st.s->vars().set(shell::J_NAZWA, Value("SKLEP (K)"));
  st.item("A", 10, 5.00);
  st.d = st.document("SD ", "", "G", 0);
  st.line("A", 1, 80.00, "23", 80.00, 0, "B");
  publish(*st.s, st.d);
  const double before = counter(*st.s, "SD ");
  ASSERT_TRUE(fixNumber(*st.s, st.d).ok());
  st.d.printed = true;
  // Equal to the value of the lines, so this is recorded as a sale given up and not as one
  // reduced.
  st.d.M0_WARTOSC = 80;
  st.term.pushKeys({'T', 'N'});  // editing ended, not posted
  EXPECT_TRUE(WYJSCIE(*st.s, st.d));
  // No other station took a number in between, so the counter can go back to where it stood before
  // the print.
  EXPECT_EQ(counter(*st.s, "SD "), before) << "the number given back";
  EXPECT_EQ(st.ddLines(), 0);
  EXPECT_EQ(st.stock("A"), 10);
  EXPECT_NE(st.log().find("      80.00 | FIRMA\r\n05.03.2014 godz. 12:00 zlikwidowano "),
            std::string::npos)
      << st.log();
  EXPECT_EQ(slurp(st.dir / "kant" / "r2014_03.3"),
            "05.03.2014 12:00SD " + st.d.h.M_NRD + " 80.00 wydrukowano, nie zaksiegowano 3\r\n");
  EXPECT_TRUE(st.told("ZAPAMIETAM TWOJE KANTY !!!!"));
}

// ---- the checks ----

struct CheckStation : PostStation {
  Document d;
  explicit CheckStation(std::initializer_list<const char*> markers = {}) : PostStation(markers) {
    item("A", 100, 5.00);
    party(store::kZoArea, "K1");
  }
  // Sets the customer's credit limit and the two sides of the balance. What is left to spend is
  // the limit less the amount owed: 1000 with 900 owed leaves 100.
  void customer(double kredyt, double obwn, double obma) {
    rt::table::WorkArea& zo = area(store::kZoArea);
    ASSERT_TRUE(zo.setOrder(1).ok());
    ASSERT_TRUE(zo.seek(Value("K1      ")).ok());
    ASSERT_TRUE(zo.found());
    store::Edit e(*s);
    e.record(zo, zo.recno())
        .set(store::zo::KREDYT, Value(kredyt))
        .set(store::zo::OBWN, Value(obwn))
        .set(store::zo::OBMA, Value(obma));
    ASSERT_TRUE(e.write().ok());
  }
  void sale(const char* spz) {
    d = document("FV ", "K1", spz, 14);
    publish(*s, d);
  }
};

// The sale comes to 200.00 with 100.00 left. On term it is refused; paid at once (G) it does not
// use the credit and passes.
TEST(FinishingChecks, TheCreditLimitNamesWhatIsLeftToSpend) {
  const struct {
    const char* spz;
    bool passes;
  } cases[] = {{"P", false}, {"G", true}};
  for (const auto& c : cases) {
    CheckStation st;
    // Denies rights 1 and 15 and grants the others; with the password below set, the operator
    // cannot go over the limit without it.
    shell::hooks(*st.s).PRAWA = [](shell::Session&, int n) { return n != 1 && n != 15; };
    st.s->vars().set(shell::M_BOSS0, Value("TAJNE"));
    st.customer(1000, 900, 0);
    // 162.60 net + 37.40 VAT = 200.00 on term.
    st.line("A", 1, 162.60, "23", 162.60, 37.40);
    st.sale(c.spz);
    std::string row0;
    if (!c.passes) {
      // The boss password refused (Esc), then the document kept.
      st.term.pushAction([&] { row0 = rt::trimRight(st.term.rowText(0)); });
      st.term.pushKeys({K_ESC, K_ESC, 'N'});
    }
    EXPECT_EQ(finishingChecks(*st.s, st.d), c.passes) << c.spz;
    if (c.passes) continue;
    EXPECT_EQ(row0,
              "Przekroczony kredyt kupiecki.              Masz do dyspozycji         100.00 zl.");
    EXPECT_TRUE(st.told("Przekroczony kredyt kupiecki"));
    EXPECT_EQ(st.ddLines(), 1) << "kept";
  }
}

// Away from the line screen, a document within the limit shows what is
// left to spend.
TEST(FinishingChecks, OutsideTheLinesTheCreditLeftIsShown) {
  CheckStation st;
  shell::hooks(*st.s).PRAWA = [](shell::Session&, int n) { return n != 1 && n != 15; };
  st.customer(1000, 300, 0);
  st.line("A", 1, 162.60, "23", 162.60, 37.40);
  st.sale("P");
  EXPECT_TRUE(JEST_LIMIT(*st.s, st.d, false));
  // 1000 less the 300 owed; the 200.00 of the open document is not taken off the amount shown.
  EXPECT_TRUE(st.told("Dostępny kredyt: 700.00")) << ::testing::PrintToString(st.messages.shown);
  st.messages.shown.clear();
  EXPECT_TRUE(JEST_LIMIT(*st.s, st.d));
  EXPECT_TRUE(st.messages.shown.empty());
}

// 10 is left of the credit and the document comes to 49.20. The answer T deletes it, and the
// outcome is kDropped, not a plain refusal, because the lines are gone and there is nothing to go
// back to. The four pieces held for it must be free again.
TEST(FinishingChecks, DeletingADocumentOverItsLimitReleasesItsLines) {
  CheckStation st;
  shell::hooks(*st.s).PRAWA = [](shell::Session&, int n) { return n != 1 && n != 15; };
  st.s->vars().set(shell::M_BOSS0, Value("TAJNE"));
  st.customer(100, 90, 0);
  st.line("A", 4, 10.00, "23", 40.00, 9.20);
  st.sale("P");
  ASSERT_TRUE(holdOnLine(*st.s, 4).ok());
  st.term.pushKeys({K_ESC, K_ESC, 'T'});
  EXPECT_EQ(runChecks(*st.s, st.d), Checked::kDropped);
  EXPECT_EQ(st.ddLines(), 0);
  EXPECT_EQ(st.stock("A", "REZERWA0"), 0);
}

// Rates 22 and 23 together are refused outright, and 22 alone is put to the operator. With the
// GET_VAT.TXT marker the mixture is open to acceptance too, at the price of the correction
// password. 23 with 8 raises nothing.
TEST(FinishingChecks, SuspiciousVatRates) {
  const struct {
    std::vector<const char*> rates;
    std::initializer_list<const char*> markers;
    const char* told;
    bool report;              // the report and the question
    std::vector<int> answer;  // to the question (and the password)
    bool passes;
  } cases[] = {
      {{"22", "23"}, {}, "ZLE stawki VAT", false, {}, false},
      {{"22"}, {}, "Sprawdz stawki VAT", true, {'N'}, false},
      {{"22"}, {}, "Sprawdz stawki VAT", true, {'T'}, true},
      // Allowed by the marker: accepted, then the correction password.
      {{"22", "23"}, {"GET_VAT.TXT"}, nullptr, true, {'T', 'K', 'L', 'O', 'N', K_ENTER}, true},
      {{"23", " 8"}, {}, nullptr, false, {}, true},
  };
  for (const auto& c : cases) {
    CheckStation st(c.markers);
    for (const char* r : c.rates) st.line("A", 1, 10.00, r, 10.00, 2.20);
    st.sale("G");
    std::string viewer, question;
    if (c.report) {
      // The flags are set from inside the run, as the viewer and the question have gone by the
      // time the checks return. Cases without a report queue no keys at all.
      st.term.pushAction([&] { viewer = st.term.contains("Sprzedaz w podejrzanej") ? "y" : ""; });
      st.term.pushKey(K_ESC);  // the viewer
      st.term.pushAction(
          [&] { question = st.term.contains("Akceptujesz stawki VAT ?") ? "y" : ""; });
      st.term.pushKeys(c.answer);
    }
    EXPECT_EQ(finishingChecks(*st.s, st.d), c.passes) << c.rates.size();
    if (c.told) {
      EXPECT_TRUE(st.told(c.told)) << c.told;
    }
    EXPECT_EQ(!viewer.empty(), c.report);
    EXPECT_EQ(!question.empty(), c.report);
  }
}

TEST(FinishingChecks, TheDeliveryAddressIsAskedOnceOnItsRows) {
  CheckStation st({"ADRES.TXT"});
  st.line("A", 1, 10.00, "23", 10.00, 2.30);
  st.sale("G");
  std::string row7;
  st.term.pushAction([&] { row7 = rt::trimRight(st.term.rowText(7)); });
  st.term.pushText("UL. POLNA 1");
  st.term.pushKey(K_ENTER);
  st.term.pushText("ZAM 7");
  st.term.pushKey(K_ENTER);
  EXPECT_TRUE(finishingChecks(*st.s, st.d));
  // Only the label is compared; the input field follows it in the same row.
  EXPECT_EQ(row7.substr(0, 29), "Adres dostawy               :");
  EXPECT_EQ(rt::trimRight(st.s->vars()[shell::E_ADRES]), "UL. POLNA 1");
  EXPECT_EQ(rt::trimRight(st.s->vars()[shell::E_NR_ZAM]), "ZAM 7");
  // Given once, it is not asked again (no key is left to answer it).
  EXPECT_TRUE(finishingChecks(*st.s, st.d));
}

// The minimum price is set to 12.00 and three pieces are sold at 10.00, a loss of (12 - 10) x 3 =
// 6.00. The operator sees the report first, and the answer after it decides whether the document
// passes.
TEST(FinishingChecks, ASaleBelowTheMinimumPriceShowsItsLoss) {
  for (const bool accepted : {false, true}) {
    CheckStation st({"STRATA.DD"});
    rt::table::WorkArea& as = st.area(store::kAsArea);
    ASSERT_TRUE(as.setOrder(1).ok());
    // The key is warehouse 1 followed by the code padded to eight characters.
    ASSERT_TRUE(as.seek(Value("1A       ")).ok());
    store::Edit e(*st.s);
    e.record(as, as.recno()).set(store::as::CENAM, Value(12.0));
    ASSERT_TRUE(e.write().ok());
    st.line("A", 3, 10.00, "23", 30.00, 6.90);
    st.sale("G");
    EXPECT_DOUBLE_EQ(DD_STRATA(*st.s, st.d, 1), 6.00);
    std::string report;
    st.term.pushAction([&] {
      for (int r = 0; r < 25; ++r) report += rt::trimRight(st.term.rowText(r)) + "\n";
    });
    st.term.pushKey(K_ESC);  // the viewer
    st.term.pushKey(accepted ? 'T' : 'N');
    EXPECT_EQ(finishingChecks(*st.s, st.d), accepted);
    EXPECT_TRUE(st.told("Sprawdz CENY"));
    EXPECT_NE(report.find("SPRZEDAZ PONIZEJ CENY MINIMALNEJ"), std::string::npos) << report;
    EXPECT_NE(
        report.find("TOWAR A                             3       12.00    10.00       6.00\n"),
        std::string::npos)
        << report;
    EXPECT_NE(report.find("\n" + std::string(72, ' ') + "6.00\n"), std::string::npos)
        << "the total";
  }
}

// A kind of its own for the checks that a keyword of the description switches on.
void addKind(PostStation& st, const char* rd, const char* opis, const char* r_p, const char* s_z,
             const char* kto) {
  // Writes the kind's record directly. The description matters as much as the code: keywords in
  // it, such as PROWIZJA, NR_SERII or ROB0, switch on the behaviour under test.
  store::Edit e(*st.s);
  e.append(st.area(store::kSlowArea))
      .set(store::slow::RD, Value(rd))
      .set(store::slow::OPIS, Value(opis))
      .set(store::slow::R_P, Value(r_p))
      .set(store::slow::S_Z, Value(s_z))
      .set(store::slow::KTO, Value(kto))
      .set(store::slow::NB, Value("N"));
  ASSERT_TRUE(e.write().ok());
}

// The item's commission in the register is 5.00. A line with 3.00 is refused and has its name
// marked; one with 5.00 passes with a message. The serial number cases differ just in whether the
// field of the line is filled.
TEST(FinishingChecks, CommissionAndSerialNumbersOfTheLines) {
  const struct {
    const char* what;
    const char* opis;
    std::vector<std::pair<const char*, Value>> line;
    std::vector<const char*> told;
    bool passes;
  } cases[] = {
      {"commission differs",
       "PRZYJECIE PROWIZJA",
       {{"PROWIZJA", Value(3.0)}},
       {"Zla prowizja", "Problem z PROWIZJA"},
       false},
      {"commission agrees",
       "PRZYJECIE PROWIZJA",
       {{"PROWIZJA", Value(5.0)}},
       {"Dobra prowizja"},
       true},
      {"no serial number", "PRZYJECIE NR_SERII", {}, {"Brak NR SERII"}, false},
      {"serial number given", "PRZYJECIE NR_SERII", {{"NR_SERII", Value("SN-1")}}, {}, true},
  };
  for (const auto& c : cases) {
    CheckStation st({"PROWIZJA.TXT", "NR_SERII.TXT"});
    rt::table::WorkArea& as = st.area(store::kAsArea);
    ASSERT_TRUE(as.setOrder(1).ok());
    ASSERT_TRUE(as.seek(Value("1A       ")).ok());
    store::Edit e(*st.s);
    e.record(as, as.recno()).set("PROWIZJA", Value(5.0));
    ASSERT_TRUE(e.write().ok());
    addKind(st, "PK ", c.opis, "P", "Z", "D");
    st.party(store::areaOf("zd"), "D1");
    st.line("A", 2, 10.00, "23", 20.00, 4.60, "N", 0);
    // Fields are put into the record the working table stands on, which is the line added just
    // before, so nothing may move the table in between.
    for (const auto& [f, v] : c.line)
      ASSERT_TRUE(store::putFields(st.area(store::kDdArea), {{f, v}}).ok()) << f;
    st.d = st.document("PK ", "D1", "P", 14);
    publish(*st.s, st.d);
    EXPECT_EQ(finishingChecks(*st.s, st.d), c.passes) << c.what;
    for (const char* t : c.told) EXPECT_TRUE(st.told(t)) << c.what << ": " << t;
    if (std::string(c.what) == "commission differs") {
      rt::table::WorkArea& dd = st.area(store::kDdArea);
      ASSERT_TRUE(dd.goTop().ok());
      // The mark holds the register's 5.00, not the 3.00 of the line: the name padded to 20
      // characters, then the value in eight places between two marking characters.
      EXPECT_EQ(rt::table::text(dd, "NAZWA"), "TOWAR A             \xB1    5.00\xB1");
      // The marked name keeps the purchase from being finished.
      EXPECT_FALSE(WYJSCIE(*st.s, st.d));
      EXPECT_TRUE(st.told("Popraw nazwy, zapoznaj sie z cenami"));
    }
  }
}

// A code in the form of a time is a provisional one and has to be replaced before a purchase is
// finished. The refusal comes ahead of the dialogue, so no key is queued, and the line stays.
TEST(Finishing, AProvisionalItemCodeKeepsAPurchaseOpen) {
  CheckStation st;
  st.item("12:30:00", 0, 5.00);
  st.party(store::areaOf("zd"), "D1");
  st.line("12:30:00", 2, 10.00, "23", 20.00, 4.60, "N", 0);
  st.d = st.document("PZ ", "D1", "P", 14);
  publish(*st.s, st.d);
  EXPECT_FALSE(WYJSCIE(*st.s, st.d));
  EXPECT_TRUE(st.told("Wcisnac ALT_F4 i zmienic 12:30:00"));
  EXPECT_EQ(st.ddLines(), 1);
}

// ---- posting and giving up ----

TEST(Finishing, ACorrectionIsPostedOnceEditingEndsAndItsChangeIsLogged) {
  // The document had 49.20 before the correction and its line now makes 30.00 + 6.90 = 36.90; the
  // log must show both amounts. It is posted under the number it already had, 5.
  CheckStation st;
  st.s->vars().set(shell::J_KANTY, Value("T"));
  st.s->vars().set(shell::M_NAZWISKO, Value("KOWALSKI"));
  st.line("A", 3, 10.00, "23", 30.00, 6.90);
  st.sale("P");
  st.d.mode = Mode::kCorrect;
  st.d.h.M_NRD = "       5";
  st.d.M2_WARTOSC = 49.20;
  // Only the end of editing is asked: a correction is never given up.
  st.term.pushKey('T');
  EXPECT_TRUE(WYJSCIE(*st.s, st.d));
  EXPECT_DOUBLE_EQ(st.num(store::kDowodArea, "FV        5", "NETTO"), 30.00);
  EXPECT_EQ(st.stock("A"), 97);
  const std::string log = slurp(st.dir / "operator.txt");
  EXPECT_NE(log.find("| FV -       5 |               49.20 | FIRMA K1\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find(" zmieniono na       36.90   KOWALSKI\r\n"), std::string::npos) << log;
  EXPECT_TRUE(st.told("ZAPAMIETAM TWOJE KANTY !!"));
}

TEST(Finishing, PostingThroughTheDialogueSettlesOnlyATermSale) {
  const struct {
    const char* spz;
    std::initializer_list<const char*> markers;
    const char* owed_by;  // the settlement item's party, null: none
  } cases[] = {{"P", {}, "K1      "}, {"G", {}, nullptr}, {"C", {"POLKARD.---"}, "POLKARD "}};
  for (const auto& c : cases) {
    CheckStation st(c.markers);
    st.line("A", 3, 10.00, "23", 30.00, 6.90);
    st.sale(c.spz);
    // Holds the three pieces as line entry would, so that the checks after posting can tell a
    // release of the hold from stock that was never reserved.
    ASSERT_TRUE(holdOnLine(*st.s, 3).ok());
    // The sale has no number yet; posting takes the next one, so the records are looked up under
    // before + 1.
    const double before = counter(*st.s, "FV ");
    st.term.pushKeys({'T', 'T'});  // editing ended, posted
    EXPECT_TRUE(WYJSCIE(*st.s, st.d)) << c.spz;
    const std::string key = "FV " + formatNumber(before + 1);
    EXPECT_EQ(st.stock("A"), 97) << c.spz;
    EXPECT_EQ(st.stock("A", "REZERWA0"), 0) << c.spz;
    EXPECT_DOUBLE_EQ(st.num(store::kDowodArea, key, "NETTO"), 30.00);
    // 36.90 is the gross value, 30.00 + 6.90. A settlement item with that amount is expected for a
    // sale on term, where the customer owes it, and for a card, where the operator does.
    const bool item = st.num(store::kFaNArea, key, "OBWN") == 36.90;
    EXPECT_EQ(item, c.owed_by != nullptr) << c.spz;
    if (item) {
      // Reads the record that num() has just looked up, so the two calls have to stay in this
      // order.
      EXPECT_EQ(store::get(st.area(store::kFaNArea), store::fa_n::ODB), c.owed_by) << c.spz;
    }
    // The customer's balance rises for the sale on term alone; with a card the debt lies with the
    // operator.
    EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "K1      ", "OBWN"), c.spz[0] == 'P' ? 36.90 : 0)
        << c.spz;
    EXPECT_EQ(st.ddLines(), 0);
  }
}

// The keyword ROB0 in the description makes the kind park. Posting must still take the three
// pieces from stock, and one parked document must remain under the name kept in the header's
// document.
TEST(Finishing, AKindThatParksIsParkedAsWellWhenPosted) {
  CheckStation st;
  addKind(st, "FR ", "FAKTURA ROB0", "R", "S", "O");
  st.line("A", 3, 10.00, "23", 30.00, 6.90);
  st.d = st.document("FR ", "K1", "G", 0);
  publish(*st.s, st.d);
  st.term.pushKeys({'T', 'T'});
  EXPECT_TRUE(WYJSCIE(*st.s, st.d));
  EXPECT_EQ(st.stock("A"), 97) << "posted";
  auto parked = parkedNames(*st.s);
  ASSERT_TRUE(parked.ok());
  ASSERT_EQ(parked->size(), 1u);
  EXPECT_EQ(parked->front(), st.d.parking_name);
}

// Posting fails first, since a sale on term has no one to be settled with, and must leave the line
// as it was. Giving the same document up then removes the line and frees the two held pieces
// without touching the stock of 100.
TEST(Finishing, GivingUpKeepsNothingAndASettlementNeedsItsParty) {
  CheckStation st;
  st.line("A", 2, 10.00, "23", 20.00, 4.60);
  st.d = st.document("FV ", "NIEMA", "P", 14);
  publish(*st.s, st.d);
  ASSERT_TRUE(holdOnLine(*st.s, 2).ok());
  // No party in the register for a term sale: refused, the lines kept.
  st.term.pushKeys({'T', 'T'});
  EXPECT_FALSE(WYJSCIE(*st.s, st.d));
  EXPECT_TRUE(st.told("Spz<>G a brak odb. w katalogu"));
  EXPECT_TRUE(st.told("POPRAW DOWOD !!!"));
  EXPECT_EQ(st.ddLines(), 1);
  // Given up instead.
  st.term.pushKeys({'T', 'N'});
  EXPECT_TRUE(WYJSCIE(*st.s, st.d));
  EXPECT_EQ(st.ddLines(), 0);
  EXPECT_EQ(st.stock("A"), 100);
  EXPECT_EQ(st.stock("A", "REZERWA0"), 0);
}

// ---- numbering across two stations ----

// Station 2 of the same tree, in a process of its own: proposes, takes the
// number as the print key does, and on the parent's word gives up.
int secondStation(const std::string& root, rt::Date date, Child& ch) {
  store::testing::SleepingTerminal term;
  shell::Session s({.root = root, .term = &term});
  s.vars().set(shell::STACJA, Value(2.0));
  s.vars().set(shell::HH, Value("14\\03"));
  s.areas().setShowDeleted(false);
  store::storeHooks(s).message = [](shell::Session&, std::string_view, double) {};
  if (!store::INIT_DBF(s)) return 10;
  Document d;
  auto k = findKind(s, "FV ");
  if (!k) return 11;
  d.kind = *k;
  d.h.M_RD = k->RD;
  d.h.M_DATA = date;
  d.h.M_MAG = "1";
  d.h.M_ODB = "K1      ";
  d.h.M_SPZ = "P";
  publish(s, d);
  auto proposed = proposeNumber(s, d.kind);
  if (!proposed.ok()) return 12;
  // Numbers travel as one byte, which is enough for the 17 and 18 of this test. The order of
  // messages is fixed: the proposal, 't' to take a number, the number taken, then 'q' to give up
  // or another letter to end with the number kept.
  ch.send(static_cast<char>(numberValue(*proposed)));
  if (ch.receive() != 't') return 13;
  auto taken = fixNumber(s, d);
  if (!taken.ok()) return 14;
  d.printed = true;
  ch.send(static_cast<char>(numberValue(*taken)));
  const char next = ch.receive();
  if (next == 'q') {
    // Its lines deleted: the document is empty and given up.
    if (!WYJSCIE(s, d)) return 15;
  }
  return 0;
}

// The counter starts at 16 and proposing does not move it, so both stations are offered 17. Taking
// does: the first gets 17, the second 18 in spite of its proposal. Giving up 17 then leaves the
// counter at 18, since 18 is in use; giving up 18 brings it back to 17.
TEST(Finishing, APrintedNumberGivenUpIsGivenBackOnlyWhileItIsTheLast) {
  const struct {
    bool first_gives_up;
    double counter_after;
  } cases[] = {{true, 18}, {false, 17}};
  for (const auto& c : cases) {
    PostStation st;
    st.party(store::kZoArea, "K1");
    st.item("A", 10, 5.00);
    setCounter(st, "FV ", 16);
    Document d = st.document("FV ", "K1", "P", 14);
    publish(*st.s, d);
    st.line("A", 2, 10.00, "23", 20.00, 4.60, "N", 0);
    ASSERT_TRUE(holdOnLine(*st.s, 2).ok());
    const std::string root = st.dir.string();
    const rt::Date date = st.s->today();
    Child two([&](Child& ch) { return secondStation(root, date, ch); });
    auto mine = proposeNumber(*st.s, d.kind);
    ASSERT_TRUE(mine.ok());
    EXPECT_EQ(*mine, "      17");
    EXPECT_EQ(two.receive(), 17) << "both propose 17";
    // The first prints first.
    auto taken = fixNumber(*st.s, d);
    ASSERT_TRUE(taken.ok());
    d.printed = true;
    EXPECT_EQ(*taken, "      17");
    two.send('t');
    EXPECT_EQ(two.receive(), 18);
    if (c.first_gives_up) {
      two.send('k');
      // The second station has ended with 18 taken before the first gives up, so 17 is certainly
      // no longer the last number.
      EXPECT_EQ(two.wait(), 0);
      // Its line deleted in the line screen, then Esc.
      st.term.pushKeys({K_F8, K_ESC});
      EXPECT_TRUE(MYDOW(*st.s, d));
      EXPECT_EQ(st.stock("A", "REZERWA0"), 0);
      EXPECT_TRUE(st.told("1 StraciŁes FV -      17"));
    } else {
      two.send('q');
      EXPECT_EQ(two.wait(), 0);
    }
    EXPECT_EQ(counter(*st.s, "FV "), c.counter_after);
  }
}

}  // namespace
}  // namespace documents
