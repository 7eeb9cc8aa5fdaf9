/*
 * Derives the values that start-up computes: rounding, margin basis, skip list, bank line, date,
 * key codes and print file names. deriveGlobals brings most of them together and stores the
 * results in the session's variables. The small text files are read through readText, so a missing
 * file ends in an empty text or a default, not an error.
 */
#include "shell/base/globals.h"

#include <algorithm>
#include <cmath>

#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "rt/text/codepage.h"
#include "shell/base/markers.h"
#include "shell/base/session.h"
#include "shell/base/textutil.h"

namespace shell {

namespace {

// The whole file, or "" when it cannot be read: every reader here treats a
// missing file and an unreadable one alike, as the markers they are.
std::string readText(Session& s, std::string_view name) {
  auto r = rt::io::readWholeFile(s.fs(), s.path(name));
  return r.ok() ? *r : std::string();
}

// Blanks inside the text go as well, not just those at the ends; tabs are kept.
std::string withoutBlanks(std::string_view t) {
  std::string out;
  for (char c : t)
    if (c != ' ' && c != '\r' && c != '\n' && c != '\f') out += c;
  return out;
}

}  // namespace

double NEWROUND(double x, int n) {
  const double nudged = x < 0 ? x - 0.00000001 : x + 0.00000001;
  const double r = rt::roundHalfAway(nudged, n);
  return r == 0 ? 0.0 : r;  // -0.0 compares equal to 0
}

// The variable is tested before the marker and wins when both are set. With a = 8 and b = 10 the
// variable gives 10, the marker 8 and neither 10. A preferred price that is not positive falls
// back to the larger of the two.
double MOJMAX(Session& s, double a, double b, double) {
  if (rt::beginsEq(s.vars()[J_MARZA_PZ], "T")) return b > 0 ? b : std::max(a, b);
  if (marker(s, Marker::kCena0)) return a > 0 ? a : std::max(a, b);
  return std::max(a, b);
}

std::string POMIN_RD(Session& s) {
  std::string list;
  const std::string text = rt::trimRight(readText(s, "POMINAC.TXT"));
  if (!text.empty()) list = withoutBlanks("," + text + ",");
  // Either marker alone adds both kinds. After a list from the file two commas meet, as in
  // ",FV,,KP_,KW_,", but each kind still stands between commas.
  if (marker(s, Marker::kKpDashes) || marker(s, Marker::kKwDashes)) list += ",KP_,KW_,";
  return list;
}

std::string BANKBOLD(Session& s) {
  const std::string text = readText(s, "BANKBOLD.TXT");
  // The size is taken before trimming, so blanks and line breaks count towards the 20 bytes.
  return text.size() <= 20 ? rt::trimAll(text) : std::string();
}

std::string CZYT_TXT(Session& s, std::string_view name) {
  if (rt::trimAll(name).empty()) return {};
  return withoutBlanks(readText(s, name));
}

rt::Date DATA_RR(Session& s) {
  const rt::Date fallback = rt::Date::fromYmd(2001, 1, 1);
  if (!s.paths().exists("DATA.RR")) return fallback;
  const rt::Date d = rt::Date::fromDtoc(rt::padRight(CZYT_TXT(s, "DATA.RR"), 10));
  // Today's date itself is accepted.
  if (d.empty() || d - s.today() > 0) return fallback;
  return d;
}

bool SLOWNIK(Session& s) {
  Vars& v = s.vars();
  v.set(ESC, 27);
  v.set(ENTER, 13);
  v.set(F1, 28);
  const Var<'N'> fkeys[] = {F2, F3, F4, F5, F6, F7, F8, F9, F10};
  // F2 gets -1 and F10 gets -9. The array order must match, and F1 stays outside this sequence.
  for (int n = 2; n <= 10; ++n) v.set(fkeys[n - 2], 1 - n);
  v.set(ALT_F9, -38);
  v.set(KK_L, 19);
  v.set(KK_P, 4);
  v.set(KK_G, 5);
  v.set(KK_D, 24);
  v.set(HOME, 1);
  v.set(u_END, 6);
  v.set(PGUP, 18);
  v.set(PGDN, 3);
  v.set(CTRL_KK_L, 26);
  v.set(CTRL_KK_P, 2);
  v.set(CTRL_HOME, 29);
  v.set(CTRL_END, 23);
  v.set(CTRL_PGUP, 31);
  v.set(CTRL_PGDN, 30);
  v.set(INS, 22);
  v.set(DEL, 7);
  return true;
}

bool isMonthPeriod(std::string_view t) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Length is checked first, so the fixed positions below exist. 03.14 passes, while 13.14 and
  // 00.14 fail on the month.
  if (t.size() != 5 || t[2] != '.') return false;
  if (!digit(t[0]) || !digit(t[1]) || !digit(t[3]) || !digit(t[4])) return false;
  const int month = (t[0] - '0') * 10 + (t[1] - '0');
  return month >= 1 && month <= 12;
}

std::string nameCharacters() {
  // The set is built on the first call and copied out on later ones.
  static const std::string set = [] {
    std::string z = "@#^*+-_";
    z += rt::fromUtf8("░");
    for (char c = 'A'; c <= 'Z'; ++c) z += c;
    for (char c = 'a'; c <= 'z'; ++c) z += c;
    for (char c = '0'; c <= '9'; ++c) z += c;
    z += "-/\\.\"";
    const char* polish = "ąćęłńóśźżĄĆĘŁŃÓŚŹŻ";
    z += rt::fromUtf8(polish);
    z += rt::fromUtf8(polish, rt::CodePage::kMazovia);
    z += "<> ";
    return z;
  }();
  return set;
}

std::string defaultPrintFile(Session& s) { return "rob\\wydruk" + STR2(s.vars()[STACJA]) + ".prn"; }

std::string printFile(Session& s) {
  const std::string f = rt::trimAll(s.vars()[PLIK]);
  return f.empty() ? defaultPrintFile(s) : f;
}

// STACJA and J_NAPED must already be set, because the print file and pen file names are made from
// them. A value already in PLIK is replaced.
void deriveGlobals(Session& s) {
  Vars& v = s.vars();
  v.set(ZNAKI, nameCharacters());
  v.set(PLIK, defaultPrintFile(s));
  v.set(PLIK_PEN, v[J_NAPED] + ":\\pen.txt");
  v.set(L_TIME, s.clock().time().substr(0, 2));
  v.set(M_RD_POMIN, POMIN_RD(s));
  v.set(M_BANKBOLD, BANKBOLD(s));
  v.set(M_DATA_RR, DATA_RR(s));
}

}  // namespace shell
