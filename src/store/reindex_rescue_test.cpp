// The reorganisation with its stock reconciliation, and the rescue start.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "rt/core/xtext.h"
#include "rt/text/codepage.h"
#include "store/output_copy.h"
#include "store/reindex.h"
#include "store/reindex_testing.h"

namespace store {
namespace {

using testing::Messages;
using testing::Tree;

rt::Value C(const char* s) { return rt::Value(std::string(s)); }
rt::Value N(double x) { return rt::Value(x); }

// The stock record balances before the run: 10 opening + 5 in B_P_I - 2 in B_R_I = 13 in ILOSC.
// CENA_01 (2) and CENA0 (3) differ on purpose, so a test can tell which price a reset took. A
// change to any of these numbers must be carried into the expected values of the tests below.
void stockWithMovements(Tree& t) {
  t.period();
  t.put("as", {{{"MAG", C("1")},
                {"INDEKS", C("A")},
                {"B_BO_I", N(10)},
                {"B_P_I", N(5)},
                {"B_R_I", N(2)},
                {"ILOSC", N(13)},
                {"CENA_01", N(2)},
                {"CENA0", N(3)},
                {"NAZWA", rt::Value(rt::fromUtf8("Mydło w kostce ŻÓŁTE"))}}});
  t.put("dowod", {{{"RD", C("FV ")}, {"NRD", C("       1")}, {"NETTO", N(100)}}});
}

// The arguments of one call of the KOREKTA_AS hook, kept so they can be checked after the run. An
// unset `kinds` means the caller named none, which is not the same as an empty string.
struct Call {
  std::optional<std::string> kinds;
  bool skip;
};

// Runs the reorganisation once with J_ODCH "N" and once with "T", each time on a fresh tree. The
// reconciliation is replaced by a stub that recomputes nothing, so the tables show the bare result
// of the reset.
TEST(Reorganisation, ResetsTheMonthAndRunsTheReconciliationOnceOrTwice) {
  for (bool book_prices : {false, true}) {
    Tree t;
    Messages messages{t.session};
    stockWithMovements(t);
    t.session.vars().assign("J_ODCH", rt::Value(book_prices ? "T" : "N"));
    testing::spit(t.dir.file("tylko.fan"), "");
    std::vector<Call> calls;
    // The stub reports failure on purpose: the operator must see "REORGANIZACJA NIEUDANA", while
    // REORGANIZACJA itself still returns true because the re-indexing went through.
    reindexHooks(t.session).KOREKTA_AS = [&](shell::Session&, std::optional<std::string> kinds,
                                             bool skip) {
      calls.push_back({kinds, skip});
      return false;
    };
    // Queued before the call, since the question "Czy masz na to czas ?" is asked inside it and
    // its default answer is "N".
    t.term.pushKey('T');
    EXPECT_TRUE(REORGANIZACJA(t.session)) << ::testing::PrintToString(messages.shown);
    EXPECT_TRUE(messages.has("REORGANIZACJA NIEUDANA"));
    ASSERT_EQ(calls.size(), book_prices ? 2u : 1u);
    if (book_prices) {
      // With book prices the first call is limited to the kinds BO and ZB with `skip` set, and a
      // second one follows without `skip`. The order matters, so the calls are checked by
      // position.
      EXPECT_EQ(calls[0].kinds, ",BO,ZB,");
      EXPECT_TRUE(calls[0].skip);
      EXPECT_FALSE(calls[1].skip);
    } else {
      EXPECT_FALSE(calls[0].kinds.has_value());
    }
    EXPECT_FALSE(t.session.vars()[shell::KOREKTA__AS]);
    EXPECT_FALSE(t.session.fs().exists(t.dir.file("tylko.fan")));
    // REORGANIZACJA wrote this file itself before taking the company table. Left behind, it would
    // keep the unattended loops of the other copies waiting.
    EXPECT_FALSE(t.session.fs().exists(t.dir.file("koniec.txt")));
    EXPECT_FALSE(t.session.areas().area(1).exclusive()) << "other stations may start again";
    t.session.areas().closeAll();
    const auto as = t.rows("as", {"ILOSC", "B_P_I", "CENA0", "B_BO_W", "NAZWA"});
    // 13 falls back to the opening 10 because the movements are zeroed and the stub adds none
    // back.
    EXPECT_DOUBLE_EQ(as[0].at("ILOSC").num(), 10);
    // The reset stores names in upper case with the Polish letters folded too.
    EXPECT_EQ(rt::toUtf8(rt::trimAll(as[0].at("NAZWA").text())), "MYDŁO W KOSTCE ŻÓŁTE");
    EXPECT_DOUBLE_EQ(as[0].at("B_P_I").num(), 0);
    // Book prices in March still take the month's opening price.
    EXPECT_DOUBLE_EQ(as[0].at("CENA0").num(), 2);
    // The fixture sets no B_BO_W; the reset derives it as opening quantity times opening price, 10
    // * 2 = 20.
    EXPECT_DOUBLE_EQ(as[0].at("B_BO_W").num(), 20);
    EXPECT_DOUBLE_EQ(t.rows("dowod", {"NETTO"})[0].at("NETTO").num(), 0);
  }
}

TEST(Reorganisation, WithoutAReconciliationTheFiguresStayAsTheyWere) {
  Tree t;
  Messages messages{t.session};
  stockWithMovements(t);
  // The member defaults to the real store::KOREKTA_AS, so it has to be emptied explicitly to reach
  // the branch that leaves the totals alone.
  reindexHooks(t.session).KOREKTA_AS = nullptr;
  t.term.pushKey('T');
  EXPECT_TRUE(REORGANIZACJA(t.session));
  t.session.areas().closeAll();
  const auto as = t.rows("as", {"ILOSC", "B_P_I"});
  EXPECT_DOUBLE_EQ(as[0].at("ILOSC").num(), 13);
  EXPECT_DOUBLE_EQ(as[0].at("B_P_I").num(), 5);
  EXPECT_DOUBLE_EQ(t.rows("dowod", {"NETTO"})[0].at("NETTO").num(), 100);
  EXPECT_TRUE(testing::indexesConsistent(t, "as"));
  // The operator reads that only the indexes were rebuilt.
  std::string read;
  // The message is looked for in the displayed lines joined by spaces, so a break between two
  // words does not hide it.
  for (const std::string& line : messages.seen) read += line + " ";
  EXPECT_NE(read.find("Indeksy przebudowane. Stany magazynowe NIE przeliczone - korekta stanow "
                      "jeszcze niedostepna"),
            std::string::npos)
      << read;
}

// Covers two refusals: the operator's "N", and a "T" that fails because another station works.
// "tylko.fan" is checked only after the first, since after a "T" it is removed before the company
// table is tried.
TEST(Reorganisation, AnsweringNoOrAnotherStationWorkingChangesNothing) {
  Tree t;
  Messages messages{t.session};
  stockWithMovements(t);
  testing::spit(t.dir.file("tylko.fan"), "");
  t.term.pushKey('N');
  EXPECT_FALSE(REORGANIZACJA(t.session));
  EXPECT_TRUE(t.session.fs().exists(t.dir.file("tylko.fan")));

  // Held in an optional so that the other station can be ended by reset() before the tables are
  // read back.
  std::optional<testing::OtherStation> other(std::in_place, t.dir);
  t.term.pushKey('T');
  EXPECT_FALSE(REORGANIZACJA(t.session));
  EXPECT_TRUE(messages.has("Wszyscy musza wyjsc z programu"));
  EXPECT_TRUE(t.session.areas().area(1).used()) << "the company table is open shared again";
  EXPECT_FALSE(t.session.areas().area(1).exclusive());
  EXPECT_FALSE(t.session.fs().exists(t.dir.file("koniec.txt")));
  other.reset();
  t.session.areas().closeAll();
  EXPECT_DOUBLE_EQ(t.rows("as", {"ILOSC"})[0].at("ILOSC").num(), 13);
}

// The print file of the reorganisation: lines, then 15 empty ones and a
// form feed.
std::string reportTail() {
  // The 15 repeats kReportFeed of reindex_rescue.cpp, which is local to that file; the two must be
  // changed together.
  std::string tail;
  for (int i = 0; i < 15; ++i) tail += "\r\n";
  return tail + "\f";
}

TEST(Reorganisation, WithAAA_KORItsOutputAndTheTraceGoToThePrintFileAndTheViewer) {
  for (bool marker : {true, false}) {
    SCOPED_TRACE(marker ? "AAA_KOR.TXT" : "no marker");
    Tree t;
    Messages messages{t.session};
    stockWithMovements(t);
    if (marker) testing::spit(t.dir.file("aaa_kor.txt"), "");
    // Stands in for the reconciliation and prints one line through outputLine, to show that the
    // copy also catches what the hook prints while INIT_NTX runs.
    reindexHooks(t.session).KOREKTA_AS = [](shell::Session& s, std::optional<std::string>, bool) {
      outputLine(s, "   1| FV        1, 1 A       , dow_ilosc:");
      return true;
    };
    std::vector<std::string> viewed;
    reindexHooks(t.session).showReport = [&](shell::Session&, const std::string& f) {
      viewed.push_back(f);
    };
    t.term.pushKey('T');
    EXPECT_TRUE(REORGANIZACJA(t.session)) << ::testing::PrintToString(messages.shown);
    const std::string prn = t.dir.file("rob/wydruk01.prn");
    if (!marker) {
      EXPECT_FALSE(rt::io::Fs::real().exists(prn));
      EXPECT_TRUE(viewed.empty());
      continue;
    }
    // The viewer gets the program's own name with a backslash, while the test reads the same file
    // through its real path.
    EXPECT_EQ(viewed, std::vector<std::string>{"rob\\wydruk01.prn"});
    const std::string text = testing::slurp(prn);
    EXPECT_TRUE(text.starts_with("Indeksowanie - prosze czekac\r\n")) << text;
    EXPECT_NE(text.find("\r\nBO miesiaca na as\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n   1| FV        1, 1 A       , dow_ilosc:\r\n"), std::string::npos)
        << text;
    // The colon ends the last printed line, so this match allows exactly 15 empty lines before the
    // form feed, neither more nor fewer.
    EXPECT_TRUE(text.ends_with(":\r\n" + reportTail())) << text;
    EXPECT_EQ(text.find('\f'), text.size() - 1);
  }
}

TEST(Reorganisation, APrintFileThatCannotBeWrittenIsReportedAndTheWorkCompletes) {
  rt::io::FaultFs full(rt::io::Fs::real());
  // Only writes to ".prn" files fail; the tables and indexes are written normally, so the
  // re-indexing can complete. `full` is declared before the tree that keeps using it, and so
  // outlives it.
  full.on_write = [](const std::string& path, int) {
    return path.ends_with(".prn") ? rt::Status::Io("No space left on device") : rt::Status::Ok();
  };
  Tree t(17, "03.14", &full);
  Messages messages{t.session};
  stockWithMovements(t);
  testing::spit(t.dir.file("aaa_kor.txt"), "");
  int reconciled = 0;
  reindexHooks(t.session).KOREKTA_AS = [&](shell::Session& s, std::optional<std::string>, bool) {
    outputLine(s, "trace");
    return ++reconciled > 0;
  };
  bool viewed = false;
  reindexHooks(t.session).showReport = [&](shell::Session&, const std::string&) { viewed = true; };
  t.term.pushKey('T');
  EXPECT_TRUE(REORGANIZACJA(t.session));
  EXPECT_EQ(reconciled, 1);
  EXPECT_FALSE(viewed) << "an empty print is not shown as if it were the report";
  ASSERT_FALSE(messages.shown.empty());
  // The failure is the last message because a reconciliation hook is set; without one, the notice
  // about stock not being recounted would follow it.
  EXPECT_TRUE(messages.shown.back().starts_with("Wydruk nie zapisany w pliku rob\\wydruk01.prn: "))
      << messages.shown.back();
  EXPECT_NE(messages.shown.back().find("No space left on device"), std::string::npos);
  EXPECT_FALSE(t.session.vars()[shell::KOREKTA__AS]);
  EXPECT_FALSE(t.session.areas().area(1).exclusive());
  t.session.areas().closeAll();
  EXPECT_DOUBLE_EQ(t.rows("as", {"B_P_I"})[0].at("B_P_I").num(), 0) << "the month was reset";
  EXPECT_TRUE(testing::indexesConsistent(t, "as"));
}

// Records of a table file: live ones and all (deleted included).
std::pair<uint32_t, uint32_t> counts(const std::string& file) {
  // A table that cannot be opened counts as {0, 0}, the same as an empty one. Where that
  // difference matters, the caller has to open the table itself, as the rescue test does for d1.
  rt::table::WorkArea a;
  if (!a.open(file).ok()) return {0, 0};
  uint32_t live = 0;
  for ((void)a.goTop(); !a.eof(); (void)a.skip(1)) ++live;
  return {live, a.lastRec()};
}

TEST(Rescue, ATablesRebuildFollowsItsNameAndDirectory) {
  struct Case {
    const char* table;   // system name
    uint32_t live, all;  // records afterwards (two were written, one deleted)
  };
  // The length rule counts the extension: "t.dbf" has 5 characters and is skipped, "d1.dbf" has 6
  // and goes on to the check for D1 to D4.
  const Case cases[] = {
      {"14\\03\\kon", 1, 1},   // rebuilt: the deleted record is gone
      {"14\\03\\ab-c", 1, 2},  // a "-" in the name: left alone
      {"14\\03\\a_b", 1, 2},   // a "_": left alone
      {"14\\03\\t", 1, 2},     // "t.dbf" is too short a name
      {"14\\03\\d1", 0, 0},    // an old working table: recreated empty
      {"rob\\tab", 0, 0},      // station files keep no records
  };
  Tree t;
  Messages messages{t.session};
  ASSERT_TRUE(t.session.fs().makeDirs(t.dir.file("14/03")).ok());
  ASSERT_TRUE(t.session.fs().makeDirs(t.dir.file("rob")).ok());
  for (const Case& c : cases) {
    ASSERT_TRUE(TWORZ(t.session, std::string(c.table) + ",NAZWA,C,10,0")) << c.table;
    rt::table::WorkArea a;
    ASSERT_TRUE(
        a.open(t.file(std::string(c.table) + ".dbf"), {}, rt::table::Share::kExclusive).ok());
    for (const char* n : {"first", "second"}) {
      ASSERT_TRUE(a.appendBlank().ok());
      ASSERT_TRUE(a.put("NAZWA", C(n)).ok());
    }
    // The area still stands on the record appended last, so "second" is the one marked deleted.
    ASSERT_TRUE(a.deleteRecord().ok());
    // ODSWIEZ opens each table exclusively in an area of its own, so this one must be closed
    // first.
    ASSERT_TRUE(a.close().ok());
  }
  EXPECT_TRUE(ODSWIEZ(t.session, "14\\03")) << ::testing::PrintToString(messages.shown);
  EXPECT_TRUE(ODSWIEZ(t.session, "rob")) << ::testing::PrintToString(messages.shown);
  for (const Case& c : cases)
    EXPECT_EQ(counts(t.file(std::string(c.table) + ".dbf")), std::make_pair(c.live, c.all))
        << c.table;
  rt::table::WorkArea d1;
  ASSERT_TRUE(d1.open(t.file("14\\03\\d1.dbf")).ok());
  // d1 was created above with the single field NAZWA; 24 fields show that it was replaced by the
  // old working table's structure and not rebuilt from its own.
  EXPECT_EQ(d1.fieldCount(), 24);
  EXPECT_EQ(d1.field(23).name, "CENA_N");
  EXPECT_TRUE(t.term.contains("Rekonstrukcja zbioru rob\\tab.DBF"));
  EXPECT_FALSE(rt::io::Fs::real().exists(t.dir.file("xxx.dbf")));
}

TEST(Rescue, RebuildsThePeriodsTablesAndReindexesThem) {
  Tree t;
  Messages messages{t.session};
  t.period();
  t.put("zo", {{{"ODB", C("A")}}, {{"ODB", C("B")}}});
  {
    rt::table::WorkArea a;
    ASSERT_TRUE(a.open(t.file("14\\03\\zo.dbf"), {}, rt::table::Share::kExclusive).ok());
    ASSERT_TRUE(a.goTo(1).ok());
    // Marks the record of "A" deleted but leaves it in the file, so that only a real rebuild can
    // bring the record count down to 1.
    ASSERT_TRUE(a.deleteRecord().ok());
    ASSERT_TRUE(a.close().ok());
  }
  ASSERT_TRUE(RATUNEK(t.session)) << ::testing::PrintToString(messages.shown);
  EXPECT_NE(std::find(messages.standing.begin(), messages.standing.end(), "NIE WOLNO PRZERWAC"),
            messages.standing.end());
  t.session.areas().closeAll();
  ASSERT_EQ(t.rows("zo", {"ODB"}).size(), 1u);
  rt::table::WorkArea zo;
  ASSERT_TRUE(zo.open(t.file("14\\03\\zo.dbf")).ok());
  EXPECT_EQ(zo.lastRec(), 1u) << "the deleted record is gone for good";
  (void)zo.close();
  for (const auto& table : testing::periodTables())
    EXPECT_TRUE(testing::indexesConsistent(t, table)) << table;

  // With an archive directory set, RATUNEK refuses before it writes "KONIEC.TXT" or touches the
  // company table.
  t.session.vars().set(shell::HH_ARC, "ARC\\1403");
  EXPECT_FALSE(RATUNEK(t.session));
  EXPECT_TRUE(messages.has("Praca w archiwum - blokada"));
}

// A table whose header says more records than it holds: the rescue start
// offers to mend it, keeps the original, and rebuilds it with every whole
// record.
TEST(Rescue, ADamagedTableIsMendedWithTheOperatorsConsent) {
  Tree t;
  Messages messages{t.session};
  t.period();
  t.put("zo", {{{"ODB", C("A")}}, {{"ODB", C("B")}}});
  const std::string zo = t.file("14\\03\\zo.dbf");
  {
    std::string bytes = testing::slurp(zo);
    // Byte 4 is the lowest byte of the little-endian record count in a DBF header: it now claims 7
    // records where the file holds 2.
    bytes[4] = 7;  // the record count
    testing::spit(zo, bytes);
  }
  t.term.pushWait(5);  // past the "NIE WOLNO PRZERWAC" pause
  t.term.pushKey('T');
  ASSERT_TRUE(RATUNEK(t.session)) << ::testing::PrintToString(messages.shown);
  t.session.areas().closeAll();
  const auto rows = t.rows("zo", {"ODB"});
  ASSERT_EQ(rows.size(), 2u);
  // Character fields are padded with spaces to their width, here 8.
  EXPECT_EQ(rows[1].at("ODB").text(), "B       ");
  EXPECT_TRUE(t.session.fs().exists(zo + ".bak"));
  EXPECT_NE(testing::slurp(t.dir.file("bledy.txt")).find("Naprawiono 14\\03\\zo.dbf"),
            std::string::npos);
}

}  // namespace
}  // namespace store
