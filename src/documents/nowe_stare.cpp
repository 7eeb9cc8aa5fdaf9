/*
 * Asks for vouchers, payment form and cash in a window over the current screen and works out the
 * change. The vouchers and payment form are read first, cash in a second form, and Esc in either
 * ends the tender. Only a tender that covers the amount due changes the header, and a card tender
 * with no party there goes through cardParty, which rewrites the stored lines too. Each path falls
 * through to the end, where the saved screen is put back.
 */
#include "documents/nowe_stare.h"

#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/term/color.h"
#include "rt/text/codepage.h"
#include "rt/text/picture.h"
#include "rt/ui/form.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

namespace {

using rt::Value;
namespace k = rt::term;
namespace zo = store::zo;

constexpr int kTop = 9, kBottom = 19, kLeft = 18, kRight = 61;
// The higher top leaves rows 6 to 9 free for voucher counts; the sum stays on row 10 in both
// layouts.
constexpr int kVoucherTop = 5;
constexpr const char* kAmount = "9999 999.99";
// @Z shows a zero as blanks, so nothing stands there when no voucher is entered or nothing is left
// to pay.
constexpr const char* kVoucherAmount = "@Z 9999 999.99";

struct Voucher {
  decltype(shell::M_B100) var;
  const char* field;
  double face;
};
// The position here is also the index into counts and sets the place on screen: the first four in
// the left column, the next in the right. A ninth entry would land on top of the fifth.
const Voucher kVouchers[] = {{shell::M_B100, "B100", 100},
                             {shell::M_B50, "B50", 50},
                             {shell::M_B20, "B20", 20},
                             {shell::M_B10, "B10", 10},
                             {shell::M_B05, "B05", 5}};

std::string amount(double v) { return rt::transform(Value(v), kAmount); }

// The card operator's party on every line and in the header, added to the
// customers when missing, so the card payment is settled against it.
void cardParty(shell::Session& s, Document& d) {
  // Both codes are eight characters, hence the trailing blank; the name is stored trimmed.
  const std::string code = shell::marker(s, shell::Marker::kEservice) ? "ESERVICE" : "POLKARD ";
  rt::table::WorkArea& zoa = s.areas().area(store::kZoArea);
  if (zoa.used()) {
    if (zoa.orderCount() > 0) store::logFailure(s, zoa.setOrder(1), "zo");
    const bool found = zoa.seek(Value(code)).ok() && zoa.found();
    if (!found) {
      store::Edit e(s);
      e.append(zoa).set(zo::ODB, Value(code)).set(zo::NODB, Value(rt::trimRight(code)));
      if (const rt::Status st = e.write(); !st.ok()) store::showEditFailure(s, st);
    }
  }
  d.h.M_ODB = code;
  d.h.M_TEZ = 0;
  d.fixTerm();
  rt::table::WorkArea& dd = lines(s);
  // Remembers the caller's line, 0 standing for end of file, when there is no record to return to.
  const uint32_t here = dd.eof() ? 0 : dd.recno();
  // Goes by record number, so changing ODB can't disturb the walk through an index. The first
  // failed write stops it, and lines already written keep the new party.
  for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
    if (!dd.goTo(r).ok() || dd.deleted()) continue;
    const rt::Status st = rt::table::has(dd, "TEZ")
                              ? store::putFields(dd, {{"ODB", Value(code)}, {"TEZ", Value(0.0)}})
                              : store::putFields(dd, {{"ODB", Value(code)}});
    if (!st.ok()) {
      store::showEditFailure(s, st);
      break;
    }
  }
  if (here) store::logFailure(s, dd.goTo(here), "dd");
  publish(s, d);
}

}  // namespace

double NOWE_STARE(shell::Session& s, Document& d, double due, double* change_out) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  shell::Vars& v = s.vars();
  const rt::table::WorkArea& dowod = s.areas().area(store::kDowodArea);
  const bool vouchers = dowod.used() && rt::table::has(dowod, "B100");
  const int top = vouchers ? kVoucherTop : kTop;
  const k::Region back = sc.save(top, kLeft, kBottom, kRight);
  sc.clear(top, kLeft, kBottom, kRight, t.colors().standard);
  sc.box(top, kLeft, kBottom, kRight, k::kBoxDouble, t.colors().standard);
  const std::string unit = rt::pl("ZŁ.");
  t.say(10, kLeft + 3, "Suma");
  t.say(10, 35, amount(due));
  t.say(10, 47, unit);

  double voucher_value = 0;
  Value spz(rt::beginsEq(d.h.M_SPZ, "C") ? "C" : "G");
  bool escaped = false;
  rt::ui::Form f(t);
  if (vouchers) {
    std::vector<Value> counts(std::size(kVouchers), Value(0.0));
    int row = kVoucherTop + 1;
    for (size_t i = 0; i < std::size(kVouchers); ++i) {
      // A voucher without its field in dowod is not asked for; its count stays 0.
      if (!rt::table::has(dowod, kVouchers[i].field)) continue;
      const int r = row + static_cast<int>(i) % 4;
      const int c = i < 4 ? kLeft + 3 : kLeft + 23;
      f.sayGet(r, c, "Bony " + rt::padRight(rt::trimAll(rt::strNum(kVouchers[i].face, 3, 0)), 4),
               counts[i], "99")
          .valid([&, i](Value& n) {
            if (n.num() < 0) return false;
            counts[i] = n;
            // BONY_AS: the vouchers' value and what is still due.
            voucher_value = 0;
            for (size_t j = 0; j < std::size(kVouchers); ++j)
              voucher_value += counts[j].num() * kVouchers[j].face;
            t.say(11, kLeft + 3, rt::transform(Value(voucher_value), kVoucherAmount));
            t.say(11, 35, rt::transform(Value(std::max(0.0, due - voucher_value)), kVoucherAmount));
            return true;
          });
    }
    f.sayGet(13, kLeft + 3, rt::pl("Płatność GC:"), spz, "!").valid([](Value& x) {
      return rt::beginsEq(x.text(), "G") || rt::beginsEq(x.text(), "C");
    });
    f.read();
    escaped = f.abandoned();
    // Esc leaves these variables as they were.
    if (!escaped)
      for (size_t i = 0; i < std::size(kVouchers); ++i) v.set(kVouchers[i].var, counts[i]);
  } else {
    t.say(12, kLeft + 3, "          GC");
    f.sayGet(13, kLeft + 3, "Platnosc:", spz, "!").valid([](Value& x) {
      return rt::beginsEq(x.text(), "G") || rt::beginsEq(x.text(), "C");
    });
    f.read();
    escaped = f.abandoned();
  }
  Value cash(0.0);
  if (!escaped) {
    rt::ui::Form g(t);
    g.say(15, kLeft + 3, rt::pl("Gotówka"));
    g.get(15, 36, cash, "9999999.99");
    g.say(15, 47, unit);
    g.read();
    escaped = g.abandoned();
  }
  double result = kTenderCancelled;
  if (!escaped) {
    const bool card = rt::beginsEq(spz.text(), "C");
    double paid = cash.num();
    // A card with no cash entered pays the whole remainder: due 120 with one voucher of 100 gives
    // paid 20 and change 0.
    if (card && paid == 0) paid = voucher_value > 0 ? due - voucher_value : due;
    if (voucher_value > due && due > 0) {
      store::showMessage(s, "Za duzo bonow !", 2);
    } else if (shell::NEWROUND(paid + voucher_value - due, 2) < 0) {
      // Less than is due: the tender is not made.
    } else {
      // Due 120, one voucher of 100 and cash 50 give 50 + 100 - 120 = 30.
      const double change = shell::NEWROUND(paid + voucher_value - due, 2);
      t.say(17, kLeft + 3, "Reszta");
      t.say(17, 35, amount(change), k::attrOr("W+/N", t.colors().standard));
      t.say(17, 47, unit);
      // Written only when the tender is made, so the caller's variable is untouched otherwise.
      if (change_out) *change_out = change;
      d.h.M_SPZ = card ? "C" : "G";
      if (card && rt::trimAll(d.h.M_ODB).empty()) cardParty(s, d);
      publish(s, d);
      t.inkey(v[shell::J_SPOWOLNI]);
      // The change is not taken off: the case above with change 30 returns 150.
      result = paid + voucher_value;
    }
  }
  sc.restore(back);
  return result;
}

}  // namespace documents
