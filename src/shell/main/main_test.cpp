/*
 * Runs the start, the main menu and the exit on temporary directories and compares what is left on
 * the disk and the screen. The Start fixture replaces hooks with recorders that write their names
 * into calls, while the tables are still opened for real. Tests with a table of cases call fresh()
 * for each row, then prepare files, rights or keys, and only then start the program. Parameter
 * files are read back by a separate reader and the company record through a work area of its own,
 * so the checks do not rest on the session that ran. The argument rows and the period prompt are
 * tested without the fixture.
 */
#include "shell/main/main.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "rt/table/mem.h"
#include "rt/table/workarea.h"
#include "shell/base/globals.h"
#include "shell/base/hooks.h"
#include "shell/base/params.h"
#include "shell/base/shell_testing.h"
#include "shell/main/startup_hooks.h"
#include "store/firma.h"
#include "store/init_dbf.h"
#include "store/station.h"

namespace shell {
namespace {

using rt::term::K_DOWN;
using rt::term::K_ENTER;
using rt::term::K_ESC;
using rt::term::K_F6;
using rt::term::K_INS;
using rt::term::K_UP;

// A program start on a temporary directory whose other parts are recorded:
// every step hook notes its name (the tables are still opened for real).
struct Start : ::testing::Test {
  // Held by pointer so that fresh() can swap the whole session and its directory. The hooks
  // capture the fixture and not the session, so they follow the swap.
  std::unique_ptr<testing::TempSession> t = std::make_unique<testing::TempSession>();
  std::vector<std::string> calls;
  std::string screen_in_menu;  // the screen when a menu routine ran
  bool ratunek = false;
  bool arc_ok = true;
  // Extra work for a case, done inside a menu routine; may be empty.
  std::function<void(Session&)> in_menu;

  // Runs once by the framework and again from fresh(), so it must set up everything from t alone.
  void SetUp() override {
    // The guard directory lies inside the case's own directory, which keeps one case's guard apart
    // from another's.
    setenv("SKLAD_GUARD_DIR", (t->dir / "guard").c_str(), 1);
    fillServices(*t->s);
    StartupHooks& h = startupHooks(*t->s);
    // Copied before the hook is replaced, otherwise the recorder would call itself. INIT_NTX uses
    // the same copy: the tables open alike, and only the recorded name tells which way was chosen.
    const StartupHooks::Step init_dbf = h.INIT_DBF;
    h.INIT_DBF = [this, init_dbf](Session& s) {
      calls.push_back("INIT_DBF");
      return init_dbf(s);
    };
    h.INIT_NTX = [this, init_dbf](Session& s) {
      calls.push_back("INIT_NTX");
      return init_dbf(s);
    };
    h.RATUNEK = [this](Session&) {
      calls.push_back("RATUNEK");
      return ratunek;
    };
    h.ARC_DBF = [this](Session&, std::string_view arg) {
      // The argument is part of the record, so a check for "ARC_DBF 1" covers both the call and
      // what it was given.
      calls.push_back("ARC_DBF " + std::string(arg));
      return arc_ok;
    };
    h.ARC_DBF_built = true;
    // The company editor and the log-in have screens of their own.
    h.ED_FIRMY = [](Session&) { return true; };
    h.ZMIANAOPERATORA = [](Session&) { return true; };
    // Makes one recorder for each menu routine. The screen is taken before in_menu runs, so it
    // still shows the main menu and nothing that the case draws or changes.
    auto menu = [this](const char* name) {
      return [this, name](Session& s) {
        calls.push_back(name);
        screen_in_menu = t->term.screenText();
        if (in_menu) in_menu(s);
        return true;
      };
    };
    h.ASORTYMENT = menu("ASORTYMENT");
    h.KONTRAHENCI = menu("KONTRAHENCI");
    h.DOWODY = menu("DOWODY");
    h.RAPORTY = menu("RAPORTY");
    h.SPECJALNE = menu("SPECJALNE");
  }
  // A new directory and recorder for the next case of a table.
  void fresh() {
    // arc_ok and ratunek are not reset here; a case that depends on them sets them itself. in_menu
    // is cleared, so it has to be assigned after this call.
    t = std::make_unique<testing::TempSession>();
    calls.clear();
    screen_in_menu.clear();
    in_menu = nullptr;
    SetUp();
  }

  int run(std::optional<std::string_view> arg) { return MAIN(*t->s, arg); }
  bool called(std::string_view name) const {
    return std::find(calls.begin(), calls.end(), name) != calls.end();
  }
  // The first menu routine that ran, or "" when none did. Later ones are not looked at.
  std::string menuCalled() const {
    for (const auto& c : calls)
      if (c == "ASORTYMENT" || c == "KONTRAHENCI" || c == "DOWODY" || c == "RAPORTY" ||
          c == "SPECJALNE")
        return c;
    return "";
  }
  // A field of the company record, read after the program ended.
  std::string firma(std::string_view field) {
    // An open or read that fails comes back as a marked text, so the comparison in the test fails
    // with the reason in view.
    rt::table::WorkArea a;
    if (!a.open((t->dir / "firma.dbf").string()).ok()) return "<no firma>";
    auto v = a.get(field);
    return v.ok() ? v->text() : "<no field>";
  }
  // Writes the parameter file through a session of its own on the same directory, so the session
  // under test can learn the values only by reading the file. A failed ASSERT leaves this helper,
  // not the test that called it.
  void saveParams(std::initializer_list<std::pair<const char*, rt::Value>> values) {
    testing::TempSession other;
    Session s({t->dir.string(), &other.term, nullptr, &other.clock});
    for (const auto& [n, v] : values) s.vars().assign(n, v);
    ASSERT_TRUE(saveParameters(s, kParamFile).ok());
  }
};

TEST(ShellMain, ArgumentRowsApplyByPrefix) {
  struct Case {
    std::optional<std::string_view> arg;
    std::string www;
    bool given, rescue, no_reindex, rebuild, period;
    int main_entry, first_entry;
    bool driver, keep_century;
  };
  // "13.14" names no month, so period stays false, yet its leading 1 still selects entry 4.
  // "05.14" is a period and also sets keep_century, while entry 3 stays.
  const Case cases[] = {
      {std::nullopt, "", false, false, false, false, false, 3, 0, false, false},
      {"cd", "CD", true, false, true, false, false, 3, 0, false, false},
      {"cdrom", "CD", true, false, true, false, false, 3, 0, false, false},
      {"CD", "CD", true, false, true, false, false, 3, 0, false, false},
      {"3", "3", true, false, false, true, false, 3, 0, false, false},
      {"10.14", "10.14", true, false, false, false, true, 4, 0, false, false},
      {"13.14", "13.14", true, false, false, false, false, 4, 0, false, false},
      {"999", "999", true, true, false, false, false, 3, 0, false, false},
      {"105", "105", true, false, false, false, false, 4, 5, false, false},
      {"210", "210", true, false, false, false, false, 5, 10, false, false},
      {" 1", " 1", true, false, false, false, false, 4, 0, false, false},
      {"kierowca_epson", "kierowca_epson", true, false, false, false, false, 3, 0, true, false},
      {"0", "0", true, false, false, false, false, 3, 0, false, true},
      {"05.14", "05.14", true, false, false, false, true, 3, 0, false, true},
  };
  for (const Case& c : cases) {
    const StartArgument a = parseArgument(c.arg);
    const std::string label(c.arg.value_or("<none>"));
    EXPECT_EQ(a.www, c.www) << label;
    EXPECT_EQ(a.given, c.given) << label;
    EXPECT_EQ(a.rescue, c.rescue) << label;
    EXPECT_EQ(a.no_reindex, c.no_reindex) << label;
    EXPECT_EQ(a.rebuild, c.rebuild) << label;
    EXPECT_EQ(a.period, c.period) << label;
    EXPECT_EQ(a.main_entry, c.main_entry) << label;
    EXPECT_EQ(a.first_menu_entry, c.first_entry) << label;
    EXPECT_EQ(a.driver, c.driver) << label;
    EXPECT_EQ(a.keep_century, c.keep_century) << label;
  }
}

// Each row is a whole run through MAIN. No menu key is pushed: the Enter that MAIN queues opens
// the highlighted entry, which is why first_menu follows from the argument alone.
TEST_F(Start, ArgumentsThatMatterFromStartToExit) {
  struct Case {
    std::optional<std::string_view> arg;
    const char* stock_table;  // a period directory given a stock table
    int code;
    const char* tables;  // the hook that opened the tables
    const char* first_menu;
    const char* bmr;
    const char* i3;
  };
  // "10.14" and "13.14" both open RAPORTY, but only the first is a real month with a stock table,
  // so only it moves BMR away from 03.14.
  const Case cases[] = {
      {std::nullopt, nullptr, 0, "INIT_NTX", "DOWODY", "03.14", "2"},
      {"cd", nullptr, 0, "INIT_DBF", "DOWODY", "03.14", "2"},
      {"3", nullptr, 0, "INIT_NTX", "DOWODY", "03.14", "3"},
      {"10.14", "14/10/as.dbf", 0, "INIT_DBF", "RAPORTY", "10.14", "2"},
      {"13.14", nullptr, 0, "INIT_DBF", "RAPORTY", "03.14", "2"},
      {"210", nullptr, 0, "INIT_DBF", "SPECJALNE", "03.14", "2"},
  };
  for (const Case& c : cases) {
    const std::string label(c.arg.value_or("<none>"));
    fresh();
    if (c.stock_table) {
      // The period's tables, as the closing of the month before leaves them.
      Session other({t->dir.string(), &t->term, nullptr, &t->clock});
      // "14/10/as.dbf" is cut into "14" and "10", which gives HH the value "14\10".
      other.vars().set(HH, std::string(c.stock_table).substr(0, 2) + "\\" +
                               std::string(c.stock_table).substr(3, 2));
      ASSERT_TRUE(store::preparePeriod(other)) << label;
    }
    // With a saved file present the run takes the path of a later start and not that of a first
    // one.
    saveParams({{"J_SPZ", rt::Value("G")}});
    std::string first_screen;
    t->term.pushAction([&] { first_screen = t->term.screenText(); });
    int special_entry = 0;
    // Read while the routine runs, which is when the routine itself would use it.
    in_menu = [&](Session& s) { special_entry = static_cast<int>(s.vars()[K_SPECJALNE]); };

    EXPECT_EQ(run(c.arg), c.code) << label;
    EXPECT_TRUE(called(c.tables)) << label;
    EXPECT_EQ(menuCalled(), c.first_menu) << label;
    // The prompt has to be on the first screen exactly when there is no argument.
    EXPECT_EQ(first_screen.find("Wybierz miesiac.rok") != std::string::npos, !c.arg) << label;
    EXPECT_EQ(firma("BMR"), c.bmr) << label;
    EXPECT_EQ(firma("ST").substr(0, 1), "0") << label << ": the station is released";
    const auto mem = testing::readMemIndependently(t->dir / "parametr.mem");
    // The reader gives the type, a tab and the value, so a J_I3 of 2 reads "C\t2".
    EXPECT_EQ(mem.at("J_I3"), std::string("C\t") + c.i3) << label;
    // Both files must hold the same variables with the same values at the end of a run.
    EXPECT_EQ(mem, testing::readMemIndependently(t->dir / "parametr.txt")) << label;
    if (c.arg && *c.arg == "210") {
      EXPECT_EQ(special_entry, 10);
    }
  }
}

// No parameter file is written beforehand, so loadParameters() takes the branch that saves the
// defaults.
TEST_F(Start, FirstStartInAnEmptyDirectoryWritesTheDefaults) {
  EXPECT_EQ(run(std::nullopt), 0);
  const auto mem = testing::readMemIndependently(t->dir / "parametr.mem");
  ASSERT_FALSE(mem.empty());
  EXPECT_EQ(mem, testing::readMemIndependently(t->dir / "parametr.txt"));
  // T is in the file because J_PKWIU is set before the first save; J_ZAOKRAGL below is forced only
  // after the saves and so keeps its T there.
  EXPECT_EQ(mem.at("J_PKWIU"), "C\tT");
  EXPECT_EQ(mem.at("J_VAT"), "C\t23");
  EXPECT_EQ(mem.at("J_PTUD"), "C\t 5");
  EXPECT_EQ(mem.at("J_PTUZ"), "C\tZW");
  EXPECT_EQ(mem.at("J_DF_NAZWA"), "C\tDF-300  ");
  EXPECT_EQ(mem.at("J_MAG_GLOW"), "C\t1");
  // N also means that the exit of this run tries no backup.
  EXPECT_EQ(mem.at("J_KOPIOWAC"), "C\tN");
  // The run-only values are not what was saved.
  EXPECT_EQ(mem.at("J_ZAOKRAGL"), "C\tT");
  EXPECT_TRUE(t->exists("rob/d01.dbf"));
}

TEST_F(Start, RescueRefusedEndsBeforeAnyStation) {
  ratunek = false;
  EXPECT_EQ(run("999"), 1);
  // The whole list is compared: no table hook, menu or backup may have run after the refusal.
  EXPECT_EQ(calls, std::vector<std::string>{"RATUNEK"});
  EXPECT_FALSE(t->exists("firma.dbf"));
}

// Each row saves a few parameters, runs the program and reads the file again. A value can differ
// between the run and the file, so the file is checked after the end and M_SPZ from inside a menu.
TEST_F(Start, ParametersAreNormalisedAndSavedAtStart) {
  struct Case {
    std::vector<std::pair<const char*, rt::Value>> file;
    const char* arg;
    std::vector<std::pair<const char*, const char*>> want;  // in the saved file
  };
  // A "22" or "--" in J_PTUA renews the rates, so the second rate goes from "22" to " 8" in the
  // first row. With "18" in J_PTUA the same "22" stays. The ORHMET row shows J_I3 left at 2
  // although the argument is "3".
  const Case cases[] = {
      {{{"J_PTUA", rt::Value("22")}, {"J_PTUB", rt::Value("22")}, {"J_PTUZ", rt::Value("XX")}},
       "cd",
       {{"J_PTUA", "23"},
        {"J_PTUB", " 8"},
        {"J_PTUC", " 0"},
        {"J_PTUD", " 5"},
        {"J_PTUE", " 0"},
        {"J_PTUF", " 0"},
        {"J_PTUZ", "ZW"}}},
      {{{"J_PTUA", rt::Value("--")}}, "cd", {{"J_PTUA", "23"}}},
      {{{"J_PTUA", rt::Value("18")}, {"J_PTUB", rt::Value("22")}},
       "cd",
       {{"J_PTUA", "18"}, {"J_PTUB", "22"}}},
      {{{"J_DF_NAZWA", rt::Value("ORHMET  ")}}, "3", {{"J_I3", "2"}}},
      {{{"J_PKWIU", rt::Value("N")}, {"J_SPZ", rt::Value("P")}},
       "cd",
       {{"J_PKWIU", "N"}, {"J_SPZ", "P"}}},  // forced for the run, kept in the file
  };
  for (const Case& c : cases) {
    fresh();
    {
      // The inner block ends this session before the program starts on the same directory.
      Session s({t->dir.string(), &t->term, nullptr, &t->clock});
      for (const auto& [n, v] : c.file) s.vars().assign(n, v);
      ASSERT_TRUE(saveParameters(s, kParamFile).ok());
    }
    std::string spz;
    in_menu = [&](Session& s) { spz = s.vars()[M_SPZ]; };
    EXPECT_EQ(run(c.arg), 0);
    const auto mem = testing::readMemIndependently(t->dir / "parametr.mem");
    for (const auto& [n, v] : c.want) EXPECT_EQ(mem.at(n), std::string("C\t") + v) << n;
    // substr(2) drops the type letter and the tab, leaving the bare value.
    EXPECT_EQ(spz, mem.at("J_SPZ").substr(2));  // the default payment of the run
  }
}

TEST_F(Start, DamagedParameterFileIsMendedFromItsCopy) {
  {
    Session s({t->dir.string(), &t->term, nullptr, &t->clock});
    // Only the text copy gets P. Finding P in parametr.mem afterwards shows that the value came
    // from the copy and was written back.
    s.vars().set(J_SPZ, "P");
    ASSERT_TRUE(saveParameters(s, kParamText).ok());
  }
  // The length is given because the text contains zero bytes, at which a plain C string would end:
  // 5 letters, 6 zeros and 1 more byte make 12.
  t->write("parametr.mem", std::string("J_SPZ\0\0\0\0\0\0\xC3", 12));
  EXPECT_EQ(run("cd"), 0);
  const auto mem = testing::readMemIndependently(t->dir / "parametr.mem");
  ASSERT_FALSE(mem.empty());
  EXPECT_EQ(mem.at("J_SPZ"), "C\tP");
}

// Both files damaged: the defaults are used and written back, so that the
// next start reads them without a word.
TEST_F(Start, BothParameterFilesDamagedAreWrittenBackWithTheDefaults) {
  t->write("parametr.mem", std::string("J_SPZ\0\0\0\0\0\0\xC3", 12));
  t->write("parametr.txt", "J_SPZ = \x01\x02 nonsense\r\n");
  EXPECT_EQ(run("cd"), 0);
  const auto mem = testing::readMemIndependently(t->dir / "parametr.mem");
  ASSERT_FALSE(mem.empty());
  EXPECT_EQ(mem.at("J_KOPIOWAC"), "C\tN");
  t->reset();
  // kRead, rather than kFromText or kMissing, is the proof that the main file itself is readable
  // again.
  EXPECT_EQ(CZYTAJ_PARAMETRY(*t->s), ParamsRead::kRead);
}

TEST(ShellMain, PeriodPromptAcceptsOnlyAMonthWithAStockTable) {
  struct Case {
    std::vector<int> keys;
    const char* stock_table;
    const char* marker;
    bool go_on;
    const char* www;
    const char* message;  // shown after the keys, "" for none
  };
  auto typed = [](const char* digits) {
    // F6 opens the field. Ins then leaves the insert mode that applyEnvironment() turned on, so
    // the digits overwrite the month already shown.
    std::vector<int> k = {K_F6, K_INS};
    for (const char* p = digits; *p; ++p) k.push_back(*p);
    k.push_back(K_ENTER);
    return k;
  };
  // With F6.TXT present F6 has no effect, so WWW stays empty even though the stock table is there.
  const Case cases[] = {
      {typed("1014"), "14/10/as.dbf", nullptr, true, "10.14", ""},
      // The point typed as one writes a period is the mask's own point.
      {typed("10.14"), "14/10/as.dbf", nullptr, true, "10.14", ""},
      {typed("1314"), nullptr, nullptr, true, "", "13.14 - to jakas pomylka!!!"},
      {typed("1014"), nullptr, nullptr, true, "", "10.14 - to jakas pomylka!!!"},
      {typed("0014"), "00/14/as.dbf", nullptr, true, "", "00.14 - to jakas pomylka!!!"},
      {{K_F6, K_INS, '1', '0', '1', '4', K_ESC}, "14/10/as.dbf", nullptr, true, "", ""},
      {typed("1014"), "14/10/as.dbf", "F6.TXT", true, "", ""},
      {{'x'}, nullptr, nullptr, true, "", ""},
      {{K_ESC}, nullptr, nullptr, false, "", "Esc - KONIEC"},
  };
  for (const Case& c : cases) {
    testing::TempSession t;
    if (c.stock_table) t.write(c.stock_table, "");
    if (c.marker) t.write(c.marker, "");
    applyEnvironment(*t.s);
    t.term.pushKeys(c.keys);
    std::string shown;
    // Queued behind the keys, so it sees the screen after they are used up, with a message still
    // showing.
    t.term.pushAction([&] { shown = t.term.screenText(); });
    EXPECT_EQ(periodPrompt(*t.s), c.go_on) << c.keys.size();
    EXPECT_EQ(t.s->vars()[WWW], c.www) << c.message;
    if (*c.message) {
      EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
    } else {
      EXPECT_EQ(shown.find("pomylka"), std::string::npos) << shown;
    }
    // Holds for every row: the prompt is wiped and the cursor hidden however the prompt ended.
    EXPECT_EQ(t.term.rowText(24).find("Wybierz"), std::string::npos);
    EXPECT_FALSE(t.term.screen().cursorVisible());
  }
}

// Calls the steps by hand instead of MAIN, so the restriction string can be set after the start
// and no queued Enter mixes with the keys of the case.
TEST_F(Start, MainMenuFollowsTheRestrictionStringAndEmptiesTheWorkingTable) {
  struct Case {
    const char* prawa1;
    std::vector<int> keys;  // from the highlight on entry 3
    const char* routine;
    bool magazyn_shown, rozrachunki_shown;
  };
  // A T at place 1, 2 or 5 shortens the menu. Entry 3 does not exist there, so the highlight moves
  // to 1, and with place 5 one Down then reaches RAPORTY. A T at place 6 keeps the full menu but
  // redirects it: Up to entry 2 runs ASORTYMENT, Down to entry 4 runs DOWODY.
  const Case cases[] = {
      {"NNNNNNNNNNNNNNNNNNNN", {K_ENTER}, "DOWODY", true, true},
      {"NNNNNNNNNNNNNNNNNNNN", {K_UP, K_UP, K_ENTER}, "ASORTYMENT", true, true},
      {"NNNNNNNNNNNNNNNNNNNN", {K_DOWN, K_DOWN, K_ENTER}, "SPECJALNE", true, true},
      {"TNNNNNNNNNNNNNNNNNNN", {K_ENTER}, "DOWODY", false, false},
      {"NTNNNNNNNNNNNNNNNNNN", {K_ENTER}, "ASORTYMENT", true, false},
      {"NNNNTNNNNNNNNNNNNNNN", {K_DOWN, K_ENTER}, "RAPORTY", false, false},
      {"NNNNNTNNNNNNNNNNNNNN", {K_UP, K_ENTER}, "ASORTYMENT", true, true},
      {"NNNNNTNNNNNNNNNNNNNN", {K_DOWN, K_ENTER}, "DOWODY", true, true},
  };
  for (const Case& c : cases) {
    fresh();
    Session& s = *t->s;
    applyEnvironment(s);
    // Registered as the first station, with the current month as the period.
    s.vars().set(STACJA, store::IN_NET(s, 1));
    ASSERT_EQ(s.vars()[STACJA], 1);
    ASSERT_TRUE(startupHooks(s).INIT_DBF(s));
    s.vars().set(M_PRAWA1, c.prawa1);
    s.vars().set(K_GLOWNE, 3);
    // A document left half-entered in the working table.
    in_menu = [](Session& s) {
      (void)s.areas().select(4);
      ASSERT_TRUE(s.areas().current().appendBlank().ok());
      ASSERT_TRUE(s.areas().current().put("INDEKS", rt::Value("ABC     ")).ok());
    };
    t->term.pushKeys(c.keys);
    // Leaves the menu after the one routine; the loop would otherwise ask for more keys.
    t->term.pushKey(K_ESC);
    mainLoop(s);
    EXPECT_EQ(menuCalled(), c.routine) << c.prawa1;
    EXPECT_EQ(screen_in_menu.find(" MAGAZYN") != std::string::npos, c.magazyn_shown) << c.prawa1;
    EXPECT_EQ(screen_in_menu.find(" ROZRACHUNKI") != std::string::npos, c.rozrachunki_shown)
        << c.prawa1;
    // The line added inside the routine must be gone once the loop has ended.
    EXPECT_EQ(s.areas().area(4).lastRec(), 0u) << c.prawa1;
    EXPECT_EQ(s.vars()[K_GLOWNE], 0);
  }
}

TEST_F(Start, BackupAtExitOnlyWhenAloneAndAFailureEndsWithAnError) {
  struct Case {
    bool arc_ok;
    bool other_station;
    bool rights;
    const char* marker;
    int code;
    bool arc_called;
  };
  // A busy station means no backup and still code 0; a backup that ran and failed gives 2. In the
  // last row the VV.XXX marker takes the place of the missing rights.
  const Case cases[] = {
      {true, false, true, nullptr, 0, true},   {false, false, true, nullptr, 2, true},
      {true, true, true, nullptr, 0, false},   {true, false, false, nullptr, 0, false},
      {true, false, false, "VV.XXX", 0, true},
  };
  for (const Case& c : cases) {
    fresh();
    arc_ok = c.arc_ok;
    // One answer for every right number, so the tests for right 1 and right 12 agree.
    hooks(*t->s).PRAWA = [&c](Session&, int) { return c.rights; };
    if (c.marker) t->write(c.marker, "");
    // Needed because J_KOPIOWAC is N by default, and the exit would then skip the backup in every
    // row.
    saveParams({{"J_KOPIOWAC", rt::Value("T")}});
    // Another station at work: a second session registered first, with a
    // single-copy guard of its own (another computer).
    testing::TempSession elsewhere;
    Session other({t->dir.string(), &elsewhere.term, nullptr, &elsewhere.clock});
    if (c.other_station) {
      // The variable belongs to the whole process, so it is switched for the other station only
      // and set back before the run.
      setenv("SKLAD_GUARD_DIR", (elsewhere.dir / "guard").c_str(), 1);
      ASSERT_EQ(store::IN_NET(other, 1), 1);
      // The other station also opens its tables; holding the company table is what keeps the exit
      // from getting it alone.
      ASSERT_TRUE(startupHooks(*t->s).INIT_DBF(other));
      setenv("SKLAD_GUARD_DIR", (t->dir / "guard").c_str(), 1);
    }
    EXPECT_EQ(run("cd"), c.code) << c.arc_ok << c.other_station << c.rights << "\n"
                                 << ::testing::PrintToString(calls) << t->term.screenText();
    EXPECT_EQ(called("ARC_DBF 1"), c.arc_called) << c.arc_ok << c.other_station << c.rights;
    if (c.other_station) {
      // The other station leaves before ST is read, so a mark left there could not be its own.
      store::OUT_NET(other);
      other.areas().closeAll();
    }
    EXPECT_EQ(firma("ST").find('?'), std::string::npos) << "the station is released";
  }
}

// The backup at exit on a drive mapped to a directory: a tested archive of
// the period when the drive is ready, a failed exit when it is not.
TEST_F(Start, TheBackupAtExitWritesATestedArchiveOfThePeriod) {
  for (bool ready : {true, false}) {
    fresh();
    StartupHooks& h = startupHooks(*t->s);
    // A newly built StartupHooks supplies the default backup step in place of the fixture's
    // recorder, so a real archive is written.
    h.ARC_DBF = StartupHooks().ARC_DBF;
    const auto drive = t->dir / "dysk";
    if (ready) std::filesystem::create_directories(drive);
    // The drive is mapped in both rounds, but in the second its directory does not exist. That is
    // the drive that is not ready.
    t->s->paths().mapDrive('D', drive.string());
    saveParams({{"J_KOPIOWAC", rt::Value("T")}, {"J_GDZIE", rt::Value("D")}});
    EXPECT_EQ(run("cd"), ready ? 0 : 2) << t->term.screenText();
    std::vector<std::filesystem::path> archives;
    // Asked first because the directory iterator throws when the directory is missing, as it is in
    // the second round.
    if (std::filesystem::exists(drive / "vat"))
      for (const auto& e : std::filesystem::directory_iterator(drive / "vat"))
        archives.push_back(e.path());
    ASSERT_EQ(archives.size(), ready ? 1u : 0u);
    if (ready) {
      EXPECT_TRUE(archives[0].filename().string().starts_with("VAT")) << archives[0];
      // unzip -t checks the archive without unpacking it and exits with 0 when it is sound. The
      // machine running the test needs the unzip program.
      EXPECT_EQ(std::system(("unzip -tqq '" + archives[0].string() + "' >/dev/null").c_str()), 0);
    }
    EXPECT_EQ(firma("ST").find('?'), std::string::npos) << "the station is released";
  }
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

// J_KANTY decides whether the log is kept. The run registers as the first station, and with T it
// both creates operator.txt and saves its date.
TEST_F(Start, OperatorLogIsStampedOnTheFirstStationWhenKept) {
  struct Case {
    const char* kanty;
    bool log;
  };
  for (const Case& c : {Case{"T", true}, Case{"N", false}}) {
    fresh();
    saveParams({{"J_KANTY", rt::Value(c.kanty)}});
    EXPECT_EQ(run("cd"), 0);
    EXPECT_EQ(t->exists("operator.txt"), c.log) << c.kanty;
    const auto mem = testing::readMemIndependently(t->dir / "parametr.mem");
    const std::string stamped = mem.at("J_DAT_OPE");
    if (c.log) {
      const auto when = std::filesystem::last_write_time(t->dir / "operator.txt");
      // The file time is in the file system's own clock. Its distance from that clock's present is
      // added to the system clock's present to get ordinary seconds; only the date is compared, so
      // the moment between the two readings hardly matters.
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
          when - std::filesystem::file_time_type::clock::now() +
          std::chrono::system_clock::now().time_since_epoch());
      EXPECT_EQ(stamped, "C\t" + rt::localDate(secs.count()).dtoc());
    } else {
      // With N nothing is stamped, so the date saved before the run is still there.
      EXPECT_EQ(stamped, "C\t01/01/94");
    }
  }
}

}  // namespace
}  // namespace shell
