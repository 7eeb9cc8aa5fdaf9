#include "shell/main/menus.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <span>
#include <vector>

#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
#include "rt/term/keys.h"
#include "shell/base/globals.h"
#include "shell/base/shell_testing.h"
#include "shell/main/main.h"
#include "shell/main/startup_hooks.h"
#include "store/firma.h"
#include "store/net.h"

namespace shell {
namespace {

using rt::term::K_DOWN;
using rt::term::K_ENTER;
using rt::term::K_ESC;
using rt::term::K_F10;
using rt::term::K_F5;
using rt::term::K_LEFT;
using rt::term::K_RIGHT;

// The program from its start on a temporary directory, with the real
// screens of this module and of the operators; keys are scripted and the
// screens seen at chosen moments kept by name.
struct FromStart : ::testing::Test {
  testing::TempSession t;
  std::map<std::string, std::string> seen;

  void SetUp() override {
    setenv("SKLAD_GUARD_DIR", (t.dir / "guard").c_str(), 1);
    fillServices(*t.s);
    // Re-indexing has tests of its own; here the tables are only opened.
    startupHooks(*t.s).INIT_NTX = startupHooks(*t.s).INIT_DBF;
    // The period prompt times out; what follows guards the typed keys
    // from the clearing of the keyboard before the company editor.
    t.term.pushWait(3);
  }

  // The company record with a name, and operator 0 with these strings.
  void prepare(std::string password, std::string prawa1, std::string prawa2) {
    testing::TempSession other;
    Session s({t.dir.string(), &other.term, nullptr, &other.clock});
    ASSERT_TRUE(store::TWORZ_FIRMA(s));
    {
      rt::table::WorkArea f;
      ASSERT_TRUE(f.open((t.dir / "firma.dbf").string()).ok());
      ASSERT_TRUE(f.appendBlank().ok());
      ASSERT_TRUE(f.put("NODB", rt::Value("Hurtownia Testowa")).ok());
      ASSERT_TRUE(f.put("BMR", rt::Value("03.14")).ok());
      ASSERT_TRUE(f.put("ST", rt::Value(std::string(30, '0'))).ok());
      ASSERT_TRUE(f.commit().ok());
    }
    ASSERT_TRUE(master::createPrawa(s));
    rt::table::WorkArea p;
    ASSERT_TRUE(p.open((t.dir / "prawa.dbf").string(), {}, rt::table::Share::kExclusive).ok());
    ASSERT_TRUE(p.goTop().ok());
    if (!password.empty()) {
      ASSERT_TRUE(p.put("HASLO", rt::Value(master::MOJ_ENCODE(password))).ok());
    }
    ASSERT_TRUE(p.put("PRAWA1", rt::Value(prawa1)).ok());
    ASSERT_TRUE(p.put("PRAWA2", rt::Value(prawa2)).ok());
    ASSERT_TRUE(p.commit().ok());
  }
  void keys(std::initializer_list<int> k) { t.term.pushKeys(k); }
  void text(std::string_view s) { t.term.pushText(s); }
  void look(std::string name) {
    t.term.pushAction([this, name] { seen[name] = t.term.screenText(); });
  }
  // A message window of one second seen, then its time passing.
  void lookAtMessage(std::string name) {
    look(std::move(name));
    t.term.pushWait(1.5);
  }
  void leave() { keys({K_ESC, 'T'}); }
  int run() { return MAIN(*t.s, std::nullopt); }
  bool saw(const std::string& name, std::string_view what) {
    return seen[name].find(what) != std::string::npos;
  }
  std::string row(const std::string& name, int r) {
    std::string all = seen[name] + "\n";
    size_t start = 0;
    for (int i = 0; i < r; ++i) start = all.find('\n', start) + 1;
    return all.substr(start, all.find('\n', start) - start);
  }
  std::string firma(std::string_view field) {
    rt::table::WorkArea a;
    if (!a.open((t.dir / "firma.dbf").string()).ok()) return "<no firma>";
    auto v = a.get(field);
    return v.ok() && v->isText() ? v->text() : "<no field>";
  }
};

TEST_F(FromStart, FirstStartAsksForTheCompanyThenTheOperatorAndShowsBoth) {
  t.term.pushWait(1);
  look("editor");
  text("Hurtownia Testowa");
  keys({rt::term::K_PGDN});
  look("operators");
  keys({K_ENTER});
  look("documents");
  leave();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(saw("editor", "EDYCJA DANYCH O FIRMIE")) << seen["editor"];
  EXPECT_TRUE(saw("operators", "Szef firmy")) << seen["operators"];
  EXPECT_TRUE(saw("operators", " Enter-Zalogowanie")) << seen["operators"];
  // The main screen under the documents menu: the company name centred in
  // 32 columns on row 23, the period inside the picture.
  EXPECT_EQ(row("documents", 23).substr(0, 32), "       Hurtownia Testowa        ")
      << seen["documents"];
  EXPECT_TRUE(saw("documents", "Marzec '2014")) << seen["documents"];
  EXPECT_TRUE(saw("documents", " Zmiana operatora       ")) << seen["documents"];
  EXPECT_EQ(rt::trimAll(firma("NODB")), "Hurtownia Testowa");
  EXPECT_EQ(firma("ST").substr(0, 1), "0") << "the station is free again";
}

TEST_F(FromStart, PasswordsWrongThenRightLogOutAndANewOperator) {
  prepare("SZEF", std::string(20, 'N'), "");
  t.term.pushWait(1);
  keys({K_ENTER});
  text("ZLE");
  keys({K_ENTER});
  lookAtMessage("wrong");
  t.term.pushWait(3);
  keys({K_ENTER});
  text("SZEF");
  keys({K_ENTER});
  // Documents menu, entry 8: the operator window again.
  for (int i = 0; i < 7; ++i) keys({K_DOWN});
  keys({K_ENTER, K_F5});
  text("Jan Kowalski");
  keys({K_ENTER, K_F10});
  lookAtMessage("logout");
  keys({K_DOWN, K_ENTER});
  look("back");
  leave();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(saw("wrong", "Błednie podane hasło")) << seen["wrong"];
  EXPECT_TRUE(saw("logout", "Szef firmy wylogowany")) << seen["logout"];
  EXPECT_TRUE(saw("back", " Zmiana operatora")) << seen["back"];
  EXPECT_EQ(t.s->vars()[M_NR], "A");
  EXPECT_EQ(rt::trimAll(t.s->vars()[M_NAZWISKO]), "Jan Kowalski");
}

TEST_F(FromStart, KeywordBanIsShownTwiceAndTheMenuStays) {
  prepare("", std::string(20, 'N'), "-D01");
  t.term.pushWait(1);
  keys({K_ENTER});  // log-in
  keys({K_ENTER});  // " Edycja"
  lookAtMessage("first");
  lookAtMessage("second");
  look("menu");
  leave();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(saw("first", "Brak praw, -D01")) << seen["first"];
  EXPECT_TRUE(saw("second", "Brak praw, -D01")) << seen["second"];
  EXPECT_FALSE(saw("menu", "Brak praw")) << seen["menu"];
  EXPECT_TRUE(saw("menu", " Edycja                 ")) << seen["menu"];
  EXPECT_FALSE(saw("menu", "niedostepna"));
}

TEST_F(FromStart, RestrictionLeavesOnlyTheDocumentsEntry) {
  prepare("", "T" + std::string(19, 'N'), "");
  t.term.pushWait(1);
  keys({K_ENTER});
  look("menu");
  leave();
  EXPECT_EQ(run(), 0);
  EXPECT_NE(row("menu", 2).find(" DOWODY                 "), std::string::npos) << seen["menu"];
  EXPECT_FALSE(saw("menu", " MAGAZYN")) << seen["menu"];
  EXPECT_FALSE(saw("menu", " RAPORTY")) << seen["menu"];
  EXPECT_FALSE(saw("menu", " FUNKCJE SPECJALNE")) << seen["menu"];
}

TEST_F(FromStart, CursorKeysStepThroughTheSubmenusAndEscAsks) {
  prepare("", std::string(20, 'N'), "");
  t.term.pushWait(1);
  keys({K_ENTER});
  keys({K_RIGHT});
  look("reports");
  keys({K_RIGHT});
  look("special");
  keys({K_RIGHT});
  look("stock");
  keys({K_LEFT});
  look("special again");
  keys({K_LEFT, K_LEFT, K_LEFT});
  look("parties");
  keys({K_RIGHT, K_ESC});
  look("question");
  keys({'N'});
  look("after no");
  keys({K_RIGHT, K_ESC});
  look("question in reports");
  keys({'T'});
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(saw("reports", " Raporty kasowe")) << seen["reports"];
  EXPECT_TRUE(saw("special", " Formatowanie dyskietki")) << seen["special"];
  EXPECT_TRUE(saw("stock", " Kartoteki magazynowe")) << seen["stock"];
  EXPECT_TRUE(saw("special again", " Formatowanie dyskietki")) << seen["special again"];
  EXPECT_TRUE(saw("parties", " Rozrachunki z odbiorcami")) << seen["parties"];
  EXPECT_TRUE(saw("question", "CZY CHCESZ ZAKONCZYC PRACE ?")) << seen["question"];
  EXPECT_FALSE(saw("after no", "CZY CHCESZ")) << seen["after no"];
  EXPECT_TRUE(saw("after no", " Zmiana operatora")) << seen["after no"];
  EXPECT_TRUE(saw("question in reports", "CZY CHCESZ ZAKOŃCZYC PRACĘ ?")) << seen["question"];
  EXPECT_EQ(t.s->vars()[K_GLOWNE], 0);
}

TEST_F(FromStart, EntryOfAPartNotBuiltSaysSoAndReturns) {
  prepare("", std::string(20, 'N'), "");
  t.term.pushWait(1);
  keys({K_ENTER, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_ENTER});
  look("message");
  t.term.pushWait(2.5);  // the message stays two seconds
  look("menu");
  leave();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(saw("message", "ODS_BROWSE - funkcja jeszcze niedostepna")) << seen["message"];
  EXPECT_TRUE(saw("menu", " Parametry odsetek      ")) << seen["menu"];
}

// "Generowanie FV do WZ" takes in WZ0.DBF first and then selects notes
// until the selection says no; "Zestawienie WZ" chooses the dates before
// the list. The clock stays in sight beside the special functions' entry.
TEST_F(FromStart, DeliveryNoteEntriesRunTheirStepsInOrder) {
  prepare("", std::string(20, 'N'), "");
  t.write("WZ0.DBF", "");
  std::vector<std::string> calls;
  int selections = 0;
  auto add = [&](const char* name, std::function<rt::Value()> answer) {
    t.s->routines().add(name, [&calls, name, answer](Session&, Args a) {
      std::string c = name;
      for (const rt::Value& v : a) c += " " + rt::trimAll(rt::strNum(v.num(), 10, 0));
      calls.push_back(c);
      return answer();
    });
  };
  // Registered once the program has registered its own routines (OTB_RWZ
  // among them), so that these stand in for them.
  t.term.pushAction([&] {
    add("WZ0_IMPORT", [] { return rt::Value(true); });
    add("OTB_RWZ", [&selections] { return rt::Value(++selections < 3); });
    add("KOP_DDMMRR", [] { return rt::Value(true); });
    add("DBU_RAP", [] { return rt::Value(true); });
  });
  t.term.pushWait(1);
  keys({K_ENTER});
  for (int i = 0; i < 11; ++i) keys({K_DOWN});
  keys({K_ENTER, K_DOWN, K_ENTER, K_RIGHT, K_RIGHT});
  look("special");
  leave();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"WZ0_IMPORT", "OTB_RWZ", "OTB_RWZ", "OTB_RWZ",
                                             "KOP_DDMMRR 1", "DBU_RAP 1"}));
  EXPECT_TRUE(saw("special", " FUNKCJE SPECJALNE")) << seen["special"];
  const std::string top = row("special", 0);
  EXPECT_EQ(top.substr(top.size() - 9), " 12:00:00") << seen["special"];
}

TEST_F(FromStart, DeliveryNoteListWithoutItsDateChoiceNamesIt) {
  prepare("", std::string(20, 'N'), "");
  int lists = 0;
  t.s->routines().add("DBU_RAP", [&lists](Session&, Args) {
    ++lists;
    return rt::Value(true);
  });
  t.term.pushWait(1);
  keys({K_ENTER});
  for (int i = 0; i < 12; ++i) keys({K_DOWN});
  keys({K_ENTER});
  look("message");
  t.term.pushWait(2.5);
  leave();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(saw("message", "KOP_DDMMRR - funkcja jeszcze niedostepna")) << seen["message"];
  EXPECT_EQ(lists, 0);
}

// A routine that renames the company (as the company editor does) leaves
// the main screen showing the new name, not the one saved before it ran.
TEST_F(FromStart, MainScreenFollowsACompanyRenamedByARoutine) {
  prepare("", std::string(20, 'N'), "");
  startupHooks(*t.s).DOWODY = [](Session& s) {
    (void)s.areas().select(1);
    EXPECT_TRUE(store::REC_LOCK(s, 1));
    rt::table::WorkArea& f = s.areas().area(1);
    EXPECT_TRUE(f.put("NODB", rt::Value("Nowa Nazwa")).ok());
    EXPECT_TRUE(f.commit().ok());
    (void)f.unlock();
    return true;
  };
  t.term.pushWait(1);
  keys({K_ENTER, K_ENTER});
  look("main");
  leave();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(row("main", 23).substr(0, 32), "           Nowa Nazwa           ") << seen["main"];
}

// The due-date schedule asks about currencies (with DOLAR.TXT) and for its
// filter first, and hands both to its program; Esc in the filter lists nothing.
TEST_F(FromStart, ScheduleAsksCurrenciesAndFilterFirst) {
  prepare("", std::string(20, 'N'), "");
  std::ofstream(t.dir / "dolar.txt") << "";
  std::vector<std::vector<rt::Value>> calls;
  t.s->routines().add("TERMINARZ", [&calls](Session&, std::span<const rt::Value> a) {
    calls.emplace_back(a.begin(), a.end());
    return rt::Value(true);
  });
  t.term.pushWait(1);
  keys({K_ENTER, rt::term::K_LEFT});
  for (int i = 0; i < 6; ++i) keys({K_DOWN});
  keys({K_ENTER});
  look("question");
  text("T");
  look("filter");
  text("JAN");
  keys({K_ENTER, K_ENTER});
  text("E");
  keys({K_ENTER});
  // Again, leaving the filter with Esc.
  keys({K_ENTER, 'N', K_ESC});
  leave();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(saw("question", "W walutach ?")) << seen["question"];
  EXPECT_TRUE(saw("filter", "Kod opiekuna:")) << seen["filter"];
  EXPECT_TRUE(saw("filter", "mozna pominac")) << seen["filter"];
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].size(), 4u);
  EXPECT_TRUE(calls[0][0].logic());
  EXPECT_EQ(calls[0][1].text(), "JAN     ");
  EXPECT_EQ(calls[0][2].text(), "   ");
  EXPECT_EQ(calls[0][3].text(), "E");
}

TEST(MainScreen, TwoNameLinesLeaveTheBarBlankAndAnArchiveSaysSo) {
  testing::TempSession t;
  Session& s = *t.s;
  ASSERT_TRUE(store::TWORZ_FIRMA(s));
  (void)s.areas().select(1);
  ASSERT_TRUE(store::NET_USE(s, "firma", "firma", true, 1));
  rt::table::WorkArea& f = s.areas().area(1);
  ASSERT_TRUE(f.appendBlank().ok());
  ASSERT_TRUE(f.put("NODB", rt::Value("Firma")).ok());
  ASSERT_TRUE(f.put("NODB1", rt::Value("Druga linia")).ok());
  ASSERT_TRUE(f.put("BMR", rt::Value("03.14")).ok());
  ASSERT_TRUE(f.commit().ok());
  s.vars().set(HH, "99\\03");
  s.vars().set(HH_ARC, "ARC");
  EKRAN_GLOWNY(s);
  EXPECT_EQ(t.term.text(23, 0, 32), std::string(32, ' '));
  EXPECT_NE(t.term.rowText(18).find("Marzec '1999 arc"), std::string::npos) << t.term.screenText();
  EXPECT_NE(t.term.rowText(24).find("Enter-Zatwierdzenie"), std::string::npos);
}

TEST(DateHelpers, PeriodsGiveTheirFirstAndLastDays) {
  testing::TempSession t;
  Session& s = *t.s;
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"14\\03", "01.03.2014", "31.03.2014"},
      {"12\\02", "01.02.2012", "29.02.2012"},
      {"99\\02", "01.02.1999", "28.02.1999"},
      {"00\\02", "01.02.2000", "29.02.2000"},
  };
  for (const auto& [period, first, last] : cases) {
    EXPECT_EQ(P_MIES(period), first) << period;
    EXPECT_EQ(K_MIES_FK(period), last) << period;
  }
  s.vars().set(HH, "14\\03");
  EXPECT_EQ(KON_RAP(s), "01.03.2014 - 31.03.2014r");
  // Without the company's period today is not in it: the last day.
  EXPECT_EQ(KON_TAB(s), 31);
  s.vars().set(HH, "14\\02");
  EXPECT_EQ(KON_TAB(s), 28);
  // In the company's period, today (5 March 2014) is in it.
  ASSERT_TRUE(store::TWORZ_FIRMA(s));
  (void)s.areas().select(1);
  ASSERT_TRUE(store::NET_USE(s, "firma", "firma", true, 1));
  ASSERT_TRUE(s.areas().area(1).appendBlank().ok());
  ASSERT_TRUE(s.areas().area(1).put("BMR", rt::Value("03.14")).ok());
  s.vars().set(HH, "14\\03");
  EXPECT_EQ(KON_TAB(s), 5);
}

}  // namespace
}  // namespace shell
