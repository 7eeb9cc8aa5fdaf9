/*
 * Reads and sets the opening balance of the cash desk, kept in six fields of the first record of
 * pk. Both cashOpening and setCashOpening begin with cashAccount, which finds that record or
 * creates it with zero sides. USTAW_DATE reads the balance, lets the user type another and hands
 * both amounts to setCashOpening, which writes when the stored balance still equals the one shown.
 */
#include "settlements/cash_opening.h"

#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/text/picture.h"
#include "rt/ui/form.h"
#include "shell/base/byname.h"
#include "shell/base/dialogs.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/store_hooks.h"

namespace settlements {

using rt::Status;
using rt::Value;
using rt::table::WorkArea;

namespace {

constexpr int kPkArea = store::areaOf("pk");
// Added and subtracted fields alternate: setCashOpening takes the sign from the index, so another
// order here would change the balance it computes.
constexpr const char* kSides[] = {"BOWN", "BOMA", "OBNAWN", "OBNAMA", "OBWN", "OBMA"};

Grosze balanceOf(const WorkArea& pk) {
  auto n = [&pk](std::string_view f) { return grosze(rt::table::number(pk, f)); };
  return n("BOWN") - n("BOMA") + n("OBNAWN") - n("OBNAMA") + n("OBWN") - n("OBMA");
}

// The first record of pk in table order, created when there is none.
rt::Result<uint32_t> cashAccount(Session& s) {
  WorkArea& pk = s.areas().area(kPkArea);
  if (!pk.used()) return Status::NotFound("Plik pk niedostepny");
  const int order = pk.order();
  RT_TRY(pk.setOrder(0));
  Status st = pk.goTop();
  uint32_t rec = st.ok() && !pk.eof() ? pk.recno() : 0;
  // The caller's order comes back before either status is returned, so a failed goTop does not
  // leave pk in table order.
  Status back = pk.setOrder(order);
  RT_TRY(st);
  RT_TRY(back);
  if (rec > 0) return rec;
  store::Edit e(s);
  store::Edit::Part& p = e.append(pk);
  p.set("NRKON", Value("100")).set("NAZWA", Value("KASA"));
  for (const char* f : kSides) p.set(f, Value(0.0));
  RT_TRY(e.write());
  return p.recno();
}

}  // namespace

rt::Result<Grosze> cashOpening(Session& s) {
  auto rec = cashAccount(s);
  if (!rec.ok()) return rec.status();
  WorkArea& pk = s.areas().area(kPkArea);
  RT_TRY(pk.goTo(*rec));
  return balanceOf(pk);
}

Status setCashOpening(Session& s, Grosze shown, Grosze amount) {
  auto rec = cashAccount(s);
  if (!rec.ok()) return rec.status();
  store::Edit e(s);
  store::Edit::Part& p = e.record(s.areas().area(kPkArea), *rec);
  p.check([shown](store::EditFields& f) -> Status {
    // Summed from the stored fields with the same signs as balanceOf, and in whole grosze, so the
    // comparison with `shown` is exact.
    Grosze b = 0;
    for (size_t i = 0; i < std::size(kSides); ++i)
      b += (i % 2 == 0 ? 1 : -1) * grosze(f.stored(kSides[i]).num());
    if (b != shown) return Status::Changed("stan kasy zmieniony na innym stanowisku");
    return Status::Ok();
  });
  // With OBWN as the one side that may be non-zero, cashOpening then returns `amount` itself:
  // 750.00 reads back as 75000.
  for (const char* f : kSides) p.set(f, Value(std::string_view(f) == "OBWN" ? zl(amount) : 0.0));
  return e.write();
}

bool USTAW_DATE(Session& s, int mode) {
  if (mode != 2) {
    shell::notAvailable(s, "USTAW_DATE");
    return false;
  }
  auto bo = cashOpening(s);
  if (!bo.ok()) {
    store::showEditFailure(s, bo.status(), "stan kasy niedostepny");
    return false;
  }
  rt::term::Terminal& t = s.term();
  rt::term::Screen& sc = t.screen();
  const rt::term::Region saved = sc.saveAll();
  const rt::term::Attr c = t.colors().standard;
  sc.clear(8, 18, 15, 62, c);
  sc.box(8, 18, 15, 62, rt::term::kBoxDouble, c);
  t.say(9, 24,
        s.vars()[shell::J_TOCZ_KAS] == "T" ? " STAN KASY NA POCZATKU MIESIACA "
                                           : " STAN KASY NA POCZATKU DNIA ",
        c);
  t.say(11, 24, "Aktualna data : " + s.today().dtoc() + "r", c);
  t.say(24, 0, "Enter - Zatwierdza zmiane                                   Esc - Anuluje zmiane",
        c);
  Value amount(zl(*bo));
  rt::ui::Form f(t);
  f.get(13, 32, amount, "999999999999.99").valid([](Value& v) { return v.num() >= 0; });
  f.read();
  bool stored = false;
  // An unchanged amount stops here without the question and without a write, and the result is
  // false.
  if (!f.abandoned() && grosze(amount.num()) != *bo &&
      shell::OKNO(s, "CZY DANE SA POPRAWNE ?", "T")) {
    Status st = setCashOpening(s, *bo, grosze(amount.num()));
    if (st.ok())
      stored = true;
    else
      store::showEditFailure(s, st, "stan kasy nie zapisany");
  }
  // Both outcomes of the form pass through here, so the screen under the dialog comes back after a
  // failed write too.
  sc.restore(saved);
  return stored;
}

}  // namespace settlements
