// Re-indexing a period: after an unclean exit every index agrees with its
// table; refusal while another station works; the unclosed-month warning;
// the search for a period with a stock table; the batch table's packing
// day; the month closing's rebuilding of party balances; a register that
// cannot be opened; the scratch clean-up.
#include "store/reindex.h"

#include <gtest/gtest.h>

#include "rt/core/xtext.h"
#include "store/reindex_steps.h"
#include "store/reindex_testing.h"
#include "store/station.h"

namespace store {
namespace {

using testing::indexesConsistent;
using testing::Messages;
using testing::Row;
using testing::Tree;

// Drives INIT_NTX and its separate steps over a small hand-made month and checks the tables,
// indexes, messages and leftover files. smallMonth() lays down the data, and a test then adds its
// own disturbance, such as stale indexes, a second station, a trace file or a failing write.
// INIT_NTX needs the company table exclusively, so it is preceded by holdCompany() or by IN_NET
// where it is meant to succeed. Areas are closed before index checks, and the Messages object
// collects what the user would have been shown.
rt::Value C(const char* s) { return rt::Value(std::string(s)); }
rt::Value N(double x) { return rt::Value(x); }
rt::Value D(int y, int m, int d) { return rt::Value(rt::Date::fromYmd(y, m, d)); }

// A small month: stock, parties, documents with their lines, settlement
// items, kinds and an account, some with the leading blanks and order of
// hand-made data.
void smallMonth(Tree& t) {
  // The period has to exist before rows can be put into its tables.
  t.period();
  // Several tests lean on these values: the blanks before B200 have to be trimmed, and the REZERWA
  // of 3 has to be back at 0 after re-indexing.
  t.put("as", {{{"MAG", C("1")}, {"INDEKS", C("  B200")}, {"NAZWA", C("Mleko")}, {"B_BO_I", N(5)}},
               {{"MAG", C("1")}, {"INDEKS", C("A100")}, {"NAZWA", C("Chleb")}, {"REZERWA", N(3)}},
               {{"MAG", C("2")}, {"INDEKS", C("A100")}, {"NAZWA", C("Chleb")}}});
  t.put("zo", {{{"ODB", C("  KOWAL")}, {"NODB", C("Kowalski")}, {"REGON", C("1234567890")}},
               {{"ODB", C("ABC")}, {"NODB", C("Abc sp. z o.o.")}}});
  t.put("zd", {{{"ODB", C("HURT")}, {"NODB", C("Hurtownia")}}});
  // The numbers are entered in descending order, so the physical order differs from the key order
  // and an index that merely followed the records would be wrong.
  t.put("dowod",
        {{{"RD", C("FV ")}, {"NRD", C("       2")}, {"DATA", D(2014, 3, 4)}},
         {{"RD", C("FV ")}, {"NRD", C("       1")}, {"DATA", D(2014, 3, 3)}},
         {{"RD", C("PZ ")}, {"NRD", C("       1")}, {"DATA", D(2014, 3, 3)}, {"R_P", C("P")}}});
  t.put("dow", {{{"RD", C("FV ")},
                 {"NRD", C("       2")},
                 {"LP", C("  1")},
                 {"MAG", C("1")},
                 {"INDEKS", C("A100")},
                 {"DATA", D(2014, 3, 4)},
                 {"R_P", C("R")}},
                {{"RD", C("PZ ")},
                 {"NRD", C("       1")},
                 {"LP", C("  1")},
                 {"MAG", C("1")},
                 {"INDEKS", C("B200")},
                 {"DATA", D(2014, 3, 3)},
                 {"R_P", C("P")}}});
  // The party is written without blanks here but as "  KOWAL" in "zo", so the two match only after
  // the register's key has been trimmed.
  t.put("fa_n", {{{"RD", C("FV ")},
                  {"NRD", C("       2")},
                  {"KTO", C("O")},
                  {"ODB", C("KOWAL")},
                  {"OBWN", N(123.45)},
                  {"DATA", D(2014, 3, 4)}}});
  t.put("slow", {{{"RD", C("FV ")}, {"OPIS", C("FAKTURA")}}, {{"RD", C(" PZ")}}});
}

// Covers the whole start-up path: IN_NET finds the unclean exit and sets INDEKSOWAC, then INIT_NTX
// rebuilds the period.
TEST(Reindex, AfterAnUncleanExitTheNextStartRebuildsEveryIndexToMatchItsTable) {
  Tree t;
  Messages messages{t.session};
  smallMonth(t);
  // Stale indexes as a crashed station leaves them: built, then records
  // added behind their back.
  t.openIndexed("as");
  t.session.areas().closeAll();
  // put() adds to the records already there, so this is record 4 and the blank one below is record
  // 5, the number expected in the log.
  t.put("as", {{{"MAG", C("1")}, {"INDEKS", C("0001")}, {"NAZWA", C("Dodany")}}});
  // And the blank record of an append whose fields were never written.
  t.put("as", {{}});
  rt::table::WorkArea firma;
  ASSERT_TRUE(firma.open(t.dir.file("firma.dbf"), {}, rt::table::Share::kExclusive).ok());
  ASSERT_TRUE(firma.put("ST", rt::Value("?1" + std::string(28, '0'))).ok());
  // The exclusive hold on the company table is given up before IN_NET, which has to use that table
  // itself.
  ASSERT_TRUE(firma.close().ok());
  // Checks the premise: if the indexes still agreed here, their agreement after re-indexing would
  // prove nothing.
  ASSERT_FALSE(indexesConsistent(t, "as"));

  // This station must come out as the first one, since re-indexing is the first station's task.
  ASSERT_EQ(IN_NET(t.session, 1), 1);
  ASSERT_TRUE(t.session.vars()[shell::INDEKSOWAC]);
  ASSERT_TRUE(INIT_NTX(t.session)) << ::testing::PrintToString(messages.shown);
  EXPECT_TRUE(t.session.vars()[shell::BYLO_INDEKSOWANIE]);
  t.session.areas().closeAll();
  for (const auto& table : testing::periodTables())
    EXPECT_TRUE(indexesConsistent(t, table)) << table;
  // Keys lose their leading blanks before they are indexed.
  const auto stock = t.rows("as", {"INDEKS", "REZERWA"});
  // Three records of smallMonth() and the added one remain of five.
  ASSERT_EQ(stock.size(), 4u);
  // The trimmed key is padded again to the field's eight characters.
  EXPECT_EQ(stock[0].at("INDEKS").text(), "B200    ");
  EXPECT_EQ(stock[1].at("REZERWA").num(), 0);
  EXPECT_EQ(t.rows("zo", {"ODB"})[0].at("ODB").text(), "KOWAL   ");
  // The blank record is gone from every order and named in the log.
  EXPECT_NE(
      testing::slurp(t.dir.file("bledy.txt")).find("Usunieto puste kartoteki w as.dbf, rekordy: 5"),
      std::string::npos)
      << testing::slurp(t.dir.file("bledy.txt"));
}

// Has both an index and scratch files ready to be deleted, to show that the refusal comes before
// any of the deleting steps.
TEST(Reindex, IsRefusedWhileAnotherStationWorksAndDeletesNothing) {
  Tree t;
  smallMonth(t);
  t.openIndexed("as");
  t.session.areas().closeAll();
  (void)t.session.fs().makeDirs(t.dir.file("rob"));
  testing::spit(t.dir.file("rob/d02.dbf"), "another station's working table");
  testing::spit(t.dir.file("rob/wydruk02.prn"), "print");
  testing::spit(t.dir.file("xxx"), "scratch");
  const std::string as_ntx = t.file("14\\03\\as.ntx");
  // Makes sure that the index was there beforehand, so that its presence afterwards means it was
  // spared.
  ASSERT_TRUE(t.session.fs().exists(as_ntx));

  // The other station stays at work until the end of the test. While it does, the company table
  // cannot be held exclusively, and INIT_NTX gives up.
  testing::OtherStation other(t.dir);
  Messages messages{t.session};
  EXPECT_FALSE(INIT_NTX(t.session));
  EXPECT_TRUE(messages.has("Wszyscy musza wyjsc z programu"));
  for (const std::string& kept :
       {as_ntx, t.dir.file("rob/d02.dbf"), t.dir.file("rob/wydruk02.prn"), t.dir.file("xxx")})
    EXPECT_TRUE(t.session.fs().exists(kept)) << kept;
}

// A re-indexing killed half way leaves its trace: the next first station
// re-indexes again even when started with "cd", and a finished
// re-indexing takes the trace away.
TEST(Reindex, ARunCutShortIsDoneAgainAtTheNextStart) {
  Tree t;
  Messages messages{t.session};
  smallMonth(t);
  t.openIndexed("as");
  t.session.areas().closeAll();
  // The mere presence of this file stands for a run that was cut short. A finished run removes it.
  testing::spit(t.dir.file(kReindexTrace), "17.03.2014 09:05:30\r\n");
  // With this start argument the first station would otherwise skip re-indexing, so INDEKSOWAC
  // below can only come from the trace.
  t.session.vars().set(shell::WWW, rt::Value("CD"));
  ASSERT_EQ(IN_NET(t.session, 1), 1);
  EXPECT_TRUE(t.session.vars()[shell::INDEKSOWAC]);
  EXPECT_TRUE(t.term.contains("Indeksowanie przerwane - indeksuje ponownie"))
      << t.term.screenText();
  ASSERT_TRUE(INIT_NTX(t.session)) << ::testing::PrintToString(messages.shown);
  // If the trace stayed behind, every later start would be forced to re-index again.
  EXPECT_FALSE(t.session.fs().exists(t.dir.file(kReindexTrace)));
}

TEST(Reindex, UnclosedMonthIsShownAndReindexingGoesOnAfterTenSeconds) {
  Tree t;
  Messages messages{t.session};
  smallMonth(t);
  (void)t.session.fs().makeDirs(t.dir.file("zamknij"));
  // The year and month shown on the screen come from the file name: R2014M03 becomes "Rok 2014
  // miesiac 03".
  testing::spit(t.dir.file("zamknij/R2014M03.TXT"), "");
  // Time is taken from the terminal's own clock, which the waiting step moves on, so the ten
  // seconds are measured there.
  const double before = t.term.now();
  EXPECT_TRUE(reindex::warnUnclosedMonths(t.session));
  EXPECT_TRUE(t.term.contains("MASZ ZLE ZAMKNIETY MIESIAC"));
  EXPECT_EQ(t.term.text(8, 19, 20), "Rok 2014  miesiac 03");
  EXPECT_TRUE(t.term.contains("Zmien biezacy okres i jeszcze raz zamknij"));
  EXPECT_TRUE(t.term.attrAt(5, 10).blink);
  EXPECT_EQ(t.term.bells(), 3);
  EXPECT_GE(t.term.now() - before, 10);

  // The warning informs but does not block: with the same file still in place, re-indexing must
  // succeed.
  t.holdCompany();
  EXPECT_TRUE(INIT_NTX(t.session)) << ::testing::PrintToString(messages.shown);
  // The month closing's re-indexing does not warn.
  const int bells = t.term.bells();
  t.session.vars().set(shell::KOREKTA__AS, false);
  t.holdCompany();
  EXPECT_TRUE(INIT_NTX(t.session, "BEZ_INIT_DBF"));
  EXPECT_EQ(t.term.bells(), bells);
}

// The search tries the current month first and then goes backwards from it. A period later than
// today, such as 05.14, is therefore never chosen by going forward.
TEST(Reindex, PeriodWithoutStockTableMovesToTheCurrentOrTheNewestEarlierMonth) {
  struct Case {
    const char* bmr;
    std::vector<const char*> dirs;
    const char* hh;
    const char* new_bmr;
  };
  // Today is 17.03.2014.
  for (const Case& c : {Case{"05.14", {"14\\03", "14\\01"}, "14\\03", "03.14"},
                        Case{"05.14", {"14\\01", "13\\12", "12\\11"}, "14\\01", "01.14"},
                        Case{"11.14", {"13\\12", "12\\06"}, "13\\12", "12.13"},
                        Case{"05.14", {}, "14\\05", "05.14"}}) {
    Tree t(17, c.bmr);
    Messages messages{t.session};
    for (const char* d : c.dirs) t.period(d);
    // HH has to agree with BMR at the outset, because the step changes the two together or not at
    // all.
    t.session.vars().set(shell::HH, reindex::periodDirOf(c.bmr));
    // The new BMR is written into the company table in area 1, so that table must be open.
    t.holdCompany();
    reindex::findPeriod(t.session);
    EXPECT_EQ(t.session.vars()[shell::HH], c.hh) << c.bmr;
    (void)t.session.areas().area(1).goTop();
    // The period must change in the table as well as in the session, or the next start would go
    // back to the old month.
    EXPECT_EQ(t.session.areas().area(1).get("BMR")->text(), c.new_bmr);
  }
}

// Packing takes place on days 2 and 3 without being asked, and on day 4 only when PACK20.TXT asks
// for it.
TEST(Reindex, BatchTableIsPackedOnTheSecondOfTheMonthButNotOnTheFourth) {
  for (auto [day, marker, packed] :
       {std::tuple{2, false, true}, {3, false, true}, {4, false, false}, {4, true, true}}) {
    Tree t(day);
    Messages messages{t.session};
    smallMonth(t);
    testing::spit(t.dir.file("PARTIA20.TXT"), "");
    if (marker) testing::spit(t.dir.file("PACK20.TXT"), "");
    ASSERT_TRUE(createTable(t.session, "partia20"));
    // The second record has a blank warehouse and is the one that packing should drop.
    t.put("partia20", {{{"MAG", C("1")}, {"INDEKS", C("A100")}, {"PARTIA", C("P1")}},
                       {{"MAG", C(" ")}, {"INDEKS", C("A100")}, {"PARTIA", C("P2")}}});
    t.holdCompany();
    ASSERT_TRUE(INIT_NTX(t.session)) << ::testing::PrintToString(messages.shown);
    t.session.areas().closeAll();
    rt::table::WorkArea a;
    ASSERT_TRUE(a.open(t.dir.file("partia20.dbf")).ok());
    // lastRec() counts deleted records too, so 1 means that the record was physically removed and
    // not just marked.
    EXPECT_EQ(a.lastRec(), packed ? 1u : 2u) << "day " << day;
    // The name pack20.tx turns up only where PACK20.TXT was given, as the sign that the request
    // was dealt with.
    EXPECT_EQ(t.session.fs().exists(t.dir.file("pack20.tx")), marker);
    EXPECT_TRUE(indexesConsistent(t, "partia20"));
  }
}

// Turnover is computed afresh from the items, so whatever the registers held before must not show
// in the result.
TEST(Reindex, MonthClosingRebuildsPartyTurnoverFromTheSettlementItems) {
  Tree t;
  Messages messages{t.session};
  smallMonth(t);
  // STARY has amounts but no items, which makes it the check that old turnover is zeroed first.
  t.put("zo", {{{"ODB", C("STARY")}, {"OBWN", N(999)}, {"OBMA", N(5)}}});
  // Of these five items three must go: 0.004, which rounds to nothing, KTO "X", which belongs to
  // no register, and the one without a party code. Together with the item of smallMonth() three
  // remain: 2, 3 and 1.
  t.put("fa_n", {{{"RD", C("FV ")},
                  {"NRD", C("       3")},
                  {"KTO", C("O")},
                  {"ODB", C("KOWAL")},
                  {"OBWN", N(10)},
                  {"KURS", N(4.1234)}},
                 {{"RD", C("FV ")},
                  {"NRD", C("       4")},
                  {"KTO", C("O")},
                  {"ODB", C("ABC")},
                  {"OBWN", N(0.004)},
                  {"OBMA", N(0)}},
                 {{"RD", C("PZ ")},
                  {"NRD", C("       1")},
                  {"KTO", C("D")},
                  {"ODB", C("NOWY")},
                  {"OBMA", N(50)}},
                 {{"RD", C("KP ")},
                  {"NRD", C("       9")},
                  {"KTO", C("X")},
                  {"ODB", C("KOWAL")},
                  {"OBWN", N(7)}},
                 {{"RD", C("KP ")}, {"NRD", C("      10")}, {"KTO", C("O")}, {"OBWN", N(7)}}});
  t.holdCompany();
  ASSERT_TRUE(INIT_NTX(t.session, "BEZ_INIT_DBF")) << ::testing::PrintToString(messages.shown);
  // An item of no register is not dropped silently: its kind and number are shown.
  EXPECT_TRUE(messages.has("Pomijam KP -       9"));
  t.session.areas().closeAll();

  auto balances = [&](const std::string& reg) {
    // Keyed by the trimmed party code, with OBWN first and OBMA second. If a code occurred twice,
    // the later record would replace the earlier.
    std::map<std::string, std::pair<double, double>> out;
    for (const auto& r : t.rows(reg, {"ODB", "OBWN", "OBMA"}))
      out[rt::trimRight(r.at("ODB").text())] = {r.at("OBWN").num(), r.at("OBMA").num()};
    return out;
  };
  const auto zo = balances("zo");
  // The item with a rate is converted and rounded to two decimals, 10 * 4.1234 = 41.234, so 41.23.
  // The item without one counts at its face value of 123.45.
  EXPECT_DOUBLE_EQ(zo.at("KOWAL").first, 123.45 + 41.23);  // 10 at 4.1234
  EXPECT_DOUBLE_EQ(zo.at("ABC").first, 0);
  EXPECT_EQ(zo.at("STARY"), std::make_pair(0.0, 0.0));
  const auto zd = balances("zd");
  // The ASSERT comes before at(), which would throw for a missing party.
  ASSERT_TRUE(zd.count("NOWY")) << "a party missing from its register is added";
  EXPECT_DOUBLE_EQ(zd.at("NOWY").second, 50);
  // Zero, code-less and register-less items are gone.
  const auto items = t.rows("fa_n", {"NRD"});
  ASSERT_EQ(items.size(), 3u);
  for (const auto& r : items)
    EXPECT_TRUE(rt::trimAll(r.at("NRD").text()) == "2" || rt::trimAll(r.at("NRD").text()) == "3" ||
                rt::trimAll(r.at("NRD").text()) == "1");
  // Deleting items and adding a party both change indexed tables, so the indexes of the two are
  // compared again.
  EXPECT_TRUE(indexesConsistent(t, "fa_n"));
  EXPECT_TRUE(indexesConsistent(t, "zd"));
}

TEST(Reindex, APartyRegisterThatCannotBeOpenedIsSkipped) {
  Tree t;
  Messages messages{t.session};
  smallMonth(t);
  // Plain text in place of the table makes the open fail on its contents, although the file
  // exists.
  testing::spit(t.file("14\\03\\zd.dbf"), "not a table at all");
  // Opening the period afterwards is another step, which does refuse it.
  reindexHooks(t.session).INIT_DBF = [](shell::Session&) { return true; };
  t.holdCompany();
  ASSERT_TRUE(INIT_NTX(t.session)) << ::testing::PrintToString(messages.shown);
  t.session.areas().closeAll();
  // The damaged table must not stop the work on the ones around it, so the other registers and the
  // document tables are all expected to be indexed.
  for (const char* table : {"zo", "zp", "zf", "dow", "dowod", "fa_n", "pk"})
    EXPECT_TRUE(indexesConsistent(t, table)) << table;
  // The unreadable file is left byte for byte as it was, so its contents can still be looked at.
  EXPECT_EQ(testing::slurp(t.file("14\\03\\zd.dbf")), "not a table at all");
}

// Document numbers kept from before a kinds table was rebuilt are carried
// over; when a write fails, the number stays as it was and the old table
// is kept for the next re-indexing, with the reason told.
TEST(Reindex, OldKindNumbersAreCarriedOverOrKeptForTheNextRun) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    // Declared before the tree, which keeps a pointer to it, so that it is destroyed after the
    // tree.
    rt::io::FaultFs fault{rt::io::Fs::real()};
    Tree t(17, "03.14", &fault);
    Messages messages{t.session};
    smallMonth(t);
    if (!t.session.paths().exists(tablePath(t.session, "slow_old") + ".dbf")) {
      ASSERT_TRUE(createTable(t.session, "slow_old"));
    }
    // The kinds table holds FV without a number, so 41 can only have come from this old table.
    t.put("slow_old", {{{"RD", C("FV ")}, {"NRD", N(41)}}});
    const std::string old = t.file(tablePath(t.session, "slow_old") + ".dbf");
    // Once the old numbers are being read, the kinds table refuses.
    bool slow_read = false;
    // The previous hook is kept and called from the new one, otherwise `messages` would no longer
    // receive the texts checked at the end.
    auto shown = storeHooks(t.session).message;
    storeHooks(t.session).message = [&, shown](shell::Session& s, std::string_view text,
                                               double seconds) {
      // The flag is set by the message announcing this step and stays set. Earlier writes to the
      // kinds table therefore succeed, and only the carrying over meets the fault.
      slow_read |= text == "Sprawdzam nrd w slow";
      shown(s, text, seconds);
    };
    if (fail)
      fault.on_write = [&](const std::string& p, int) {
        // The ending "slow.dbf" does not match "slow_old.dbf", so the old table can still be
        // written.
        return slow_read && p.ends_with("slow.dbf") ? rt::Status::Io("Input/output error")
                                                    : rt::Status::Ok();
      };
    (void)INIT_NTX(t.session);
    // The fault is lifted before the results are read back, so it can affect only the run itself.
    fault.on_write = nullptr;
    // Starts at a value that neither case expects, so a missing FV record fails the test.
    double fv = -1;
    for (const Row& r : t.rows("slow", {"RD", "NRD"}))
      if (rt::trimAll(r.at("RD").text()) == "FV") fv = r.at("NRD").num();
    EXPECT_EQ(fv, fail ? 0 : 41);
    // The old table goes only after its numbers have been carried over. After a failed write it is
    // the only place left that holds the 41.
    EXPECT_EQ(t.session.fs().exists(old), fail);
    bool told = false;
    // The text must begin with the notice of the failed write and also contain the system's
    // reason.
    for (const std::string& m : messages.shown)
      told |= m.rfind("Zapis nie wykonany: ", 0) == 0 && m.find("Input/output error") != m.npos;
    EXPECT_EQ(told, fail) << ::testing::PrintToString(messages.shown);
  }
}

TEST(Reindex, ScratchCleanUpTakesOnlyTheProgramsOwnFiles) {
  Tree t;
  (void)t.session.fs().makeDirs(t.dir.file("rob"));
  // The names include near misses: "strukt07" is one of the program's own and has to go, while
  // "strukt7" differs by one digit and has to stay.
  for (const char* f : {"sklad", "backup", "xxx", "ass", "strukt07", "zoo", "strukt7", "notatki"})
    testing::spit(t.dir.file(f), "x");
  // In "rob" the station's table and index go, but the print file stays.
  for (const char* f : {"rob/d01.dbf", "rob/d01.ntx", "rob/wydruk01.prn"})
    testing::spit(t.dir.file(f), "x");
  reindex::cleanScratch(t.session);
  for (const char* f : {"sklad", "backup", "strukt7", "notatki", "rob/wydruk01.prn"})
    EXPECT_TRUE(t.session.fs().exists(t.dir.file(f))) << f;
  for (const char* f : {"xxx", "ass", "strukt07", "zoo", "rob/d01.dbf", "rob/d01.ntx"})
    EXPECT_FALSE(t.session.fs().exists(t.dir.file(f))) << f;
}

}  // namespace
}  // namespace store
