/*
 * Turns a stored header of dowod into the printed lines of a receipt, payment or note and sends
 * them to the viewer or the printer. KW_KP_DRUK looks the document up and builds one set of lines;
 * cashPrint adds a second, marked set for a page printer; printCash picks the way out. The lines
 * are complete before printing begins, so a document that cannot be found sends nothing. The
 * marker kKpView is read twice, when the copy is decided and when the output is chosen, and both
 * places must agree.
 */
#include "settlements/cash_print.h"

#include "documents/print/channel.h"
#include "documents/print/view.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/text/picture.h"
#include "settlements/cash.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/names.h"
#include "store/views.h"

namespace settlements {

using rt::Value;
using rt::table::WorkArea;
namespace dw = store::dowod;

namespace {

// The amount in words when the invoice print's routine is there.
std::string inWords(Session& s, double amount, const std::string& currency) {
  if (!s.routines().has("_SLOWNIE")) return "";
  // PLN is passed on as an empty currency; KW_KP_DRUK has already put "PLN" in place of a blank
  // WALUTA.
  std::vector<Value> args{Value(amount), Value(currency == "PLN" ? "" : currency)};
  auto r = s.routines().call(s, "_SLOWNIE", args);
  return r.ok() ? r->text() : "";
}

}  // namespace

rt::Result<std::vector<std::string>> KW_KP_DRUK(Session& s, std::string_view rd,
                                                std::string_view nrd, const std::vector<Item>& paid,
                                                bool copy) {
  WorkArea& h = s.areas().area(store::kDowodArea);
  if (!h.used()) return rt::Status::NotFound("Plik dowod niedostepny");
  const std::string kind = rt::padRight(rd, 3).substr(0, 3);
  const int order = h.order();
  RT_TRY(h.setOrder(1));
  // The key is the kind in three places and the number right-aligned in eight: "KP" and "1" give
  // "KP ", seven blanks and the 1.
  RT_TRY(h.seek(Value(kind + rt::padLeft(rt::trimAll(nrd), 8))));
  const bool found = h.found();
  if (!found) {
    RT_TRY(h.setOrder(order));
    return rt::Status::NotFound("Brak dowodu " + kind + rt::trimAll(nrd));
  }
  const auto k = cashKind(kind);
  const rt::Date data = store::get(h, dw::DATA);
  const double kwota = store::get(h, dw::KWOTA);
  std::string cur = rt::trimAll(store::get(h, dw::WALUTA));
  if (cur.empty()) cur = "PLN";
  const std::string text = rt::trimRight(store::get(h, dw::ODBIORCA));
  const std::string name = rt::trimRight(store::get(h, dw::NODB));
  const std::string name1 = rt::trimRight(store::get(h, dw::NODB1));
  const std::string kodb = rt::trimAll(store::get(h, dw::KODB));
  const std::string modb = rt::trimAll(store::get(h, dw::MODB));
  const std::string uodb = rt::trimAll(store::get(h, dw::UODB));
  const std::string nip = rt::trimAll(store::get(h, dw::REGON));
  // The fields needed below have been copied by now, so the caller's order can come back before
  // the lines are built.
  RT_TRY(h.setOrder(order));

  std::vector<std::string> out;
  WorkArea& firma = s.areas().area(store::kFirmaArea);
  if (firma.used() && firma.goTo(1).ok()) {
    for (std::string_view f : {"NODB", "NODB1", "NODB2"}) {
      const std::string n = rt::trimRight(rt::table::text(firma, f));
      if (!n.empty()) out.push_back(n);
    }
    // The document's date shares the company's address line, so it is printed when record 1 of
    // firma can be reached.
    out.push_back(rt::trimRight(store::get(firma, store::firma::UODB)) + std::string(27, ' ') +
                  "Dnia " + data.dtoc() + "r");
    out.push_back(rt::trimAll(store::get(firma, store::firma::KODB)) + " " +
                  rt::trimAll(store::get(firma, store::firma::MODB)));
  }
  out.push_back("");
  std::string title;
  switch (k.value_or(CashKind::kKP)) {
    case CashKind::kKW:
      // A backspace followed by a second character overprints the letter before it, which gives
      // the Polish letters on paper: l and / make the barred l.
      title = "  Dowo\x08'd wypl\x08/aty " + kind + " ";
      break;
    case CashKind::kKP:
      title = "  Dowo\x08'd wpl\x08/aty " + kind + " ";
      break;
    case CashKind::kNOU:
      title = "  Nota uznaniowa ";
      break;
    default:
      title = "  Nota obciazeniowa ";
  }
  out.push_back(title + "Nr " + rt::trimAll(nrd) + " " + rt::trimAll(kind) +
                (copy ? "  KOPIA" : "  ORYGINAL\x08/"));
  out.push_back("");
  out.push_back(k == CashKind::kKP                             ? "od kogo:"
                : (k == CashKind::kNOU || k == CashKind::kNOO) ? "dla:"
                                                               : "dla kogo:");
  out.push_back("     " + name);
  if (!name1.empty()) out.push_back("     " + name1);
  out.push_back("     " + kodb + " " + modb);
  out.push_back("     ul. " + uodb);
  if (!nip.empty()) out.push_back("     NIP: " + nip);
  out.push_back("");
  const std::string rule(66, '-');
  const std::string amount = rt::transform(Value(kwota), "999 999 999.99");
  // Without a text the document is explained by the items marked for payment. Their sum and the
  // stored KWOTA are printed on separate lines and are not compared here.
  if (text.empty()) {
    out.push_back("|     FAKTURA         |      Z DNIA      |             KWOTA     |");
    Grosze total = 0;
    for (const Item& i : paid) {
      // An item counts with its wn amount, or with its ma amount when wn is 0.
      const Grosze open = i.wn != 0 ? i.wn : i.ma;
      total += open;
      // A purchase is named by the supplier's own number, kept in its text.
      const bool purchase = i.r_p == "P" && i.mag != "0" && !rt::trimAll(i.tresc).empty();
      out.push_back("| " + rt::padRight(purchase ? rt::trimAll(i.tresc) : i.reference(), 20) +
                    "| " + rt::padRight(i.data.dtoc(), 17) + "| " +
                    rt::transform(Value(zl(open)), "999 999 999.99") + "        |");
    }
    out.push_back("Razem  :" + rt::transform(Value(zl(total)), "999 999 999.99"));
    // The literal is split because the A that follows would otherwise be read as another hex digit
    // of the escape.
    out.push_back(
        "WP\x9D"
        "ACANA KWOTA  :" +
        amount);
  } else {
    out.push_back(rt::padRight("Za co", 50) + "           KWOTA");
    out.push_back(rule);
    // The text is cut into pieces of 50, a shorter last one padded, with the amount beside the
    // first: 120 characters give pieces of 50, 50 and 20.
    for (size_t at = 0; at < text.size(); at += 50)
      out.push_back(rt::padRight(text.substr(at, 50), 50) + (at == 0 ? amount : ""));
    out.push_back(rule);
    out.push_back("Razem " + std::string(44, ' ') + amount + " " + cur);
  }
  out.push_back("");
  const std::string words = inWords(s, kwota, cur);
  // The words are empty when the routine is absent or its call failed, and the line is then left
  // out.
  if (!words.empty()) out.push_back("Sl\x08/ownie : " + words + " " + cur);
  out.push_back("");
  if (k == CashKind::kNOO) {
    out.push_back("Naleznosc prosimy przekazac na nasze konto w ");
    if (firma.used() && firma.goTo(1).ok())
      out.push_back(rt::trimRight(store::get(firma, store::firma::BODB)) + " " +
                    rt::trimRight(store::get(firma, store::firma::NRBO)));
  } else if (k == CashKind::kKP || k == CashKind::kKW) {
    out.push_back("");
    out.push_back(std::string(k == CashKind::kKW
                                  ? "Kwote powyzsza otrzymal\x08/em             "
                                  : "Kwote powyzsza wpl\x08/acil\x08/em              ") +
                  rt::trimRight(s.vars()[shell::M_NAZWISKO]));
  } else {
    out.push_back("");
    out.push_back(std::string(42, ' ') + "podpis");
  }
  out.push_back(rule);
  return out;
}

rt::Result<std::vector<std::string>> cashPrint(Session& s, std::string_view rd,
                                               std::string_view nrd, const std::vector<Item>& paid,
                                               bool page_copy) {
  auto lines = KW_KP_DRUK(s, rd, nrd, paid);
  if (!lines.ok()) return lines;
  std::vector<std::string> out = *lines;
  // One set is enough without page_copy, for the viewer, and on a printer that does not work by
  // pages.
  if (!page_copy || shell::marker(s, shell::Marker::kKpView) ||
      !print::isPagePrinter(print::printerKind(s)))
    return out;
  auto copy = KW_KP_DRUK(s, rd, nrd, paid, true);
  if (!copy.ok()) return copy;
  // The eject is joined to the copy's first line instead of being a line of its own, so nothing
  // comes between it and the text.
  for (size_t i = 0; i < copy->size(); ++i)
    out.push_back(i == 0 ? std::string(print::kPageEject) + (*copy)[i] : (*copy)[i]);
  return out;
}

bool printCash(Session& s, std::string_view rd, std::string_view nrd, const std::vector<Item>& paid,
               bool page_copy) {
  auto lines = cashPrint(s, rd, nrd, paid, page_copy);
  if (!lines.ok()) return false;
  const std::vector<std::string> l = *lines;
  // The routine holds its own copy of the lines, so running it does not read the document again.
  auto routine = [l](Session& x) {
    for (const std::string& line : l) print::out(x).line(line);
  };
  if (shell::marker(s, shell::Marker::kKpView))
    return print::VIEW_DRUK(s, routine, print::NAZWA_PLIK(s, "KW_KP"));
  return print::DRUKUJ(s, routine);
}

}  // namespace settlements
