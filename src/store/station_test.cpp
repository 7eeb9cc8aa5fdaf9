// Stations: registration and release in the station string, the first
// station's report of unclean exits, the period argument, refusals, the
// single-copy guard and the release on a termination signal; with real
// processes where the behaviour is between copies.
#include "store/station.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <set>

#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "rt/table/structure.h"
#include "rt/table/workarea.h"
#include "rt/term/exit.h"
#include "store/firma.h"
#include "store/net.h"
#include "store/store_testing.h"

namespace store {
namespace {

using testing::Child;
using testing::Messages;
using testing::SleepingTerminal;
using testing::slurp;
using testing::spit;
using testing::Station;
using testing::TempDir;

// Pads a station string with free marks. Marks and padding must add up to the field's width: "?" +
// zeros(29) fills the 30 bytes of the normal string, "?" + zeros(98) the 99 bytes used with the
// ST99 marker.
std::string zeros(int n) { return std::string(static_cast<size_t>(n), '0'); }

// The company table with one record, as a copy that ran before left it.
void makeFirma(const TempDir& dir, const std::string& st, const std::string& bmr = "01.14") {
  // This station only lends its session to create the table. It does not call IN_NET, so it marks
  // no position and holds no lock byte that could disturb the test.
  Station maker(dir.path());
  ASSERT_TRUE(TWORZ_FIRMA(maker.session, static_cast<int>(st.size()) > 30 ? 99 : 30));
  rt::table::WorkArea wa;
  ASSERT_TRUE(wa.open(dir.file("firma.dbf"), {}, rt::table::Share::kExclusive).ok());
  ASSERT_TRUE(wa.appendBlank().ok());
  ASSERT_TRUE(wa.put("ST", rt::Value(st)).ok());
  ASSERT_TRUE(wa.put("BMR", rt::Value(bmr)).ok());
  ASSERT_TRUE(wa.put("NODB", rt::Value("Hurtownia Zbyszko")).ok());
  // Closed before returning, because an area still open here would make the exclusive open in
  // IN_NET fail and send the copy under test down the path of a later station.
  ASSERT_TRUE(wa.close().ok());
}

// Opens the table afresh for each question. A failure comes back as text instead of stopping the
// test, so a test can also expect "<not open>" as proof that another copy holds the table
// exclusively.
std::string firmaField(const TempDir& dir, const char* name) {
  rt::table::WorkArea wa;
  if (!wa.open(dir.file("firma.dbf")).ok()) return "<not open>";
  auto v = wa.get(name);
  return v.ok() ? v->text() : "<no field>";
}

// A copy of the program in a child process: registers, opens the company
// table shared as start-up does, reports its number and waits: 'o' ends
// it with OUT_NET, 'q' without.
int runCopy(Child& c, const std::string& root, bool wait_for_go = false) {
  // Waits before any session exists, so a parent can fork several copies first and then let them
  // start together. The exit codes 10 and 11 tell a missing go from a failed reopening.
  if (wait_for_go && c.receive() != 'g') return 10;
  SleepingTerminal term;
  shell::Session s({.root = root, .term = &term});
  Messages messages{s};
  const int n = IN_NET(s, 1);
  if (n > 0) {
    (void)s.areas().select(1);
    // The first station leaves IN_NET with the table exclusive in area 1. Reopening it shared lets
    // further copies in; without this they would be refused with "2.Mam problemy z wejsciem".
    if (!NET_USE(s, "firma", "firma", false, 5)) return 11;
  }
  // Sent only after the shared reopening, so a parent that has received the number may start the
  // next copy at once. The number travels as one byte, 0 meaning refused.
  c.send(static_cast<char>(n));
  const char cmd = c.receive();
  // Without OUT_NET the mark stays in ST, while the lock on the position's byte goes with the
  // process. That is the state a crashed copy leaves behind.
  if (cmd == 'o') OUT_NET(s);
  return 0;
}

// Copies killed while another runs leave their positions marked taken; once
// every position is marked, a new copy takes over one whose copy is gone
// instead of refusing everyone with "Wszystkie stacje zajete", and never
// one whose copy still lives.
TEST(Stations, APositionWhoseCopyWasKilledIsTakenOverWhenAllAreMarked) {
  TempDir dir;
  Messages messages;
  Child first([&](Child& c) { return runCopy(c, dir.path()); });
  ASSERT_EQ(first.receive(), 1);
  Child second([&](Child& c) { return runCopy(c, dir.path()); });
  ASSERT_EQ(second.receive(), 2);
  Child third([&](Child& c) { return runCopy(c, dir.path()); });
  ASSERT_EQ(third.receive(), 3);
  // SIGKILL cannot be caught, so no exit hook runs: position 3 stays marked, but the system drops
  // its lock in "stacje.lck".
  third.kill(SIGKILL);
  EXPECT_EQ(third.wait(), 128 + SIGKILL);
  // The other 27 positions marked as copies killed long ago left them.
  {
    rt::table::WorkArea wa;
    ASSERT_TRUE(wa.open(dir.file("firma.dbf")).ok());
    // Two live copies have the table open shared, so the string is changed under the record lock,
    // as they would do it themselves.
    ASSERT_TRUE(wa.lockRecord().ok());
    ASSERT_TRUE(wa.put("ST", rt::Value(std::string(30, '?'))).ok());
    ASSERT_TRUE(wa.close().ok());
  }
  Station next(dir.path());
  messages.watch(next.session);
  // With thirty "?" neither search for a free mark finds anything. The takeover loop then probes
  // the lock bytes: 1 and 2 are held by the living children, 3 can be locked, so 3 is chosen
  // before the equally abandoned positions 4 to 30.
  EXPECT_EQ(IN_NET(next.session, 1), 3) << ::testing::PrintToString(messages.shown);
  EXPECT_FALSE(messages.has("Wszystkie stacje zajete"));
  first.send('q');
  second.send('q');
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(second.wait(), 0);
}

TEST(Stations, CopiesTakeNumbersInTurnAndAKilledOneIsReportedByTheNextFirst) {
  TempDir dir;
  Messages messages;
  Child first([&](Child& c) { return runCopy(c, dir.path()); });
  ASSERT_EQ(first.receive(), 1);
  EXPECT_EQ(firmaField(dir, "ST"), "?" + zeros(29));
  Child second([&](Child& c) { return runCopy(c, dir.path()); });
  ASSERT_EQ(second.receive(), 2);
  EXPECT_EQ(firmaField(dir, "ST"), "??" + zeros(28));

  second.send('o');
  EXPECT_EQ(second.wait(), 0);
  EXPECT_EQ(firmaField(dir, "ST"), "?" + zeros(29));

  first.kill(SIGKILL);
  EXPECT_EQ(first.wait(), 128 + SIGKILL);
  EXPECT_EQ(firmaField(dir, "ST"), "?" + zeros(29));

  Station next(dir.path());
  messages.watch(next.session);
  // Nobody has the table open any more, so the exclusive open succeeds and this copy becomes the
  // first station. It finds the killed copy's "?" before it resets the string.
  EXPECT_EQ(IN_NET(next.session, 1), 1);
  EXPECT_EQ(next.term.text(20, 30, 26), "? - zle wyszedl z programu");
  EXPECT_GT(next.term.draws(), 0) << "drawn before the re-indexing, not at the next key";
  EXPECT_EQ(slurp(dir.file("bledy.txt")), "17.03.2014, 09:05 \xB3 ?\r\n");
  EXPECT_TRUE(next.session.vars()[shell::INDEKSOWAC]);
  // The new first station holds the table to itself until the tables are opened.
  EXPECT_EQ(firmaField(dir, "ST"), "<not open>");
  // The string has to be read through the station's own area 1, since a second open is refused
  // while that area is exclusive.
  ASSERT_TRUE(next.session.areas().area(1).exclusive());
  EXPECT_EQ(next.session.areas().area(1).get("ST")->text(), "?" + zeros(29));
}

TEST(Stations, FirstStationReportsUncleanExitsAndDecidesOnReindexing) {
  struct Case {
    std::string st;
    int flag;
    std::string arg;
    std::string left;  // the stations reported
    bool reindex;
  };
  // In the first row the shade of operator 0 is reported as "0", giving "?10". The second row
  // re-indexes only because flag is 0. "3" asks for re-indexing with nobody left over, while "cd"
  // or "CD" cancels even the one an unclean exit called for, because the argument is looked at
  // afterwards. In the last row "0", blank and "0" are free, so of "0 05" only "5" is reported.
  const std::vector<Case> cases = {
      {"?1\xB1" + zeros(27), 1, "", "?10", true},
      {zeros(30), 0, "", "", true},
      {zeros(30), 1, "", "", false},
      {std::string(30, ' '), 1, "", "", false},
      {zeros(30), 1, "3", "", true},
      {"?" + zeros(29), 1, "cd", "?", false},
      {"0 05" + zeros(26), 1, "CD", "5", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.st + " arg " + c.arg);
    TempDir dir;
    makeFirma(dir, c.st);
    // An older line stands in the log beforehand, which shows that logError appends to the file
    // and does not empty it.
    spit(dir.file("bledy.txt"), "01.02.2014, 10:00 \xB3 3\r\n");
    Messages messages;
    Station st(dir.path());
    messages.watch(st.session);
    auto& vars = st.session.vars();
    vars.set(shell::WWW, rt::Value(c.arg));
    // Starts as true so that the clearing can be seen: firstStation sets it to false only when it
    // finds stations left over.
    vars.set(shell::KOREKTA__AS, rt::Value(true));
    EXPECT_EQ(IN_NET(st.session, c.flag), 1);
    EXPECT_EQ(vars[shell::INDEKSOWAC], c.reindex);
    EXPECT_TRUE(vars[shell::PIERWSZE_WEJSCIE]);
    EXPECT_EQ(vars[shell::STACJA], 1);
    std::string log = "01.02.2014, 10:00 \xB3 3\r\n";
    if (!c.left.empty()) {
      // The fixed text after the list is 25 characters long, so "?10" is compared over 28 columns.
      EXPECT_EQ(st.term.text(20, 30, static_cast<int>(c.left.size()) + 25),
                c.left + " - zle wyszedl z programu");
      log += "17.03.2014, 09:05 \xB3 " + c.left + "\r\n";
      EXPECT_FALSE(vars[shell::KOREKTA__AS]);
    } else {
      EXPECT_EQ(st.term.text(20, 30, 30), std::string(30, ' '));
    }
    EXPECT_EQ(slurp(dir.file("bledy.txt")), log);
    EXPECT_EQ(st.session.areas().area(1).get("ST")->text(), "?" + zeros(29));
  }
}

TEST(Stations, FirstStartCreatesTheCompanyTableWithItsRecord) {
  for (bool st99 : {false, true}) {
    SCOPED_TRACE(st99 ? "ST99.TXT" : "no marker");
    TempDir dir;
    // The marker counts by its presence, so an empty file is enough to widen the station string
    // from 30 to 99 bytes.
    if (st99) spit(dir.file("st99.txt"), "");
    Messages messages;
    Station st(dir.path());
    messages.watch(st.session);
    EXPECT_EQ(IN_NET(st.session, 1), 1);
    auto& firma = st.session.areas().area(1);
    EXPECT_EQ(firma.lastRec(), 1u);
    // A new table has no record, so firstStation appends one and takes the period from the clock:
    // March 2014 gives "03" + "." + "14".
    EXPECT_EQ(firma.get("BMR")->text(), "03.14");
    EXPECT_EQ(rt::trimRight(firma.get("FK")->text()), "C:\\FF");
    EXPECT_EQ(firma.get("ST")->text(), "?" + zeros(st99 ? 98 : 29));
    EXPECT_EQ(st.session.vars()[shell::M_ZO], 1);
  }
}

TEST(Stations, PeriodArgumentIsARealMonthWithItsStockTable) {
  struct Case {
    std::string arg;
    bool later;  // registered while another copy runs
    std::string bmr;
    std::string www;
    int complaints;
  };
  const std::vector<Case> cases = {
      {"03.14", false, "03.14", "03.14", 0},   {"03.14", true, "03.14", "03.14", 0},
      {"04.14", false, "01.14", "", 2},        {"04.14", true, "01.14", "", 2},
      {"13.14", false, "01.14", "", 2},        {"00.14", false, "01.14", "", 2},
      {"..\\..", false, "01.14", "..\\..", 0}, {"1a.14", false, "01.14", "1a.14", 0},
      {"3.14", false, "01.14", "3.14", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg + (c.later ? " later" : " first"));
    TempDir dir;
    // The record starts with period "01.14", so an argument that was not accepted shows as an
    // unchanged BMR.
    makeFirma(dir, "?" + zeros(29));
    // The directory turns the argument round, year before month: "03.14" is looked up in 14/03.
    // Only the existence of as.dbf is checked, so an empty file will do.
    ASSERT_TRUE(rt::io::Fs::real().makeDirs(dir.file("14/03")).ok());
    spit(dir.file("14/03/as.dbf"), "");
    rt::table::WorkArea holder;  // another copy at work
    if (c.later) {
      // A shared open is enough to make the exclusive try fail, which sends IN_NET to
      // laterStation. Position 1 is already marked, so that copy gets number 2.
      ASSERT_TRUE(holder.open(dir.file("firma.dbf")).ok());
    }
    Messages messages;
    Station st(dir.path());
    messages.watch(st.session);
    st.session.vars().set(shell::WWW, rt::Value(c.arg));
    EXPECT_EQ(IN_NET(st.session, 1), c.later ? 2 : 1);
    EXPECT_EQ(st.session.areas().area(1).get("BMR")->text(), c.bmr);
    EXPECT_EQ(st.session.vars()[shell::WWW], c.www);
    EXPECT_EQ(static_cast<int>(messages.shown.size()), c.complaints);
    if (c.complaints) {
      EXPECT_TRUE(messages.has(c.arg + " - to jakas pomylka!!!"));
    }
  }
}

TEST(Stations, LaterCopiesTakeTheFirstFreePositionOrAreRefused) {
  struct Case {
    std::string st;
    bool alive;  // the copies of the taken positions still run
    int station;
    const char* refusal;
  };
  // The second row has a blank at 3 and a "0" at 4, and the "0" wins. In the third no "0" is left,
  // so the blank at 3 is taken. The last two share one full string: with the lock bytes held the
  // copy is refused, without them position 1 counts as abandoned and is taken over.
  const std::vector<Case> cases = {
      {"?" + zeros(29), true, 2, nullptr},
      {"?1 0" + zeros(26), true, 4, nullptr},
      {"?1 2" + std::string(26, '3'), true, 3, nullptr},
      {"?123456789" + std::string(20, '5'), true, 0, "Wszystkie stacje zajete"},
      {"?123456789" + std::string(20, '5'), false, 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.st);
    TempDir dir;
    makeFirma(dir, c.st);
    // Live copies hold the bytes of their positions.
    auto locks = rt::io::Fs::real().open(dir.file("stacje.lck"), rt::io::Open::kCreate);
    ASSERT_TRUE(locks.ok());
    for (size_t i = 0; c.alive && i < c.st.size(); ++i)
      if (c.st[i] != '0' && c.st[i] != ' ') {
        // Byte offsets are the 1-based positions, as in holdPosition. The test needs these locks
        // to turn away a second open of the file within the same process, since IN_NET runs here
        // too.
        ASSERT_TRUE((*locks)->lock(i + 1, 1, true).ok());
      }
    rt::table::WorkArea holder;
    ASSERT_TRUE(holder.open(dir.file("firma.dbf")).ok());
    Messages messages;
    Station st(dir.path());
    messages.watch(st.session);
    EXPECT_EQ(IN_NET(st.session, 1), c.station);
    EXPECT_FALSE(st.session.vars()[shell::PIERWSZE_WEJSCIE]);
    std::string expected = c.st;
    if (c.station) expected[static_cast<size_t>(c.station - 1)] = '?';
    // The string was changed through another area, so the record is fetched again before it is
    // compared.
    ASSERT_TRUE(holder.goTop().ok());
    EXPECT_EQ(holder.get("ST")->text(), expected);
    if (c.refusal) {
      EXPECT_EQ(messages.shown, std::vector<std::string>{c.refusal});
      // laterStation prints the working stations before it looks for a position, so the list is on
      // the screen even when the copy is refused.
      EXPECT_TRUE(st.term.contains(store::stationsAtWork(c.st).substr(0, 20)));
    }
  }
}

TEST(Stations, RefusalsWhenTheCompanyTableCannotBeHad) {
  TempDir dir;
  makeFirma(dir, "?" + zeros(29));
  Messages messages;
  {
    rt::table::WorkArea holder;
    ASSERT_TRUE(holder.open(dir.file("firma.dbf")).ok());
    // The table can still be opened shared, but the record lock cannot be had, which leads to
    // message "1.". The exclusive holder in the next block fails both opens and leads to "2.".
    ASSERT_TRUE(holder.lockRecord(1).ok());
    Station st(dir.path());
    messages.watch(st.session);
    EXPECT_EQ(IN_NET(st.session, 1), 0);
    EXPECT_EQ(st.term.now(), 1 + 20);  // the exclusive try, then the record lock
  }
  {
    rt::table::WorkArea holder;
    ASSERT_TRUE(holder.open(dir.file("firma.dbf"), {}, rt::table::Share::kExclusive).ok());
    Station st(dir.path());
    messages.watch(st.session);
    EXPECT_EQ(IN_NET(st.session, 1), 0);
  }
  EXPECT_EQ(messages.shown,
            (std::vector<std::string>{"1.Mam problemy z wejsciem", "2.Mam problemy z wejsciem"}));
  EXPECT_EQ(firmaField(dir, "ST"), "?" + zeros(29));

  // A company table of an old program without the station string, which
  // only the first station may rebuild.
  TempDir old;
  {
    Station maker(old.path());
    messages.watch(maker.session);
    ASSERT_TRUE(TWORZ(maker.session, "firma,NODB,C,30,0,BMR,C,5,0"));
  }
  rt::table::WorkArea holder;
  ASSERT_TRUE(holder.open(old.file("firma.dbf")).ok());
  messages.shown.clear();
  Station st(old.path());
  messages.watch(st.session);
  // The table has neither ST nor a record. The missing field is checked before the end of file, so
  // the operator is asked to leave the programs and does not get the "1." message.
  EXPECT_EQ(IN_NET(st.session, 1), 0);
  EXPECT_EQ(messages.shown, std::vector<std::string>{"Prosze wyjsc z programow .."});
}

TEST(Stations, OutNetFreesThePositionUnlessTheRecordStaysLocked) {
  TempDir dir;
  makeFirma(dir, "?" + zeros(29));
  rt::table::WorkArea holder;
  ASSERT_TRUE(holder.open(dir.file("firma.dbf")).ok());
  Messages messages;
  int texts = 0;
  Station st(dir.path());
  messages.watch(st.session);
  // Counts the calls and returns true, so OUT_NET logs no failure about "parametr.txt".
  storeHooks(st.session).write_parameter_text = [&](shell::Session&) { return ++texts > 0; };
  ASSERT_EQ(IN_NET(st.session, 1), 2);
  // Selects an area other than the company table's, so that the restoring of the selection by
  // OUT_NET can be seen.
  ASSERT_TRUE(st.session.areas().select(7).ok());

  ASSERT_TRUE(holder.lockRecord(1).ok());
  EXPECT_TRUE(OUT_NET(st.session));
  EXPECT_EQ(holder.get("ST")->text(), "??" + zeros(28));  // left for the next first station
  EXPECT_EQ(st.session.areas().selected(), 7);
  ASSERT_TRUE(holder.unlock().ok());

  // A second call can still free the position, because STACJA keeps the number and the company
  // table is still open in area 1. The parameter text is rewritten by both calls, the failed one
  // included.
  EXPECT_TRUE(OUT_NET(st.session));
  ASSERT_TRUE(holder.goTop().ok());
  EXPECT_EQ(holder.get("ST")->text(), "?" + zeros(29));
  EXPECT_EQ(texts, 2);
}

TEST(StationProcesses, CopiesStartingTogetherGetDifferentNumbers) {
  TempDir dir;
  makeFirma(dir, "?" + zeros(29));
  rt::table::WorkArea holder;  // station 1 at work
  ASSERT_TRUE(holder.open(dir.file("firma.dbf")).ok());
  Messages messages;
  std::vector<std::unique_ptr<Child>> copies;
  for (int i = 0; i < 4; ++i)
    copies.push_back(
        std::make_unique<Child>([&](Child& c) { return runCopy(c, dir.path(), true); }));
  // The go is sent only when all four copies have been forked, so that their searches for a
  // position overlap.
  for (auto& c : copies) c->send('g');
  // The copies may register in any order, so the numbers are compared as a set. A number given out
  // twice would leave fewer than four members.
  std::set<int> numbers;
  for (auto& c : copies) numbers.insert(c->receive());
  EXPECT_EQ(numbers, (std::set<int>{2, 3, 4, 5}));
  ASSERT_TRUE(holder.goTop().ok());
  EXPECT_EQ(holder.get("ST")->text(), "?????" + zeros(25));
  for (auto& c : copies) {
    c->send('o');
    EXPECT_EQ(c->wait(), 0);
  }
  ASSERT_TRUE(holder.goTop().ok());
  EXPECT_EQ(holder.get("ST")->text(), "?" + zeros(29));
}

// Stations log while others work: no line of one overwrites another's.
TEST(StationProcesses, LinesLoggedTogetherAreAllKept) {
  TempDir dir;
  constexpr int kLines = 200;
  std::vector<std::unique_ptr<Child>> copies;
  for (char who : {'A', 'B', 'C'})
    copies.push_back(std::make_unique<Child>([&, who](Child& c) {
      // The session is built before the wait, so start-up is over when the go comes and the three
      // writers really run against each other. Logging needs no registration, so IN_NET is not
      // called.
      Station st(dir.path());
      if (c.receive() != 'g') return 1;
      for (int i = 0; i < kLines; ++i)
        logError(st.session, std::string(1, who) + std::to_string(i));
      return 0;
    }));
  for (auto& c : copies) c->send('g');
  for (auto& c : copies) EXPECT_EQ(c->wait(), 0);
  const std::string log = slurp(dir.file("bledy.txt"));
  // The leading space and the line end make the match exact: without them a search for "A1" would
  // be satisfied by "A10" or "A100".
  for (char who : {'A', 'B', 'C'})
    for (int i = 0; i < kLines; ++i)
      EXPECT_NE(log.find(" " + std::string(1, who) + std::to_string(i) + "\r\n"), std::string::npos)
          << who << i;
}

TEST(StationProcesses, ATerminationSignalReleasesTheStation) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    makeFirma(dir, "?" + zeros(29));
    rt::table::WorkArea holder;
    ASSERT_TRUE(holder.open(dir.file("firma.dbf")).ok());
    Messages messages;
    Child copy([&](Child& c) {
      SleepingTerminal term;
      shell::Session s({.root = dir.path(), .term = &term});
      messages.watch(s);
      // May be set up before IN_NET, because the hook looks up the registration only when the
      // process ends. Declared after the session, it is also destroyed before it.
      ReleaseAtExit release(s);
      if (!rt::term::catchSignals().ok()) return 1;
      c.send(static_cast<char>(IN_NET(s, 1)));
      for (;;) {
        // The loop has no end of its own: the copy leaves through this call once a signal has
        // come, and the exit hook then frees position 2. The exit code is 128 plus the signal, 143
        // for SIGTERM.
        rt::term::checkTermination();
        ::usleep(5000);
      }
    });
    ASSERT_EQ(copy.receive(), 2);
    ASSERT_TRUE(holder.goTop().ok());
    EXPECT_EQ(holder.get("ST")->text(), "??" + zeros(28));
    copy.kill(sig);
    EXPECT_EQ(copy.wait(), 128 + sig);
    ASSERT_TRUE(holder.goTop().ok());
    EXPECT_EQ(holder.get("ST")->text(), "?" + zeros(29));
  }
}

TEST(StationProcesses, OneCopyPerMachineWithTheGuardMarker) {
  TempDir dir;
  spit(dir.file("vatjeden.txt"), "");
  // The guard table is kept inside the test's own directory, away from the one real copies use.
  // The variable is set before the fork, so the child inherits it.
  const std::string guard = dir.file("guard");
  ::setenv("SKLAD_GUARD_DIR", guard.c_str(), 1);
  Messages messages;
  {
    Child copy([&](Child& c) { return runCopy(c, dir.path()); });
    ASSERT_EQ(copy.receive(), 1);
    Station st(dir.path());
    messages.watch(st.session);
    // The child has program.dbf open exclusively, so the guard refuses before IN_NET touches the
    // company table, and ST stays as it was.
    EXPECT_EQ(IN_NET(st.session, 1), 0);
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Program juz otwarty na pasku"});
    EXPECT_EQ(firmaField(dir, "ST"), "?" + zeros(29));
    copy.send('o');
    // Waiting matters here: OUT_NET does not close the guard table, which is let go when the
    // process ends.
    EXPECT_EQ(copy.wait(), 0);
  }
  Station st(dir.path());
  messages.watch(st.session);
  EXPECT_EQ(IN_NET(st.session, 1), 1);
  auto& program = st.session.areas().area(149);
  ASSERT_TRUE(program.used());
  EXPECT_EQ(program.path(), guard + "/program.dbf");
  // The second start writes its date and time over the existing record; one is appended only to a
  // new or empty guard table.
  EXPECT_EQ(program.lastRec(), 1u);
  EXPECT_EQ(program.get("DATA")->date(), rt::Date::fromYmd(2014, 3, 17));
  EXPECT_EQ(program.get("CZAS_IN")->text(), "09:05:30");
  ::unsetenv("SKLAD_GUARD_DIR");
}

TEST(Stations, AnOlderCompanyTableIsRebuiltKeepingItsRecord) {
  struct Case {
    const char* what;
    std::string structure;
    bool st99;
    int st_width;
  };
  const std::vector<Case> cases = {
      {"no SMTP, narrow bank name", "firma,NODB,C,30,0,BODB,C,50,0,BMR,C,5,0,ST,C,30,0", false, 30},
      {"station string too narrow for ST99.TXT", firmaStructure(30), true, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.st99) spit(dir.file("ST99.TXT"), "");
    {
      Station maker(dir.path());
      ASSERT_TRUE(TWORZ(maker.session, c.structure));
      rt::table::WorkArea wa;
      ASSERT_TRUE(wa.open(dir.file("firma.dbf"), {}, rt::table::Share::kExclusive).ok());
      ASSERT_TRUE(wa.appendBlank().ok());
      ASSERT_TRUE(wa.put("NODB", rt::Value("Hurtownia Zbyszko")).ok());
      ASSERT_TRUE(wa.put("BMR", rt::Value("02.14")).ok());
      // Two marks are left in the old table. They are reported only after the rebuild, so the
      // rebuilding has to carry ST over before firstStation resets it.
      ASSERT_TRUE(wa.put("ST", rt::Value("?3" + zeros(28))).ok());
      ASSERT_TRUE(wa.close().ok());
    }
    Messages messages;
    Station st(dir.path());
    messages.watch(st.session);
    EXPECT_EQ(IN_NET(st.session, 1), 1);
    auto& firma = st.session.areas().area(1);
    EXPECT_FALSE(firmaOutdated(st.session, firma));
    EXPECT_EQ(firma.lastRec(), 1u);
    EXPECT_EQ(rt::trimRight(firma.get("NODB")->text()), "Hurtownia Zbyszko");
    EXPECT_EQ(firma.get("BMR")->text(), "02.14");
    EXPECT_EQ(firma.field(firma.fieldIndex("BODB")).len, 54);
    // The reset string follows the width of the rebuilt field: one "?" and 29 zeros, or 98 zeros
    // with the marker.
    EXPECT_EQ(firma.get("ST")->text(), "?" + zeros(c.st_width - 1));
    EXPECT_EQ(st.term.text(20, 30, 27), "?3 - zle wyszedl z programu");
    EXPECT_FALSE(rt::io::Fs::real().exists(dir.file("xxx.dbf")));
  }
}

}  // namespace
}  // namespace store
