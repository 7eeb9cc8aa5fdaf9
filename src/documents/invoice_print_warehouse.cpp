// The end of the warehouse layouts (goods received, transfers, warehouse
// and other documents): the value of the goods instead of an amount due,
// and the signatures of who received, issued and wrote the note.
#include <cstdlib>

#include "documents/invoice_print.h"
#include "rt/core/xtext.h"
#include "rt/text/picture.h"
#include "shell/base/globals.h"
#include "shell/base/vars.h"

namespace documents {

using rt::beginsEq;
using rt::trimAll;
using shell::NEWROUND;

bool warehouseLayout(const PrintContext& c) {
  return c.layout == "PZ" || c.layout == "MM" || c.layout == "XX" || c.layout == "DU";
}

// Prints in fixed order the value, the weight if there is one, three blank lines for signing and
// the signatures, then hands over to printEnd().
void printWarehouseEnd(PrintContext& c, double total) {
  Session& s = *c.s;
  const std::string w = trimAll(c.doc.waluta);
  // The backspace and slash overstrike the preceding "l" to form the Polish letter on paper; they
  // take up string length but no column.
  const std::string unit = w.empty() || w == "PLN" ? " zl\x08/." : " " + w;
  auto amount = [](double v) { return trimAll(rt::transform(rt::Value(v), "99 999 999.99")); };
  const bool no_prices = c.kind.has("[-C]") || trimAll(c.doc.odbiorca) == "-C";
  emit(c, "");
  if (!(c.layout == "DU" && no_prices)) {
    emit(c, "Wartosc towaru       : " + amount(total) + unit);
    if (c.layout == "XX" && c.kind.has("(K)")) {
      double settle = 0;
      for (const InvoiceLine& l : c.lines) {
        const double rate = std::atof(l.podatek0.c_str());
        // The gross unit price is rounded before multiplying: 1.99 at 23% becomes 2.45, so ten
        // pieces settle at 24.50, not 24.48. A rate that is not a number counts as 0.
        settle += NEWROUND(l.ilosc * NEWROUND(l.cena * (1 + rate / 100), 2), 2);
      }
      emit(c, "Kwota do rozliczenia : " + amount(settle) + unit);
    }
  }
  double waga = 0;
  for (const InvoiceLine& l : c.lines) waga += l.waga;
  if (waga > 0) {
    emit(c, "");
    emit(c, "L\x08/aczna waga : " + rt::transform(rt::Value(waga), "999 999.999") + " KG");
  }
  for (int i = 0; i < 3; ++i) emit(c, "");
  // 92 blanks match the 21 + 24 + 21 + 26 characters before the third dotted line, putting the
  // operator's name above it.
  emit(c, std::string(92, ' ') + rt::trimRight(s.vars()[shell::M_NAZWISKO]));
  emit(c, std::string(21, '.') + std::string(24, ' ') + std::string(21, '.') +
              std::string(26, ' ') + std::string(22, '.'));
  emit(c,
       "      Przyjal\x08/                                         Wydal\x08/                      "
       "                  Wystawil\x08/      ");
  printEnd(c);
}

}  // namespace documents
