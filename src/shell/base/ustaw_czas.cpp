/*
 * Asks for a date and a time in a small form and hands the resulting time to the session's
 * setClock hook. The dialog checks the right first, saves the part of the screen it covers, reads
 * the form, sets the clock if the form was accepted, then restores the screen and stores the date.
 * setSystemClockDefault does the actual setting, either on a fixed clock or on the computer's own.
 */
#include "shell/base/ustaw_czas.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "rt/core/xtext.h"
#include "rt/io/clock.h"
#include "rt/term/keys.h"
#include "rt/ui/form.h"
#include "shell/base/dialogs.h"
#include "shell/base/hooks.h"
#include "shell/base/session.h"

namespace shell {

namespace {

// "hh:mm:ss" with real hours, minutes and seconds.
bool parseTime(std::string_view t, int* h, int* m, int* sec) {
  // The length is checked first, so the fixed positions read below all exist.
  if (t.size() != 8 || t[2] != ':' || t[5] != ':') return false;
  auto two = [&](size_t at, int* out, int max) {
    if (t[at] < '0' || t[at] > '9' || t[at + 1] < '0' || t[at + 1] > '9') return false;
    *out = (t[at] - '0') * 10 + (t[at + 1] - '0');
    return *out <= max;
  };
  // Stops at the first bad pair, leaving the later outputs untouched, so they may be used only
  // after true. "08:30:15" gives 8, 30 and 15; "25:00:00" fails because 25 is above 23.
  return two(0, h, 23) && two(3, m, 59) && two(6, sec, 59);
}

}  // namespace

rt::Status setSystemClockDefault(Session& s, std::time_t t) {
  // A session running on a fixed clock gets that clock moved, and the computer's is left alone.
  if (auto* fixed = dynamic_cast<rt::io::FixedClock*>(&s.clock())) {
    fixed->set(t);
    return rt::Status::Ok();
  }
  timespec ts{};
  ts.tv_sec = t;
  if (clock_settime(CLOCK_REALTIME, &ts) == 0) return rt::Status::Ok();
  if (errno == EPERM) return rt::Status::Io("Brak uprawnien do zmiany zegara komputera");
  return rt::Status::Io(std::string("Nie mozna ustawic zegara: ") + std::strerror(errno));
}

bool USTAW_CZAS(Session& s) {
  const Hooks& services = hooks(s);
  // A missing PRAWA hook counts as the right not being held.
  if (!services.PRAWA || !services.PRAWA(s, 14)) return false;
  auto& t = s.term();
  auto& sc = t.screen();
  // Covers columns 37 to 75, one more on each side than the box, to match the area cleared below.
  // The cursor's place and visibility are put back separately at the end.
  const rt::term::Region saved = sc.save(5, 37, 13, 75);
  const int crow = sc.cursorRow(), ccol = sc.cursorCol();
  const bool cvisible = sc.cursorVisible();
  sc.clear(5, 37, 13, 75, t.colors().standard);
  sc.box(5, 38, 13, 74, rt::term::kBoxSingle, t.colors().standard);
  t.say(7, 40, " USTAWIENIE ZEGARA W KOMPUTERZE ");

  rt::Value date(s.clock().today());
  rt::Value time(s.clock().time());
  rt::ui::Form form(t);
  form.sayGet(10, 40, "Ustaw date /dd.mm.rr/:", date).valid([](rt::Value& v) {
    return !v.date().empty();
  });
  int h = 0, m = 0, sec = 0;
  form.sayGet(12, 40, "Ustaw czas /gg:mm:ss/:", time, "99:99:99").valid([&](rt::Value& v) {
    return parseTime(v.text(), &h, &m, &sec);
  });
  form.read();

  bool ok = true;
  // Any other last key, such as Esc, leaves the clock alone and the result true. The time is
  // parsed again so that h, m and sec come from the final text of the field.
  if (form.lastKey() == rt::term::K_ENTER && parseTime(time.text(), &h, &m, &sec) &&
      !date.date().empty()) {
    int y, mo, d;
    date.date().ymd(y, mo, d);
    // Used here only to turn the parts into a time_t; no clock is changed by it.
    const std::time_t wanted = rt::io::FixedClock::at(y, mo, d, h, m, sec);
    const rt::Status st = services.setClock ? services.setClock(s, wanted)
                                            : rt::Status::Unsupported("Zegara nie mozna ustawic");
    if (!st.ok()) {
      u_OKNO_(s, st.message());
      ok = false;
    }
  }
  sc.restore(saved);
  sc.setCursor(crow, ccol);
  sc.setCursorVisible(cvisible);
  // Reached after Esc and after a refused clock too, so the date left in the form is stored in
  // those cases as well.
  s.vars().set(M_TERMIN, date);
  return ok;
}

}  // namespace shell
