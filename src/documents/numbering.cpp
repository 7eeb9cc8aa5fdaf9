/*
 * Hands out document numbers from a counter kept per document kind and checks them against the
 * documents already stored. Functions that write a counter go through underLock, which decides
 * from the value stored at that moment. propose only suggests a number, while fixNumber takes one,
 * has WOLNY_NRD move it past stored duplicates and puts it in the header; giveBackNumber can undo
 * the count. The general functions work on any Counter and NumberBook, and kindCounter with
 * storedDocuments bind them to a kind. resetCounters zeroes the counters and is reached through
 * the closing hook.
 */
#include "documents/numbering.h"

#include <cmath>
#include <cstdlib>

#include "rt/table/fields.h"
#include "rt/text/codepage.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/closing.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/net.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

namespace slow = store::slow;
namespace dowod = store::dowod;
using rt::Value;
using rt::table::WorkArea;

// Right-aligned in eight places, 42 becoming six blanks and "42"; the seek key in storedDocuments
// relies on this width.
std::string formatNumber(double n) { return rt::strNum(n, 8, 0); }

// Zero means the number has no place on the counter: it is blank, holds a slash or has other text
// in it, as "12A". raiseTo and giveBack then leave the counter as it is.
double numberValue(std::string_view nrd) {
  if (nrd.find('/') != std::string_view::npos) return 0;
  const std::string t = rt::trimAll(nrd);
  if (t.empty()) return 0;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  return end && *end == '\0' ? v : 0;
}

// A number with a slash is text and is padded on the right. Otherwise only the part before the
// first inner blank counts, so "12 3" becomes "12" right-aligned.
std::string typedNumber(std::string_view typed) {
  if (typed.find('/') != std::string_view::npos) return rt::padRight(typed, 8);
  std::string t = rt::trimLeft(typed);
  if (const size_t blank = t.find(' '); blank != std::string::npos) t.resize(blank);
  return rt::padLeft(t, 8);
}

namespace {

// The counter written under its record's lock from what is stored there
// now: `next` gets the stored value and gives the one to write (or the
// stored one to write nothing).
rt::Status underLock(shell::Session& s, const Counter& c, double wait,
                     const std::function<double(double)>& next) {
  if (!c.area || !c.area->used() || c.recno == 0)
    return rt::Status::NotFound("licznik numerow niedostepny");
  store::Edit e(s, wait);
  e.record(*c.area, c.recno).derive([&](store::EditFields& f) {
    // A stored value that is not numeric counts as 0, so numbering starts from 1.
    const double now = f.stored(c.field).isNum() ? f.stored(c.field).num() : 0;
    const double to = next(now);
    if (to != now) f.set(c.field, Value(to));
  });
  return e.write();
}

}  // namespace

// Read without a lock, so the value may be old by the time it is used. The area is left standing
// on the counter's record.
rt::Result<double> counterValue(shell::Session& s, const Counter& c) {
  (void)s;
  if (!c.area || !c.area->used() || c.recno == 0)
    return rt::Status::NotFound("licznik numerow niedostepny");
  RT_TRY(c.area->goTo(c.recno));
  return rt::table::number(*c.area, c.field);
}

// The number is worked out inside the locked write, so two stations can't both turn a stored 41
// into 42. If the write fails, no number is returned.
rt::Result<std::string> take(shell::Session& s, const Counter& c, double wait) {
  double got = 0;
  RT_TRY(underLock(s, c, wait, [&](double now) { return got = now + 1; }));
  return formatNumber(got);
}

// Never lowers the counter: with 50 stored, 42 changes nothing and 57 makes it 57.
rt::Status raiseTo(shell::Session& s, const Counter& c, std::string_view nrd, double wait) {
  const double n = numberValue(nrd);
  if (n <= 0) return rt::Status::Ok();
  return underLock(s, c, wait, [n](double now) { return now < n ? n : now; });
}

// Steps back only while nrd is still the last number counted. With 57 given back, a stored 57
// becomes 56, but a stored 58 stays and the result is false.
rt::Result<bool> giveBack(shell::Session& s, const Counter& c, std::string_view nrd, double wait) {
  const double n = numberValue(nrd);
  bool back = false;
  RT_TRY(underLock(s, c, wait, [&](double now) {
    back = n > 0 && now == n;
    return back ? now - 1 : now;
  }));
  return back;
}

rt::Result<std::string> propose(shell::Session& s, const Counter& c, const NumberBook& book,
                                bool walk, double wait) {
  auto now = counterValue(s, c);
  if (!now.ok()) return now.status();
  // A free number is returned without touching the counter, so it is not reserved and another
  // station may be shown the same one.
  std::string nrd = formatNumber(*now + 1);
  auto taken = book.taken(nrd);
  if (!taken.ok()) return taken.status();
  if (!*taken) return nrd;
  if (walk && book.last_from) {
    auto last = book.last_from(nrd);
    if (!last.ok()) return last.status();
    // If the last stored number is 57, the counter is set to 57 and 58 is proposed, so the
    // proposal itself is still uncounted.
    const double next = *last + 1;
    RT_TRY(underLock(s, c, wait, [next](double) { return next - 1; }));
    return formatNumber(next);
  }
  // Only a counter that still stands just below the taken number is moved
  // on: one another station advanced meanwhile is not overtaken here.
  bool moved = false;
  const double expected = *now;
  RT_TRY(underLock(s, c, wait, [&](double stored) {
    moved = stored == expected;
    return moved ? stored + 1 : stored;
  }));
  if (moved) {
    // With 41 read and 42 taken, the counter now stands at 42 and the next to try is 43. If that
    // is taken too, the call gives up, but the counter keeps its step forward.
    nrd = formatNumber(expected + 2);
    taken = book.taken(nrd);
    if (!taken.ok()) return taken.status();
    if (!*taken) return nrd;
  }
  return rt::Status::Changed("PRZESTAW NUMERATOR DOWODOW");
}

rt::Result<std::string> firstFree(shell::Session& s, const Counter& c, const NumberBook& book,
                                  const std::string& nrd, double wait) {
  auto taken = book.taken(nrd);
  if (!taken.ok()) return taken.status();
  if (!*taken) {
    // The counter is raised before the number is returned, so a failed write yields an error and
    // not a number the counter doesn't know of.
    RT_TRY(raiseTo(s, c, nrd, wait));
    return nrd;
  }
  const double from = numberValue(nrd);
  // The search is bounded by kFreeSearch numbers after nrd. If 42 and 43 are stored, asking for 42
  // returns 44 and raises the counter to 44.
  for (double n = from + 1; n <= from + kFreeSearch; ++n) {
    const std::string next = formatNumber(n);
    taken = book.taken(next);
    if (!taken.ok()) return taken.status();
    if (*taken) continue;
    RT_TRY(raiseTo(s, c, next, wait));
    return next;
  }
  return rt::Status::Overflow("brak wolnego numeru po " + rt::trimAll(nrd));
}

Counter kindCounter(shell::Session& s, const Kind& k) {
  return Counter{&s.areas().area(store::kSlowArea), k.recno, std::string(slow::NRD)};
}

NumberBook storedDocuments(shell::Session& s, const Kind& k) {
  NumberBook b;
  // Copied so the functions don't depend on the Kind; they do hold the session by reference and
  // must not outlive it.
  const std::string rd = k.RD;
  b.taken = [&s, rd](const std::string& nrd) -> rt::Result<bool> {
    WorkArea& a = s.areas().area(store::kDowodArea);
    if (!a.used()) return rt::Status::NotFound("dowod nie otwarty");
    RT_TRY(a.setOrder(1));
    // Order 1 has to be keyed by RD followed by the eight-place number. The seek moves dowod's
    // record, and neither it nor the order is put back.
    RT_TRY(a.seek(Value(rd + rt::padLeft(nrd, 8))));
    return a.found();
  };
  b.last_from = [&s, rd](const std::string& from) -> rt::Result<double> {
    WorkArea& a = s.areas().area(store::kDowodArea);
    RT_TRY(a.setOrder(1));
    RT_TRY(a.seek(Value(rd + rt::padLeft(from, 8))));
    double last = numberValue(from);
    // Takes the largest number up to the end of this RD. Numbers with a slash count as 0 and can't
    // raise it. propose calls this after taken, which has checked that dowod is open.
    while (!a.eof() && store::get(a, dowod::RD) == rd) {
      last = std::max(last, numberValue(store::get(a, dowod::NRD)));
      RT_TRY(a.skip(1));
    }
    return last;
  };
  return b;
}

// Failures are shown here and also returned, so the caller needs no message of its own.
rt::Result<std::string> proposeNumber(shell::Session& s, const Kind& k) {
  auto r = propose(s, kindCounter(s, k), storedDocuments(s, k),
                   k.has(store::Keyword::kDysk) || k.has(store::Keyword::kDisk));
  if (!r.ok()) {
    if (r.status().code() == rt::Code::kChanged)
      store::showMessage(s, "PRZESTAW NUMERATOR DOWODOW", 3);
    else
      store::showEditFailure(s, r.status(), "brak numeru");
  }
  return r;
}

// The mode picks only the message. The returned number may differ from nrd and is the one to use.
rt::Result<std::string> WOLNY_NRD(shell::Session& s, const Kind& k, const std::string& nrd,
                                  std::string_view mode) {
  auto r = firstFree(s, kindCounter(s, k), storedDocuments(s, k), nrd);
  if (!r.ok()) {
    store::showEditFailure(s, r.status(), "brak numeru");
    return r;
  }
  if (*r != nrd) {
    if (mode == "D")
      store::showMessage(s, "Wydrukowac jeszcze raz !!", 3);
    else if (mode == "2")
      store::showMessage(s, rt::fromUtf8("Zmieniłem numer !!"), 3);
    else
      store::showMessage(s, "Sprawdz nr " + k.RD, 3);
  }
  return r;
}

rt::Result<std::string> fixNumber(shell::Session& s, Document& d, std::string_view mode) {
  const Counter c = kindCounter(s, d.kind);
  std::string nrd;
  // A number already taken only needs the counter to have reached it; taking again would use up a
  // second one.
  if (d.number_taken) {
    RT_TRY(raiseTo(s, c, d.h.M_NRD));
    nrd = d.h.M_NRD;
  } else {
    auto taken = take(s, c);
    if (!taken.ok()) return taken.status();
    nrd = *taken;
  }
  auto free = WOLNY_NRD(s, d.kind, nrd, mode);
  if (!free.ok()) return free.status();
  // The header changes only once a free number is certain; after an error it keeps its old number,
  // though the counter may have moved.
  d.h.M_NRD = *free;
  d.number_taken = true;
  return *free;
}

rt::Result<bool> giveBackNumber(shell::Session& s, Document& d) {
  if (!d.number_taken) return false;
  auto back = giveBack(s, kindCounter(s, d.kind), d.h.M_NRD);
  // Cleared even when the counter had moved on and nothing was given back, so a repeated call does
  // nothing and fixNumber would take a fresh number.
  if (back.ok()) d.number_taken = false;
  return back;
}

// bmr begins with the two-digit month. January resets each kind; in other months the settings
// decide. The first error stops the run, and counters already zeroed stay so.
rt::Status resetCounters(shell::Session& s, WorkArea& a, std::string_view bmr) {
  const bool january = bmr.substr(0, 2) == "01";
  // J_ZER_NRD "T" restarts the month's numbering whatever the marker says.
  const bool zer_nrd = rt::beginsEq(s.vars()[shell::J_ZER_NRD], "T");
  const bool only_marked = !zer_nrd && shell::marker(s, shell::Marker::kZeruj1Nrd);
  const bool monthly = zer_nrd || only_marked;
  if (!january && !monthly) return rt::Status::Ok();
  const bool notes_carried = rt::beginsEq(s.vars()[shell::J_WZ_PRZEN], "T");
  for (rt::Status st = a.goTop(); !a.eof(); st = a.skip(1)) {
    RT_TRY(st);
    const Kind k = readKind(a);
    bool reset = true;
    if (!january) {
      // With only the marker set, just the kinds carrying the keyword restart. With J_ZER_NRD "T"
      // it is the reverse: kinds restart except ZAM, kZaliczkowa and, when notes are carried over,
      // WZ and WR.
      if (only_marked)
        reset = k.has(store::Keyword::kZeruj1Nrd);
      else
        reset = !((notes_carried && (k.is("WZ") || k.is("WR "))) || k.is("ZAM") ||
                  k.has(store::Keyword::kZaliczkowa));
    }
    if (!reset || k.NRD == 0) continue;
    store::Edit e(s);
    e.record(a, a.recno()).set(slow::NRD, Value(0.0));
    RT_TRY(e.write());
  }
  return rt::Status::Ok();
}

// Must run before a closing that is to reset counters. The hook captures nothing and works on the
// session passed to it.
void fillClosing(shell::Session& s) {
  store::closingHooks(s).resetCounters = [](shell::Session& s, WorkArea& slow,
                                            std::string_view bmr) {
    return resetCounters(s, slow, bmr);
  };
}

}  // namespace documents
