/*
 * Prints the cancellation page of an invoice number into the viewer. FAKTURA_ANULOWANA asks for
 * date, kind and number on a small form and passes them to printCancellation, which loads the
 * document or builds a context from the number alone, checks the kind and draws through
 * FV_FAKTURA.
 */
#include "documents/wydruk_anuluj.h"

#include "documents/invoice_print.h"
#include "documents/print/view.h"
#include "documents/wydruk.h"
#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "rt/term/screen.h"
#include "rt/ui/form.h"
#include "shell/base/vars.h"
#include "store/store_hooks.h"

namespace documents {

using rt::beginsEq;
using rt::trimAll;
using rt::trimRight;

bool printCancellation(shell::Session& s, std::string_view rd, std::string_view nrd,
                       rt::Date data) {
  PrintContext c;
  if (!loadStored(s, rd, nrd, data, &c).ok()) c = cancelledNumber(s, rd, nrd, data);
  c.request.cancelled = true;
  c.request.viewing = false;
  const bool wt = trimRight(rd) == "WT" || c.kind.has("[WT]");
  // Only R kinds pass, and of those only sales and WT ones; anything else is told and refused
  // before a folder or file is made.
  if (!beginsEq(c.kind.r_p, "R") || !(c.sale() || wt)) {
    store::showMessage(s, "Anulowac mozna tylko dokument sprzedazy", 3);
    return false;
  }
  c.layout = wt ? "DU" : "FV";
  const std::string file = documentPrintFile(s, c);
  const std::string path = s.paths().lower(file);
  if (rt::Status st = s.fs().makeDirs(path.substr(0, path.find_last_of('/'))); !st.ok()) {
    store::showMessage(s, st.message(), 3);
    return false;
  }
  return print::VIEW_DRUK(
      s, [&](shell::Session&) { FV_FAKTURA(c); }, file);
}

bool FAKTURA_ANULOWANA(shell::Session& s) {
  rt::term::Terminal& t = s.term();
  rt::term::Screen& sc = t.screen();
  const rt::term::Region saved = sc.save(6, 10, 11, 70);
  sc.clear(6, 10, 10, 70, t.colors().standard);
  sc.box(6, 10, 10, 70, rt::term::kBoxDouble, t.colors().standard);
  t.say(7, 12, "WYDRUK:  --- FAKTURA ANULOWANA ---", t.colors().standard);
  rt::Value data(s.today());
  rt::Value rd(std::string(s.vars()[shell::J_RD]));
  rt::Value nrd(std::string(8, ' '));
  rt::ui::Form f(t);
  f.sayGet(9, 12, "Data:", data);
  f.sayGet(9, 30, "Rd:", rd, "!!!");
  f.sayGet(9, 40, "Nrd:", nrd, "99999999");
  f.read();
  // The screen is put back before the answer is looked at, so it is restored after Esc as well. A
  // blank number ends like Esc.
  sc.restore(saved);
  if (f.abandoned() || trimAll(nrd.text()).empty()) return false;
  return printCancellation(s, rd.text(), nrd.text(), data.date());
}

}  // namespace documents
