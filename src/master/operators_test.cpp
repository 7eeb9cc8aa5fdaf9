/*
 * Exercises the operator window end to end on a headless terminal. Most tests queue their keys,
 * texts, waits and screen captures first, then call TB_PRAWA or ZMIANAOPERATORA, which works
 * through that script; afterwards they look at the session variables, the stored fields of
 * prawa.dbf and the log. The order of the pushes is therefore the order of the dialogue, and a
 * capture must stand between the keys whose effect it records. The fixture creates a table with
 * operator 0 before each test, so operators added by a test start at record 2. The log-in lives in
 * M_NR and M_PRAWA and carries over from one window run to the next.
 */
#include "master/operators.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "master/master_testing.h"
#include "rt/table/workarea.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "shell/base/hooks.h"
#include "shell/base/password.h"
#include "shell/base/vars.h"
#include "store/store_testing.h"

namespace master {
namespace {

using rt::term::K_DOWN;
using rt::term::K_ENTER;
using rt::term::K_ESC;
using rt::term::K_F10;
using rt::term::K_F3;
using rt::term::K_F4;
using rt::term::K_F5;
using rt::term::K_F6;
using shell::M_NAZWISKO;
using shell::M_NR;
using shell::M_PRAWA;
using shell::M_PRAWA1;
using shell::M_PRAWA2;

// Twenty positions, the width of the PRAWA field, so no position is left blank.
const std::string kAll(20, 'T');

// Owns a station of its own for each test. createPrawa is asserted in SetUp because the scripts
// count rows from operator 0 in the first one.
struct Operators : ::testing::Test {
  testing::Station st;
  shell::Session& s() { return *st.s; }
  rt::term::HeadlessTerminal& term() { return st.term; }
  void SetUp() override { ASSERT_TRUE(createPrawa(s())); }
  // Runs the operator window once with the scripted keys, then Esc.
  bool window(std::initializer_list<int> keys, std::string_view text = {}) {
    term().pushKeys(keys);
    if (!text.empty()) term().pushText(text);
    return TB_PRAWA(s());
  }
  // Sets the log-in variables directly, so a script can begin with a management key instead of the
  // log-in dialogue.
  void loginAs0() {
    s().vars().set(M_NR, "0");
    s().vars().set(M_PRAWA, kAll);
  }
};

// One Enter is the whole script: the password is blank, so nothing is asked, and a prompt would
// find no input queued for it.
TEST_F(Operators, NewInstallationLetsOperatorZeroInWithEveryRightAndNoPassword) {
  term().pushKey(K_ENTER);
  ASSERT_TRUE(TB_PRAWA(s()));
  EXPECT_EQ(s().vars()[M_NR], "0");
  EXPECT_TRUE(PRAWA(s(), 1));
  // PRAWA1 needs an explicit "T", so holding every PRAWA right does not bring any PRAWA1 right
  // with it.
  EXPECT_FALSE(PRAWA1(s(), 1));
  EXPECT_EQ(rt::trimAll(s().vars()[M_NAZWISKO]), "Szef firmy");
  EXPECT_FALSE(s().areas().area(101).used()) << "the table is closed again";
  EXPECT_NE(st.log().find("operator 0: zalogowany"), std::string::npos);
}

TEST_F(Operators, PasswordsAreHashesAndTheOldFieldMatchesNothing) {
  // Operator A has a password in the old scrambled form.
  st.addOperator("A", "Anna Nowak", MOJ_ENCODE("ALA"), kAll);
  // Wrong first: refused, logged without the typed text, and a pause follows.
  std::string message;
  // Operator A is the second row, hence one K_DOWN before Enter opens the password prompt.
  term().pushKeys({K_DOWN, K_ENTER});
  term().pushText("ZLE");
  term().pushKey(K_ENTER);
  // The capture is queued before the wait, so it runs while the refusal is still on the screen.
  term().pushAction([&] { message = term().screenText(); });
  term().pushWait(4);
  term().pushKey(K_ENTER);
  term().pushText("ala");  // the entry turns letters upper case
  term().pushKey(K_ENTER);
  ASSERT_TRUE(TB_PRAWA(s()));
  EXPECT_NE(message.find("Błednie podane hasło"), std::string::npos) << message;
  EXPECT_EQ(s().vars()[M_NR], "A");
  const std::string log = st.log();
  EXPECT_NE(log.find("operator A: nieudane logowanie"), std::string::npos) << log;
  EXPECT_EQ(log.find("ZLE"), std::string::npos) << "no password in the log";

  // The legacy password was replaced by its hash on that log-in.
  const StoredPassword p{st.field("prawa.dbf", "HASLO", 2), st.field("prawa.dbf", "HASLO_HASH", 2)};
  ASSERT_TRUE(shell::isPasswordHash(p.hash)) << p.hash;
  // The blanks matter: the masked entry pads to 10 characters, and this is the form
  // passwordMatches gets at log-in.
  EXPECT_TRUE(passwordMatches(p, "ALA       "));
  EXPECT_FALSE(passwordMatches(p, "ALB       "));
  // An older copy of the program compares the decoded old field with what
  // was typed: nothing typed at the masked entry can equal it.
  const std::string old_view = MOJ_DECODE(p.haslo);
  for (unsigned char c : old_view) EXPECT_LT(c, 0x20) << "a typable character in the old field";
  EXPECT_NE(st.log().find("operator A: zalogowany"), std::string::npos);
}

// Each round logs operator A in with a code made of the word in force, the day and the hour. The
// cases cover the built-in word, a wrong hour, a replaced word, the built-in word once it has been
// replaced, and an empty setting, which refuses even the bare day and hour.
TEST_F(Operators, ServiceCodesFollowTheirSettingsAndAreLogged) {
  // The scrambled field holds ten control characters and the real password exists only as a hash,
  // so a typed code cannot succeed by matching the old field.
  st.addOperator("A", "Anna Nowak", MOJ_ENCODE(std::string(10, '\x01')), kAll, std::string(20, 'N'),
                 shell::hashPassword("TAJNE"));
  struct Case {
    const char* boss_setting;  // SKLAD_EMERGENCY_PASSWORD, null: unset
    const char* typed;
    bool in;
  };
  // 5 March 2014, 12:00: day 05, hour 12.
  const Case cases[] = {
      {nullptr, "TOPIEL0512", true}, {nullptr, "TOPIEL0513", false},
      {"SEZAM", "SEZAM0512", true},  {"SEZAM", "TOPIEL0512", false},
      {"", "0512", false},
  };
  for (const Case& c : cases) {
    // Null and "" are different cases: null removes the variable, while "" leaves it set but
    // empty.
    if (c.boss_setting)
      setenv("SKLAD_EMERGENCY_PASSWORD", c.boss_setting, 1);
    else
      unsetenv("SKLAD_EMERGENCY_PASSWORD");
    // Nobody is logged in at the start of a round; otherwise the "A" of an earlier success would
    // make a refused code look accepted.
    s().vars().set(M_NR, " ");
    term().pushKeys({K_DOWN, K_ENTER});
    term().pushText(c.typed);  // ten characters end the entry by themselves
    // SEZAM0512 has nine characters and 0512 has four, so these need Enter; after a ten-character
    // code an extra Enter would be left over for the window.
    if (std::string_view(c.typed).size() < 10) term().pushKey(K_ENTER);
    // A refusal shows its message and leaves the window open, so the script waits it out and
    // closes the window with Esc.
    if (!c.in) {
      term().pushWait(4);
      term().pushKey(K_ESC);
    }
    ASSERT_TRUE(TB_PRAWA(s()));
    EXPECT_EQ(s().vars()[M_NR] == "A", c.in) << c.typed;
  }
  // The environment belongs to the whole process, so it is cleared for the tests that run later.
  unsetenv("SKLAD_EMERGENCY_PASSWORD");
  EXPECT_NE(st.log().find("operator A: kod serwisowy"), std::string::npos);
}

TEST_F(Operators, NewOperatorsAreNumberedAndStartWithoutRights) {
  loginAs0();
  // Two new operators; the second with a name too short to be kept.
  term().pushKey(K_F5);
  // Twelve characters, above the minimum of seven, so this name is kept at the first try.
  term().pushText("Jan Kowalski");
  term().pushKey(K_ENTER);
  std::string during, told, again;
  term().pushKey(K_F5);
  term().pushAction([&] { during = term().screenText(); });
  term().pushText("Ewa");
  term().pushKey(K_ENTER);
  term().pushAction([&] { told = term().screenText(); });
  // Lets the message about the short name run out, so that the next capture shows the entry
  // offered again.
  term().pushWait(2.5);
  term().pushAction([&] { again = term().screenText(); });
  // One Esc gives up the name offered again, the other closes the window.
  term().pushKeys({K_ESC, K_ESC});
  ASSERT_TRUE(TB_PRAWA(s()));
  // Operator 0 stays in sight above the new ones.
  EXPECT_NE(during.find("Szef firmy"), std::string::npos) << during;
  EXPECT_NE(during.find("Jan Kowalski"), std::string::npos) << during;
  // The heading rule has its joints under the column lines.
  EXPECT_NE(during.find("─┬─"), std::string::npos) << during;
  EXPECT_EQ(during.find("─┼─"), std::string::npos) << during;
  // The short name is said and offered again as typed.
  EXPECT_NE(told.find("Za krótkie nazwisko - co najmniej 7 znaków"), std::string::npos) << told;
  EXPECT_NE(again.find("Ewa"), std::string::npos) << again;
  // Operator 0 is followed by "A" and then "B"; the digits 1 to 9 are not used up first.
  EXPECT_EQ(st.field("prawa.dbf", "NR", 2), "A");
  EXPECT_EQ(rt::trimAll(st.field("prawa.dbf", "NAZWISKO", 2)), "Jan Kowalski");
  EXPECT_EQ(st.field("prawa.dbf", "PRAWA", 2), std::string(20, 'N'));
  // The second record exists although its name was refused, so it has its number and keeps a blank
  // name.
  EXPECT_EQ(st.field("prawa.dbf", "NR", 3), "B");
  EXPECT_EQ(rt::trimAll(st.field("prawa.dbf", "NAZWISKO", 3)), "") << "6 letters or fewer";

  // A new operator holds no right: a log-in gives him none.
  s().vars().set(M_NR, " ");
  // The new operator has no password, so Enter logs him in without a prompt.
  term().pushKeys({K_DOWN, K_ENTER});
  ASSERT_TRUE(TB_PRAWA(s()));
  EXPECT_EQ(s().vars()[M_NR], "A");
  for (int n = 1; n <= 17; ++n) EXPECT_FALSE(PRAWA(s(), n)) << n;
}

// Adding one to the character "9" would give ":", the next ASCII code, so the step from digits to
// letters needs a case of its own.
TEST_F(Operators, DigitNumbersAreFollowedByA) {
  st.addOperator("9", "Operator dziewiaty", MOJ_ENCODE(""), kAll);
  loginAs0();
  term().pushKey(K_F5);
  term().pushText("Piotr Zielinski");
  term().pushKeys({K_ENTER, K_ESC});
  ASSERT_TRUE(TB_PRAWA(s()));
  EXPECT_EQ(st.field("prawa.dbf", "NR", 3), "A");
}

// The cash handover of F12 is a routine of the cash documents, called by
// name: until it is there the window names it and stays.
TEST_F(Operators, CashHandoverIsCalledByName) {
  st.write("KP1_KW1.TXT", "");
  loginAs0();
  // The unregistered round must come first: a routine added to the session stays there, so the
  // reverse order could not show the message.
  for (bool registered : {false, true}) {
    int calls = 0;
    if (registered)
      s().routines().add("PRZEKAZ_KASY", [&](shell::Session&, shell::Args) {
        ++calls;
        return rt::Value(true);
      });
    std::string message, after;
    term().pushKey(rt::term::K_F12);
    term().pushAction([&] { message = term().screenText(); });
    term().pushWait(2.5);
    term().pushAction([&] { after = term().screenText(); });
    term().pushKey(K_ESC);
    ASSERT_TRUE(TB_PRAWA(s()));
    // The message must be there exactly when the routine is not registered; one comparison covers
    // both rounds.
    EXPECT_EQ(message.find("PRZEKAZ_KASY - funkcja jeszcze niedostepna") != std::string::npos,
              !registered)
        << message;
    EXPECT_EQ(calls, registered ? 1 : 0);
    EXPECT_NE(after.find("Szef firmy"), std::string::npos) << after;
  }
}

// Works on the variables alone, without the operator table. The two tests treat gaps in opposite
// ways: a position that is blank, past the end or zero passes PRAWA and fails PRAWA1.
TEST(OperatorRights, PositionsAreReadAsTheTwoTestsDefine) {
  testing::Station st;
  shell::Session& s = *st.s;
  struct Case {
    const char* prawa;
    const char* prawa1;
    int n;
    bool prawa_result, prawa1_result;
  };
  // In {"TT", "TT", 5} position 5 lies beyond the text, so PRAWA grants it and PRAWA1 refuses it;
  // "TT " with position 3 gives the same answers for a stored blank.
  const Case cases[] = {
      {"", "", 1, true, false},
      {"N", "T", 1, false, true},
      {"TTN", "NNT", 3, false, true},
      {"TT ", "TT ", 3, true, false},
      {"TT", "TT", 5, true, false},
      {"NNNNNNNNNNNNNNNNNNNN", "NNNNNNNNNNNNNNNNNNNN", 20, false, false},
      {"T", "T", 0, true, false},
  };
  for (const Case& c : cases) {
    s.vars().set(M_PRAWA, c.prawa);
    s.vars().set(M_PRAWA1, c.prawa1);
    EXPECT_EQ(PRAWA(s, c.n), c.prawa_result) << c.prawa << " " << c.n;
    EXPECT_EQ(PRAWA1(s, c.n), c.prawa1_result) << c.prawa1 << " " << c.n;
  }
}

// The names differ in their last letter: Anna and ANNA give "wylogowana" whatever the letter case,
// Kowalski gives "wylogowany".
TEST_F(Operators, LogOutNamesTheOperatorInTheRightForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"Nowak Anna", "Nowak Anna wylogowana"},
      {"Jan Kowalski", "Jan Kowalski wylogowany"},
      {"Kowalska ANNA", "Kowalska ANNA wylogowana"}};
  for (const auto& [name, said] : cases) {
    s().vars().set(M_NR, "X");
    s().vars().set(M_NAZWISKO, name);
    std::string screen;
    term().pushKey(K_F10);
    term().pushAction([&] { screen = term().screenText(); });
    term().pushKey(K_ESC);
    ASSERT_TRUE(TB_PRAWA(s()));
    EXPECT_NE(screen.find(said), std::string::npos) << screen;
    // Logged out means one blank in M_NR, not an empty text; other tests set the same value to
    // start with nobody logged in.
    EXPECT_EQ(s().vars()[M_NR], " ");
    EXPECT_EQ(s().vars()[M_PRAWA], "");
  }
}

TEST_F(Operators, CashOnlyLeavesRightTwoAndRampaIsRefusedForOperatorZero) {
  st.addOperator("A", "Kasjerka Ola", MOJ_ENCODE(""), kAll);
  loginAs0();
  // Ctrl-F4 on operator A: position 8 "Tylko KASA" switched on.
  term().pushKeys({K_DOWN, rt::term::ctrlF(4)});
  // Seven Enters pass positions 1 to 7 unchanged, so the T that follows lands on position 8.
  for (int i = 0; i < 7; ++i) term().pushKey(K_ENTER);
  term().pushKeys({'T', K_ENTER});
  // Shift-F4 on operator 0: RAMPA refused.
  term().pushKeys({rt::term::K_UP, rt::term::shiftF(4)});
  term().pushText("RAMPA");
  term().pushKeys({K_ENTER, K_ESC});
  ASSERT_TRUE(TB_PRAWA(s()));
  EXPECT_EQ(st.field("prawa.dbf", "PRAWA1", 2).substr(0, 8), "NNNNNNNT");
  // Switching on position 8 also rewrites the ordinary rights: the twenty T of kAll become N
  // except at position 2.
  EXPECT_EQ(st.field("prawa.dbf", "PRAWA", 2), "NTNNNNNNNNNNNNNNNNNN");
  // The keyword typed for operator 0 was refused, so his PRAWA2 field is still blank.
  EXPECT_EQ(rt::trimAll(st.field("prawa.dbf", "PRAWA2", 1)), "");
  EXPECT_TRUE(s().vars()[shell::TOJESTKASA]);
}

// Both operators lack right 1, so A may not touch B's row. The same key on both rows shows that
// the owner of the row makes the difference.
TEST_F(Operators, OnlyWhoMayManageSetsDevicesButEveryoneHisOwnPrinter) {
  st.addOperator("A", "Anna Nowak", MOJ_ENCODE(""), "NTTTTTTTTTTTTTTTTTTT");
  st.addOperator("B", "Bartosz Lis", MOJ_ENCODE(""), "NTTTTTTTTTTTTTTTTTTT");
  s().vars().set(M_NR, "A");
  s().vars().set(M_PRAWA, "NTTTTTTTTTTTTTTTTTTT");
  // B's row: refused with a beep. A's own row: the printer only.
  term().pushKeys({K_DOWN, K_DOWN, K_F3, rt::term::K_UP, K_F3});
  term().pushText("LASER");
  term().pushKeys({K_ENTER, K_ESC});
  ASSERT_TRUE(TB_PRAWA(s()));
  // Record 3 is B: the refused F3 opened no entry, and the text typed later did not land there.
  EXPECT_EQ(rt::trimAll(st.field("prawa.dbf", "DRUKARKA", 3)), "");
  EXPECT_EQ(rt::trimAll(st.field("prawa.dbf", "DRUKARKA", 2)), "LASER");
  EXPECT_EQ(rt::trimAll(s().vars()[shell::M_DRUKARKA]), "LASER");
}

// Operator 0 may manage because of his number, not because of a right, so he cannot lock himself
// out by losing right 1.
TEST_F(Operators, OperatorZeroMayAlwaysManageAndRightsEditorStoresSeventeen) {
  st.addOperator("A", "Adam Boss", MOJ_ENCODE(""), kAll);
  loginAs0();
  s().vars().set(M_PRAWA, "N");  // even without right 1
  term().pushKeys({K_DOWN, rt::term::altF(4)});
  term().pushKeys({'N', K_ENTER});
  // The first position was answered above; sixteen more Enters take positions 2 to 17 as they
  // stand.
  for (int i = 1; i < 17; ++i) term().pushKey(K_ENTER);
  term().pushKey(K_ESC);
  ASSERT_TRUE(TB_PRAWA(s()));
  // The editor handles 17 positions: one N, sixteen T, and the last three become blank although
  // kAll had T there.
  EXPECT_EQ(st.field("prawa.dbf", "PRAWA", 2), "NTTTTTTTTTTTTTTTT   ");
}

TEST_F(Operators, PasswordChangeAsksTwiceAndStoresAHash) {
  term().pushKey(K_ENTER);
  ASSERT_TRUE(TB_PRAWA(s()));
  // Operator 0 is still logged in from the run above, so F6 works at once on his own row.
  term().pushKey(K_F6);
  term().pushText("NOWE");
  term().pushKey(K_ENTER);
  term().pushWait(1.5);  // "Powtorz jeszcze raz"
  term().pushText("NOWE");
  term().pushKeys({K_ENTER});
  term().pushWait(1.5);
  term().pushKey(K_ESC);
  ASSERT_TRUE(TB_PRAWA(s()));
  const StoredPassword p{st.field("prawa.dbf", "HASLO"), st.field("prawa.dbf", "HASLO_HASH")};
  EXPECT_TRUE(passwordMatches(p, "NOWE"));
  // The boss password is refreshed together with the record, so consent prompts use the new one
  // without another log-in.
  EXPECT_EQ(s().vars()[shell::M_BOSS0], rt::trimAll(p.hash));
  // The consent prompt takes the boss password against its hash.
  term().pushText("NOWE");
  term().pushKey(K_ENTER);
  EXPECT_TRUE(HASLO(s(), s().vars()[shell::M_BOSS0], "Prawo do duzych rabatow"));
  // Two wrong entries are queued because HASLO allows two tries before it answers false.
  term().pushText("ZLE");
  term().pushKey(K_ENTER);
  term().pushText("ZLE");
  term().pushKey(K_ENTER);
  EXPECT_FALSE(HASLO(s(), s().vars()[shell::M_BOSS0]));
  EXPECT_TRUE(HASLO(s(), "")) << "no password: nothing asked";
  // Nothing is left in the script: each prompt read exactly its own input, and the empty password
  // read none.
  EXPECT_EQ(term().scriptLeft(), 0u);
}

TEST_F(Operators, APasswordTheRecordCannotTakeIsNotReportedChanged) {
  term().pushKey(K_ENTER);
  ASSERT_TRUE(TB_PRAWA(s()));
  const std::string hash = st.field("prawa.dbf", "HASLO_HASH");
  // Another station holds operator 0's record for the whole change.
  rt::table::WorkArea other;
  ASSERT_TRUE(other.open((st.dir / "prawa.dbf").string()).ok());
  // The lock is held through a second WorkArea on the same file, which plays the other station,
  // and lasts until the end of the test.
  ASSERT_TRUE(other.lockRecord(1).ok());
  store::testing::Messages msgs{s()};
  term().pushKey(K_F6);
  term().pushText("NOWE");
  term().pushKey(K_ENTER);
  term().pushWait(1.5);
  term().pushText("NOWE");
  term().pushKeys({K_ENTER});
  // Long enough for the save to give up waiting for the lock before Esc is read.
  term().pushWait(30);
  term().pushKey(K_ESC);
  ASSERT_TRUE(TB_PRAWA(s()));
  ASSERT_FALSE(msgs.seen.empty());
  std::string told;
  for (const std::string& line : msgs.seen) told += line + "\n";
  EXPECT_NE(told.find("Kartoteka zajęta na innym stanowisku - zapis nie wykonany"),
            std::string::npos)
      << told;
  EXPECT_EQ(told.find("Hasło zostało zmienione"), std::string::npos) << told;
  EXPECT_EQ(st.field("prawa.dbf", "HASLO_HASH"), hash);
}

TEST_F(Operators, LogInWritesTheStationAndTheOperatorsPrinterModel) {
  struct Case {
    const char* device;
    const char* model;
  };
  // The model is looked for inside the device text: "XX ORHMET" gives ORHMET. A text naming no
  // known model, such as EPSON, falls back to the default.
  const Case cases[] = {
      {"DF-300W", "DF-300W   "}, {"XX ORHMET", "ORHMET    "}, {"EPSON", "DF-300  "}};
  for (const Case& c : cases) {
    {
      // The inner block closes this exclusive opening before ZMIANAOPERATORA needs the same table.
      rt::table::WorkArea a;
      ASSERT_TRUE(a.open((st.dir / "prawa.dbf").string(), {}, rt::table::Share::kExclusive).ok());
      ASSERT_TRUE(a.goTop().ok());
      ASSERT_TRUE(a.put("DRUKARKA", rt::Value(std::string(c.device))).ok());
      ASSERT_TRUE(a.commit().ok());
    }
    s().vars().set(M_NR, " ");
    term().pushKey(K_ENTER);
    ASSERT_TRUE(ZMIANAOPERATORA(s()));
    EXPECT_EQ(s().vars()[shell::J_DF_NAZWA], c.model) << c.device;
  }
  EXPECT_EQ(static_cast<unsigned char>(st.field("firma.dbf", "ST")[1]), 0xB1);
}

TEST_F(Operators, EscWithNobodyLoggedInEndsTheProgramAfterTheQuestion) {
  // Starts at -1 so that a hook that was not called can be told from an exit with code 0.
  int code = -1;
  shell::hooks(s()).endProgram = [&](shell::Session&, int c) { code = c; };
  // The first Esc is answered N, which returns to the window; the second is answered T and ends
  // the program through the hook above.
  term().pushKeys({K_ESC, 'N', K_ESC, 'T'});
  std::string seen;
  term().pushAction([&] { seen = term().screenText(); });
  EXPECT_TRUE(ZMIANAOPERATORA(s()));
  EXPECT_EQ(code, 0);
  EXPECT_NE(seen.find("KONIEC PRACY PROGRAMU"), std::string::npos) << seen;
  EXPECT_FALSE(s().areas().area(1).used());
}

TEST_F(Operators, OlderTableIsUpgradedKeepingItsOperators) {
  std::filesystem::remove(st.dir / "prawa.dbf");
  // The older layout has no PRAWA1, HASLO_HASH or SMTP field, and DRUKARKA is a number, so the
  // upgrade has to add fields and change a type.
  ASSERT_TRUE(store::TWORZ(s(),
                           "prawa,NR,C,1,0,NAZWISKO,C,30,0,HASLO,C,10,0,PRAWA,C,20,0,"
                           "DRUKARKA,N,10,0"));
  st.addOperator("0", "Stary Szef", MOJ_ENCODE("STARE"), kAll);
  std::string seen;
  term().pushAction([&] { seen = term().screenText(); });
  term().pushWait(6);
  term().pushKeys({K_ENTER});
  // The old scrambled password must survive the upgrade, because it is what this log-in is checked
  // against.
  term().pushText("STARE");
  term().pushKeys({K_ENTER});
  ASSERT_TRUE(TB_PRAWA(s()));
  EXPECT_EQ(s().vars()[M_NR], "0");
  EXPECT_EQ(rt::trimAll(st.field("prawa.dbf", "NAZWISKO")), "Stary Szef");
  // The log-in after the upgrade replaced the old password with its hash, as for any operator with
  // a password in the old form.
  EXPECT_TRUE(shell::isPasswordHash(st.field("prawa.dbf", "HASLO_HASH")));
  EXPECT_EQ(st.field("prawa.dbf", "SMTP"), std::string(30, ' '));
  EXPECT_NE(seen.find("Sprawdz: DRUKARKA"), std::string::npos) << seen;
}

}  // namespace
}  // namespace master
