/*
 * Drives the parameter screens with scripted keys on a headless terminal, in a temporary data
 * directory, and checks the session, the files on disk and the screen text. A test prepares tables
 * or a parameter file through Installation, queues keys and actions, and then calls the screen,
 * which uses up the script as it runs. Key counts depend on the order in which the pages ask their
 * fields, so a new field shifts them. Many tests reset the session and read the file again, which
 * shows that a value was saved and not merely set.
 */
#include "shell/params/parametry.h"

#include <gtest/gtest.h>

#include "rt/table/mem.h"
#include "rt/table/structure.h"
#include "rt/table/table_testing.h"
#include "shell/base/cfg.h"
#include "shell/base/hooks.h"
#include "shell/base/params.h"
#include "shell/base/password.h"
#include "shell/base/shell_testing.h"
#include "store/firma.h"
#include "store/net.h"
#include "store/station.h"

namespace shell {
namespace {

namespace k = rt::term;
using testing::TempSession;

// A data directory with the company record open in area 1, as the
// screens find it after start-up.
struct Installation {
  TempSession t;
  Session& s() { return *t.s; }

  // Goes through the program's own routines to create the table, open it in area 1 and add a
  // record. The final unlock leaves the record free, so the code under test has to take its own
  // locks. A failing ASSERT here ends this helper, not the test that called it.
  void openFirma(double kp = 5, double kw = 9) {
    ASSERT_TRUE(store::TWORZ_FIRMA(s()));
    ASSERT_TRUE(s().areas().select(1).ok());
    ASSERT_TRUE(store::NET_USE(s(), "firma", "firma", false, 1));
    ASSERT_TRUE(store::ADD_REC(s(), 1));
    rt::table::WorkArea& f = s().areas().area(1);
    ASSERT_TRUE(f.put("KP", kp).ok());
    ASSERT_TRUE(f.put("KW", kw).ok());
    ASSERT_TRUE(f.put("AB", "A").ok());
    ASSERT_TRUE(f.commit().ok());
    ASSERT_TRUE(f.unlock().ok());
  }
  // A table `name` with the given fields, open in area `n`.
  void openTable(int n, std::string_view name, const std::vector<rt::table::FieldDef>& fields) {
    // Creates the table on disk before opening it. Area `n` stays selected afterwards, and tests
    // that go on with ADD_REC rely on that.
    ASSERT_TRUE(store::TWORZ(s(), rt::table::structureText(name, fields)));
    ASSERT_TRUE(s().areas().select(n).ok());
    ASSERT_TRUE(store::NET_USE(s(), name, name, false, 1));
  }
  // Opens the stock table in area 2 with the properties the screen looks at: the decimals of
  // ILOSC, and whether CENAM and ATEST exist.
  void openStock(int ilosc_dec, bool cenam, bool atest) {
    std::vector<rt::table::FieldDef> f = {{"MAG", rt::Type::kChar, 1, 0},
                                          {"INDEKS", rt::Type::kChar, 8, 0},
                                          {"ILOSC", rt::Type::kNum, 12, ilosc_dec}};
    if (cenam) f.push_back({"CENAM", rt::Type::kNum, 10, 2});
    if (atest) f.push_back({"ATEST", rt::Type::kChar, 30, 0});
    openTable(2, "as", f);
  }
  // A parameter file holding only these values, as an older version wrote it.
  void olderFile(const rt::table::MemVars& vars) {
    auto bytes = rt::table::encodeMem(vars);
    ASSERT_TRUE(bytes.ok());
    t.write("parametr.mem", *bytes);
  }
  // Reads from disk, independently of the session. "?" means that the file could not be loaded and
  // "(none)" that it lacks the name, so a failed check tells the two apart. Numbers are cut to
  // whole ones. The same loader serves parametr.mem and parametr.txt.
  std::string fileValue(std::string_view file, const std::string& name) {
    auto vars = rt::table::loadMem(rt::io::Fs::real(), (t.dir / file).string());
    if (!vars.ok()) return "?";
    for (const auto& [n, v] : *vars)
      if (n == name) return v.isNum() ? std::to_string(static_cast<int>(v.num())) : v.text();
    return "(none)";
  }
};

// Enter leaves a field unchanged and moves on, so enters(n) reaches field n + 1 of a page.
std::vector<int> enters(int n) { return std::vector<int>(static_cast<size_t>(n), k::K_ENTER); }

TEST(ParamScreens, PagesAreEditedSavedAndReadAfterARestart) {
  Installation in;
  in.openFirma();
  Session& s = in.s();
  std::string page1, page2, page3;
  k::HeadlessTerminal& term = in.t.term;
  // An action runs when the script reaches it. Queued ahead of the first key, it captures the page
  // as drawn, before anything is typed.
  term.pushAction([&] { page1 = term.screenText(); });
  // Page 1: J_DF left as it is, J_UPUST and the drive changed.
  term.pushKeys({k::K_ENTER, 'T', k::K_ENTER, 'b', k::K_ENTER, k::K_PGDN});
  // Page 2: the first answer is left, the second abandoned by Esc.
  term.pushAction([&] { page2 = term.screenText(); });
  // The first T is confirmed and stays. The second is dropped by Esc, which ends page 2 but not
  // the whole screen: page 3 still follows.
  term.pushKeys({'T', k::K_ENTER, 'T', k::K_ESC});
  term.pushAction([&] { page3 = term.screenText(); });
  // The N goes to J_SD_POPRA, the first field of page 3 for an operator who has the right to
  // change it.
  term.pushKeys({'N', k::K_ENTER, k::K_PGDN});
  EXPECT_TRUE(PARAMETRY_PROGRAMU(s));
  // Together these two show that the screen took every scripted key and asked for none beyond
  // them.
  EXPECT_EQ(term.scriptLeft(), 0u);
  EXPECT_FALSE(term.exhausted());

  // The screen text comes back as UTF-8, so the expected prompt is written with the letter itself
  // and not with the single byte used in the program.
  EXPECT_NE(page1.find("Co wysyłac do FISKALNEJ ?"), std::string::npos) << page1;
  EXPECT_NE(page1.find("Czy chcesz zmieniac upust [%]               ? N"), std::string::npos);
  EXPECT_NE(page1.find("Licznik KP:      5"), std::string::npos) << page1;
  EXPECT_NE(page2.find("Stawki PTU A: 23,  B:  8,  C:  0,  D:  5,  E:  0,  F:  0"),
            std::string::npos)
      << page2;
  EXPECT_NE(page3.find("Pozwalasz poprawiac SD w czasie edycji ? T"), std::string::npos);
  // No consignment warehouse reads as an empty field, not as a frame glyph.
  const size_t komis = page3.find("wzietym w KOMIS");
  // Checked first because the substr below would throw if the prompt were missing. Just the rest
  // of that row is searched, as the glyph is also the one used for vertical lines.
  ASSERT_NE(komis, std::string::npos) << page3;
  EXPECT_EQ(page3.substr(komis, page3.find('\n', komis) - komis).find("│"), std::string::npos)
      << page3;
  EXPECT_NE(page3.find("Uzywasz kasy fiskalnej TANGO           ? N   ( daj moze N )"),
            std::string::npos)
      << page3;
  EXPECT_NE(page3.find("Czy rabat udzielac od cen na kartotekach                  [T/N] ? T   "
                       "( daj T )"),
            std::string::npos);

  EXPECT_EQ(s.vars()[J_UPUST], "T");
  EXPECT_EQ(s.vars()[J_NAPED], "B");
  EXPECT_EQ(s.vars()[J_RAP2SK], "T");
  EXPECT_EQ(s.vars()[J_RAB_POZ], "N");
  EXPECT_EQ(s.vars()[J_SD_POPRA], "N");
  // The drive letter is kept twice, as a parameter and in the company record.
  EXPECT_EQ(s.areas().area(1).get("AB")->text(), "B");
  for (const char* file : {"parametr.mem", "parametr.txt"}) {
    EXPECT_EQ(in.fileValue(file, "J_UPUST"), "T") << file;
    EXPECT_EQ(in.fileValue(file, "J_RAB_POZ"), "N") << file;
  }

  // From here on the values come from the parameter file, so an answer that was changed in the
  // session but not saved would fail.
  in.t.reset();
  ASSERT_EQ(CZYTAJ_PARAMETRY(in.s()), ParamsRead::kRead);
  Vars& v = in.s().vars();
  EXPECT_EQ(v[J_UPUST], "T");
  EXPECT_EQ(v[J_NAPED], "B");
  EXPECT_EQ(v[J_RAP2SK], "T");
  EXPECT_EQ(v[J_RAB_POZ], "N");
  EXPECT_EQ(v[J_SD_POPRA], "N");
}

TEST(ParamScreens, ValuesAreNormalisedAfterTheScreen) {
  // One PgDn for each page: the screen is passed without typing, so a changed value comes from the
  // normalisation and not from an answer.
  const std::vector<int> through = {k::K_PGDN, k::K_PGDN, k::K_PGDN};
  // J_I3 is field 41 of page 1, after 25 fields in the left column and 15 in the right, hence 40
  // times Enter before the 3.
  std::vector<int> type_i3 = enters(40);
  type_i3.insert(type_i3.end(), {'3', k::K_ENTER, k::K_PGDN, k::K_PGDN, k::K_PGDN});
  // kNone opens no stock table at all. kCenam stands for a table with both CENAM and ATEST, so it
  // also serves the certificate case.
  enum Stock { kNone, kTwoDecimals, kThreeDecimals, kCenam };
  // Expected values are kept in two lists because text and numeric variables have different types.
  struct Case {
    const char* name;
    rt::table::MemVars file;
    Stock stock;
    std::vector<int> keys;
    std::vector<std::pair<Var<'C'>, std::string>> texts;
    std::vector<std::pair<Var<'N'>, double>> numbers;
  };
  // The cases come in pairs where a table decides: the same stored value is kept with the field
  // and corrected without it. For the rate above 23, letter B also holds 25, so the rate is
  // recognised and then lowered by the limit, instead of being replaced as unknown.
  const std::vector<Case> cases = {
      {"consignment list of zeros",
       {{"J_MAG_KOMI", "0  0      "}},
       kNone,
       through,
       {{J_MAG_KOMI, "\xB3"}},
       {}},
      {"consignment list without blanks",
       {{"J_MAG_KOMI", " 1 2      "}},
       kNone,
       through,
       {{J_MAG_KOMI, "12        "}},
       {}},
      {"price levels without CENAM", {{"J_POZIOM", 5}}, kTwoDecimals, through, {}, {{J_POZIOM, 1}}},
      {"price levels with CENAM", {{"J_POZIOM", 5}}, kCenam, through, {}, {{J_POZIOM, 5}}},
      {"no price level", {{"J_POZIOM", 0}}, kCenam, through, {}, {{J_POZIOM, 1}}},
      {"certificates without ATEST",
       {{"J_ATEST", "T"}},
       kTwoDecimals,
       through,
       {{J_ATEST, "N"}},
       {}},
      {"certificates with ATEST", {{"J_ATEST", "T"}}, kCenam, through, {{J_ATEST, "T"}}, {}},
      {"scale prefix left empty", {{"J_KOD13W", "  "}}, kNone, through, {{J_KOD13W, "XX"}}, {}},
      {"warehouse lists filled",
       {{"J_MAG00", "1"}, {"J_MAG_UU", "U"}},
       kNone,
       through,
       {{J_MAG00, "1     "}, {J_MAG_UU, "U "}, {J_MAG_U, "U "}, {J_ZM_INDEK, "N"}},
       {}},
      {"older file without the service warehouses",
       {{"J_RD", "PZ "}},
       kNone,
       through,
       {{J_MAG_U, "U "}, {J_RD, "PZ "}, {J_MAG_K, "K"}},
       {}},
      {"VAT rate none of the letters", {{"J_VAT", " 7"}}, kNone, through, {{J_VAT, "23"}}, {}},
      {"VAT rate above 23",
       {{"J_VAT", "25"}, {"J_PTUB", "25"}},
       kNone,
       through,
       {{J_VAT, "23"}},
       {}},
      {"VAT exempt", {{"J_VAT", "ZW"}}, kNone, through, {{J_VAT, "ZW"}}, {}},
      {"three decimals typed on a two-decimal stock", {}, kTwoDecimals, type_i3, {{J_I3, "2"}}, {}},
      {"three decimals typed on a three-decimal stock",
       {},
       kThreeDecimals,
       type_i3,
       {{J_I3, "3"}},
       {}},
  };
  // A new installation for each case keeps files and session values from leaking into the next. No
  // company table is opened, so the counter and drive steps of the screen have nothing to do.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation in;
    // Has to be on disk before the screen starts, since PARAMETRY_PROGRAMU reads it right after
    // setting the defaults.
    in.olderFile(c.file);
    if (c.stock == kTwoDecimals) in.openStock(2, false, false);
    if (c.stock == kThreeDecimals) in.openStock(3, false, false);
    if (c.stock == kCenam) in.openStock(2, true, true);
    in.t.term.pushKeys(c.keys);
    EXPECT_TRUE(PARAMETRY_PROGRAMU(in.s()));
    EXPECT_EQ(in.t.term.scriptLeft(), 0u);
    // Reading again after the reset proves that the correction was made before the save.
    in.t.reset();
    ASSERT_EQ(CZYTAJ_PARAMETRY(in.s()), ParamsRead::kRead);
    for (const auto& [var, want] : c.texts)
      EXPECT_EQ(in.s().vars()[var], want) << Vars::nameOf(var.id);
    for (const auto& [var, want] : c.numbers)
      EXPECT_EQ(in.s().vars()[var], want) << Vars::nameOf(var.id);
  }
}

TEST(ParamScreens, VatRateNormalisation) {
  struct Case {
    const char* vat;
    const char* marker;  // or null
    const char* want;
  };
  // Some traces: "8 " is rounded to " 8", which letter B holds. "13.5" is rounded to 14, found in
  // letter C and written with one decimal as "14.0". Two blanks hold no digit, match no letter and
  // fall back to letter A, 23.
  const Case cases[] = {
      {" 7", nullptr, "23"},          {"8 ", nullptr, " 8"},
      {"05", nullptr, " 5"},          {"ZW", nullptr, "ZW"},
      {"NP", nullptr, "NP"},          {"25", nullptr, "23"},
      {"25", "NORWEGIA.TXT", "25"},   {"13.5", "VAT_13_5.TXT", "14.0"},
      {" 8", "VAT_13_5.TXT", " 8.0"}, {"  ", nullptr, "23"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vat) + (c.marker ? c.marker : ""));
    TempSession t;
    // The file is empty because its presence alone is what counts.
    if (c.marker) t.write(c.marker, "");
    Vars& v = t.s->vars();
    v.set(J_VAT, c.vat);
    // A rate above 23 passes only where the rate letters hold it.
    if (std::string(c.vat) == "25") v.set(J_PTUB, "25");
    if (std::string(c.vat) == "13.5") v.set(J_PTUC, "14");
    // Called with its default, so the rate is normalised without being drawn.
    EXPECT_TRUE(VAT_DOMYSLNY(*t.s));
    EXPECT_EQ(v[J_VAT], c.want);
  }
}

// A rate letter the printer does not use keeps its mark instead of
// becoming a rate of 0 %.
TEST(ParamScreens, AnUnusedRateLetterIsNotReadAsZero) {
  TempSession t;
  Vars& v = t.s->vars();
  // B holds no digit and has to stay. C, with a leading zero, shows that a real rate is still
  // brought to its stored form in the same call.
  v.set(J_PTUB, "--");
  v.set(J_PTUC, "05");
  EXPECT_TRUE(VAT_DOMYSLNY(*t.s));
  EXPECT_EQ(v[J_PTUB], "--");
  EXPECT_EQ(v[J_PTUC], " 5");
  EXPECT_EQ(v[J_VAT], "23");
}

TEST(ParamScreens, FiscalRateLetters) {
  // The first six pairs cover blanks, zeros and both ways of writing one digit, with "23" already
  // in stored form. The last two must come back unchanged as well.
  const std::pair<const char*, const char*> cases[] = {{"00", " 0"}, {"  ", " 0"}, {"0 ", " 0"},
                                                       {"5 ", " 5"}, {"08", " 8"}, {"23", "23"},
                                                       {" 8", " 8"}, {"ZW", "ZW"}};
  for (const auto& [in, want] : cases) {
    std::string rate = in;
    EXPECT_TRUE(SPR_PTU(rate));
    EXPECT_EQ(rate, want) << in;
  }
}

TEST(ParamScreens, DocumentKindMustBeInTheKindTable) {
  Installation in;
  Session& s = in.s();
  in.openTable(9, "slow", {{"RD", rt::Type::kChar, 3, 0}, {"OPIS", rt::Type::kChar, 30, 0}});
  EXPECT_TRUE(JEST_RD(s, "XX "));  // an empty table accepts any kind
  // ADD_REC works on the selected area, which is still 9 after openTable.
  ASSERT_TRUE(store::ADD_REC(s, 1));
  ASSERT_TRUE(s.areas().area(9).put("RD", "FV ").ok());
  ASSERT_TRUE(s.areas().area(9).commit().ok());
  EXPECT_TRUE(JEST_RD(s, "FV "));
  const int bells = in.t.term.bells();
  EXPECT_FALSE(JEST_RD(s, "PZ "));
  // One signal before the message and one after it.
  EXPECT_EQ(in.t.term.bells(), bells + 2);

  // On the screen the field cannot be left with an unknown kind.
  std::string shown;
  // J_RD is field 13 of page 1, so twelve fields are passed first.
  in.t.term.pushKeys(enters(12));
  in.t.term.pushKeys({'P', 'Z', ' ', k::K_ENTER});
  // Runs while the refusal is on the screen; after the corrected entry the text would no longer be
  // there to check.
  in.t.term.pushAction([&] { shown = in.t.term.screenText(); });
  in.t.term.pushWait(2);
  in.t.term.pushKeys({k::K_CTRL_Y, 'F', 'V', ' ', k::K_ENTER, k::K_PGDN, k::K_PGDN, k::K_PGDN});
  EXPECT_TRUE(PARAMETRY_PROGRAMU(s));
  EXPECT_NE(shown.find("BRAK PZ  W SŁOWNIKU !"), std::string::npos) << shown;
  // The refused code left no trace: the variable holds the kind typed after it.
  EXPECT_EQ(s.vars()[J_RD], "FV ");
}

TEST(ParamScreens, CountersChangedOnTheScreenAreWrittenBack) {
  Installation in;
  in.openFirma(5, 9);
  Session& s = in.s();
  // JF_KP is field 48 of page 1 (25 left, 22 right before it).
  in.t.term.pushKeys(enters(47));
  // Changes KP from 5 to 7, the one counter the operator touches.
  in.t.term.pushKeys({'7', k::K_ENTER});
  // Meanwhile another station takes a KW number.
  in.t.term.pushAction([&] {
    // A second work area on the same file plays the other station, with a lock of its own. It runs
    // after the screen has remembered KW as 9 and before the pages end, so the session does not
    // know of the 10.
    rt::table::WorkArea other(rt::io::Fs::real());
    ASSERT_TRUE(other.open((in.t.dir / "firma.dbf").string()).ok());
    ASSERT_TRUE(other.goTop().ok());
    ASSERT_TRUE(other.lockRecord().ok());
    ASSERT_TRUE(other.put("KW", 10).ok());
    ASSERT_TRUE(other.commit().ok());
    ASSERT_TRUE(other.close().ok());
  });
  in.t.term.pushKeys({k::K_PGDN, k::K_PGDN, k::K_PGDN});
  EXPECT_TRUE(PARAMETRY_PROGRAMU(s));
  rt::table::WorkArea& f = s.areas().area(1);
  // Moves to the record again before its fields are checked.
  ASSERT_TRUE(f.goTop().ok());
  EXPECT_EQ(f.get("KP")->num(), 7);
  // The session still has 9 for KW. Writing back all counters would undo the number the other
  // station took; writing the changed ones leaves 10.
  EXPECT_EQ(f.get("KW")->num(), 10);
  // Counters live in the company record alone. In the parameter file an old number could come back
  // at the next start.
  EXPECT_EQ(in.fileValue("parametr.mem", "JF_KP"), "(none)");
}

TEST(ParamScreens, AdministratorScreen) {
  // Enter through every field (the first is skipped by the Enter the screen
  // places itself).
  const std::vector<int> all = enters(15);
  // `saved` tells whether the answers must reach the file; the two log members say whether
  // operator.txt exists before and after the screen.
  struct Case {
    const char* name;
    const char* kanty;
    bool log_before;
    std::vector<int> keys;
    bool saved;
    bool log_after;
  };
  // With J_KANTY "N" an existing log goes away on saving, and with "T" a missing one is created.
  // Esc leaves both the file and the log as they were, even though one answer was already
  // confirmed.
  const std::vector<Case> cases = {
      {"Enter through the fields", "N", true, all, true, false},
      {"log kept", "T", false, all, true, true},
      {"Esc", "N", true, {'T', k::K_ENTER, k::K_ESC}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation in;
    Session& s = in.s();
    s.vars().set(J_KANTY, c.kanty);
    // Puts a complete file in place first, so the Esc case has stored values that must survive.
    ASSERT_TRUE(saveParameters(s, kParamFile).ok());
    if (c.log_before) in.t.write("operator.txt", "");
    in.t.term.pushKeys(c.keys);
    EXPECT_TRUE(INST_HURT(s));
    EXPECT_EQ(in.t.term.scriptLeft(), 0u);
    // J_WALUTA serves as the sign of a save: it turns from "T" to "N" when the screen is completed
    // and stays "T" after Esc.
    EXPECT_EQ(in.fileValue("parametr.mem", "J_WALUTA"), c.saved ? "N" : "T");
    EXPECT_EQ(s.vars()[J_WALUTA], c.saved ? "N" : "T");
    EXPECT_EQ(in.t.exists("operator.txt"), c.log_after);
    // The only answer typed, before the Esc, is dropped with the rest.
    EXPECT_EQ(s.vars()[J_AUTOMAT], "N");
    // The date may differ from its starting value only where the log was newly created, as in the
    // second case.
    EXPECT_EQ(s.vars()[J_DAT_OPE] != "01/01/94", c.log_after && !c.log_before);
  }
}

// Runs the same screen with the percentage at 0 and at 2.5, and expects the prompt in the second
// run alone.
TEST(ParamScreens, LossPercentagesOnlyWhenSet) {
  for (double loss : {0.0, 2.5}) {
    Installation in;
    in.s().vars().set(J_UBYTEK, loss);
    ASSERT_TRUE(saveParameters(in.s(), kParamFile).ok());
    bool shown = false;
    // Looked up by an action because the prompt has to be seen while the screen is open.
    in.t.term.pushAction([&] { shown = in.t.term.contains("Wskaznik proc. ubytku [1]:"); });
    in.t.term.pushKey(k::K_PGDN);
    EXPECT_TRUE(INST_HURT(in.s()));
    EXPECT_EQ(shown, loss != 0);
  }
}

TEST(ParamScreens, PageLengthIsAskedOnceStoredAndShown) {
  Installation in;
  in.openFirma();
  Session& s = in.s();
  // The first call finds no entry for this report, so it asks, and the answer 60 is stored.
  in.t.term.pushKeys({'6', '0', k::K_ENTER});
  EXPECT_TRUE(STRONY(s, "REJESTR VAT"));
  EXPECT_TRUE(in.t.exists("strony.dbf"));
  EXPECT_TRUE(in.t.exists("strony.ntx"));
  EXPECT_EQ(in.t.term.scriptLeft(), 0u);

  std::string box;
  // Captures the row of the question on the second call. As no default is passed, the question
  // appears again, this time filled with the stored 60, and Esc leaves it.
  in.t.term.pushAction([&] { box = in.t.term.rowText(23); });
  in.t.term.pushKey(k::K_ESC);
  EXPECT_TRUE(STRONY(s, "REJESTR VAT"));
  EXPECT_NE(box.find("REJESTR VAT"), std::string::npos) << box;
  EXPECT_NE(box.find("Drukarka: EPSON"), std::string::npos) << box;
  EXPECT_NE(box.find("Ile wierszy na stronie ?  60"), std::string::npos) << box;

  // Given a default, a stored value is taken without asking.
  double lines = 72;
  EXPECT_TRUE(STRONY(s, "REJESTR VAT", &lines));
  // The default of 72 differs from the stored 60, so the result shows which of the two was used.
  EXPECT_EQ(lines, 60);
  EXPECT_EQ(in.t.term.scriptLeft(), 0u);
  EXPECT_TRUE(s.areas().area(111).used());

  // Another printer takes over the entry with a blank printer, or starts
  // from the default.
  s.vars().set(M_DRUKARKA, "LASER");
  // For this printer and report no length is stored, so the default has to come back unchanged.
  lines = 66;
  EXPECT_TRUE(STRONY(s, "KSIEGA", &lines));
  EXPECT_EQ(lines, 66);
}

TEST(ParamScreens, AnOlderPageLengthTableKeepsItsEntries) {
  Installation in;
  in.openFirma();
  Session& s = in.s();
  // The older layout: a shorter PROCEDURA, and neither NODB nor PROGRAM. STRONY has to bring the
  // table to the current structure without losing the record.
  in.openTable(111, "strony",
               {{"DRUKARKA", rt::Type::kChar, 8, 0},
                {"PROCEDURA", rt::Type::kChar, 20, 0},
                {"WIERSZY", rt::Type::kNum, 3, 0}});
  ASSERT_TRUE(store::ADD_REC(s, 1));
  rt::table::WorkArea& old = s.areas().area(111);
  ASSERT_TRUE(old.put("DRUKARKA", "EPSON").ok());
  ASSERT_TRUE(old.put("PROCEDURA", "REJESTR VAT").ok());
  ASSERT_TRUE(old.put("WIERSZY", 58).ok());
  ASSERT_TRUE(old.commit().ok());
  // Closed so that STRONY opens the table itself and meets the old structure on the way.
  ASSERT_TRUE(old.close().ok());
  // 0 cannot be mistaken for the stored 58, and passing the pointer lets a stored length be taken
  // without a question.
  double lines = 0;
  EXPECT_TRUE(STRONY(s, "REJESTR VAT", &lines));
  EXPECT_EQ(lines, 58);
  EXPECT_EQ(in.t.term.scriptLeft(), 0u);
  rt::table::WorkArea& a = s.areas().area(111);
  // The new field shows that the structure was changed; the wider PROCEDURA and the filled PROGRAM
  // show that the entry was carried over. The last check makes sure that no xxx.dbf is left
  // behind.
  ASSERT_GE(a.fieldIndex("NODB"), 0);
  EXPECT_EQ(a.field(a.fieldIndex("PROCEDURA")).len, 30);
  EXPECT_EQ(a.get("PROGRAM")->text(), "VAT       ");
  EXPECT_FALSE(in.t.exists("xxx.dbf"));
}

// The program that stops on a configuration name it does not know frees
// its station on the way out, so the station is not left taken.
TEST(ParamScreens, AnUnknownConfigurationNameFreesTheStation) {
  TempSession t;
  // The marks of the stations, one character for each: "?" for a station taken, "0" for a free
  // one. Here station 1 is taken and the other 29 are free.
  const std::string others = "?" + std::string(29, '0');
  {
    ASSERT_TRUE(store::TWORZ_FIRMA(*t.s));
    rt::table::WorkArea wa;
    // Opened exclusively to prepare the record, then closed at the end of the block, before the
    // shared opens that follow.
    ASSERT_TRUE(wa.open((t.dir / "firma.dbf").string(), {}, rt::table::Share::kExclusive).ok());
    ASSERT_TRUE(wa.appendBlank().ok());
    ASSERT_TRUE(wa.put("ST", others).ok());
    ASSERT_TRUE(wa.put("BMR", "01.14").ok());
    ASSERT_TRUE(wa.close().ok());
  }
  // Another copy runs as station 1.
  rt::table::WorkArea holder;
  ASSERT_TRUE(holder.open((t.dir / "firma.dbf").string()).ok());
  // Opens the file anew for each look, so it sees what the other copy has written and not an
  // earlier state of its own.
  auto station = [&] {
    rt::table::WorkArea wa;
    if (!wa.open((t.dir / "firma.dbf").string()).ok()) return std::string("<not open>");
    return wa.get("ST")->text();
  };
  // The child takes a station, reports its number and waits for 'g', which gives the parent time
  // to look at the marks while the station is held. The unknown name must end the program inside
  // GETCFGVALUE: the final return would give status 0, and a broken exchange gives 2.
  rt::table::testing::Child copy([&](rt::table::testing::Child& c) {
    k::HeadlessTerminal term;
    Session s(SessionOptions{t.dir.string(), &term, nullptr, &t.clock});
    store::ReleaseAtExit release(s);
    s.vars().set(WWW, "1");
    c.send(static_cast<char>(store::IN_NET(s, 1)));
    if (c.receive() != 'g') return 2;
    // Queued before the call, so that a message shown on the way out is answered and does not wait
    // for a key.
    term.pushKey(k::K_ENTER);
    GETCFGVALUE(s, "DRUKARKA_XL");
    return 0;
  });
  ASSERT_EQ(copy.receive(), 2);
  // Two marks now: that of station 1 and that of the child.
  EXPECT_EQ(station(), "??" + std::string(28, '0'));
  copy.send('g');
  // Status 1 is neither of the child's own return values, so the program ended itself inside the
  // call.
  EXPECT_EQ(copy.wait(), 1);
  // The second mark is free again and the first untouched: the child released its own station and
  // no other.
  EXPECT_EQ(station(), others);
}

TEST(ParamScreens, PasswordsAreSavedAsHashes) {
  Installation in;
  Session& s = in.s();
  // An older file holds the correction password in the clear.
  in.olderFile({{"J_BOSS", "TAJNE"}, {"J_UPUST", "T"}});
  ASSERT_EQ(CZYTAJ_PARAMETRY(s), ParamsRead::kRead);
  // Already holds after the reading, before anything is saved.
  EXPECT_TRUE(passwordMatches("TAJNE", s.vars().get("J_BOSS").text()));
  ASSERT_TRUE(ZAPISZ_PARAMETRY(s));
  ASSERT_TRUE(ZAPISZ_PARAMETR_TXT(s));
  for (const char* file : {"parametr.mem", "parametr.txt"}) {
    // The value is taken from the file itself, since the session could hold a hash while the clear
    // text was still being written.
    const std::string stored = in.fileValue(file, "J_BOSS");
    EXPECT_TRUE(isPasswordHash(stored)) << file << ": " << stored;
    EXPECT_TRUE(passwordMatches("TAJNE", stored));
    // A different word has to fail, otherwise a comparison that accepts everything would pass this
    // test.
    EXPECT_FALSE(passwordMatches("KLON", stored));
  }
  // The default is a setting like any other: hashed when first saved.
  Installation fresh;
  // No parameter file was read here, so what gets saved is the default.
  ASSERT_TRUE(ZAPISZ_PARAMETRY(fresh.s()));
  EXPECT_TRUE(passwordMatches("KLON", fresh.fileValue("parametr.mem", "J_BOSS")));
}

TEST(ParamScreens, MinimumMarginNeedsTheBossPassword) {
  // `typed` is the answer to the password question and `want` the margin after the screen: 15 when
  // consent is given, 0, the opening value, when it is not.
  struct Case {
    const char* typed;
    double want;
  };
  for (const Case& c : {Case{"KLON", 15}, Case{"ZLE", 0}}) {
    SCOPED_TRACE(c.typed);
    Installation in;
    // Without this marker file page 3 has no margin field and the keys below would go to other
    // fields.
    in.t.write("MARZA.MIN", "");
    Session& s = in.s();
    s.vars().set(M_BOSS0, hashPassword("KLON"));
    // Pages 1 and 2 passed, then the margin field of page 3 (after the
    // fields of rows 0 to 12).
    in.t.term.pushKeys({k::K_PGDN, k::K_PGDN});
    // Seven fields come first for an operator with the right: J_SD_POPRA, the three with the N
    // hint, J_PZ_METKA, J_WAL and J_WAL_AUTO. The path field is missing because its marker file
    // does not exist.
    in.t.term.pushKeys(enters(7));
    in.t.term.pushKeys({'1', '5', k::K_ENTER});
    // Goes to the password question, which opens when Enter confirms the 15.
    in.t.term.pushText(c.typed);
    in.t.term.pushKeys({k::K_ENTER, k::K_PGDN});
    EXPECT_TRUE(PARAMETRY_PROGRAMU(s));
    EXPECT_EQ(in.t.term.scriptLeft(), 0u);
    EXPECT_EQ(s.vars()[J_MIN_MARZ], c.want);
    // Consent once given holds for the run: the next change asks nothing.
    if (c.want == 15) {
      in.t.term.pushKeys({k::K_PGDN, k::K_PGDN});
      in.t.term.pushKeys(enters(7));
      // The opening value is now 15, so 20 is a change again, yet no password is scripted: PgDn
      // must reach the page itself.
      in.t.term.pushKeys({'2', '0', k::K_ENTER, k::K_PGDN});
      EXPECT_TRUE(PARAMETRY_PROGRAMU(s));
      EXPECT_EQ(in.t.term.scriptLeft(), 0u);
      EXPECT_EQ(s.vars()[J_MIN_MARZ], 20);
    }
  }
}

}  // namespace
}  // namespace shell
