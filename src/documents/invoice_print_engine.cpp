// The invoice engine: the steps of one document's print in their order,
// the body it takes, and the original-and-copy passes.
#include <cctype>

#include "documents/invoice_print.h"
#include "documents/wydruk_wiersz.h"
#include "rt/core/xtext.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"

namespace documents {

using rt::beginsEq;
using rt::trimAll;
using rt::trimRight;

namespace {

// A sale correction whose first line names a text file corrects the text
// of an invoice: its reason and the signatures, nothing else.
bool textCorrection(PrintContext& c) {
  if (!beginsEq(c.doc.rd, "KS") || c.lines.empty() ||
      c.lines.front().nazwa.find(".TXT") == std::string::npos)
    return false;
  Session& s = *c.s;
  print::out(s).write(print::sequence(s, print::Role::kTitle));
  emit(c, "PRZYCZYNA KOREKTY:");
  const std::string why = trimAll(c.doc.odbiorc1);
  if (beginsEq(why, "-") && why.size() > 1) emit(c, "     " + why.substr(1));
  print::out(s).write(print::sequence(s, print::Role::kBody));
  for (int i = 0; i < 3; ++i) emit(c, "");
  emit(c, std::string(65, '.') + std::string(18, ' ') + std::string(52, '.'));
  emit(c,
       "DATA i podpis osoby uprawnionej do otrzymania faktury korygujacej                      "
       "piecze\x08,c\x08' i podpis wystawcy faktury korygujacej");
  printEnd(c);
  return true;
}

void onePass(PrintContext& c) {
  Session& s = *c.s;
  c.counter = 0;
  c.page = 1;
  c.recipient.clear();
  // A kind printed from its text template prints nothing else.
  if (const std::string t = formatTemplate(c, c.last_key); !t.empty()) {
    WIERSZ(c, t);
    return;
  }
  print::out(s).write(print::sequence(s, print::Role::kBody));
  printHead(c);
  printTitle(c);
  const bool marked =
      c.layout == "FV" || c.layout == "FK" || c.layout == "DU" || c.layout == "XX" || c.sale();
  if (marked) printCopyMark(c);
  const std::string uwagi = trimAll(c.doc.odbiorca);
  if (c.layout == "FK" && !uwagi.empty() && std::isdigit(static_cast<unsigned char>(uwagi[0])))
    emit(c, c.kind.has("NUMER") ? "Korekta Nr " + uwagi
            : beginsEq(c.doc.rd, "WZ")
                ? "Korekta " + trimAll(c.doc.odbiorc1)
                : "Korekta " + trimRight(c.doc.rd).substr(0, 2) + " Nr " + uwagi);
  else if (c.layout == "FK" && beginsEq(uwagi, "KOREKTA"))
    emit(c, uwagi);
  if (beginsEq(c.kind.opis, "#")) emit(c, trimRight(c.kind.opis.substr(1)));
  emit(c, "");
  printSeller(c);
  if (c.request.cancelled) {
    printCancelled(c);
    return;
  }
  emit(c, "");
  // Offers pay nothing yet, nor do advance invoices of orders, whose
  // payment the order's advances state.
  const bool offer = c.kind.has("OFERTA") || c.doc.odbiorca.find("OFERTA") != std::string::npos;
  if (!offer && !c.orderAdvance()) {
    PLATNOSC_NA_FV(c);
    emit(c, "");
  }
  printBuyer(c);
  emit(c, "");
  if (textCorrection(c)) return;
  printSaleDate(c);
  const std::string body = bodyFor(c);
  if (body == "FV_MARZA_FAK")
    FV_MARZA_FAK(c);
  else if (body == "FV_PROWIZJA_FAK")
    FV_PROWIZJA_FAK(c);
  else if (body == "FV_N_FAK")
    FV_N_FAK(c);
  else if (body == "FV_BS_FAK")
    FV_BS_FAK(c);
  else if (body == "FV_B_FAK")
    FV_B_FAK(c);
  else
    FV_NS_FAK(c);
}

}  // namespace

void FV_FAKTURA(PrintContext& c) {
  const std::string param = c.s->vars()[shell::J_ORYGINAL];
  // Straight to a page printer with automatic marking, the original and
  // then its copy; the parameter itself is left as it was.
  if (c.request.direct && beginsEq(param, "X") && print::isPagePrinter(c.printer) &&
      !c.request.cancelled) {
    c.copy_param = "O";
    onePass(c);
    c.copy_param = "K";
    onePass(c);
    c.copy_param = param;
    return;
  }
  c.copy_param = param;
  onePass(c);
}

}  // namespace documents
