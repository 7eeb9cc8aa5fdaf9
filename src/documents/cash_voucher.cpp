/*
 * Prints cash-out and cash-in vouchers and keeps their counters in the first company record. Both
 * dialogs propose the counter plus one, let the operator change it, take the document's total from
 * JAKA_WARTOSC, build the lines and print them, and only then raise the counter, so leaving the
 * dialog or a failed print uses up no number. The two directions share one layout, which differs
 * in title, labels and the series text taken from the session variables. The cash-out dialog also
 * records its voucher in the document's remarks.
 */
#include "documents/cash_voucher.h"

#include "documents/pricing_session.h"
#include "documents/print/channel.h"
#include "documents/print/view.h"
#include "documents/slownie.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/term/screen.h"
#include "rt/text/codepage.h"
#include "rt/text/picture.h"
#include "rt/ui/form.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

namespace {

using rt::Value;
namespace firma = store::firma;
namespace zo = store::zo;

// The fixed picture gives amounts one width, so 73.8 comes out as 73.80 with leading blanks and
// the item and total rows can append it directly.
std::string money(double v) { return rt::transform(Value(v), "99999999.99"); }

std::string trimmed(const rt::table::WorkArea& a, std::string_view f) {
  return rt::trimRight(rt::table::text(a, f));
}

// The party of the document in its register, when it is there.
bool seekParty(shell::Session& s, const Document& d) {
  rt::table::WorkArea& a = s.areas().area(store::kZoArea);
  // The tests run from cheap to costly and stop at the first failure: an empty party code, a
  // closed area or one without an order never reaches the seek. The code is padded to 8 for the
  // key. On success the area stays on the party's record, which voucherLines then reads.
  return !rt::trimAll(d.h.M_ODB).empty() && a.used() && a.orderCount() > 0 && a.setOrder(1).ok() &&
         a.seek(Value(rt::padRight(d.h.M_ODB, 8))).ok() && a.found();
}

}  // namespace

std::vector<std::string> cashOutLines(shell::Session& s, const Document& d, const Voucher& v) {
  return voucherLines(s, d, v, false);
}

std::vector<std::string> cashInLines(shell::Session& s, const Document& d, const Voucher& v) {
  return voucherLines(s, d, v, true);
}

// Returns the whole voucher as text lines with the printer's font sequences embedded, without
// printing anything. It reads the company from the current record of its area, so the caller must
// have gone to record 1 first.
std::vector<std::string> voucherLines(shell::Session& s, const Document& d, const Voucher& v,
                                      bool cash_in) {
  const bool page = print::isPagePrinter(print::printerKind(s));
  // Page printers get their fonts by role; other printers get direct control sequences. Both
  // strings go into the lines themselves, so a line's length is not its printed width.
  const std::string body = page ? print::sequence(s, print::Role::kBody) : print::DRUK(28, 4);
  const std::string title = page ? print::sequence(s, print::Role::kTitle) : "\x1b!8";
  rt::table::WorkArea& f = s.areas().area(store::kFirmaArea);
  std::vector<std::string> out;
  out.push_back(body + trimmed(f, "NODB"));
  for (const char* more : {"NODB1", "NODB2"})
    if (!trimmed(f, more).empty()) out.push_back(trimmed(f, more));
  out.push_back(trimmed(f, "UODB") + std::string(41, ' ') + "dnia " + d.h.M_DATA.dtoc() + "r");
  out.push_back(trimmed(f, "KODB") + " " + trimmed(f, "MODB"));
  out.push_back("");
  const std::string nr = rt::trimAll(rt::transform(Value(v.number), "99999999"));
  // The \x08 is a backspace: the printer strikes the next character over the last one, so l and /
  // make the Polish letter. A hex digit must not follow \x08 directly in the literal, or it would
  // become part of the escape.
  if (cash_in)
    out.push_back(title + "    Dowo\x08'd wpl\x08/aty " + std::string(s.vars()[shell::J_XKP]) +
                  "Nr " + nr);
  else
    out.push_back(title + "    Dowo\x08'd wypl\x08/aty " + std::string(s.vars()[shell::J_XKW]) +
                  "Nr " + nr);
  // Switches back from the title font, which would otherwise stay on for the rest of the voucher.
  out.push_back(body);
  out.push_back(cash_in ? "od  :" : "dla :");
  const std::string indent(14, ' ');
  // The register's name and address are preferred; a party not found there is printed with only
  // the name held in the document.
  if (seekParty(s, d)) {
    rt::table::WorkArea& p = s.areas().area(store::kZoArea);
    out.push_back(indent + rt::trimRight(store::get(p, zo::NODB)));
    out.push_back(indent + rt::trimRight(store::get(p, zo::UODB)));
    out.push_back(indent + rt::trimRight(store::get(p, zo::KODB)) + " " +
                  rt::trimRight(store::get(p, zo::MODB)));
  } else {
    out.push_back(indent + d.h.M_NODB);
  }
  const std::string rule(80, '-');
  out.push_back(rule);
  out.push_back(rt::padRight("Za co", 66) + "Kwota w zl.");
  out.push_back(rule);
  out.push_back((cash_in ? "Dowod   : " : "Faktura : ") + rt::padRight(v.text, 65) +
                money(v.amount));
  out.push_back(rule);
  out.push_back(rt::padLeft("Razem ", 65) + money(v.amount));
  out.push_back("");
  out.push_back("sl\x08/ownie : " + SLOWNIE(v.amount));
  out.push_back("");
  out.push_back("Raport kasowy");
  out.push_back("Nr ..........");
  out.push_back(
      "Poz..........           Kwote powyzsza otrzymal\x08/em...............................");
  out.push_back("");
  out.push_back(rule);
  for (int i = 0; i < 13; ++i) out.push_back("");
  if (print::isLaser(s)) out.push_back(std::string(print::kPageEject));
  return out;
}

// Empty remarks with text "FV 12" and number 7 become "FV 12" padded to 19, then "KW-7", padded to
// 50. Remarks "KW-5" are replaced by the text first and so get the new number, while "FV 12 KW-5"
// already names a voucher further on and comes back unchanged.
std::string voucherRemarks(const std::string& remarks, const std::string& text, double number) {
  std::string r = remarks;
  if (rt::trimAll(r).empty() || rt::beginsEq(r, "KW-")) r = text;
  if (r.find("KW-") == std::string::npos)
    r = rt::padRight(rt::padRight(rt::trimAll(r), 19) + "KW-" +
                         rt::trimAll(rt::transform(Value(number), "99999999")),
                     50);
  return r;
}

bool cashOutVoucher(shell::Session& s, Document& d) {
  rt::table::WorkArea& f = s.areas().area(store::kFirmaArea);
  if (!f.used() || !f.goTo(1).ok()) {
    store::showMessage(s, "Brak licznika dowodow kasowych", 2);
    return false;
  }
  const double counter = store::get(f, firma::KW);
  // This one flag sets the height of the box, whether the second field is shown and where the
  // voucher's text comes from, so the three must stay in step.
  const bool ask_text = rt::trimAll(d.h.M_ODBIORCA).empty() || rt::beginsEq(d.h.M_ODBIORCA, "KW-");
  rt::term::Terminal& t = s.term();
  rt::term::Screen& sc = t.screen();
  const int bottom = ask_text ? 16 : 14;
  const rt::term::Region saved = sc.save(10, 10, bottom, 69);
  sc.clear(10, 10, bottom, 69, t.colors().standard);
  sc.box(10, 10, bottom, 69, rt::term::kBoxDouble, t.colors().standard);
  // The text starts as 30 blanks to match the 30 characters of its picture.
  Value number(counter + 1), text(std::string(30, ' '));
  rt::ui::Form form(t);
  form.sayGet(12, 12,
              rt::pl("Dowod wypŁaty ") + std::string(s.vars()[shell::J_XKW]) + " Nr :", number,
              "99999999");
  if (ask_text) form.sayGet(14, 12, "Nr faktury lub WZ   :", text, std::string(30, '!'));
  form.read();
  // The screen is restored before any exit is tested, so leaving with Esc also removes the box.
  sc.restore(saved);
  if (form.abandoned()) return false;
  const std::string typed = ask_text ? rt::trimAll(text.text()) : rt::trimAll(d.h.M_ODBIORCA);
  // Without a text or a positive number the voucher is dropped with no message, before the total
  // is worked out.
  if (typed.empty() || number.num() <= 0) return false;
  const rt::Result<Totals> total = JAKA_WARTOSC(s);
  if (!total.ok()) {
    store::showEditFailure(s, total.status());
    return false;
  }
  Voucher v{number.num(), typed, total->total};
  d.h.M_ODBIORCA = voucherRemarks(d.h.M_ODBIORCA, typed, v.number);
  const std::vector<std::string> lines = cashOutLines(s, d, v);
  if (!print::DRUKUJ(s, [&](shell::Session& ps) {
        for (const std::string& l : lines) print::out(ps).line(l);
      }))
    return false;
  // The counter takes the voucher's number when it is higher, as another
  // station may have issued one meanwhile.
  store::Edit e(s);
  // The comparison uses the edit's own fields, not the counter read before the dialog. With a
  // counter of 41, a typed 50 stores 50 and the next proposal is 51; a typed 30 leaves 41.
  e.record(f, 1).derive([&](store::EditFields& fields) {
    if (fields.num(firma::KW) < v.number) fields.set(firma::KW, Value(v.number));
  });
  if (const rt::Status st = e.write(); !st.ok()) {
    store::showEditFailure(s, st, "licznik KW nie zapisany");
    return false;
  }
  return true;
}

}  // namespace documents

namespace documents {

// Follows the same steps as cashOutVoucher with the KP counter, but asks only for the number and
// leaves the document's remarks alone.
bool cashInVoucher(shell::Session& s, Document& d) {
  rt::table::WorkArea& f = s.areas().area(store::kFirmaArea);
  if (!f.used() || !f.goTo(1).ok()) {
    store::showMessage(s, "Brak licznika dowodow kasowych", 2);
    return false;
  }
  rt::term::Terminal& t = s.term();
  rt::term::Screen& sc = t.screen();
  const rt::term::Region saved = sc.save(10, 10, 14, 69);
  sc.clear(10, 10, 14, 69, t.colors().standard);
  sc.box(10, 10, 14, 69, rt::term::kBoxDouble, t.colors().standard);
  Value number(store::get(f, firma::KP) + 1);
  rt::ui::Form form(t);
  form.sayGet(12, 12,
              rt::pl("Dowod wpŁaty ") + std::string(s.vars()[shell::J_XKP]) + " Nr :", number,
              "99999999");
  form.read();
  sc.restore(saved);
  if (form.abandoned() || number.num() <= 0) return false;
  const rt::Result<Totals> total = JAKA_WARTOSC(s);
  if (!total.ok()) {
    store::showEditFailure(s, total.status());
    return false;
  }
  // The text is built from the document itself: kind "FV " and number "57" give "FV-57".
  const Voucher v{number.num(), rt::trimAll(d.h.M_RD) + "-" + rt::trimAll(d.h.M_NRD), total->total};
  const std::vector<std::string> lines = cashInLines(s, d, v);
  if (!print::DRUKUJ(s, [&](shell::Session& ps) {
        for (const std::string& l : lines) print::out(ps).line(l);
      }))
    return false;
  store::Edit e(s);
  // As with KW, the counter only moves up: reprinting under an older number does not lower it.
  e.record(f, 1).derive([&](store::EditFields& fields) {
    if (fields.num(firma::KP) < v.number) fields.set(firma::KP, Value(v.number));
  });
  // The voucher is already printed here, so the message names the counter that was not stored.
  if (const rt::Status st = e.write(); !st.ok()) {
    store::showEditFailure(s, st, "licznik KP nie zapisany");
    return false;
  }
  return true;
}

}  // namespace documents
