/*
 * Checks the rounding, cost, start-up file and key-code routines against tables of inputs and
 * expected results. Cases that depend on files or variables run in a temporary session, whose
 * directory the test fills with the markers and texts that the routine will look for. The last
 * test follows one session from its initial values through deriveGlobals and SLOWNIK, so the order
 * of its steps matters.
 */
#include "shell/base/globals.h"

#include <gtest/gtest.h>

#include <cmath>

#include "rt/core/xtext.h"
#include "rt/text/codepage.h"
#include "shell/base/shell_testing.h"

namespace shell {
namespace {

TEST(ShellGlobals, NewroundHalvesAwayFromZeroAfterTheNudgeAndNeverNegativeZero) {
  struct Case {
    double x;
    int n;
    double want;
  };
  // Covers exact halves, halves that binary holds slightly too low (1.005, 2.675) and small
  // negatives that round to zero. 1.25 to whole numbers shows that the nudge does not lift a value
  // below one half.
  const Case cases[] = {
      {-0.005, 2, -0.01},    {0.005, 2, 0.01}, {1.25, 0, 1},       {2.675, 2, 2.68},
      {-2.675, 2, -2.68},    {1.005, 2, 1.01}, {-1.5, 0, -2},      {0.5, 0, 1},
      {123.4449, 2, 123.44}, {-0.004, 2, 0},   {-0.0000001, 2, 0}, {1234567.125, 2, 1234567.13},
  };
  for (const Case& c : cases) {
    const double got = NEWROUND(c.x, c.n);
    EXPECT_EQ(got, c.want) << c.x << " to " << c.n;
    // -0.0 == 0 holds, so the comparison above cannot tell the two zeros apart; the sign bit and
    // the printed text can.
    if (c.want == 0) {
      EXPECT_FALSE(std::signbit(got)) << c.x;
      EXPECT_EQ(rt::strNum(got, 5, 2), " 0.00") << c.x;
    }
  }
  EXPECT_EQ(NEWROUND(1.25), 1);  // no decimal count: whole numbers
}

TEST(ShellGlobals, MojmaxPicksTheCostBasisByParameterAndMarker) {
  struct Case {
    const char* marza_pz;
    bool cena0;
    double a, b, want;
  };
  const Case cases[] = {
      {"T", false, 5, 3, 3},                         // last purchase price when there is one
      {"T", false, 5, 0, 5},                         // else the larger
      {"N", true, 5, 7, 5},                          // average price with the marker
      {"N", true, 0, 7, 7},  {"N", false, 5, 7, 7},  // otherwise the larger
      {"N", false, 9, 7, 9},
  };
  for (const Case& c : cases) {
    // A new session for each case keeps a CENA0.TXT written earlier from deciding a later one.
    testing::TempSession t;
    t.s->vars().set(J_MARZA_PZ, c.marza_pz);
    if (c.cena0) t.write("CENA0.TXT", "");
    EXPECT_EQ(MOJMAX(*t.s, c.a, c.b), c.want) << c.marza_pz << c.cena0 << c.a << c.b;
  }
}

TEST(ShellGlobals, PominRdListsKindsBetweenCommas) {
  struct Case {
    const char* file;  // content of POMINAC.TXT, null: no file
    const char* marker;
    const char* want;
  };
  // The inner blank and line end vanish from the first list, one marker alone is enough to add
  // both kinds, and a file of blanks counts as no list.
  const Case cases[] = {
      {"FV, PZ\r\n", nullptr, ",FV,PZ,"},
      {nullptr, nullptr, ""},
      {nullptr, "KW_.---", ",KP_,KW_,"},
      {"RU\f", "KP_.---", ",RU,,KP_,KW_,"},
      {"   ", nullptr, ""},
  };
  for (const Case& c : cases) {
    // Markers stay on disk once written, so each case needs its own directory.
    testing::TempSession t;
    if (c.file) t.write("POMINAC.TXT", c.file);
    if (c.marker) t.write(c.marker, "");
    EXPECT_EQ(POMIN_RD(*t.s), c.want) << (c.file ? c.file : "-");
  }
}

TEST(ShellGlobals, StartUpFilesBankboldCzytTxtAndDataRr) {
  testing::TempSession t;
  Session& s = *t.s;
  EXPECT_EQ(BANKBOLD(s), "");
  t.write("BANKBOLD.TXT", "  PKO BP S.A.  ");
  EXPECT_EQ(BANKBOLD(s), "PKO BP S.A.");
  // One byte over the limit: the text is dropped as a whole, not cut to 20.
  t.write("BANKBOLD.TXT", std::string(21, 'X'));
  EXPECT_EQ(BANKBOLD(s), "");

  EXPECT_EQ(CZYT_TXT(s, ""), "");
  EXPECT_EQ(CZYT_TXT(s, "brak.txt"), "");
  // Written in lower case and read in upper case, so this also checks that the session finds a
  // file whatever the case of its name.
  t.write("a.txt", " 12 34\r\n5\f");
  EXPECT_EQ(CZYT_TXT(s, "A.TXT"), "12345");

  struct Case {
    const char* content;  // null: no DATA.RR
    rt::Date want;
  };
  const rt::Date fallback = rt::Date::fromYmd(2001, 1, 1);
  // The session's today is 5 March 2014, which makes the third date the last one accepted and the
  // fourth the first one refused.
  const Case cases[] = {
      {nullptr, fallback},
      {"15.02.2014\r\n", rt::Date::fromYmd(2014, 2, 15)},
      {" 05.03.2014 ", rt::Date::fromYmd(2014, 3, 5)},  // today is allowed
      {"06.03.2014", fallback},                         // after today
      {"xx", fallback},
      {"", fallback},
  };
  for (const Case& c : cases) {
    // Removes the file left by the previous case; when there is none, remove just returns false,
    // so the first case passes through as well.
    std::filesystem::remove(t.dir / "data.rr");
    if (c.content) t.write("data.rr", c.content);
    EXPECT_EQ(DATA_RR(s), c.want) << (c.content ? c.content : "-");
  }
}

TEST(ShellGlobals, MonthPeriodIsARealMonthOnly) {
  struct Case {
    const char* text;
    bool want;
  };
  // Besides months outside 01-12, the table holds texts of the right length with a wrong
  // character, texts one character too long or too short, and a path step that must not pass as a
  // period.
  const Case cases[] = {{"10.14", true},   {"01.99", true},  {"12.00", true},  {"13.14", false},
                        {"00.14", false},  {"1a.14", false}, {"10/14", false}, {"10.14 ", false},
                        {"..\\..", false}, {"", false},      {"9.14", false}};
  for (const Case& c : cases) EXPECT_EQ(isMonthPeriod(c.text), c.want) << c.text;
}

TEST(ShellGlobals, DeclaredAndDerivedValues) {
  testing::TempSession t;
  Session& s = *t.s;
  Vars& v = s.vars();
  // These values are in place as soon as the session exists, before the test derives anything
  // itself.
  EXPECT_EQ(v[PORT10_ADDR], 1016);
  EXPECT_EQ(v[PLIK], "rob\\wydruk01.prn");
  EXPECT_EQ(v[PLIK_PEN], "A:\\pen.txt");
  EXPECT_EQ(v[M_PRAWA1], std::string(20, 'N'));
  EXPECT_EQ(v[M_DATA], rt::Date::fromYmd(2014, 3, 5));
  EXPECT_TRUE(v[M_DATA_FA].empty());
  EXPECT_EQ(v.get("_OD_").logic(), false);

  // The station changes first because the print file name is built from it inside deriveGlobals; 7
  // is padded to "07".
  v.set(STACJA, 7);
  t.write("POMINAC.TXT", "KP");
  deriveGlobals(s);
  EXPECT_EQ(v[PLIK], "rob\\wydruk07.prn");
  EXPECT_EQ(v[M_RD_POMIN], ",KP,");
  EXPECT_EQ(v[L_TIME], "12");
  // No DATA.RR was written, so the fallback date is expected.
  EXPECT_EQ(v[M_DATA_RR], rt::Date::fromYmd(2001, 1, 1));
  const std::string& z = v[ZNAKI];
  for (const char* utf8 : {"ą", "Ż", "ł", "░"})
    EXPECT_NE(z.find(rt::fromUtf8(utf8)), std::string::npos) << utf8;
  EXPECT_NE(z.find(rt::fromUtf8("ą", rt::CodePage::kMazovia)), std::string::npos);
  for (char c : std::string("Az09-/\\.\"<> @#^*+_")) EXPECT_NE(z.find(c), std::string::npos) << c;
  // A comma separates entries in lists such as M_RD_POMIN and is not a name character.
  EXPECT_EQ(z.find(','), std::string::npos);

  // The keys start from 0, a value SLOWNIK gives to none of them, so the codes checked below must
  // come from its call.
  for (int n = 2; n <= 10; ++n) v.assign("F" + std::to_string(n), 0);
  SLOWNIK(s);
  for (int n = 2; n <= 10; ++n) EXPECT_EQ(v.get("F" + std::to_string(n)).num(), 1 - n);
  EXPECT_EQ(v[F1], 28);
  EXPECT_EQ(v[u_END], 6);
  EXPECT_EQ(v[ALT_F9], -38);
}

}  // namespace
}  // namespace shell
