/*
 * Lets the operator edit the company record and provides a zero-filling number formatter, both
 * registered as routines callable by name. The editor takes the fields the table has into one
 * RecordForm, binds them to one or two screen forms, then saves them together, so nothing is
 * written while the screens are open. The mail server also lives in a session variable, which is
 * set before the forms and settled again after the save. Colours, cursor and the selected area are
 * put back at the end.
 */
#include "master/firma_edit.h"

#include <algorithm>
#include <array>
#include <vector>

#include "master/record_form.h"
#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
#include "rt/term/color.h"
#include "rt/text/codepage.h"
#include "rt/ui/form.h"
#include "shell/base/markers.h"
#include "shell/base/session.h"
#include "shell/base/textutil.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/net.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace master {

namespace {

using rt::Value;
using rt::table::WorkArea;
using shell::Session;

using rt::pl;

// Clears the whole screen, so it has to run before any label or field of that screen is drawn.
void header(Session& s, std::string_view title) {
  rt::term::Terminal& t = s.term();
  t.screen().clearAll(t.colors().standard);
  t.say(0, 22, title);
  t.say(24, 67, "Esc - wyjscie");
}

}  // namespace

bool ED_FIRMY(Session& s) {
  rt::term::Terminal& t = s.term();
  shell::Vars& v = s.vars();
  WorkArea& a = s.areas().area(store::kFirmaArea);
  const int before = s.areas().selected();
  const rt::term::Colors colors = t.colors();
  const bool cursor = t.screen().cursorVisible();
  // Leaves before anything is selected or recoloured, so there is nothing to restore on this path.
  if (!a.used()) return true;
  (void)s.areas().select(store::kFirmaArea);
  // Waits for a station that is writing the record, and reads it afresh.
  if (store::REC_LOCK(s, 10)) store::logFailure(s, a.unlock(), "firma");

  RecordForm e(s, a);
  // The four further name lines are taken at the width of NODB, or 30 when the table has no NODB.
  int name_width = 30;
  if (e.has("NODB")) name_width = a.field(a.fieldIndex("NODB")).len;
  for (const char* f : {"ODB", "NODB", "KODB", "MODB", "UODB", "REGON", "TEL", "BODB", "NRBO",
                        "OD_GODZ", "DO_GODZ", "SOBOTA_OD", "SOBOTA_DO", "NR_RK"})
    if (e.has(f)) e.take(f);
  for (const char* f : {"NODB1", "NODB2", "NODB3", "NODB4"})
    if (e.has(f)) e.take(f, name_width);
  if (e.has("NIP_KRAJ")) e.take("NIP_KRAJ", 2);
  if (e.has("ODDZIAL")) e.take("ODDZIAL");
  // The last pair decides for all four extra bank accounts: without BODB4 and NRBO4 none of them
  // is taken or drawn.
  const bool banks = e.has("BODB4") && e.has("NRBO4");
  if (banks)
    for (const char* f : {"BODB1", "NRBO1", "BODB2", "NRBO2", "BODB3", "NRBO3", "BODB4", "NRBO4"})
      e.take(f);
  const bool krs = e.has("KRS_SAD");
  if (krs)
    for (const char* f : {"KRS_NR", "KRS_SAD", "KAPITAL", "REGON0"})
      if (e.has(f)) e.take(f);
  const bool smtp = e.has("SMTP");
  // Read before the variable is overwritten with the field's text below, because the Esc branch at
  // the end needs the earlier value.
  const std::string kept_smtp = v[shell::M_SMTP];
  if (smtp) {
    e.take("SMTP");
    v.set(shell::M_SMTP, e.find("SMTP")->work.text());
  }

  (void)t.setColor("W/N,N/W,,,W+/N");
  t.screen().setCursorVisible(true);
  header(s, "    EDYCJA DANYCH O FIRMIE    ");
  rt::ui::Form f1(t);
  const std::string x50(50, 'X');
  e.place(f1, 1, 2, "Nazwa firmy (wiersz_1):", "NODB", x50);
  // Labels run one ahead of the field names: i = 1 draws "wiersz_2" on row 2 for NODB1.
  for (int i = 1; i <= 4; ++i)
    e.place(f1, 1 + i, 2,
            " -- || --   (wiersz_" + std::to_string(i + 1) + "):", "NODB" + std::to_string(i), x50);
  e.place(f1, 6, 2, "Kod pocztowy          :", "KODB", "99-999");
  e.place(f1, 7, 2, "Miejscowosc           :", "MODB", std::string(20, 'X'));
  e.place(f1, 8, 2, "Ulica                 :", "UODB", std::string(25, 'X'));
  e.place(f1, 9, 2, "Nr identyfikacyjny    :", "REGON", std::string(13, '!'));
  e.place(f1, 9, 53, pl("Oddział:"), "ODDZIAL", std::string(18, 'X'));
  e.place(f1, 10, 2, "Telefon               :", "TEL", std::string(25, 'X'));
  e.place(f1, 10, 53, "Kraj   :", "NIP_KRAJ", "!!");
  e.place(f1, 11, 2, "Nazwa banku   (1)     :", "BODB", std::string(54, 'X'));
  e.place(f1, 12, 2, "Numer konta   (1)     :", "NRBO", std::string(40, 'X'));
  if (banks) {
    for (int b = 2; b <= 5; ++b) {
      // Three rows per account, a rule and two fields: b = 2 starts at row 13 and b = 5 at row 22,
      // so the last account number is on row 24, the row of the Esc hint.
      const int line = 13 + (b - 2) * 3;
      t.screen().hline(line, 0, 79, 0xC4, t.colors().standard);
      const std::string n = std::to_string(b);
      e.place(f1, line + 1, 2, "Nazwa banku   (" + n + ")     :", "BODB" + std::to_string(b - 1),
              std::string(54, 'X'));
      e.place(f1, line + 2, 2, "Numer konta   (" + n + ")     :", "NRBO" + std::to_string(b - 1),
              std::string(40, 'X'));
    }
  }
  f1.read();

  if (shell::marker(s, shell::Marker::kKrs) && krs) {
    header(s, "    EDYCJA DANYCH O FIRMIE c.d.");
    t.say(3, 0, "Krajowy Rejestr Sadowy");
    t.screen().hline(4, 0, 79, 0xC4, t.colors().standard);
    rt::ui::Form f2(t);
    e.place(f2, 5, 0, "KRS nr           :", "KRS_NR", std::string(13, '!'));
    t.say(6, 0, "KRS nazwa sadu   :");
    // Bound by hand because the label stands on the row above and the field fills all 80 columns.
    // The check accepts every value and serves only to copy it into `left`.
    if (RecordForm::Field* it = e.find("KRS_SAD"))
      f2.get(7, 0, it->work, std::string(80, 'X')).valid([it](Value& v) {
        it->left = v;
        return true;
      });
    e.place(f2, 10, 0, "Kapital zakladowy:", "KAPITAL", "999 999 999");
    e.place(f2, 13, 0, "Regon            :", "REGON0", std::string(13, '!'));
    if (smtp) {
      e.place(f2, 16, 0, "Serwer poczty wychodzacej:", "SMTP", std::string(30, 'X'));
      t.say(17, 0, "                           np. poczta.firma.pl");
    }
    f2.read();
  }
  // Taken before the save, whose messages come later; it reflects the last form shown.
  const bool esc = t.lastKey() == rt::term::K_ESC;

  // What the operator left in the fields is stored, Esc or not.
  if (!a.eof()) {
    // The notice about fields changed elsewhere appears only when the save itself succeeded.
    if (const rt::Status st = e.save(15); !st.ok())
      store::showEditFailure(s, st);
    else if (!e.changedElsewhere().empty())
      store::showMessage(s, store::keptMessage(e.changedElsewhere()), 3);
  }
  if (RecordForm::Field* it = e.find("SMTP")) v.set(shell::M_SMTP, it->left.text());
  // After Esc a non-empty earlier server returns to the variable; if it was empty, the text set
  // just above stays.
  if (esc && !kept_smtp.empty()) v.set(shell::M_SMTP, kept_smtp);
  t.setColors(colors);
  t.screen().setCursorVisible(cursor);
  (void)s.areas().select(before);
  return true;
}

// Every blank is replaced, so a minus sign stays next to its digits: -5 in width 4 becomes "00-5".
std::string STR0(double n, int width) {
  std::string out = rt::strNum(n, width, 0);
  std::replace(out.begin(), out.end(), ' ', '0');
  return out;
}

void registerFirmaEdit(shell::Routines& r) {
  using Args = std::span<const Value>;
  r.add("ED_FIRMY", [](Session& s, Args) { return Value(ED_FIRMY(s)); });
  r.add("STR0", [](Session&, Args a) {
    // A missing or non-numeric argument falls back to 0 for the number and 10 for the width, so a
    // call without arguments gives ten zeros.
    const double n = !a.empty() && a[0].isNum() ? a[0].num() : 0;
    const int w = a.size() > 1 && a[1].isNum() ? static_cast<int>(a[1].num()) : 10;
    return Value(STR0(n, w));
  });
}

}  // namespace master
