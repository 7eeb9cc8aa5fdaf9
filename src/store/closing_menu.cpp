// The menu entry of the month closing: the warnings of a closing started
// too early, then M_CLOSE.
#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
#include "rt/text/codepage.h"
#include "shell/base/dialogs.h"
#include "shell/base/markers.h"
#include "shell/base/ustaw_czas.h"
#include "store/catalogue.h"
#include "store/closing.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace store {
namespace {

constexpr int kEsc = 27;

// Whether the period's last day is still at least three days ahead.
bool tooEarly(shell::Session& s) {
  const std::string& hh = s.vars()[shell::HH];
  if (hh.size() < 5) return false;
  const int rr = std::atoi(hh.substr(0, 2).c_str()), mm = std::atoi(hh.substr(3, 2).c_str());
  if (mm < 1 || mm > 12) return false;
  const int yy = (hh[0] == '9' ? 1900 : 2000) + rr;
  return rt::Date::fromYmd(yy, mm, rt::daysInMonth(yy, mm)) >= s.today() + 3;
}

void beeps(shell::Session& s) {
  for (int i = 0; i < 4; ++i) s.term().bell();
}

// A standing window read for up to `seconds`; true when Esc ended it.
bool escaped(shell::Session& s, std::string_view text, double seconds) {
  (void)shell::u_OKNO_(s, text, "...");
  return s.term().inkey(seconds) == kEsc;
}

}  // namespace

bool ZAMKNIECIE(shell::Session& s) {
  if (tooEarly(s)) {
    beeps(s);
    if (escaped(s, "NIE ZAMYKAJ JESZCZE MIESIACA !", 5)) return false;
    if (escaped(s, rt::pl("Szukasz kłopotów czy masz złą datę ?"), 1)) return false;
    if (!shell::USTAW_CZAS(s)) return false;
    if (tooEarly(s)) {
      beeps(s);
      (void)escaped(s, rt::pl("NAROBISZ JAJ !!!  BAW SIE CZYMŚ INNYM !"), 5);
      (void)escaped(s, rt::trimRight(s.vars()[shell::M_NAZWISKO]) + rt::pl(" szukasz kłopotów !"),
                    7);
      if (escaped(s, "ESC - Wyjscie", 7)) return false;
    }
  }
  if (shell::marker(s, shell::Marker::kTylkoFan)) {
    const bool offered = [&] {
      rt::table::WorkArea fa;
      if (!fa.open(s.path(tablePath(s, "fa_n") + ".dbf")).ok()) return false;
      const bool mag = fa.fieldIndex(fa_n::MAG) >= 0;
      closeLogged(s, fa);
      return mag && CREATE_M_NEW(s, s.vars()[shell::HH]);
    }();
    if (offered && s.paths().exists(s.vars()[shell::HH_NEW] + "\\as.dbf") &&
        shell::OKNO(s, rt::pl("Zamknąć tylko rozrachunki ?"), ""))
      return M_CLOSE_FA_N(s);
    if (rt::Status st = s.fs().remove(s.path(shell::markerName(shell::Marker::kTylkoFan)));
        !st.ok())
      showMessage(s, st.message(), 2);
  }
  return M_CLOSE(s);
}

}  // namespace store
