/*
 * Runs the fiscal printer from a looping menu: the chosen item calls an operation that opens the
 * port, sends a POSNET or an ESC frame by the printer's name, and asks the printer's status to
 * tell success from refusal. The send-failure flag in the session links these steps, so it has to
 * be cleared before the first frame and read before the status. The receipt header travels from
 * its table through a form back to the table, and only then to the printer. The PTU dialog changes
 * the shop's parameters and sends no frame of its own. Leaving the menu closes the port and puts
 * the screen back.
 */
#include "fiscal/menu.h"

#include <cstdio>
#include <cstdlib>

#include "fiscal/driver.h"
#include "fiscal/frame_text.h"
#include "fiscal/frames.h"
#include "fiscal/ports.h"
#include "rt/core/xtext.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "rt/ui/form.h"
#include "rt/ui/menu.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/hooks.h"
#include "shell/base/markers.h"
#include "shell/base/params.h"
#include "shell/base/ustaw_czas.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/net.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/tworz.h"

namespace fiscal {

namespace {

using shell::Marker;
using shell::marker;

// Both header functions open the table in this area and then select the caller's area again, so
// the caller's current table is not disturbed.
constexpr int kDbf300Area = 109;
// Each field is given as name, type, width and decimals. The names must stay NAG1 to NAG5, because
// the code builds them from a loop index, and the width of 40 matches the form in NAGLOWEK.
constexpr std::string_view kDbf300 =
    "dbf300,NAG1      ,C, 40,  0,NAG2      ,C, 40,  0,NAG3      ,C, 40,  0,NAG4      ,C, 40,  "
    "0,NAG5      ,C, 40,  0";

// After an operation: the printer's word on it.
bool confirmed(shell::Session& s, std::string_view what) {
  // Checked before the status query: a frame that never went out leaves the printer with nothing
  // to say about this operation, so its status would mislead.
  if (sendFailed(s)) {
    store::showMessage(s, "Nie wyslano do drukarki fiskalnej: " + std::string(what), 3);
    return false;
  }
  const PrinterStatus st = queryStatus(s);
  if (st.accepted()) return true;
  // A printer that answered but refused and one that stayed silent get different words, since the
  // operator has to act differently on each.
  store::showMessage(s,
                     std::string(st.answered ? "Drukarka fiskalna nie przyjela: "
                                             : "Drukarka fiskalna nie odpowiada: ") +
                         std::string(what),
                     3);
  return false;
}

// The flag is cleared first, so that confirmed judges only what was sent since this call and not a
// failure left by an earlier operation.
bool begin(shell::Session& s) {
  clearSendFailed(s);
  return RS_INIT(s);
}

std::string dmy(const rt::Date& d) { return d.dtoc(); }
// Expects dd.mm.yyyy and picks the parts by position: "17.03.2014" gives "2014-03-17". The century
// is written as a fixed 20, and a text shorter than eight characters makes substr throw.
std::string posnetDate(std::string_view dmy) {
  return "20" + std::string(dmy.substr(8, 2)) + "-" + std::string(dmy.substr(3, 2)) + "-" +
         std::string(dmy.substr(0, 2));
}

// Needs a port that is already open. The results of the sends are dropped and no status is asked,
// so a drawer that stays shut is not reported.
void openDrawer(shell::Session& s) {
  if (printerName(s).posnet()) {
    (void)sendPosnet(s, "opendrwr", {});
    return;
  }
  (void)sendEscBare(s, esc::displaySelect());
  (void)sendEscBare(s, esc::drawer());
}

// Both directions share one path; only the frame and the wording of the message depend on the
// flag.
bool cash(shell::Session& s, double amount, bool in) {
  if (!begin(s)) return false;
  if (printerName(s).posnet()) {
    (void)sendPosnet(s, "cash", {"kw" + rt::trimLeft(grosze(amount)), in ? "wpT" : "wpN"});
  } else {
    (void)sendEscBare(s, esc::displaySelect());
    (void)sendEsc(s, in ? esc::cashIn(amount) : esc::cashOut(amount));
  }
  // The status is taken before the drawer command, so the result speaks of the cash entry alone.
  // The drawer is then opened whatever the answer was.
  const bool ok = confirmed(s, in ? "wplata do kasy" : "wyplata z kasy");
  openDrawer(s);
  return ok;
}

// The first literal is split because a hex escape would otherwise swallow the F of the next word.
// The fourth line fills the width exactly: 1 + 20 + 1 + 18 = 40 bytes.
std::array<std::string, 5> defaultHeader() {
  return {
      "\x0e"
      "FIRMA\x14",
      "ADRES", "NIP", "\x0e" + std::string(20, '\xC4') + "\x14" + std::string(18, ' '), ""};
}

// The header lines kept in dbf300, or the built-in ones without the table.
std::array<std::string, 5> storedHeader(shell::Session& s) {
  // Starting from the built-in lines gives a fallback at each step: no table, a failed open, no
  // record, or a single field that cannot be read leaves the default in place.
  std::array<std::string, 5> lines = defaultHeader();
  if (!s.fs().exists(s.path("dbf300.dbf"))) return lines;
  const int keep = s.areas().selected();
  if (s.areas().select(kDbf300Area).ok() && store::NET_USE(s, "dbf300", "dbf300", false, 1)) {
    rt::table::WorkArea& a = s.areas().area(kDbf300Area);
    if (a.goTop().ok() && !a.eof())
      for (int i = 0; i < 5; ++i) {
        auto v = a.get("NAG" + std::to_string(i + 1));
        if (v.ok()) lines[i] = v->text();
      }
    store::closeLogged(s, a);
  }
  (void)s.areas().select(keep);
  return lines;
}

// Keeps one header record: the first is overwritten when there is one, and a record is appended
// only to an empty table. A missing table is created first. A failed write is shown to the
// operator, and false tells the caller not to send the lines.
bool storeHeader(shell::Session& s, const std::array<std::string, 5>& lines) {
  if (!s.fs().exists(s.path("dbf300.dbf")) && !store::TWORZ(s, kDbf300)) return false;
  const int keep = s.areas().selected();
  bool ok = false;
  if (s.areas().select(kDbf300Area).ok() && store::NET_USE(s, "dbf300", "dbf300", false, 5)) {
    rt::table::WorkArea& a = s.areas().area(kDbf300Area);
    store::Edit e(s);
    const bool empty = !a.goTop().ok() || a.eof();
    store::Edit::Part& p = empty ? e.append(a) : e.record(a, a.recno());
    for (int i = 0; i < 5; ++i) p.set("NAG" + std::to_string(i + 1), rt::Value(lines[i]));
    rt::Status st = e.write();
    ok = st.ok();
    if (!ok) store::showEditFailure(s, st);
    store::closeLogged(s, a);
  }
  (void)s.areas().select(keep);
  return ok;
}

// Leaves the printer with the one-line header holding the register number, then calls ANULUJ. No
// outcome is returned, so callers must take their own result beforehand.
void shortHeaderAndCancel(shell::Session& s) {
  (void)sendEsc(s, esc::header({"KASA: " + frameText(s.vars()[shell::M_NR_KASY])}));
  ANULUJ(s);
}

}  // namespace

std::string clockPassword() {
  const char* v = std::getenv("SKLAD_CLOCK_PASSWORD");
  return v ? v : "KLON";
}

// The reports and the cash state share this shape: a port that does not open ends the call before
// a frame is sent, and the send result can be ignored here because confirmed looks for failed
// sends itself.
bool RAP_DOBOWY(shell::Session& s) {
  if (!begin(s)) return false;
  if (printerName(s).posnet())
    (void)sendPosnet(s, "dailyrep", {});
  else
    (void)sendEsc(s, esc::dailyReport());
  return confirmed(s, "raport dobowy");
}

// The ESC frame takes both dates as given, while POSNET needs them turned round by posnetDate. The
// order of the two dates is not checked here.
bool RAP_OKRESOWY(shell::Session& s, std::string_view from, std::string_view to) {
  if (!begin(s)) return false;
  if (printerName(s).posnet())
    (void)sendPosnet(s, "periodicrepbydates", {"fd" + posnetDate(from), "td" + posnetDate(to)});
  else
    (void)sendEsc(s, esc::periodicReport(from, to));
  return confirmed(s, "raport okresowy");
}

bool RAP_KASY_ZMIANY(shell::Session& s) {
  if (!begin(s)) return false;
  if (printerName(s).posnet())
    (void)sendPosnet(s, "shiftrep", {"shKasjer 1"});
  else
    (void)sendEsc(s, esc::shiftReport());
  return confirmed(s, "raport zmiany");
}

bool WPLATA_DO_KASY(shell::Session& s, double amount) { return cash(s, amount, true); }
bool WYPLATA_Z_KASY(shell::Session& s, double amount) { return cash(s, amount, false); }

bool STAN_KASY(shell::Session& s) {
  if (!begin(s)) return false;
  if (printerName(s).posnet())
    (void)sendPosnet(s, "cashstaterep", {});
  else
    (void)sendEsc(s, esc::cashState());
  return confirmed(s, "stan kasy");
}

bool SET_ZEGAR(shell::Session& s) {
  if (!begin(s)) return false;
  const std::time_t now = s.clock().now();
  std::tm t{};
  localtime_r(&now, &t);
  if (printerName(s).posnet()) {
    char da[32];
    // The year is cut to two digits after a fixed 20: for 2014 tm_year is 114, which gives 14, so
    // 17 March at 09:05 becomes "da2014-03-17;09:05".
    std::snprintf(da, sizeof da, "da20%02d-%02d-%02d;%02d:%02d", t.tm_year % 100, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min);
    (void)sendPosnet(s, "rtcset", {da});
    return confirmed(s, "zegar");
  }
  WYSWIETL(s, 3, "");
  // BLEDY is set to 1 only around the command and its status query, and set back to 0 before a
  // message can be shown.
  BLEDY(s, 1);
  (void)sendEsc(s, esc::clock(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min));
  const PrinterStatus st = queryStatus(s);
  BLEDY(s, 0);
  if (!st.accepted()) {
    bells(s, 4);
    store::showMessage(s, "Zegar ustawiaj na poczatku pracy", 3);
  }
  WYSWIETL(s, 3, "");
  return st.accepted();
}

// Does not open the port, so the caller must have done it.
bool sendHeaderLines(shell::Session& s, const std::array<std::string, 5>& lines) {
  std::vector<std::string> clean;
  for (const std::string& l : lines) clean.push_back(frameText(l, true));
  (void)sendEsc(s, esc::programHeader(clean));
  // Taken before the short header goes out, so that the status answers for the programmed lines
  // and not for the frames that follow.
  const bool ok = confirmed(s, "naglowek");
  shortHeaderAndCancel(s);
  return ok;
}

bool NAGLOWEK(shell::Session& s) {
  if (!begin(s)) return false;
  if (queryStatus(s).fiscal()) {
    store::showMessage(s, "Drukarka jest w trybie fiskalnym", 3);
    shortHeaderAndCancel(s);
    return false;
  }
  rt::term::Terminal& t = s.term();
  const rt::term::Region saved = t.screen().saveAll();
  t.screen().clearAll(t.colors().standard);
  t.say(4, 10, rt::pl("PROGRAMOWANIE NAGŁOWKA"));
  t.say(5, 10, std::string(40, '\xC4'));
  t.say(7, 10, "1234567890123456789012345678901234567890");
  std::array<std::string, 5> lines = storedHeader(s);
  std::array<rt::Value, 5> values;
  rt::ui::Form form(t);
  for (int i = 0; i < 5; ++i) {
    std::string l = lines[i];
    // The form's picture is 40 characters wide, so each value is brought to that length: "SKLEP"
    // gets 35 blanks, and a longer line is cut.
    l.resize(40, ' ');
    values[i] = rt::Value(l);
    form.get(8 + i, 10, values[i], std::string(40, 'X'));
  }
  form.read();
  const bool esc = form.lastKey() == rt::term::K_ESC;
  t.screen().restore(saved);
  if (esc) return false;
  for (int i = 0; i < 5; ++i) lines[i] = values[i].text();
  // Stored first and sent second: if the table cannot take the lines, the printer keeps its old
  // header and the two do not drift apart.
  if (!storeHeader(s, lines)) return false;
  return sendHeaderLines(s, lines);
}

std::string normalisePtu(std::string_view code) {
  std::string c(code);
  // Forces two places before the tests below, so they may index both characters: an empty code
  // becomes two blanks and then " 0", and "230" is cut to "23".
  c.resize(2, ' ');
  if (c == "00" || c == "  " || c == "0 ") return " 0";
  // "8 " is turned to " 8" here; "07" passes this line untouched and loses its zero on the next
  // one, giving " 7".
  if (c[1] == ' ') c = std::string(" ") + c[0];
  if (c[0] == '0') c[0] = ' ';
  return c;
}

// Reads the parameters first, so the form starts from the stored values. The session variables
// change only after the question is agreed to; Esc, no difference or a refusal returns false with
// them as they were.
bool DF_PTU(shell::Session& s) {
  (void)shell::CZYTAJ_PARAMETRY(s);
  rt::term::Terminal& t = s.term();
  const rt::term::Region saved = t.screen().save(5, 18, 12, 50);
  t.screen().box(5, 18, 12, 50, rt::term::kBoxDouble, t.colors().standard);
  const shell::Var<'C'> vars[] = {shell::J_PTUA, shell::J_PTUB, shell::J_PTUC,
                                  shell::J_PTUD, shell::J_PTUE, shell::J_PTUF};
  // Printed beside the letters as a fixed guide only; these values are neither compared nor saved.
  static constexpr const char* kOld[] = {"22", "12", " 7", " 0", " 0", " 0"};
  std::array<rt::Value, 6> values;
  rt::ui::Form form(t);
  for (int i = 0; i < 6; ++i) {
    t.say(6 + i, 20, std::string("PTU ") + static_cast<char>('A' + i) + "  " + kOld[i]);
    values[i] = rt::Value(s.vars()[vars[i]]);
    form.get(6 + i, 32, values[i], "!!");
  }
  form.read();
  t.screen().restore(saved);
  if (form.lastKey() == rt::term::K_ESC) return false;
  bool changed = false;
  for (int i = 0; i < 6; ++i) {
    // Normalised before the comparison, so typing "07" over " 7" is no change. A stored "8 "
    // counts as one even if nobody touched the field.
    values[i] = rt::Value(normalisePtu(values[i].text()));
    changed |= values[i].text() != s.vars()[vars[i]];
  }
  if (!changed || !shell::OKNO(s, "Zmienic stawki PTU ?", "N")) return false;
  for (int i = 0; i < 6; ++i) s.vars().set(vars[i], values[i]);
  return shell::ZAPISZ_PARAMETRY(s);
}

bool DF_300(shell::Session& s) {
  shell::Vars& v = s.vars();
  if (!v[shell::JEST_DF_300]) return false;
  // The port is derived from the setting at each entry, which replaces one picked earlier with
  // item 1.
  v.set(shell::DF_COM, portFromSetting(v[shell::M_DRUKARKA]));
  rt::term::Terminal& t = s.term();
  const rt::term::Region saved = t.screen().save(2, 32, 19, 67);
  const PrinterName pn = printerName(s);
  // For an orhmet printer the whole menu is passed over; only the closing steps at the end run.
  if (!pn.orhmet()) {
    const bool cash_rights = shell::hooks(s).PRAWA(s, 2);
    // Kept outside the loop, so the menu opens on the clock item and later returns to the item
    // used last.
    int choice = 8;
    for (;;) {
      // Drawn again on each pass, because the operations write over the menu and the port line
      // must show the current choice.
      t.screen().box(3, 32, 19, 67, rt::term::kBoxSingle, t.colors().standard);
      for (int row : {5, 10, 13}) t.screen().hline(row, 33, 66, 0xC4, t.colors().standard);
      const int port = static_cast<int>(v[shell::DF_COM]);
      std::string ports = " 1   ";
      ports += rt::pl("Wybór portu ");
      // Only the current port shows its number: port 2 gives "[ ][2][ ][ ]".
      for (int p = 1; p <= 4; ++p) ports += p == port ? "[" + std::to_string(p) + "]" : "[ ]";
      ports += " ";
      rt::ui::Menu m(t);
      m.prompt(4, 35, ports);
      m.prompt(6, 35, rt::pl(" 2   Wpłata do kasy .........."));
      m.prompt(7, 35, rt::pl(" 3   Wypłata z kasy .........."));
      m.prompt(8, 35, " 4   Stan kasy                ", {}, cash_rights);
      m.prompt(9, 35, " 5   Raport kasy / zmiany     ", {}, cash_rights);
      m.prompt(11, 35, " 6 * Raport fiskalny dobowy   ");
      m.prompt(12, 35, " 7 * Raport fiskalny okresowy ");
      m.prompt(14, 35, " 8   Ustawienie zegara w DF   ");
      m.prompt(15, 35, rt::pl(" 9   Edycja nagłówka          "));
      // The blank item keeps the prompt's position equal to the printed number, so that 11 and 12
      // still reach their cases.
      m.prompt(16, 35, "10                            ", {}, false);
      m.prompt(17, 35, "11   Otwarcie szuflady        ");
      m.prompt(18, 35, "12***Stawki PTU               ");
      choice = m.run(choice);
      if (choice == 0) break;
      // On an fp printer the cash entries and both fiscal reports do nothing; the menu simply
      // comes back on the same item.
      const bool fp_skips = pn.fp() && (choice == 2 || choice == 3 || choice == 6 || choice == 7);
      if (fp_skips) continue;
      switch (choice) {
        case 1: {
          rt::ui::Menu pick(t);
          t.say(4, 35, rt::pl("     Wybór portu [1][2][3][4] "));
          // Places the prompts over the digits of the text above: the text starts at column 35 and
          // its "1" stands 18 places on, at 53, with the others three columns apart.
          for (int p = 1; p <= 4; ++p) pick.prompt(4, 50 + 3 * p, std::to_string(p));
          const int p = pick.run(port);
          // Leaving the pick without a choice gives 0 and keeps the old port; the port is
          // initialised again either way.
          if (p > 0) v.set(shell::DF_COM, p);
          (void)RS_INIT(s);
          break;
        }
        case 2:
        case 3: {
          t.say(choice == 2 ? 6 : 7, 35,
                rt::pl(choice == 2 ? "     Wpłata do kasy" : "     Wypłata z kasy"));
          rt::Value amount(0.0);
          rt::ui::Form f(t);
          f.get(choice == 2 ? 6 : 7, 55, amount, "9999999.99");
          f.read();
          // Esc or an amount left at zero sends nothing.
          if (f.lastKey() != rt::term::K_ESC && amount.num() != 0)
            (void)(choice == 2 ? WPLATA_DO_KASY(s, amount.num()) : WYPLATA_Z_KASY(s, amount.num()));
          break;
        }
        case 4:
          (void)STAN_KASY(s);
          break;
        case 5:
          if (shell::OKNO(s, "Drukowac raport kasy / zmiany ?", "N")) (void)RAP_KASY_ZMIANY(s);
          break;
        case 6: {
          // With this marker, a DBF file in the station's ROB0 folder counts as an open bill and
          // stops the daily report. The break leaves only the switch, so the zero choice is what
          // ends the menu.
          if (marker(s, Marker::kKelner)) {
            auto list = s.fs().list(s.path("ROB0\\" + rt::trimAll(v[shell::M_NR])));
            bool open_bills = false;
            if (list.ok())
              for (const auto& e : *list)
                open_bills |= !e.is_dir && rt::upperAscii(e.name).ends_with(".DBF");
            if (open_bills) {
              store::showMessage(s, "Nie zrobisz raportu", 2);
              store::showMessage(s, "Masz otwarte rachunki", 2);
              choice = 0;
              break;
            }
          }
          if (shell::OKNO(s, "Drukowac raport fiskalny dobowy ?", "N")) (void)RAP_DOBOWY(s);
          break;
        }
        case 7: {
          const rt::Date today = s.today();
          // The period runs from the first of the month to today: on 17.03.2014 it starts at
          // "01.03.2014".
          const std::string from = "01" + dmy(today).substr(2);
          if (shell::OKNO(s, "Raport fiskalny " + from.substr(0, 10) + "-" + dmy(today) + " ?",
                          "N"))
            (void)RAP_OKRESOWY(s, from, dmy(today));
          break;
        }
        case 8: {
          (void)RS_INIT(s);
          WYSWIETL(s, 3, "");
          // The printer's clock is offered only after the computer's was
          // confirmed with Enter.
          const bool confirmed = shell::USTAW_CZAS(s) && t.lastKey() == rt::term::K_ENTER;
          // Built after USTAW_CZAS, so the questions and the box show the time as it stands after
          // a change.
          const std::string when = dmy(s.today()) + ", godz. " + s.clock().time().substr(0, 5);
          if (confirmed && shell::OKNO(s, "Ustawic: " + when + " ?", "N")) {
            store::showMessage(s, "Przemysl to jeszcze !!!", 1);
            // The tests run from left to right: an empty password ends the chain before the
            // operator is asked for one.
            if (shell::OKNO(s, "Ustawic: " + when + " ?", "N") && !clockPassword().empty() &&
                shell::hooks(s).HASLO(s, clockPassword(), ""))
              (void)SET_ZEGAR(s);
          }
          t.screen().box(14, 32, 17, 67, rt::term::kBoxDouble, t.colors().standard);
          t.say(15, 34, "Data: " + when);
          t.say(16, 34, "Nr kasy fiskalnej:");
          rt::Value kasa(v[shell::M_NR_KASY].substr(0, 1));
          // Asks until a non-blank character is entered without Esc, since the register number
          // goes into the short header.
          do {
            rt::ui::Form f(t);
            f.get(16, 53, kasa, "!");
            f.read();
          } while (rt::trimAll(kasa.text()).empty() || t.lastKey() == rt::term::K_ESC);
          v.set(shell::M_NR_KASY, kasa);
          choice = 0;
          break;
        }
        case 9:
          (void)NAGLOWEK(s);
          break;
        case 11:
          if (begin(s)) openDrawer(s);
          break;
        case 12:
          (void)DF_PTU(s);
          break;
      }
      // Reached by the cases that set the choice to zero, as their own break cannot leave the
      // loop.
      if (choice == 0) break;
    }
    WYSWIETL(s, 3, "");
  }
  (void)COM_CLOSE(s, printerPort(s));
  t.screen().restore(saved);
  return true;
}

}  // namespace fiscal
