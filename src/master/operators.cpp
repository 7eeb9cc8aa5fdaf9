/*
 * Logs operators in and out and maintains their records: names, passwords, rights, devices and
 * monthly figures. ZMIANAOPERATORA() repeats TB_PRAWA() until somebody is logged in or the program
 * is ended; TB_PRAWA() opens the table, rebuilds it if outdated and runs the window on it. A
 * log-in copies the operator's record into session variables, and PRAWA() and PRAWA1() answer from
 * those copies, not from the table. M_NR holds the logged-in operator's number, and a single blank
 * there means nobody. Passwords are kept as a hash, or in the older scrambled form until their
 * first use.
 */
#include "master/operators.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "master/fields.h"
#include "rt/core/xtext.h"
#include "rt/table/structure.h"
#include "rt/table/workarea.h"
#include "rt/term/color.h"
#include "rt/term/exit.h"
#include "rt/text/codepage.h"
#include "rt/ui/browse.h"
#include "rt/ui/form.h"
#include "shell/base/byname.h"
#include "shell/base/dialogs.h"
#include "shell/base/hooks.h"
#include "shell/base/markers.h"
#include "shell/base/params.h"
#include "shell/base/password.h"
#include "shell/base/register.h"
#include "shell/base/session.h"
#include "shell/base/textutil.h"
#include "store/catalogue.h"
#include "store/edit.h"
#include "store/firma.h"
#include "store/names.h"
#include "store/net.h"
#include "store/station.h"

namespace master {

namespace {

using rt::Value;
using rt::table::WorkArea;
using rt::term::attrOr;
using shell::Vars;
namespace k = rt::term;

constexpr int kTop = 7, kLeft = 1, kBottom = 18, kRight = 52;
// The name entry starts at column 8 and is 30 wide, so it ends at 37; the separator takes 38 to 40
// and the password column begins at 41. Moving kLeft or changing a column's width means changing
// this too.
constexpr int kPasswordCol = 41;
constexpr double kFailedLoginDelay = 2.0;

// The scramble key is fixed for every installation sharing data; every
// byte has its high bit set, so a scrambled text never holds a zero byte.
constexpr unsigned char kKey[10] = {0xBA, 0xE3, 0x95, 0x87, 0xF1, 0xAE, 0xD2, 0x8C, 0xB6, 0x9B};
// What HASLO holds once the password lives in HASLO_HASH: control bytes,
// which the masked entry never produces, so an older program that only
// reads HASLO cannot be let in by any typed text.
const std::string kLegacyLocked(10, '\x01');
// MOJ_ENCODE() of ten blanks is the stored form of "no password". It differs from a field of plain
// blanks, which stands for a password never set up.
const std::string kBlank10(10, ' ');
// One value with two meanings: in PRAWA every 'N' denies a right, while in PRAWA1 every 'N' means
// that a restriction does not apply.
const std::string kNoRights(20, 'N');

using rt::pl;

// The installation's settings for the built-in passwords; an empty value
// switches one off.
std::string setting(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string(fallback);
}
std::string bossWord() { return setting("SKLAD_BOSS_CODE", "KLON"); }
std::string emergencyWord() { return setting("SKLAD_EMERGENCY_PASSWORD", "TOPIEL"); }

// Appends one line to logowanie.txt: date, time, station number, then the event. The operator's
// number is not added here, so each caller puts it in its text.
void logEvent(Session& s, std::string_view what) {
  const std::string line = s.today().dtoc() + " " + s.clock().time() + " stacja " +
                           shell::STR2(s.vars()[shell::STACJA]) + " " + std::string(what);
  shell::DOKLEJ_TXT(s, "logowanie.txt", line);
}

WorkArea& table(Session& s) { return s.areas().area(store::kPrawaArea); }
// Positions count from 1, as the rights are numbered. A position outside the text gives a blank,
// so short or empty rights can be asked about at any number without a range check.
char at(std::string_view str, int n) {
  return n >= 1 && static_cast<size_t>(n) <= str.size() ? str[static_cast<size_t>(n - 1)] : ' ';
}
std::string param(Session& s, std::string_view name) {
  const Value v = s.vars().get(name);
  return v.isText() ? v.text() : "";
}

// Writes fields of the current operator record through the edit guard,
// each against what this window showed; fields the table lacks are passed
// over. A refused write is told and leaves the record as stored.
bool store(Session& s, std::initializer_list<std::pair<std::string_view, Value>> values,
           double wait = 20) {
  WorkArea& a = table(s);
  // With no table open or no current record nothing is written and false comes back without a
  // message, unlike a refused write.
  if (!a.used() || a.eof()) return false;
  store::Edit e(s, wait);
  store::Edit::Part& r = e.record(a, a.recno());
  // The old value handed to change() is what the record gives at this moment. monthly() does not
  // use this helper, because it compares with copies taken before its form was filled in.
  for (const auto& [name, v] : values)
    if (has(a, name)) r.change(name, a.get(name).ok() ? *a.get(name) : Value(), v);
  const rt::Status st = e.write();
  if (!st.ok()) store::showEditFailure(s, st);
  return st.ok();
}

// The hash is trimmed of the field's padding, but HASLO is passed on as it stands: each of its
// bytes is unscrambled by position, so cutting a leading blank would shift the rest against the
// key.
StoredPassword stored(const WorkArea& a) {
  return {text(a, "HASLO"), rt::trimAll(text(a, "HASLO_HASH"))};
}

// A new password in the safe form: the hash, and HASLO locked. False when
// it was not stored (the reason was told).
bool storePassword(Session& s, std::string_view typed) {
  const std::string plain = rt::trimRight(typed);
  // An empty password is stored as no password: encoded blanks and no hash. Clearing both fields
  // matters, since a hash left behind would still be the one that passwordMatches() checks.
  if (plain.empty())
    return store(s, {{"HASLO", Value(MOJ_ENCODE(kBlank10))}, {"HASLO_HASH", Value("")}});
  const std::string h = shell::hashPassword(plain);
  // Without the hash field the password must not be written at all: store() would pass that field
  // over and still lock HASLO, leaving the operator with no password that works.
  if (h.empty() || !has(table(s), "HASLO_HASH")) {
    shell::u_OKNO_(s, pl("Nie mogę zapisać hasła"), 2);
    return false;
  }
  return store(s, {{"HASLO", Value(MOJ_ENCODE(kLegacyLocked))}, {"HASLO_HASH", Value(h)}});
}

std::string twoDigits(int n) { return shell::STR2(n); }

// Day of the month, then the hour, both in local time. The service codes in logIn() end with this
// text, so a code that works now stops working when the hour changes.
std::string dayHour(Session& s) {
  const std::time_t t = s.clock().now();
  std::tm tm{};
  localtime_r(&t, &tm);
  return twoDigits(tm.tm_mday) + twoDigits(tm.tm_hour);
}

// Waits out the pause after a failed log-in; keys typed meanwhile are dropped.
void penalty(Session& s) {
  k::Terminal& t = s.term();
  // A key press ends inkey() early, so the loop keeps waiting for what is left of the pause
  // instead of trusting a single call.
  const double until = t.now() + kFailedLoginDelay;
  while (t.now() < until) (void)t.inkey(until - t.now());
}

// The operator list with the actions on its current row. The actions read and write the table's
// current record, which the browser moves, so the list must stand on the intended operator before
// one is called. run() binds the browser and the key loop; the other methods rely on them.
class Window {
 public:
  explicit Window(Session& s) : s_(s), t_(s.term()), v_(s.vars()) {}
  void run();

 private:
  bool loggedIn() const { return v_[shell::M_NR] != " "; }
  bool mayManage() const;
  // The heading is on row 7 and the rule on row 8, so rowPos() 0 gives screen row 9. The name and
  // password entries are laid over the list at this row.
  int screenRow() const { return kTop + 2 + browser_->rowPos(); }
  void help();
  void logIn();
  void logOut();
  void add();
  void editName();
  void changePassword();
  void correctionPassword();
  void rightsEditor(bool second);
  void keywordEditor();
  void devices();
  void monthly();
  void stations();
  void refresh() { (void)browser_->refreshAll(); }
  // The list, its column lines meeting the rule under the headings.
  void drawList() { browser_->draw(t_.screen()); }
  // The heading's rule meets the column lines.
  void joinHeading() {
    k::Screen& sc = t_.screen();
    for (int col = kLeft; col <= kRight; ++col)
      if (sc.at(kTop, col).ch == 0xB3) sc.put(kTop + 1, col, "\xC2", sc.at(kTop + 1, col).attr);
  }
  // Tells whether the list stands on the logged-in operator himself. Changing a password is
  // allowed on that row alone, even for operator 0.
  bool ownRow() const {
    const WorkArea& a = table(s_);
    return loggedIn() && !a.eof() && text(a, "NR") == v_[shell::M_NR];
  }

  // The session, its terminal and its variables are borrowed and must outlive the window.
  Session& s_;
  k::Terminal& t_;
  Vars& v_;
  // Both pointers refer to locals of run() and are null outside it, so methods that use them may
  // be called only while run() is active.
  rt::ui::Browser* browser_ = nullptr;
  shell::RegisterLoop* loop_ = nullptr;
};

// Operator 0 manages every row, his own included. Another operator needs right 1 himself, and the
// row must not have it: with 'T' in his first position he may manage a row with 'N' there, but
// neither a fellow manager nor himself.
bool Window::mayManage() const {
  const WorkArea& a = table(s_);
  if (!loggedIn() || a.eof()) return false;
  if (v_[shell::M_NR] == "0") return true;
  return at(v_[shell::M_PRAWA], 1) == 'T' && at(text(a, "PRAWA"), 1) != 'T';
}

void Window::help() {
  const WorkArea& a = table(s_);
  const k::Attr c = t_.colors().standard;
  // Each hint that does not apply is replaced by blanks of the same length, such as 15 for
  // "F10-Wylogowanie". This wipes the old hint and keeps the following ones in their columns.
  t_.say(20, 0,
         " Enter-Zalogowanie    " +
             std::string(loggedIn() ? "F10-Wylogowanie" : std::string(15, ' ')) +
             "    Esc-Wyjscie  ",
         c);
  const bool manage = mayManage();
  const bool own = loggedIn() && !a.eof() && text(a, "NR") == v_[shell::M_NR];
  t_.say(21, 0,
         std::string(manage ? " F4-Edycja nazwiska" : std::string(19, ' ')) +
             (manage && !rt::trimAll(text(a, "NAZWISKO")).empty() ? "   Alt_F4-Prawa   "
                                                                  : std::string(18, ' ')) +
             (own ? pl("F6-Zmiana hasła  ") : std::string(17, ' ')),
         c);
}

// Logs in the operator on the current row. On any failure the session variables stay as they were,
// so somebody logged in earlier remains so. The password is asked for only when the record has
// one.
void Window::logIn() {
  WorkArea& a = table(s_);
  if (a.eof()) return;
  t_.bell();
  // A field of plain blanks does not decode to blanks, because decoding a blank gives the key's
  // own byte. Without this step passwordBlank() would say no and a password that nobody ever set
  // would be asked for.
  if (rt::trimAll(text(a, "HASLO")).empty() && stored(a).hash.empty())
    store(s_, {{"HASLO", Value(MOJ_ENCODE(kBlank10))}});
  const std::string nr = text(a, "NR");
  // Operator 0 gets a default name, since the next check turns away a row without one and a new
  // installation could not be entered.
  if (nr == "0" && rt::trimAll(text(a, "NAZWISKO")).empty())
    store(s_, {{"NAZWISKO", Value(std::string("Szef firmy"))}});
  // An unnamed row cannot log in, and logging in again as oneself changes nothing. In the second
  // case the Enter key still closes the window, because somebody is logged in.
  if (rt::trimAll(text(a, "NAZWISKO")).empty() || (loggedIn() && nr == v_[shell::M_NR])) return;

  // Read after the stores above, so that it sees the blanks just written to HASLO.
  const StoredPassword p = stored(a);
  std::string typed = kBlank10;
  bool ok = passwordBlank(p);
  if (!ok) {
    typed = GET_HHHHH(s_, screenRow(), kPasswordCol);
    ok = passwordMatches(p, typed);
    // A password in the old form is replaced by its hash at its first use
    // (an older table without the hash field keeps it until upgraded).
    if (ok && p.hash.empty() && has(a, "HASLO_HASH")) storePassword(s_, typed);
    // The service code is the configured word in upper case followed by dayHour(). The entry
    // returns at most ten characters, so a word that leaves no room for day and hour can never be
    // matched.
    const std::string code = rt::trimRight(typed);
    const std::string boss = bossWord(), emergency = emergencyWord();
    if (!ok && nr == "0" && !boss.empty() &&
        shell::equalConstantTime(code, rt::upperAscii(boss) + dayHour(s_))) {
      ok = true;
      logEvent(s_, "operator 0: kod serwisowy");
    }
    if (!ok && nr != "0" && !emergency.empty() &&
        shell::equalConstantTime(code, rt::upperAscii(emergency) + dayHour(s_))) {
      ok = true;
      logEvent(s_, "operator " + nr + ": kod serwisowy");
    }
    // The mere existence of the configured file lets operator 0 in, after his typed password and
    // the service code have failed. With no file name configured the step is skipped.
    const std::string boss_file = setting("SKLAD_BOSS_FILE", "");
    if (!ok && nr == "0" && !boss_file.empty() && s_.fs().exists(boss_file)) {
      ok = true;
      logEvent(s_, "operator 0: plik " + boss_file);
    }
  }
  if (!ok) {
    t_.bell();
    logEvent(s_, "operator " + nr + ": nieudane logowanie");
    shell::u_OKNO_(s_, pl("Błednie podane hasło"));
    penalty(s_);
    return;
  }
  if (shell::marker(s_, shell::Marker::kCopyVatExe) ||
      shell::marker(s_, shell::Marker::kHcopyVaExe)) {
    // The search for "(R)" keeps the mark from piling up: "X" becomes "(R)X" at one log-in and
    // stays so at the next.
    const std::string name = text(a, "NAZWISKO");
    if (nr == "0" && shell::marker(s_, shell::Marker::kAaa))
      store(s_, {{"NAZWISKO", Value(std::string("Administrator"))}});
    else if (name.find("(R)") == std::string::npos)
      store(s_, {{"NAZWISKO", Value("(R)" + name)}});
  }
  // From here on the log-in stands: M_NR is the value by which loggedIn() and ownRow() decide. The
  // record is copied after the name was possibly rewritten above, so the session gets the stored
  // name.
  v_.set(shell::M_NR, nr);
  v_.set(shell::M_NAZWISKO, text(a, "NAZWISKO"));
  const std::string smtp = text(a, "SMTP");
  // A blank server leaves the session's earlier value in force instead of clearing it.
  if (!rt::trimAll(smtp).empty()) v_.set(shell::M_SMTP, smtp);
  std::string mag = text(a, "NR_MAG");
  // Zeros stand for no warehouse and are dropped wherever they occur: "102" becomes "12", and "00"
  // becomes empty.
  std::erase(mag, '0');
  v_.set(shell::M_NR_MAG, mag);
  const std::string kasa = text(a, "NR_KASY");
  // A blank cash-register number counts as register 1; devices() applies the same default when it
  // saves.
  v_.set(shell::M_NR_KASY, rt::trimAll(kasa).empty() ? std::string("1") : kasa);
  v_.set(shell::M_PRAWA, text(a, "PRAWA"));
  // A table without PRAWA1 gives all 'N', so none of the restrictions applies.
  v_.set(shell::M_PRAWA1, has(a, "PRAWA1") ? text(a, "PRAWA1") : kNoRights);
  v_.set(shell::M_PRAWA2, rt::trimAll(text(a, "PRAWA2")));
  v_.set(shell::ARC_MAGAZYN, text(a, "MAGAZYN"));
  // Missing fields are replaced by blanks of a fixed width, 8 for ARC_KOMU and 3 for ARC_RD.
  v_.set(shell::ARC_KOMU, has(a, "KOMU") ? text(a, "KOMU") : std::string(8, ' '));
  v_.set(shell::ARC_RD, has(a, "RD") ? text(a, "RD") : std::string(3, ' '));
  logEvent(s_, "operator " + nr + ": zalogowany");
}

void Window::logOut() {
  if (!loggedIn()) return;
  t_.bell();
  // The name is taken, and the event logged, before the variables are cleared, because both need
  // the values of the operator who is leaving.
  const std::string name = rt::trimAll(v_[shell::M_NAZWISKO]);
  // Polish past forms agree with gender; a name ending in "a" is taken as a woman's and chooses
  // "wylogowana" over "wylogowany".
  const bool female = !name.empty() && (name.back() == 'a' || name.back() == 'A');
  logEvent(s_, "operator " + v_[shell::M_NR] + ": wylogowany");
  v_.set(shell::M_NAZWISKO, std::string(30, ' '));
  v_.set(shell::M_NR, " ");
  v_.set(shell::M_PRAWA, "");
  // The list is redrawn before the message appears, so that the row loses the logged-in colour
  // while the message is still being read.
  refresh();
  drawList();
  shell::u_OKNO_(s_, name + (female ? " wylogowana" : " wylogowany"));
}

void Window::add() {
  WorkArea& a = table(s_);
  (void)s_.areas().select(store::kPrawaArea);
  (void)a.goBottom();
  const std::string last = text(a, "NR");
  char next = 'A';
  // Numbers run from 0 to the letters: an empty table or a last record "0" gives 'A', and a last
  // record "C" gives 'D'. Only the last record is looked at, so gaps left earlier are not filled.
  if (!last.empty() && !(last[0] >= '0' && last[0] <= '9')) next = static_cast<char>(last[0] + 1);
  // A new operator holds no right until one is given.
  store::Edit e(s_, 10);
  store::Edit::Part& r = e.append(a)
                             .set("NR", Value(std::string(1, next)))
                             .set("HASLO", Value(MOJ_ENCODE(kBlank10)))
                             .set("PRAWA", Value(kNoRights))
                             .set("PRAWA1", Value(kNoRights));
  if (const rt::Status st = e.write(); !st.ok()) {
    store::showEditFailure(s_, st);
    return;
  }
  // The list from its top down to the new operator, so that operator 0
  // stays in sight while the window has room for both.
  const uint32_t added = r.recno();
  (void)browser_->goTop();
  // Moving with down() rather than jumping keeps the browser's row and the table's record in step;
  // editName() needs both, one for its place on screen and one for the record it changes. The
  // count bounds the walk if the record is never reached.
  for (int i = 0; i < 1000 && a.recno() != added && !a.eof(); ++i)
    if (!browser_->down().ok()) break;
  drawList();
  editName();
}

// Changes the name on the current row. Seven characters is the least, except that an operator
// other than 0 may be given an empty name, which also takes away his password and rights. An
// abandoned form changes nothing.
void Window::editName() {
  WorkArea& a = table(s_);
  Value name{rt::padRight(text(a, "NAZWISKO"), 30)};
  const std::string nr = text(a, "NR");
  std::string typed;
  // A name too short is said and offered again as typed, never dropped.
  for (;;) {
    rt::ui::Form f(t_);
    f.get(screenRow(), kLeft + 7, name, "!" + std::string(29, 'X'));
    f.read();
    if (f.abandoned()) return;
    typed = rt::trimAll(name.text());
    // Six characters are refused and seven pass. An empty name passes for everyone but operator 0,
    // who could otherwise lose his own way in.
    if (typed.size() > 6 || (typed.empty() && nr != "0")) break;
    t_.bell();
    shell::u_OKNO_(s_,
                   typed.empty() ? pl("Operator 0 musi mieć nazwisko")
                                 : pl("Za krótkie nazwisko - co najmniej 7 znaków"),
                   2);
  }
  if (typed.size() > 6) {
    store(s_, {{"NAZWISKO", name}});
  } else if (typed.empty() && nr != "0") {
    // An emptied name retires the operator: the row stays with its number, but password and both
    // sets of rights go back to the state add() gives, and without a name logIn() refuses it.
    store(s_, {{"NAZWISKO", name},
               {"HASLO", Value(MOJ_ENCODE(kBlank10))},
               {"HASLO_HASH", Value("")},
               {"PRAWA", Value(kNoRights)},
               {"PRAWA1", Value(kNoRights)}});
  } else {
    return;
  }
  // The session takes the name from the table and not from the form, so after a refused write it
  // still shows what is stored.
  if (nr == v_[shell::M_NR]) v_.set(shell::M_NAZWISKO, text(a, "NAZWISKO"));
}

// The new password is typed twice and the old one is not asked for; the caller has checked that
// the row is the logged-in operator's own. Two blank entries remove the password.
void Window::changePassword() {
  WorkArea& a = table(s_);
  if (rt::trimAll(text(a, "HASLO")).empty() && stored(a).hash.empty())
    store(s_, {{"HASLO", Value(MOJ_ENCODE(kBlank10))}});
  const std::string first = GET_HHHHH(s_, screenRow(), kPasswordCol);
  std::string message;
  // The entry also returns text when left with Esc, so the last key is what tells a cancelled
  // entry from a blank one.
  if (t_.lastKey() == k::K_ESC) {
    // The same password again is refused, and so is a blank one where there is none, so nothing is
    // written in either case.
    message = pl("Nie zmieniam hasła");
  } else if (passwordMatches(stored(a), first) ||
             (passwordBlank(stored(a)) && rt::trimAll(first).empty())) {
    message = "Baw sie czyms innym";
  } else {
    t_.bell();
    shell::u_OKNO_(s_, "Powtorz jeszcze raz");
    const std::string second = GET_HHHHH(s_, screenRow(), kPasswordCol);
    if (t_.lastKey() != k::K_ESC && shell::equalConstantTime(first, second)) {
      if (!storePassword(s_, first)) return;
      message = pl("Hasło zostało zmienione");
      logEvent(s_, "operator " + text(a, "NR") + ": zmiana hasla");
    } else {
      message = pl("Nie zmieniam hasła");
    }
  }
  t_.bell();
  // M_BOSS0 is worked out again after this message, since the changed row may be the first record,
  // from which bossPassword() takes it.
  shell::u_OKNO_(s_, message);
  (void)bossPassword(s_);
}

// Sets the password kept in the parameter J_BOSS. An empty entry stands for the default word and
// is not a cancel. The hash is made before the parameter is touched, so a failure leaves the
// earlier one in force.
void Window::correctionPassword() {
  (void)shell::CZYTAJ_PARAMETRY(s_);
  const k::Region saved = t_.screen().save(20, 0, 20, 79);
  t_.say(20, 0, pl("      Hasło poprawy np. KLON"));
  std::string typed = rt::trimAll(GET_HHHHH(s_, 20, 29));
  if (typed.empty()) typed = "KLON";
  // The parameter file keeps the hash, never the password.
  const std::string h = shell::hashPassword(typed);
  t_.screen().restore(saved);
  if (h.empty()) {
    shell::u_OKNO_(s_, pl("Nie mogę zapisać hasła"), 2);
    return;
  }
  s_.vars().assign("J_BOSS", Value(h));
  shell::ZAPISZ_PARAMETRY(s_);
  logEvent(s_, "operator 0: zmiana hasla poprawy");
}

// The order is the numbering: the text at index i belongs to character i + 1 of PRAWA, the
// position PRAWA() is asked for. Entries must not be reordered or removed.
const char* const kRights[17] = {"Przydzielanie-odbieranie uprawnien",
                                 "Przegladanie raportow kasowych",
                                 "Przegladanie rejestrow",
                                 "Przegladanie rotacji",
                                 "Przegladanie obrotow z kontrahentami",
                                 "Przegladanie zyskownosci",
                                 "Poprawa dowodow",
                                 "Kartoteki dostawcow, edycja PZ",
                                 "Marza na kartotekach",
                                 "Zmiana okresu obrachunkowego",
                                 "Zmiana cen sprzedazy",
                                 "Kopiowanie na dyskietke",
                                 "Edycja dowodow",
                                 "Edycja dowodow z dowolna data",
                                 "Pozwolic na sprzedaz niesolidnym odb",
                                 "Pozwolic na edycje cennika",
                                 "Pozwolic sprzedawac poniżej ceny min"};
// Index i belongs to character i + 1 of PRAWA1. These are limits, so 'T' takes something away. The
// last, number 8, also drives TOJESTKASA.
const char* const kRestrictions[8] = {
    "Tylko sprzedaz ze skanerem",           "Tylko kartoteki magazynowe",
    "Tylko kartoteki magazynowe i rotacja", "Tylko poprawa dowodow PZ (do 14 dni)",
    "Tylko analiza sprzedazy kontrahentom", "Tylko kartoteki magazynowe i dowody",
    "Tylko poprawa dowodow magazynowych",   "Tylko KASA"};

// Shows or edits PRAWA, or PRAWA1 when second is true. Operator 0's rights, and those of a manager
// looking at himself, are shown for up to four seconds only; a manager edits the rows he may
// manage; for others it just sounds the bell.
void Window::rightsEditor(bool second) {
  WorkArea& a = table(s_);
  const char* field = second ? "PRAWA1" : "PRAWA";
  if (a.eof() || !has(a, field)) return;
  const std::string nr = text(a, "NR");
  const bool own = nr == v_[shell::M_NR];
  const bool manage = mayManage();
  bool editable = false;
  if (nr == "0" || (own && at(v_[shell::M_PRAWA], 1) == 'T')) {
    editable = false;
  } else if (manage && !own) {
    editable = true;
  } else {
    t_.bell();
    if (v_[shell::M_NR] == "0") shell::u_OKNO_(s_, "Jestes szefem - masz wszelkie prawa");
    return;
  }
  if (!second) {
    // A record from before right 17 existed has neither letter there. It is settled once as 'T'
    // for operator 0 and 'N' for the others; padding to 20 makes index 16 valid in a shorter text.
    const char c17 = at(text(a, "PRAWA"), 17);
    if (c17 != 'T' && c17 != 'N') {
      std::string p = rt::padRight(text(a, "PRAWA"), 20);
      p[16] = nr == "0" ? 'T' : 'N';
      store(s_, {{"PRAWA", Value(p)}});
    }
  }
  const std::string current = text(a, field);
  const int count = second ? 8 : 17;
  const int top = second ? 6 : 4;
  k::Screen& sc = t_.screen();
  const k::Region saved = sc.save(top, 37, 24, 79);
  const k::Attr c = t_.colors().standard;
  sc.clear(top, 38, 24, 78, c);
  sc.box(top, 38, 24, 78, k::kBoxDouble, c);
  t_.say(top + 1, 40, rt::trimAll(text(a, "NAZWISKO")), c);
  sc.hline(top + 2, 39, 77, 0xC4, c);
  std::vector<Value> values;
  values.reserve(12);
  // A character that is neither letter is shown as 'T' for a right and 'N' for a restriction, the
  // same reading that PRAWA() and PRAWA1() give it. For restrictions 12 values are kept though 8
  // are shown, so numbers 9 to 12 are carried through the edit.
  for (int i = 1; i <= (second ? 12 : count); ++i) {
    const char ch = at(current, i);
    values.emplace_back(std::string(1, ch == 'T' || ch == 'N' ? ch : (second ? 'N' : 'T')));
  }
  rt::ui::Form f(t_);
  // The form works on the values themselves, so it is filled only now that the vector has its full
  // length; growing it later would move them.
  for (int i = 0; i < count; ++i) {
    t_.say(top + 3 + i, 40, pl(second ? kRestrictions[i] : kRights[i]), c);
    f.get(top + 3 + i, 77, values[static_cast<size_t>(i)], "!").valid([](Value& v) {
      return v.isText() && (v.text() == "T" || v.text() == "N");
    });
  }
  if (!editable) {
    f.display();
    (void)t_.inkey(4);
    sc.restore(saved);
    return;
  }
  f.read();
  // An abandoned form is still written when the field was blank, so that the defaults shown become
  // stored letters.
  if (!f.abandoned() || rt::trimAll(current).empty()) {
    std::string out;
    for (const Value& v : values) out += v.text();
    if (second) {
      // The 12 values are completed with characters 13 to 20 of the old text, giving 20 again, so
      // what lies beyond the form is kept.
      out += rt::padRight(current, 20).substr(12, 8);
      // Only the change to cash-only resets the rights. An operator already restricted so keeps
      // whatever rights he was given since.
      const bool cash_now = at(out, 8) == 'T' && at(current, 8) != 'T';
      if (cash_now) {
        // A cash-only operator sees cash reports only.
        std::string rights = kNoRights;
        // Index 1 is right 2, viewing cash reports; the other 19 stay 'N'.
        rights[1] = 'T';
        store(s_, {{"PRAWA1", Value(out)}, {"PRAWA", Value(rights)}});
      } else {
        store(s_, {{"PRAWA1", Value(out)}});
      }
      // The flag follows the operator just edited. ZMIANAOPERATORA() sets it again from the
      // logged-in operator's own restriction once the window is closed.
      v_.set(shell::TOJESTKASA, at(out, 8) == 'T');
    } else {
      store(s_, {{"PRAWA", Value(out)}});
    }
  }
  sc.restore(saved);
}

// Edits the free keywords in PRAWA2, across the full width of the field. Saving them for operator
// 0 while he is logged in updates the session as well, trimmed just as logIn() does it.
void Window::keywordEditor() {
  WorkArea& a = table(s_);
  const int w = width(a, "PRAWA2");
  const k::Region saved = t_.screen().save(20, 0, 20, 79);
  t_.say(20, 0, "Prawa2:");
  Value words{rt::padRight(text(a, "PRAWA2"), static_cast<size_t>(w))};
  rt::ui::Form f(t_);
  f.get(20, 8, words, std::string(static_cast<size_t>(w), '!'));
  f.read();
  t_.screen().restore(saved);
  if (f.abandoned()) return;
  const std::string nr = text(a, "NR");
  // Operator 0 is refused this word and nothing is saved, not even the other words typed with it.
  if (nr == "0" && words.text().find("RAMPA") != std::string::npos) {
    shell::u_OKNO_(s_, pl("\"RAMPA a nr=0\" - sam się zablokujesz"), 3);
    return;
  }
  store(s_, {{"PRAWA2", words}});
  if (nr == "0" && v_[shell::M_NR] == "0") v_.set(shell::M_PRAWA2, rt::trimAll(words.text()));
}

// Edits the printer, and for a manager also warehouse, cash register, RD and mail server. Fields
// the table lacks are not offered, and store() passes over them.
void Window::devices() {
  WorkArea& a = table(s_);
  if (!has(a, "DRUKARKA") || a.eof() || !loggedIn()) return;
  const bool own = text(a, "NR") == v_[shell::M_NR];
  const bool all = mayManage();
  // Only who may manage an operator sets his devices; one's own printer excepted.
  if (!all && !own) {
    t_.bell();
    return;
  }
  const k::Region saved = t_.screen().save(20, 0, 22, 79);
  t_.screen().clear(20, 0, 22, 79, t_.colors().standard);
  auto field = [&](const char* name) {
    return Value(rt::padRight(text(a, name), static_cast<size_t>(width(a, name))));
  };
  // The form writes into these locals, padded to the field's width; the record is changed only
  // after the form is accepted.
  Value drukarka = field("DRUKARKA"), nr_mag = field("NR_MAG"), nr_kasy = field("NR_KASY"),
        rd = field("RD"), smtp = field("SMTP");
  rt::ui::Form f(t_);
  f.sayGet(20, 0, "Jaka drukarka", drukarka, std::string(25, '!'));
  if (all) {
    if (has(a, "NR_MAG"))
      f.sayGet(20, 39, "Nr mag", nr_mag, std::string(static_cast<size_t>(width(a, "NR_MAG")), '!'));
    if (has(a, "NR_KASY"))
      f.sayGet(21, 0, "Nr kasy fiskalnej", nr_kasy, "!")
          .when([&] { return drukarka.text().find("COM") != std::string::npos; })
          .valid([](Value& v) { return !rt::trimAll(v.text()).empty(); });
    if (has(a, "RD")) f.sayGet(21, 46, "Rd :", rd, "!!!");
    if (has(a, "SMTP")) f.sayGet(22, 0, "Server smtp: ", smtp, std::string(30, 'X'));
  }
  f.read();
  // PgDn ends the form and goes on to the monthly figures. It is read before anything else can
  // change the last key.
  const bool pgdn = f.lastKey() == k::K_PGDN;
  t_.screen().restore(saved);
  if (f.abandoned()) return;
  if (all) {
    std::string mag = nr_mag.text();
    // One zero anywhere empties the whole entry, so "10" is saved as blanks. This is stricter than
    // logIn(), which drops just the zeros.
    if (mag.find('0') != std::string::npos) mag = std::string(mag.size(), ' ');
    std::string kasa = nr_kasy.text();
    if (rt::trimAll(kasa).empty()) kasa = "1";
    store(s_, {{"DRUKARKA", drukarka},
               {"NR_MAG", Value(mag)},
               {"NR_KASY", Value(kasa)},
               {"RD", rd},
               {"SMTP", smtp}});
    if (pgdn && has(a, "P01")) monthly();
  } else {
    store(s_, {{"DRUKARKA", drukarka}});
  }
  // A session without a mail server takes over the one just saved, but only from the logged-in
  // operator's own row.
  if (rt::trimAll(v_[shell::M_SMTP]).empty() && text(a, "NR") == v_[shell::M_NR] &&
      !rt::trimAll(text(a, "SMTP")).empty())
    v_.set(shell::M_SMTP, text(a, "SMTP"));
}

// Edits three figures for each of twelve months, from the fields P, K and M followed by the month
// number. All are written in a single edit.
void Window::monthly() {
  WorkArea& a = table(s_);
  k::Screen& sc = t_.screen();
  const k::Region saved = sc.save(4, 46, 19, 73);
  const k::Attr c = t_.colors().standard;
  sc.clear(4, 46, 19, 73, c);
  sc.box(4, 46, 19, 73, k::kBoxSingle, c);
  t_.say(5, 50, pl("PRZYCHODY│   KOSZTY│  KURS"), c);
  std::vector<Value> values;
  // The form keeps hold of each value while more are being added, so room for all 12 x 3 = 36 is
  // reserved first; a reallocation would leave earlier entries pointing at freed memory.
  values.reserve(36);
  rt::ui::Form f(t_);
  for (int m = 1; m <= 12; ++m) {
    const std::string mm = shell::STR2(m);
    t_.say(6 + m, 47, m < 10 ? " " + std::to_string(m) : std::to_string(m), c);
    values.emplace_back(number(a, "P" + mm));
    f.get(6 + m, 50, values.back(), "999999");
    values.emplace_back(number(a, "K" + mm));
    f.get(6 + m, 60, values.back(), "999999");
    values.emplace_back(number(a, "M" + mm));
    f.get(6 + m, 69, values.back(), "999");
  }
  // Copied before the form runs, so the write compares the stored figures with what the user saw
  // and not with what he typed.
  const std::vector<Value> shown = values;
  f.read();
  sc.restore(saved);
  store::Edit e(s_, 20);
  store::Edit::Part& r = e.record(a, a.recno());
  for (int m = 1; m <= 12; ++m) {
    const std::string mm = shell::STR2(m);
    // Months lie in threes: March has i = 6, so its P, K and M are values 6, 7 and 8.
    const size_t i = static_cast<size_t>(m - 1) * 3;
    r.change("P" + mm, shown[i], values[i])
        .change("K" + mm, shown[i + 1], values[i + 1])
        .change("M" + mm, shown[i + 2], values[i + 2]);
  }
  if (const rt::Status st = e.write(); !st.ok()) store::showEditFailure(s_, st);
}

// Shows who works at which station for up to 15 seconds. Character i of ST belongs to station i;
// the upper row gives the last digit of the station number, the lower row the operator.
void Window::stations() {
  WorkArea& firma = s_.areas().area(store::kFirmaArea);
  const std::string st = text(firma, "ST");
  k::Screen& sc = t_.screen();
  const k::Region saved = sc.save(22, 0, 23, 31);
  const k::Attr c = t_.colors().standard;
  sc.clear(22, 0, 23, 31, c);
  for (size_t i = 1; i <= st.size() && i <= 31; ++i) {
    const char slot = st[i - 1];
    // '0' in ST means a free station, so operator 0 is kept there under a mark of his own and
    // turned back into '0' for display. At most 31 stations fit the box.
    const char shown = slot == ' ' || slot == '0' ? ' ' : slot == store::kStationBoss ? '0' : slot;
    sc.putChar(22, static_cast<int>(i), static_cast<uint8_t>('0' + i % 10), c);
    sc.putChar(23, static_cast<int>(i), static_cast<uint8_t>(shown), c);
  }
  (void)t_.inkey(15);
  sc.restore(saved);
}

// Builds the list, binds the keys and runs the loop until the user leaves. Browser, key table and
// loop are locals that the handlers refer to, which holds because none is used after this method
// returns.
void Window::run() {
  WorkArea& a = table(s_);
  rt::ui::WorkAreaSource src(a);
  rt::ui::BrowseOptions o;
  o.top = kTop;
  o.left = kLeft;
  o.bottom = kBottom;
  o.right = kRight;
  o.column_sep = pl(" │ ");
  o.heading_sep = "\xC4";
  const bool kasa = shell::marker(s_, shell::Marker::kKasaExe) || s_.vars()[shell::TOJESTKASA];
  const char* frame = kasa                                       ? "+W/GR,W/GR"
                      : shell::marker(s_, shell::Marker::kSmall) ? "+W/G"
                                                                 : "GR+/N,W/GR";
  const k::Colors colors = rt::term::colorsOr(frame, t_.colors());
  o.normal = colors.standard;
  o.highlight = colors.enhanced;
  o.heading = colors.standard;
  o.row_bar = true;
  rt::ui::Browser br(src, o);
  browser_ = &br;
  // The logged-in operator's row keeps a colour pair of its own.
  auto rowColor = [this, &a, colors](const Value&, bool lit) {
    const bool mine = loggedIn() && text(a, "NR") == v_[shell::M_NR];
    if (mine) return lit ? attrOr("W+/G") : attrOr("W+/B");
    return lit ? colors.enhanced : colors.standard;
  };
  const bool kp1 = shell::marker(s_, shell::Marker::kKp1Kw1) && has(a, "KOMU");
  br.addColumn(rt::ui::BrowseColumn(
      "Nr", [&a] { return rt::Result<Value>(Value(text(a, "NR"))); }, {}, 0, rowColor));
  br.addColumn(rt::ui::BrowseColumn(
      "Nazwisko imie",
      [&a, kp1] {
        const std::string name = text(a, "NAZWISKO");
        // The name is cut to 21 characters to make room for the bar and KOMU; with the 8
        // characters used for that elsewhere, 21 + 1 + 8 gives the 30 of a full name.
        return rt::Result<Value>(
            Value(kp1 ? rt::padRight(name, 21).substr(0, 21) + "|" + text(a, "KOMU") : name));
      },
      {}, 0, rowColor));
  br.addColumn(rt::ui::BrowseColumn(
      pl("Hasło"),
      [&a] {
        // This column is a place for typing and never shows the password: ten blanks, or nine and
        // the SLUPEK mark.
        return rt::Result<Value>(
            Value(has(a, "SLUPEK") ? std::string(9, ' ') + rt::padRight(text(a, "SLUPEK"), 1)
                                   : std::string(10, ' ')));
      },
      {}, 0, rowColor));
  (void)s_.areas().select(store::kPrawaArea);
  (void)a.goTop();
  // Start on the logged-in operator's row.
  if (loggedIn())
    while (!a.eof() && text(a, "NR") != v_[shell::M_NR]) (void)a.skip(1);
  // If the logged-in operator is no longer in the table the search runs off its end, and the list
  // then starts at the top.
  if (a.eof()) (void)a.goTop();
  k::Screen& sc = t_.screen();
  sc.box(kTop - 1, kLeft - 1, kBottom + 1, kRight + 1, k::kBoxDouble, colors.standard);
  (void)br.refreshAll();
  br.setFrame([this](k::Screen&) {
    joinHeading();
    help();
  });
  shell::KeyTable keys;
  // Wraps an action so that the list is read again afterwards, whatever the action did or refused.
  const auto refreshed = [this](std::function<void()> fn) {
    return [this, fn] {
      fn();
      refresh();
    };
  };
  // Enter does not use the wrapper because it may also end the loop. It leaves whenever somebody
  // is logged in, so also when an attempt on another row failed while an earlier log-in still
  // stands.
  keys.on(k::K_ENTER, [this] {
    logIn();
    refresh();
    if (loggedIn()) loop_->leave();
  });
  keys.on(k::K_F10, refreshed([this] { logOut(); }));
  keys.on(k::K_F4, refreshed([this] {
            if (mayManage()) editName();
          }));
  keys.on(k::K_F5, refreshed([this] {
            // Adding is not tied to the current row, so mayManage() does not fit here: operator 0
            // or right 1 is enough.
            if (loggedIn() && (v_[shell::M_NR] == "0" || at(v_[shell::M_PRAWA], 1) == 'T')) add();
          }));
  keys.on(k::K_F6, [this] {
    if (ownRow()) changePassword();
  });
  keys.on(k::K_F3, refreshed([this] { devices(); }));
  keys.on(k::K_SPACE, refreshed([this, &a] {
            if (v_[shell::M_NR] == "0" && has(a, "SLUPEK"))
              store(s_, {{"SLUPEK", Value(text(a, "SLUPEK") == "S" ? " " : "S")}});
          }));
  keys.on(k::K_F12, refreshed([this] {
            if (shell::marker(s_, shell::Marker::kKp1Kw1))
              (void)shell::callByName(s_, "PRZEKAZ_KASY");
          }));
  keys.on(k::altF(4), refreshed([this, &a] {
            if (!rt::trimAll(text(a, "NAZWISKO")).empty() || v_[shell::M_NR] == "0")
              rightsEditor(false);
          }));
  keys.on(k::ctrlF(4), refreshed([this, &a] {
            if (has(a, "PRAWA1")) rightsEditor(true);
          }));
  keys.on(k::shiftF(4), refreshed([this, &a] {
            if (v_[shell::M_NR] == "0" && has(a, "PRAWA2")) keywordEditor();
          }));
  keys.on(k::altF(6), refreshed([this] {
            if (ownRow() && v_[shell::M_NR] == "0") correctionPassword();
          }));
  keys.on(k::altF(1), refreshed([this] { stations(); }));
  // Does nothing but redraw; being bound, the key is not met with the bell for unknown keys.
  keys.on(k::altKey('B'), refreshed([] {}));
  shell::RegisterLoop loop(s_, br, keys);
  loop_ = &loop;
  // A handler or a routine called by name may leave another work area selected, so the operator
  // table is selected again before the next key.
  loop.before_key = [this](int) { (void)s_.areas().select(store::kPrawaArea); };
  // Only the list's moves reach the browser; any other key is refused.
  loop.typed = [this, &keys](int key) {
    static constexpr int kMoves[] = {k::K_UP,        k::K_DOWN,     k::K_PGUP,      k::K_PGDN,
                                     k::K_HOME,      k::K_END,      k::K_CTRL_LEFT, k::K_CTRL_RIGHT,
                                     k::K_CTRL_HOME, k::K_CTRL_END, k::K_CTRL_PGUP, k::K_CTRL_PGDN,
                                     k::K_LEFT,      k::K_RIGHT,    k::K_ESC};
    if (keys.has(key) || std::find(std::begin(kMoves), std::end(kMoves), key) != std::end(kMoves))
      return false;
    t_.bell();
    t_.bell();
    refresh();
    return true;
  };
  (void)loop.run();
  loop_ = nullptr;
  browser_ = nullptr;
}

}  // namespace

// Anything but 'N' grants the right, so a blank or a position past the end counts as granted.
// PRAWA1() is the opposite: a restriction applies only where there is a 'T'.
bool PRAWA(Session& s, int n) { return at(s.vars()[shell::M_PRAWA], n) != 'N'; }
bool PRAWA1(Session& s, int n) { return at(s.vars()[shell::M_PRAWA1], n) == 'T'; }

// Scrambles ten characters, padded or cut to that length, by exclusive-or with the key and a
// blank. A blank therefore becomes the key's own byte. Applying it twice gives the text back,
// which is why MOJ_DECODE() is the same call.
std::string MOJ_ENCODE(std::string_view text) {
  std::string out = rt::padRight(text, 10).substr(0, 10);
  for (size_t i = 0; i < 10; ++i) out[i] = static_cast<char>(out[i] ^ (kKey[i] ^ ' '));
  return out;
}
std::string MOJ_DECODE(std::string_view text) { return MOJ_ENCODE(text); }

// No password means no hash and a HASLO that decodes to blanks. A locked HASLO decodes to control
// bytes and is not blank, so losing the hash does not open the record.
bool passwordBlank(const StoredPassword& p) {
  return rt::trimAll(p.hash).empty() && rt::trimAll(MOJ_DECODE(p.haslo)).empty();
}

bool passwordMatches(const StoredPassword& p, std::string_view typed) {
  const std::string plain = rt::trimRight(typed);
  const std::string hash = rt::trimAll(p.hash);
  // Once there is a hash, it alone decides and HASLO is not looked at. The text is trimmed on the
  // right exactly as storePassword() did before hashing; both must stay alike.
  if (!hash.empty()) return shell::verifyPassword(plain, hash);
  const std::string legacy = MOJ_DECODE(p.haslo);
  // Locked with no hash beside it: the password itself is lost, so nothing typed may match.
  if (legacy == kLegacyLocked) return false;
  return shell::equalConstantTime(rt::padRight(typed, 10).substr(0, 10), legacy);
}

// Reads up to ten characters shown as asterisks and returns them in upper case, padded to ten.
// Enter, Esc or the tenth character ends it. Esc returns what was typed so far, so a caller that
// allows cancelling must look at the last key.
std::string GET_HHHHH(Session& s, int row, int col) {
  k::Terminal& t = s.term();
  const k::Attr a = attrOr("W+/B+");
  std::string typed;
  auto draw = [&] {
    std::string shown(typed.size(), '*');
    if (shown.size() < 10) shown += '_';
    t.say(row, col, rt::padRight(shown, 10), a);
    // The cursor stops at the tenth cell instead of moving outside the field.
    t.screen().setCursor(row, col + static_cast<int>(std::min<size_t>(typed.size(), 9)));
  };
  for (;;) {
    draw();
    const int key = t.inkey(0);
    if (key == k::K_ENTER || key == k::K_ESC) break;
    if (key == k::K_BS) {
      if (!typed.empty()) typed.pop_back();
      continue;
    }
    if (key >= 32 && key <= 255) {
      const unsigned char c = static_cast<unsigned char>(key);
      typed += c < 128 ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
      if (typed.size() == 10) break;
    }
  }
  // Lower-case Polish letters are turned upper case as the mask "!" does.
  rt::EditMask m = rt::EditMask::make("!!!!!!!!!!", rt::Shape{rt::Type::kChar, 10, 0});
  // Only ASCII letters were raised while typing. The mask does the rest, so the hashed and
  // compared texts do not depend on the case typed.
  for (size_t i = 0; i < typed.size(); ++i)
    typed[i] = m.convert(static_cast<int>(i), static_cast<unsigned char>(typed[i]));
  return rt::padRight(typed, 10);
}

namespace {
// Asks for a password in a box and returns the last text typed. With plain set any text is
// accepted; otherwise there are two attempts, and the result goes to the flag passed in.
std::string prompt(Session& s, std::string_view title, bool* again, std::string_view expected,
                   bool plain) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  // Rows 15 to 20 are saved although the outer box ends at 19, since the inner box reaches down to
  // 20.
  const k::Region saved = sc.save(15, 30, 20, 72);
  const k::Attr frame = attrOr("0/7");
  sc.clear(15, 30, 19, 72, frame);
  sc.box(15, 30, 19, 72, k::kBoxDouble, frame);
  t.say(17, 37, title.empty() ? pl("      PODAJ  HASŁO  !") : std::string(title), attrOr("7+/0"));
  sc.box(18, 37, 20, 65, k::kBoxSingle, frame);
  t.say(19, 38, pl("    HASŁO : "), frame);
  std::string typed = GET_HHHHH(s, 19, 50);
  auto matches = [&](const std::string& text) {
    // The expected password may be a hash or readable text. For a hash the entry is checked in
    // upper case and without trailing blanks, the form in which this code hashes passwords;
    // readable text is brought to that form on both sides.
    const std::string up = rt::upperAscii(rt::trimRight(text));
    if (shell::isPasswordHash(expected)) return shell::verifyPassword(up, expected);
    return shell::equalConstantTime(up, rt::upperAscii(rt::trimRight(expected)));
  };
  bool ok = plain || matches(typed);
  if (!ok) {
    t.say(17, 39, pl("       ZŁE  HASŁO !"), attrOr("7+/0"));
    t.bell();
    typed = GET_HHHHH(s, 19, 50);
    ok = matches(typed);
  }
  sc.restore(saved);
  *again = ok;
  return typed;
}
}  // namespace

bool HASLO(Session& s, std::string_view password, std::string_view title) {
  // No password set means there is nothing to ask, so access is given without a prompt.
  if (rt::trimAll(password).empty()) return true;
  bool ok = false;
  (void)prompt(s, title, &ok, password, false);
  return ok;
}

std::string HASLO_TEXT(Session& s, std::string_view title) {
  bool ok = false;
  return prompt(s, title, &ok, "", true);
}

// The emergency word is used only when the variable is not set at all; a variable set to nothing
// gives an empty text.
std::string invoicingPassword() {
  const char* v = std::getenv("SKLAD_INVOICING_PASSWORD");
  return v ? std::string(v) : emergencyWord();
}

bool HASLO_AWARYJNE(Session& s, std::string_view title) {
  const std::string word = emergencyWord();
  // Must be checked before HASLO(), which treats an empty password as permission; a switched-off
  // emergency word would otherwise let anybody in.
  if (word.empty()) {
    shell::u_OKNO_(s, pl("Hasło awaryjne wyłączone"), 2);
    return false;
  }
  const bool ok = HASLO(s, word, title);
  logEvent(s, "operator " + s.vars()[shell::M_NR] +
                  (ok ? ": haslo awaryjne" : ": bledne haslo awaryjne"));
  return ok;
}

std::string prawaStructure(Session& s) { return "prawa," + store::catalogueFields(s, "prawa"); }

// Creates the table with its first operator, number 0: all 20 rights, no restriction and no
// password, so his first log-in asks for nothing. The table is closed again, and the work area
// selected before is restored.
bool createPrawa(Session& s) {
  if (!store::TWORZ(s, prawaStructure(s))) return false;
  WorkArea& a = table(s);
  const int before = s.areas().selected();
  (void)s.areas().select(store::kPrawaArea);
  if (!store::NET_USE(s, "prawa", "prawa", true, 5)) {
    (void)s.areas().select(before);
    return false;
  }
  // Somebody must be able to log in on a new installation.
  bool ok = a.appendBlank().ok() && a.put("NR", Value("0")).ok() &&
            a.put("NAZWISKO", Value("Szef firmy")).ok() &&
            a.put("HASLO", Value(MOJ_ENCODE(kBlank10))).ok() &&
            a.put("PRAWA", Value(std::string(20, 'T'))).ok() &&
            a.put("PRAWA1", Value(kNoRights)).ok() && a.commit().ok();
  // The table is closed even when a step above failed. A failed close counts as a failure too, but
  // is logged only if all went well until then.
  if (const rt::Status closed = a.close(); ok && !closed.ok()) {
    ok = false;
    store::logFailure(s, closed, "prawa");
  }
  (void)s.areas().select(before);
  return ok;
}

// Takes the password of the first record into M_BOSS0: the hash if there is one, else the decoded
// old form. If the table is absent, cannot be opened or has no record, the default word is used.
std::string bossPassword(Session& s) {
  WorkArea& a = table(s);
  std::string out = "KLON";
  auto read = [&](WorkArea& w) {
    if (w.goTop().ok() && !w.eof()) {
      const StoredPassword p = stored(w);
      out = !p.hash.empty() ? p.hash : rt::trimRight(MOJ_DECODE(p.haslo));
      if (out == rt::trimRight(kLegacyLocked)) out = kLegacyLocked;
    }
  };
  if (a.used()) {
    // The list may be standing on this table, so its record is put back after reading the first
    // one.
    const uint32_t rec = a.recno();
    read(a);
    (void)a.goTo(rec);
  } else if (s.paths().exists("prawa.dbf")) {
    // With the table not open in its area it is read through a private work area, leaving the
    // shared ones as they are.
    WorkArea w(s.fs());
    if (w.open(s.path("prawa.dbf")).ok()) read(w);
  }
  s.vars().set(shell::M_BOSS0, out);
  return out;
}

namespace {

// The hash field is newer than every other trigger of the table.
bool outdated(Session& s, const WorkArea& a) {
  return store::rebuildWanted(s, "prawa", a) || !has(a, "HASLO_HASH");
}

// Rebuilds an older operator table with every field of today's layout,
// keeping its records; done only while no other station works.
void upgrade(Session& s) {
  const std::string st = text(s.areas().area(store::kFirmaArea), "ST");
  // Positions 2 to 10 of ST are looked at. Anything but '0' there, a blank included, puts the
  // rebuild off until a later opening.
  for (size_t i = 1; i < 10 && i < st.size(); ++i)
    if (st[i] != '0') return;
  WorkArea& a = table(s);
  // A copy of the old layout, taken before the table is closed, for comparing the types
  // afterwards.
  const std::vector<rt::table::FieldDef> old = a.table()->fields();
  store::logFailure(s, a.close(), "prawa");
  // The rebuild writes beside the table and swaps only when every record
  // is in: a failure leaves the operators as they were, and says so.
  if (store::NET_USE(s, "prawa", "prawa", true, 1) && store::upgradeTable(s, "prawa").ok()) {
    std::string skipped;
    for (const rt::table::FieldDef& f : old) {
      const int j = a.fieldIndex(f.name);
      // A field whose type changed is named to the user to check its contents. A field that no
      // longer exists is not listed.
      if (j >= 0 && a.field(j).type != f.type) skipped += f.name + " ";
    }
    if (!skipped.empty()) shell::u_OKNO_(s, "Sprawdz: " + skipped, 5);
  }
  store::logFailure(s, a.close(), "prawa");
  // The caller goes on with the table open as before. If it cannot be opened again the area stays
  // unused, which TB_PRAWA() checks next.
  if (!store::NET_USE(s, "prawa", "prawa", false, 20)) store::logError(s, "prawa: nie otwarto");
}

}  // namespace

// Opens the operator table, runs the window and puts back screen, colours, cursor and work area.
// False means the table could not be created or opened and no window was shown; true does not mean
// that anybody logged in, which M_NR tells.
bool TB_PRAWA(Session& s) {
  k::Terminal& t = s.term();
  Vars& v = s.vars();
  const int before = s.areas().selected();
  const k::Region saved = t.screen().saveAll();
  const k::Colors colors = t.colors();
  const bool cursor = t.screen().cursorVisible();
  const k::CursorShape shape = t.screen().cursorShape();
  if (!s.paths().exists("prawa.dbf") && !createPrawa(s)) return false;
  t.screen().setCursorShape(k::CursorShape::kInsert);
  (void)s.areas().select(store::kPrawaArea);
  if (!store::NET_USE(s, "prawa", "prawa", false, 20)) {
    (void)s.areas().select(before);
    t.screen().setCursorShape(shape);
    return false;
  }
  WorkArea& a = table(s);
  (void)bossPassword(s);
  if (outdated(s, a)) upgrade(s);
  if (!a.used()) {
    (void)s.areas().select(before);
    t.screen().setCursorShape(shape);
    return false;
  }
  Window(s).run();
  // Kept because ZMIANAOPERATORA() asks whether the window was left with Esc, and the work below
  // may change the last key.
  const int last = t.lastKey();
  if (v[shell::M_NR] != " ") {
    if (!rt::trimAll(text(a, "SMTP")).empty()) v.set(shell::M_SMTP, text(a, "SMTP"));
    // The logged-in operator's record is searched for and read again, since the list may stand
    // elsewhere and devices() may have changed the fields. The printer is taken over here; logIn()
    // does not copy it.
    for (rt::Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1)) {
      if (text(a, "NR") != v[shell::M_NR]) continue;
      if (has(a, "DRUKARKA")) v.set(shell::M_DRUKARKA, text(a, "DRUKARKA"));
      v.set(shell::ARC_MAGAZYN, text(a, "MAGAZYN"));
      if (has(a, "KOMU")) v.set(shell::ARC_KOMU, text(a, "KOMU"));
      if (has(a, "RD")) v.set(shell::ARC_RD, text(a, "RD"));
      break;
    }
  }
  store::logFailure(s, a.close(), "prawa");
  WorkArea& kinds = s.areas().area(store::kSlowArea);
  // An RD value missing from the table in kSlowArea is blanked in the session. The seek needs an
  // order, and that table's record is put back for whoever else uses it.
  if (!rt::trimAll(v[shell::ARC_RD]).empty() && kinds.used() && kinds.orderCount() > 0) {
    const uint32_t rec = kinds.recno();
    if (kinds.seek(Value(v[shell::ARC_RD])).ok() && !kinds.found())
      v.set(shell::ARC_RD, std::string(3, ' '));
    (void)kinds.goTo(rec);
  }
  (void)s.areas().select(before);
  t.screen().restore(saved);
  t.setColors(colors);
  t.screen().setCursorVisible(cursor);
  t.screen().setCursorShape(shape);
  t.setLastKey(last);
  return true;
}

// Changes the operator and adjusts the session to him: fiscal printer, station list and cash-only
// flag. Printer and operator are noted first, because what follows depends on whether they
// changed.
bool ZMIANAOPERATORA(Session& s) {
  k::Terminal& t = s.term();
  Vars& v = s.vars();
  const std::string device = v[shell::M_DRUKARKA];
  const std::string before = v[shell::M_NR];
  t.say(0, 72, s.clock().time(), attrOr("W+/N"));
  t.say(1, 66, s.today().dtoc(), attrOr("W+/N"));
  for (;;) {
    if (!TB_PRAWA(s)) shell::u_OKNO_(s, pl("Plik prawa niedostępny"), 0);
    // An operator who was logged in already ends the loop as well, so Esc in the window keeps him.
    // The question about ending the program comes only when nobody is logged in.
    if (v[shell::M_NR] != " ") break;
    if (t.lastKey() == k::K_ESC && shell::OKNO(s, "CZY CHCESZ ZAKONCZYC PRACE ?", "T")) {
      store::OUT_NET(s);
      shell::u_OKNO_(s, "KONIEC PRACY PROGRAMU");
      t.screen().clearAll();
      t.refresh();
      s.areas().closeAll();
      if (const auto& end = shell::hooks(s).endProgram)
        end(s, 0);
      else
        rt::term::exitProgram(0);
      // Reached when the end hook returns; M_NR is still blank then, so true here does not stand
      // for a log-in.
      return true;
    }
  }
  const std::string dev = v[shell::M_DRUKARKA];
  v.set(shell::JEST_DF_300,
        dev.find("COM") != std::string::npos || !rt::trimAll(param(s, "J_DF")).empty());
  // The operator's own fiscal printer model is in force only while he is.
  if (v[shell::M_NR] != before && !v[shell::LJ_DF_NAZWA].empty()) {
    v.set(shell::J_DF_NAZWA, v[shell::LJ_DF_NAZWA]);
    v.set(shell::LJ_DF_NAZWA, "");
  }
  // The longer names come first, because "DF-300W" also contains "DF-300" and the first match ends
  // the search.
  const char* models[] = {"DF-300W", "DF-300Q", "DF-300", "ORHMET", "FP-600"};
  const char* model = nullptr;
  for (const char* m : models)
    if (dev.find(m) != std::string::npos) {
      model = m;
      break;
    }
  if (model) {
    // Saved only if nothing is saved yet; a second model chosen by the same operator must not
    // overwrite the installation's.
    if (v[shell::LJ_DF_NAZWA].empty()) v.set(shell::LJ_DF_NAZWA, v[shell::J_DF_NAZWA]);
    v.set(shell::J_DF_NAZWA, rt::padRight(model, 10));
  } else if (!v[shell::LJ_DF_NAZWA].empty()) {
    v.set(shell::J_DF_NAZWA, v[shell::LJ_DF_NAZWA]);
    v.set(shell::LJ_DF_NAZWA, "");
  }
  if (dev.find("COM") != std::string::npos && dev != device &&
      v[shell::M_PRAWA2].find("RAMPA") == std::string::npos) {
    // A new printer port: its menu opens on the clock item at once, so that
    // the clock and the cash-register number are set before the first sale.
    if (!s.routines().has("DF_300"))
      shell::u_OKNO_(s, pl("Drukarka fiskalna - obsługa jeszcze niedostępna"), 2);
    else if (shell::marker(s, shell::Marker::kFapi))
      (void)shell::callByName(s, "RS_INIT", std::vector<rt::Value>{rt::Value(true)});
    else {
      // The key is queued before the call, for the menu to find it waiting when it opens.
      t.keyboard({k::K_ENTER});
      (void)shell::callByName(s, "DF_300");
    }
  }
  if (dev.find("DIBAL") != std::string::npos)
    shell::u_OKNO_(s, pl("Waga - obsługa jeszcze niedostępna"), 2);
  t.screen().setCursorVisible(false);
  WorkArea& firma = s.areas().area(store::kFirmaArea);
  if (firma.used() && has(firma, "ST")) {
    // Operator 0 is marked with kStationBoss, since a '0' in ST would show the station as free.
    const rt::Status st =
        store::markStation(s, v[shell::M_NR] == "0" ? store::kStationBoss : v[shell::M_NR][0], 10);
    // Only the list of who works where is behind; the log-in stands.
    if (!st.ok()) store::showEditFailure(s, st);
    if (rt::trimAll(v[shell::M_SMTP]).empty() && has(firma, "SMTP"))
      v.set(shell::M_SMTP, text(firma, "SMTP"));
  }
  // Set from the restrictions of whoever is now logged in, replacing what rightsEditor() may have
  // left.
  v.set(shell::TOJESTKASA, PRAWA1(s, 8));
  return true;
}

// Makes the functions callable by name. A missing argument, or one of the wrong type, becomes 0 or
// an empty text; PRAWA without a number therefore asks for position 0 and gives true, PRAWA1 gives
// false.
void registerOperators(shell::Routines& r) {
  using Args = std::span<const Value>;
  auto num = [](Args a, size_t i) { return a.size() > i && a[i].isNum() ? a[i].num() : 0.0; };
  auto txt = [](Args a, size_t i) {
    return a.size() > i && a[i].isText() ? a[i].text() : std::string();
  };
  r.add("PRAWA",
        [num](Session& s, Args a) { return Value(PRAWA(s, static_cast<int>(num(a, 0)))); });
  r.add("PRAWA1",
        [num](Session& s, Args a) { return Value(PRAWA1(s, static_cast<int>(num(a, 0)))); });
  r.add("HASLO", [txt](Session& s, Args a) {
    // The word "HAS" in place of a password asks for the typed text itself, so the result is a
    // text here and a yes or no otherwise.
    if (txt(a, 0) == "HAS") return Value(HASLO_TEXT(s, txt(a, 1)));
    return Value(HASLO(s, txt(a, 0), txt(a, 1)));
  });
  r.add("GET_HHHHH", [num](Session& s, Args a) {
    return Value(a.size() >= 2
                     ? GET_HHHHH(s, static_cast<int>(num(a, 0)), static_cast<int>(num(a, 1)))
                     : GET_HHHHH(s));
  });
  r.add("MOJ_ENCODE", [txt](Session&, Args a) { return Value(MOJ_ENCODE(txt(a, 0))); });
  r.add("MOJ_DECODE", [txt](Session&, Args a) { return Value(MOJ_DECODE(txt(a, 0))); });
  r.add("ZMIANAOPERATORA", [](Session& s, Args) { return Value(ZMIANAOPERATORA(s)); });
  r.add("TB_PRAWA", [](Session& s, Args) { return Value(TB_PRAWA(s)); });
}

}  // namespace master
