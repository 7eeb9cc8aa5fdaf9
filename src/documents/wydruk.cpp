/*
 * Turns a document into a print. chooseLayout names a routine and layout; WYDRUK calls that
 * routine if it is registered, or else has fallbackFor put an invoice layout in its place, which
 * run hands to FV_FAKTURA. PrintContext carries the shared state: the request flags must be set
 * before FV_FAKTURA draws, and run sets layout and gross last. documentPdf repeats the choice,
 * prints into a file and converts it.
 */
#include "documents/wydruk.h"

#include <cctype>

#include "documents/invoice_names.h"
#include "documents/print/template.h"
#include "documents/print/view.h"
#include "documents/print/viewer.h"
#include "documents/slownie.h"
#include "documents/wydruk_anuluj.h"
#include "documents/wydruk_wiersz.h"
#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "rt/term/keys.h"
#include "shell/base/dialogs.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/names.h"
#include "store/store_hooks.h"

namespace documents {

using rt::beginsEq;
using rt::trimAll;
using rt::trimRight;

namespace {

bool has(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

LayoutChoice engine(std::string layout, std::string nb) {
  return {"FV_Faktura", std::move(layout), std::move(nb)};
}
LayoutChoice other(std::string routine, std::string layout = "") {
  return {std::move(routine), std::move(layout), ""};
}

// The pricing of the lines: gross when they were priced gross.
std::string linesNb(const PrintContext& c) {
  // The first line with a price letter decides for the whole document; blank ones are passed over,
  // and only a document with no letter at all falls back to the flag in the context.
  for (const InvoiceLine& l : c.lines)
    if (!trimAll(l.nb).empty()) return beginsEq(l.nb, "B") ? "B" : "N";
  return c.gross ? "B" : "N";
}

}  // namespace

// A table read from top to bottom where the first matching row wins, so moving a row changes what
// a kind gets. Special cases (fiscal kinds, FORMAT files, offers, receipt printers) stand before
// the general rows for r_p and s_z.
LayoutChoice chooseLayout(const PrintContext& c, const WydrukArgs& a) {
  Session& s = *c.s;
  const InvoiceKind& k = c.kind;
  const std::string rd = trimRight(c.doc.rd);
  const std::string& r_p = k.r_p;
  const std::string& s_z = k.s_z;
  const bool cost = beginsEq(k.cuv, "C");
  const bool sale = beginsEq(s_z, "S");
  const bool retail = rd == trimRight(s.vars()[shell::J_SD]);
  const bool gross = linesNb(c) == "B";
  const std::string printer = s.vars()[shell::M_DRUKARKA];
  const bool format_file = s.paths().exists("FORMAT." + rd);
  // A reprint skips this refusal, so a [FISK] kind viewed from the list goes on to the rows below
  // and can still get an invoice layout.
  if (!a.viewing && beginsEq(rd, "F") && k.has("[FISK]")) {
    LayoutChoice refused;
    refused.refused = true;
    return refused;
  }
  if (beginsEq(rd, "SD") && k.kw.has(store::Keyword::kParagon) && beginsEq(s_z, "X"))
    return other("RU_Rachunek", "PARAGON");
  if (beginsEq(rd, "WZ") && k.has("FORMAT") && format_file)
    return engine(beginsEq(s_z, "D") ? "DU" : "XX", "N");
  if (k.has("FORMAT") && format_file && beginsEq(s_z, "Y")) return engine("YY", "N");
  if (has(c.doc.odbiorca, "OFERTA")) {
    // "-OFERTA" also contains "OFERTA", so the inner test only tells the two offers apart; kinds
    // other than RU get FV priced like their lines.
    LayoutChoice l = beginsEq(rd, "RU") && has(c.doc.odbiorca, "-OFERTA")
                         ? other("FV_Oferta")
                         : engine("FV", linesNb(c));
    l.pdf_copy = true;
    return l;
  }
  // CITIZEN2 contains CITIZEN, so the longer name has to be tested first or its row would never be
  // reached.
  if (has(printer, "CITIZEN2")) return other("Rachunek2_Bonujacy");
  if (has(printer, "CITIZEN")) return other("Rachunek_Bonujacy");
  if (beginsEq(rd, "WZ") && beginsEq(s_z, "X"))
    return a.last_key == rt::term::K_F6 ? other("Dowod_Wz") : engine("XX", "N");
  // Mode 999 also lets in R kinds that are not sales, so its own row must return first; the rows
  // after it can count on a sale. Retail kinds are kept out and reach the PARAGON row near the end
  // when gross.
  if (beginsEq(r_p, "R") && (sale || a.mode == 999) && !retail) {
    if (a.mode == 999) return other("Dowod_Wz", k.has("MAGAZYN") ? "MAGAZYN" : "");
    // A viewed or exported sale prints as an invoice even where its kind would otherwise give a
    // bill or receipt, so this stands before the gross rows.
    if ((beginsEq(s_z, "S") && c.exportKind()) || a.mode == 111 || a.viewing)
      return engine("FV", linesNb(c));
    if (gross) {
      if ((beginsEq(rd, "RU") && k.has("%RACHUNEK%")) || shell::marker(s, shell::Marker::kBezVatu))
        return other("RU_Rachunek", "RU");
      if (beginsEq(c.doc.rd, "SD ") && k.has("%DOW")) return other("RU_Rachunek", "PARAGON");
      if (k.has("UPROSZCZ")) return other("RU_Rachunek", "RU");
      return engine("FV", "B");
    }
    return engine("FV", "N");
  }
  // Retail, RU and simplified corrections are left for the RK row further down, which takes only
  // gross ones; a net "RU-" correction ends at XX.
  if (beginsEq(r_p, "K") && sale && !retail && !beginsEq(rd, "RU") && !k.has("UPROSZCZ"))
    return engine("FK", linesNb(c));
  if ((beginsEq(r_p, "P") || beginsEq(r_p, "K")) && beginsEq(s_z, "Z")) {
    if (beginsEq(rd, "KS")) return other("Dowod_KS");
    // F5 gives FV_Gosc only with the kRolnik keyword, while Ctrl-F5 and Shift-F5 give it to
    // whatever got past the KS row. Without one of these keys the purchase prints as PZ.
    if (a.last_key == rt::term::K_F5 && k.kw.has(store::Keyword::kRolnik))
      return other("FV_Gosc", beginsEq(r_p, "K") ? "FK" : "");
    if (a.last_key == rt::term::ctrlF(5)) return other("FV_Gosc");
    if (a.last_key == rt::term::shiftF(5)) return other("FV_Gosc", "PU");
    return engine("PZ", "N");
  }
  if (beginsEq(r_p, "M") && beginsEq(s_z, "D") && !cost) return engine("MM", "N");
  if ((beginsEq(r_p, "R") || beginsEq(r_p, "P")) && beginsEq(s_z, "D") && !cost)
    return engine("DU", "N");
  if (beginsEq(s_z, "X") &&
      (((beginsEq(r_p, "R") || beginsEq(r_p, "M")) && !cost) || beginsEq(r_p, "P")))
    return engine("XX", "N");
  if ((beginsEq(r_p, "R") || beginsEq(r_p, "P")) && beginsEq(s_z, "D") && cost) {
    if (beginsEq(rd, "BO") && k.has("SPIS")) return other("SPIS");
    return other("Dowod_MM");
  }
  if (beginsEq(r_p, "M") && beginsEq(s_z, "D") && cost) return other("Dowod_MM");
  if (beginsEq(s_z, "Y"))
    return s.paths().exists("DOWOD_YY.---") ? engine("YY", "N") : other("Dowod_YY");
  if (retail && gross) return other("RU_Rachunek", "PARAGON");
  if (beginsEq(r_p, "K") && sale && (retail || beginsEq(rd, "RU-") || k.has("UPROSZCZ")) && gross)
    return other("RU_Rachunek", "RK");
  return engine("XX", "N");
}

// Maps a routine to the invoice layout that stands in for it, so the result can go straight to
// run. Only the receipt routines become gross: RK turns into FK and PARAGON into FV, both with
// "B". An unknown or empty routine ends at net FV. A null told means no message is wanted.
LayoutChoice fallbackFor(const LayoutChoice& wanted, std::string* told) {
  const std::string& r = wanted.routine;
  LayoutChoice l;
  if (r == "RU_Rachunek" || r == "Rachunek_Bonujacy" || r == "Rachunek2_Bonujacy")
    l = engine(wanted.layout == "RK" ? "FK" : "FV", "B");
  else if (r == "Dowod_Wz" || r == "SPIS")
    l = engine("DU", "N");
  else if (r == "Dowod_MM")
    l = engine("MM", "N");
  else if (r == "Dowod_YY")
    l = engine("YY", "N");
  else if (r == "Dowod_KS")
    l = engine("FK", "N");
  else if (r == "FV_Gosc")
    l = engine(wanted.layout == "FK" ? "FK" : "PZ", "N");
  else
    l = engine("FV", "N");
  // engine starts with the flag cleared, so without this line an offer printed by the fallback
  // would lose its PDF copy.
  l.pdf_copy = wanted.pdf_copy;
  if (told)
    *told = "Wydruk " + r + " jeszcze nie istnieje - drukuje uklad " + l.layout +
            (l.nb == "B" ? " brutto" : "");
  return l;
}

// Letters, digits and hyphens survive and any other character becomes an underscore, which keeps
// separators such as a slash out of the file name. Kind "SD " with number "      42" dated March
// 2014 gives SD_42_03_14.
std::string documentName(const PrintContext& c) {
  std::string n;
  for (char ch : trimRight(c.doc.rd) + "_" + trimAll(c.doc.nrd))
    n += std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' ? ch : '_';
  char period[8];
  std::snprintf(period, sizeof period, "_%02d_%02d", c.doc.data.month(), c.doc.data.year() % 100);
  return n + period;
}

std::string documentPrintFile(Session& s, const PrintContext& c) {
  return "rob\\st" + print::stationDigits(s) + "\\" + documentName(c) + ".prn";
}

namespace {

// The print itself, into whatever output is current.
void run(PrintContext& c, const LayoutChoice& l) {
  c.layout = l.layout;
  c.gross = l.nb == "B";
  FV_FAKTURA(c);
}

// Needs a name with a folder in it: everything before the last slash of the mapped path is
// created, so rob\st01\x.prn yields rob/st01.
rt::Status makeDirFor(Session& s, const std::string& system_name) {
  const std::string path = s.paths().lower(system_name);
  return s.fs().makeDirs(path.substr(0, path.find_last_of('/')));
}

}  // namespace

// Returns whether the document itself was printed; trouble with the PDF afterwards is told to the
// operator but does not change the result.
bool WYDRUK(Session& s, PrintContext& ctx, const WydrukArgs& a) {
  ctx.request.viewing = a.viewing;
  ctx.request.cancelled = a.cancelled;
  ctx.last_key = a.last_key;
  if (a.last_key == rt::term::K_F5 || a.last_key == rt::term::K_F7)
    s.vars().set(shell::DRUK_F, true);
  // A new document of a customer kind prints in the customer's language,
  // and the items that language lacks are put down for translation.
  if (!a.viewing && !a.cancelled) {
    if (rt::beginsEq(ctx.kind.kto, "O") && trimAll(ctx.doc.jezyk).empty()) {
      ctx.doc.jezyk = printLanguage(ctx);
      if (!ctx.doc.jezyk.empty()) s.vars().set(shell::M_JEZYK, ctx.doc.jezyk);
    }
    REP_NAZWA_EX(s, &ctx, false);
  }
  LayoutChoice l = chooseLayout(ctx, a);
  if (l.refused) return false;
  // F5 on a farmer's purchase asks whether the buyer's own invoice is wanted.
  if (l.routine == "FV_Gosc" && a.last_key == rt::term::K_F5 &&
      !shell::OKNO(s, "Drukowac FV dla rolnika ?", "T"))
    l = engine("PZ", "N");
  // A registered routine takes over the print completely, and the viewer, printer and PDF steps
  // below are skipped. A result that is not a logical value counts as printed, a failed call as
  // not printed.
  if (l.routine != "FV_Faktura") {
    const std::string name = rt::upperAscii(l.routine);
    if (s.routines().has(name)) {
      const rt::Value arg(l.layout);
      auto r = s.routines().call(s, name, std::span<const rt::Value>(&arg, 1));
      return r.ok() && (!r->isLogic() || r->logic());
    }
    std::string told;
    l = fallbackFor(l, &told);
    store::showMessage(s, told, 2);
  }
  const bool to_viewer =
      shell::marker(s, shell::Marker::kAaa) || ctx.kind.has("AAA") || a.mode == 111 || a.viewing;
  bool printed = false;
  if (to_viewer) {
    const std::string file = documentPrintFile(s, ctx);
    if (rt::Status st = makeDirFor(s, file); !st.ok()) {
      store::showMessage(s, st.message(), 3);
      return false;
    }
    printed = print::VIEW_DRUK(
        s, [&](Session&) { run(ctx, l); }, file);
  } else {
    ctx.request.direct = true;
    printed = print::DRUKUJ(s, [&](Session&) { run(ctx, l); });
  }
  // A PDF kind gets its PDF with each new print, but on a reprint only with the kPdf marker. An
  // offer gets one in both cases through pdf_copy.
  const bool pdf_kind =
      ctx.kind.has("PDF") && (!a.viewing || shell::marker(s, shell::Marker::kPdf));
  if (printed && (pdf_kind || l.pdf_copy)) {
    auto pdf = documentPdf(s, ctx, a);
    if (!pdf.ok()) {
      store::showMessage(s, "PDF nie powstal: " + pdf.status().message(), 3);
    } else {
      const std::string copy = "OFERTA\\" + documentName(ctx) + ".pdf";
      rt::Status st = makeDirFor(s, copy);
      // Each step runs only if the one before it succeeded, and st keeps the first failure for the
      // single message below.
      if (st.ok()) {
        auto bytes = rt::io::readWholeFile(s.fs(), s.paths().map(*pdf));
        st = bytes.ok() ? rt::io::writeFileAtomic(s.fs(), s.paths().lower(copy), *bytes)
                        : bytes.status();
      }
      if (!st.ok()) store::showMessage(s, "Kopia PDF nie powstala: " + st.message(), 3);
    }
  }
  return printed;
}

// The order matters: folder, INITDRUK, the print, CLOSEDRUK, then makePdf, which needs the
// finished file. The first failure ends it with its status. The name returned is a system name, so
// the caller must map it before opening the file.
rt::Result<std::string> documentPdf(Session& s, PrintContext& ctx, const WydrukArgs& a) {
  ctx.request.viewing = a.viewing;
  ctx.request.cancelled = a.cancelled;
  ctx.request.direct = false;
  LayoutChoice l = chooseLayout(ctx, a);
  // Registered routines are not called here: the PDF comes from the invoice engine in each case. A
  // refused kind has an empty routine and so becomes net FV.
  if (l.refused || l.routine != "FV_Faktura") l = fallbackFor(l, nullptr);
  const std::string file = documentPrintFile(s, ctx);
  if (rt::Status st = makeDirFor(s, file); !st.ok()) return st;
  if (rt::Status st = print::INITDRUK(s, file); !st.ok()) return st;
  run(ctx, l);
  if (rt::Status st = print::CLOSEDRUK(s); !st.ok()) return st;
  const std::string pdf = "PDF\\" + documentName(ctx) + ".pdf";
  if (rt::Status st = print::makePdf(s, s.paths().map(file), pdf); !st.ok()) return st;
  return pdf;
}

bool WYDRUK(Session& s, const WydrukArgs& a) {
  auto& v = s.vars();
  const std::string rd = v[shell::M_RD], nrd = v[shell::M_NRD];
  const rt::Date data = v[shell::M_DATA];
  PrintContext ctx;
  const rt::table::WorkArea& dd = s.areas().area(store::kDdArea);
  rt::Status st = !a.viewing && dd.used() && const_cast<rt::table::WorkArea&>(dd).lastRec() > 0
                      ? loadWorking(s, rd, nrd, data, &ctx)
                      : loadStored(s, rd, nrd, data, &ctx);
  // A cancelled number need not have a stored document: the page says so
  // for the number alone.
  if (!st.ok() && a.cancelled) {
    ctx = cancelledNumber(s, rd, nrd, data);
    st = rt::Status::Ok();
  }
  if (!st.ok()) {
    store::showMessage(s, st.message(), 3);
    return false;
  }
  return WYDRUK(s, ctx, a);
}

namespace {

// An absent argument reads as an empty value, so the routines need not count what they were given.
// It is static because a reference to it is returned.
const rt::Value& arg(shell::Args a, size_t i) {
  static const rt::Value nil;
  return i < a.size() ? a[i] : nil;
}

// A template passes its argument as text ("&SLOWNIE(12.50)").
double amountArg(shell::Args a) {
  const rt::Value& v = arg(a, 0);
  return v.isText() ? std::atof(v.text().c_str()) : v.num();
}

}  // namespace

void registerInvoicePrint(Session& s) {
  shell::Routines& r = s.routines();
  r.add("WYDRUK", [](Session& s, shell::Args a) {
    WydrukArgs w;
    if (arg(a, 0).isNum()) w.mode = static_cast<int>(arg(a, 0).num());
    w.viewing = arg(a, 1).logic();
    w.cancelled = arg(a, 2).logic();
    w.last_key = s.term().lastKey();
    return rt::Value(WYDRUK(s, w));
  });
  // Prints the stored document into whatever output is current, without going through
  // chooseLayout. The arguments may override layout and pricing; a blank layout is ignored.
  r.add("FV_FAKTURA", [](Session& s, shell::Args a) {
    PrintContext c;
    auto& v = s.vars();
    if (!loadStored(s, v[shell::M_RD], v[shell::M_NRD], v[shell::M_DATA], &c).ok())
      return rt::Value(false);
    if (arg(a, 0).isText() && !trimAll(arg(a, 0).text()).empty())
      c.layout = trimAll(arg(a, 0).text());
    if (arg(a, 1).isText()) c.gross = beginsEq(arg(a, 1).text(), "B");
    FV_FAKTURA(c);
    return rt::Value(true);
  });
  r.add("SLOWNIE", [](Session&, shell::Args a) { return rt::Value(SLOWNIE(amountArg(a))); });
  r.add("_SLOWNIE", [](Session&, shell::Args a) {
    return rt::Value(a.size() > 1 ? u_SLOWNIE(amountArg(a), arg(a, 1).text())
                                  : u_SLOWNIE(amountArg(a)));
  });
  r.add("ORYGINAL_KOPIA", [](Session& s, shell::Args) {
    PrintContext c;
    c.s = &s;
    c.copy_param = s.vars()[shell::J_ORYGINAL];
    c.doc.data = s.vars()[shell::M_DATA];
    return rt::Value(ORYGINAL_KOPIA(c));
  });
  r.add("WIERSZ", [](Session& s, shell::Args a) {
    PrintContext c;
    auto& v = s.vars();
    if (!loadStored(s, v[shell::M_RD], v[shell::M_NRD], v[shell::M_DATA], &c).ok()) {
      // A failed load may have left the context half filled, so it starts afresh with only the
      // session, and WIERSZ is still called.
      c = PrintContext();
      c.s = &s;
    }
    return rt::Value(WIERSZ(c, arg(a, 0).isText() ? arg(a, 0).text() : ""));
  });
  r.add("REP_NAZWA_EX", [](Session& s, shell::Args) {
    PrintContext c;
    auto& v = s.vars();
    if (!loadWorking(s, v[shell::M_RD], v[shell::M_NRD], v[shell::M_DATA], &c).ok())
      return rt::Value(0.0);
    return rt::Value(static_cast<double>(REP_NAZWA_EX(s, &c, true)));
  });
  r.add("FAKTURA_ANULOWANA",
        [](Session& s, shell::Args) { return rt::Value(FAKTURA_ANULOWANA(s)); });
  // Only these two are opened to templates; they work from their arguments alone and need no
  // document.
  for (const char* name : {"SLOWNIE", "_SLOWNIE"}) print::allowInTemplates(s, name);
}

}  // namespace documents
