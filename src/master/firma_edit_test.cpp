/*
 * Drives the company editor with scripted keystrokes on a test station, then checks the stored
 * record, a screen text captured in mid-dialogue and the mail server variable. The whole script is
 * queued before ED_FIRMY is called, so the order of the push calls is the order in which the
 * operator acts. The editor cases differ in how the form is left and in which columns or marker
 * file are present; STR0 is checked separately from a small table of values.
 */
#include "master/firma_edit.h"

#include <gtest/gtest.h>

#include "master/master_testing.h"
#include "rt/term/keys.h"

namespace master {
namespace {

using rt::term::K_DOWN;
using rt::term::K_ENTER;
using rt::term::K_ESC;
using rt::term::K_PGDN;

TEST(CompanyEditor, EscKeepsFieldsAlreadyLeftAndLongNamesAreCut) {
  testing::Station st;
  shell::Session& s = *st.s;
  s.vars().set(shell::M_SMTP, "poczta.operatora.pl");
  std::string screen;
  // A 40-character name; four name lines passed; the postal code, the town,
  // the street typed; Esc on the telephone field.
  st.term.pushText("Hurtownia Spozywcza Kowalski i Synowie SA");
  st.term.pushKeys({K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_ENTER});
  st.term.pushText("00950");
  st.term.pushKey(K_ENTER);
  st.term.pushText("Warszawa");
  st.term.pushKey(K_ENTER);
  st.term.pushText("Marszalkowska 1");
  st.term.pushKey(K_ENTER);
  // Captured before the next Enter, while the first screen is still up; after ED_FIRMY returns it
  // could no longer be read.
  st.term.pushAction([&] { screen = st.term.screenText(); });
  st.term.pushKey(K_ENTER);
  st.term.pushText("22 555");
  st.term.pushKey(K_ESC);
  EXPECT_TRUE(ED_FIRMY(s));
  EXPECT_NE(screen.find("EDYCJA DANYCH O FIRMIE"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Oddział:"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Nazwa banku   (5)     :"), std::string::npos) << screen;
  // The expected text is exactly 30 characters, the cut falling right after the "i", so it is
  // compared untrimmed.
  EXPECT_EQ(st.field("firma.dbf", "NODB"), "Hurtownia Spozywcza Kowalski i");
  // Only the digits 00950 were typed; the dash comes from the editor.
  EXPECT_EQ(st.field("firma.dbf", "KODB"), "00-950");
  EXPECT_EQ(rt::trimAll(st.field("firma.dbf", "MODB")), "Warszawa");
  EXPECT_EQ(rt::trimAll(st.field("firma.dbf", "UODB")), "Marszalkowska 1");
  EXPECT_EQ(rt::trimAll(st.field("firma.dbf", "TEL")), "") << "the field left by Esc";
  EXPECT_EQ(s.vars()[shell::M_SMTP], "poczta.operatora.pl") << "Esc gives the operator's back";
}

TEST(CompanyEditor, OlderTableShowsAndStoresOnlyTheLinesItHas) {
  testing::Station st;
  shell::Session& s = *st.s;
  (void)s.areas().area(1).close();
  std::filesystem::remove(st.dir / "firma.dbf");
  // Each column is given as name, type, width and decimals. This layout stops at the third name
  // line, NODB2, and has no country column.
  ASSERT_TRUE(store::TWORZ(s,
                           "firma,NODB,C,30,0,NODB1,C,30,0,NODB2,C,30,0,KODB,C,6,0,"
                           "MODB,C,18,0,UODB,C,25,0,REGON,C,13,0,TEL,C,25,0,BODB,C,54,0,"
                           "NRBO,C,40,0,ST,C,30,0"));
  st.open();
  std::string screen;
  st.term.pushText("Firma A");
  st.term.pushKey(K_ENTER);
  st.term.pushText("Linia druga");
  st.term.pushKey(K_ENTER);
  st.term.pushText("Linia trzecia");
  st.term.pushKey(K_ENTER);
  st.term.pushAction([&] { screen = st.term.screenText(); });
  st.term.pushKey(K_PGDN);
  EXPECT_TRUE(ED_FIRMY(s));
  EXPECT_NE(screen.find("(wiersz_3):"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("(wiersz_4):"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Kraj"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("(2)"), std::string::npos) << screen;
  EXPECT_EQ(rt::trimAll(st.field("firma.dbf", "NODB2")), "Linia trzecia");
  EXPECT_EQ(rt::trimAll(st.field("firma.dbf", "NODB")), "Firma A");
}

TEST(CompanyEditor, RegisterScreenWithItsMarker) {
  testing::Station st;
  shell::Session& s = *st.s;
  // The marker is written empty, so its presence alone is what counts.
  st.write("KRS.TXT", "");
  std::string screen;
  st.term.pushKey(K_PGDN);
  st.term.pushText("0000123456");
  st.term.pushKey(K_ENTER);
  st.term.pushAction([&] { screen = st.term.screenText(); });
  st.term.pushKey(K_ESC);
  EXPECT_TRUE(ED_FIRMY(s));
  EXPECT_NE(screen.find("EDYCJA DANYCH O FIRMIE c.d."), std::string::npos) << screen;
  EXPECT_NE(screen.find("Serwer poczty wychodzacej:"), std::string::npos) << screen;
  // The number was left by Enter before the Esc, so it is stored although the screen was
  // abandoned.
  EXPECT_EQ(rt::trimAll(st.field("firma.dbf", "KRS_NR")), "0000123456");
}

TEST(CompanyEditor, Str0FillsWithZeros) {
  // Only blanks become zeros: -5 in 3 is first " -5", so the sign stays behind the zero and the
  // result is "0-5".
  const std::tuple<double, int, const char*> cases[] = {
      {12, 5, "00012"}, {5, 3, "005"}, {-5, 3, "0-5"}, {0, 2, "00"}, {123, 3, "123"}};
  for (const auto& [n, w, out] : cases) EXPECT_EQ(STR0(n, w), out) << n << "," << w;
}

}  // namespace
}  // namespace master
