#include "documents/finish_print.h"

#include <algorithm>
#include <optional>

#include "documents/doget.h"
#include "documents/finish.h"
#include "documents/ile_wplaca.h"
#include "documents/invoice_print.h"
#include "documents/nowe_stare.h"
#include "documents/numbering.h"
#include "documents/pricing_session.h"
#include "documents/print/channel.h"
#include "documents/print/view.h"
#include "documents/print/viewer.h"
#include "documents/sd_zabieg.h"
#include "documents/wydruk.h"
#include "documents/wydruk_wiersz.h"
#include "fiscal/driver.h"
#include "fiscal/receipt.h"
#include "fiscal/receipt_file.h"
#include "master/operators.h"
#include "master/parties.h"
#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "rt/table/fields.h"
#include "rt/term/color.h"
#include "rt/term/keys.h"
#include "rt/text/codepage.h"
#include "rt/text/picture.h"
#include "rt/ui/form.h"
#include "rt/ui/menu.h"
#include "shell/base/dialogs.h"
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
using rt::table::WorkArea;
using shell::Marker;
using store::Keyword;
namespace k = rt::term;
namespace zo = store::zo;

constexpr int kNumberRow = 2, kNumberCol = 13;
constexpr int kPrintRow = 24, kPrintCol = 48;

bool has(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

void say(shell::Session& s, std::string_view text, double seconds = 1) {
  store::showMessage(s, text, seconds);
}

void beeps(shell::Session& s, int n) {
  for (int i = 0; i < n; ++i) s.term().bell();
}

// The party's record in the kind's register, the area left on it.
WorkArea* partyRecord(shell::Session& s, const Document& d) {
  if (rt::trimAll(d.h.M_ODB).empty()) return nullptr;
  const master::PartyRegister* r =
      master::partyRegisterOf(d.kind.KTO.empty() ? 'O' : d.kind.KTO[0]);
  WorkArea& a = s.areas().area(r ? r->area : store::kZoArea);
  if (!a.used()) return nullptr;
  if (a.orderCount() > 0) store::logFailure(s, a.setOrder(1), "kontrahenci");
  if (!a.seek(Value(rt::padRight(d.h.M_ODB, 8))).ok() || !a.found()) return nullptr;
  return &a;
}

bool saleKind(const Document& d) { return d.kind.sale(); }
bool retailKind(shell::Session& s, const Document& d) { return receiptKind(s, d.kind); }
bool proforma(const Document& d) {
  return d.kind.has(Keyword::kProforma) || has(d.h.M_ODBIORCA, "PROFORMA");
}
bool offer(const Document& d) { return has(d.h.M_ODBIORCA, "OFERTA"); }
bool order(const Document& d) { return d.kind.is("ZAM") || d.kind.has(Keyword::kZamowien); }
bool exportKind(const Document& d) { return d.kind.is("FE") || d.kind.has(Keyword::kExport); }
bool fiscalPrinter(shell::Session& s) {
  return print::printerKind(s) == print::PrinterKind::kFiscal;
}
// A sale the fiscal printer takes: the retail kind or one listed in J_DF.
bool fiscalKind(shell::Session& s, const Document& d) {
  return d.kind.group() == "RS" && !d.kind.has(Keyword::kDfTxt) &&
         (retailKind(s, d) || fiscalListed(s, d.kind, true));
}
bool fiscalInUse(shell::Session& s) { return fiscalPrinter(s) || s.vars()[shell::JEST_DF_300]; }

void showNumber(shell::Session& s, const Document& d) {
  k::Terminal& t = s.term();
  t.say(kNumberRow, kNumberCol, rt::transform(Value(d.h.M_NRD), "!!!!!!!!"),
        k::attrOr("W+", t.colors().standard));
}

void showPrinting(shell::Session& s, bool on) {
  k::Terminal& t = s.term();
  t.say(kPrintRow, kPrintCol, "DRUK",
        on ? k::attrOr("N/W", t.colors().standard) : t.colors().standard);
}

// Every line carries the document's kind and number.
rt::Status numberLines(shell::Session& s, const Document& d) {
  WorkArea& dd = lines(s);
  const uint32_t here = dd.eof() ? 0 : dd.recno();
  for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
    RT_TRY(dd.goTo(r));
    if (dd.deleted()) continue;
    RT_TRY(store::putFields(dd, {{"RD", Value(d.h.M_RD)}, {"NRD", Value(d.h.M_NRD)}}));
  }
  if (here) RT_TRY(dd.goTo(here));
  return rt::Status::Ok();
}

// The print's order with J_FA_SORT: by warehouse and item, as posting sorts.
void sortForPrint(shell::Session& s, const Document& d, PrintContext& c) {
  if (!rt::beginsEq(s.vars()[shell::J_FA_SORT], "T") || !issueFamily(d.kind) ||
      d.kind.has(Keyword::kNoSort) || lines(s).fieldIndex("ATRYBUT") >= 0)
    return;
  std::stable_sort(c.lines.begin(), c.lines.end(), [](const InvoiceLine& a, const InvoiceLine& b) {
    return rt::padRight(a.mag, 1) + rt::padRight(a.indeks, 8) <
           rt::padRight(b.mag, 1) + rt::padRight(b.indeks, 8);
  });
}

rt::Result<PrintContext> working(shell::Session& s, const Document& d) {
  PrintContext c;
  RT_TRY(loadWorking(s, d.h.M_RD, d.h.M_NRD, d.h.M_DATA, &c));
  sortForPrint(s, d, c);
  return c;
}

rt::Status makeDirFor(shell::Session& s, const std::string& system_name) {
  const std::string path = s.paths().lower(system_name);
  return s.fs().makeDirs(path.substr(0, path.find_last_of('/')));
}

// A kind or number as a part of a file name.
std::string namePart(std::string_view text) {
  std::string out;
  for (char ch : rt::trimAll(text))
    out += std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' ? ch : '_';
  return out;
}

// The party refusal of a sale paid otherwise than at once without a party.
bool partyNeeded(shell::Session& s, const Document& d) {
  if (!saleKind(d) || d.mode == Mode::kView) return false;
  const std::string spz = rt::padRight(d.h.M_SPZ, 1);
  if (spz == "G" || spz == "B") return false;
  if (spz == "C" && shell::marker(s, Marker::kPolkardDashes)) return false;
  return partyRecord(s, d) == nullptr;
}

void refuseWithoutParty(shell::Session& s) {
  beeps(s, 2);
  say(s, "Spz<>G a brak odb. w katalogu");
  say(s, "Jak to rozliczyc ?");
  k::Terminal& t = s.term();
  t.say(kNumberRow, 72, "????????", k::attrOr("W*/N", t.colors().standard));
}

// The customer's payment form and standing discount offered at the print.
void customerTerms(shell::Session& s, Document& d, bool printed_before) {
  if (d.mode != Mode::kNew || d.kind.group() + d.kind.KTO != "RSO") return;
  WorkArea* zoa = partyRecord(s, d);
  if (!zoa) return;
  k::Terminal& t = s.term();
  const std::string spz = rt::padRight(store::get(*zoa, zo::SPZ), 1);
  const double tez = store::get(*zoa, zo::TEZ);
  const bool cash_retail = d.kind.is("S") && rt::beginsEq(d.h.M_SPZ, "G");
  if (spz != " " && has("PGTKCH", spz) && !rt::beginsEq(d.h.M_SPZ, spz) &&
      !rt::beginsEq(d.h.M_SPZ, "H") && !cash_retail && !printed_before &&
      shell::OKNO(s, "Zmienic sposob zaplaty na " + spz + rt::strNum(tez, 3, 0) + "  ?", "")) {
    d.h.M_SPZ = spz;
    d.h.M_TEZ = tez;
    d.fixTerm();
    t.say(kNumberRow, 51, spz);
    t.say(kNumberRow, 53, rt::transform(Value(tez), "999"));
    publish(s, d);
  }
  if (s.vars()[shell::M_SRAB] != 0 || !d.notes.empty()) return;
  zoa = partyRecord(s, d);
  if (!zoa) return;
  const double rabat = store::get(*zoa, zo::RABAT);
  if (rt::table::has(*zoa, "RABAT2")) {
    s.vars().set(shell::M_RABAT, Value(rabat));
    s.vars().set(shell::M_RABAT2, Value(store::get(*zoa, zo::RABAT2)));
    if (auto n = standingDiscounts(s); !n.ok()) store::showEditFailure(s, n.status());
    return;
  }
  if (rabat > 0 && shell::OKNO(s, ".Udzielic rabat " + rt::strNum(rabat, 5, 2) + " % ?", "T")) {
    DiscountRun run;
    run.percent = rabat;
    auto r = ZROB_RABAT(s, run);
    if (!r.ok())
      store::showEditFailure(s, r.status());
    else
      tell(s, r->notices);
  }
}

// The export invoice written as text for the customs program.
void exportText(shell::Session& s, const Document& d) {
  std::string digits = rt::trimAll(d.h.M_NRD);
  if (digits.size() < 8) digits.insert(0, 8 - digits.size(), '0');
  const std::string file = "fe\\" + namePart(digits) + "." + namePart(d.h.M_RD);
  rt::Status st = makeDirFor(s, file);
  auto ctx = working(s, d);
  if (st.ok() && !ctx.ok()) st = ctx.status();
  if (st.ok()) st = print::INITDRUK(s, file);
  if (st.ok()) {
    ctx->layout = "FV";
    FV_FAKTURA(*ctx);
    st = print::CLOSEDRUK(s);
  }
  if (!st.ok()) say(s, st.message(), 3);
}

// The print of the document and the copies its customer asks for.
bool paperPrint(shell::Session& s, const Document& d, int key) {
  WydrukArgs a;
  a.mode = 1;
  a.last_key = key;
  auto ctx = working(s, d);
  if (!ctx.ok()) {
    say(s, ctx.status().message(), 3);
    return false;
  }
  const bool to_viewer = shell::marker(s, Marker::kAaa) || ctx->kind.has("AAA");
  const bool printed = WYDRUK(s, *ctx, a);
  int copies = 0;
  if (d.kind.KTO == "O" && !d.kind.is("WZ"))
    if (WorkArea* zoa = partyRecord(s, d)) copies = int(store::get(*zoa, zo::KOPIE));
  if (!printed || copies <= 1) return printed;
  shell::Vars& v = s.vars();
  const Value keep = v[shell::J_ORYGINAL];
  v.set(shell::J_ORYGINAL, Value("K"));
  for (int i = 1; i < copies; ++i) {
    // The printer prompt passes on a space; the viewer waits for its own key.
    if (!to_viewer) s.term().stuffKeys({k::K_SPACE});
    auto again = working(s, d);
    if (!again.ok() || !WYDRUK(s, *again, a)) break;
  }
  v.set(shell::J_ORYGINAL, keep);
  return printed;
}

// The fiscal receipt of the document; nothing when none was to be sent or
// the operator passed it by.
std::optional<fiscal::FiscalOutcome> fiscalStep(shell::Session& s, Document& d) {
  if (!(fiscalInUse(s) || fiscalListed(s, d.kind, true)) || !fiscalKind(s, d)) return std::nullopt;
  if (d.mode == Mode::kNew) {
    if (d.kind.is("F") && has(d.h.M_ODBIORCA, "SD ") && shell::marker(s, Marker::kFdDoSd)) {
      if (shell::OKNO(s, "Pominac fiskalna ?", "T")) return std::nullopt;
      if (!master::HASLO(s, std::string(s.vars()[shell::J_BOSS]))) return std::nullopt;
    }
  } else if (!shell::OKNO(s, rt::pl("PrzesŁac do drukarki fiskalnej ?"), "N")) {
    return std::nullopt;
  }
  return fiscal::DF_WYDRUK(s);
}

// The cash tender cancelled: the number goes back while it is the last of
// its kind, and the document is the unprinted one it was.
void giveBackPrint(shell::Session& s, Document& d) {
  auto back = giveBackNumber(s, d);
  if (!back.ok()) store::showEditFailure(s, back.status());
  auto counter = counterValue(s, kindCounter(s, d.kind));
  if (counter.ok()) d.h.M_NRD = formatNumber(*counter + 1);
  d.number_taken = false;
  d.printed = false;
  s.vars().set(shell::DRUK_F, Value(false));
  if (rt::Status st = numberLines(s, d); !st.ok()) store::showEditFailure(s, st);
  publish(s, d);
  showNumber(s, d);
}

double valueNow(shell::Session& s) {
  auto t = JAKA_WARTOSC(s, 999.0);
  return t.ok() ? t->total : 0;
}

// What the customer pays at the till: the receipt's total on fiscal kinds.
double amountDue(shell::Session& s, const Document& d) {
  if (!fiscalKind(s, d)) return valueNow(s);
  double sum = 0;
  for (const fiscal::ReceiptLine& l : fiscal::linesFromWorkingTable(s))
    sum += shell::NEWROUND(l.BRUTTO, 2);
  return shell::NEWROUND(sum, 2);
}

bool finishAutomatically(shell::Session& s, Document& d) {
  if (!finishingChecks(s, d, kCheckCommission, kCheckSerials)) return false;
  return WYJSCIE(s, d, true);
}

}  // namespace

bool printsFromTemplate(shell::Session& s, const Document& d, int key) {
  const Kind& kd = d.kind;
  if (kd.has(Keyword::kDfTxt)) return false;
  const std::string own = rt::trimRight(kd.RD);
  const std::string& opis = kd.kw.text();
  // The kind's own head and rate files are not print templates.
  std::string rest = opis;
  for (const std::string& f : {own + "_STOPA.TXT", own + "_NAG.TXT"})
    for (size_t at; (at = rest.find(f)) != std::string::npos;) rest.erase(at, f.size());
  const bool item_list = kd.has(Keyword::kWykazTxt);
  const bool names_txt = has(rest, "TXT");
  const bool template_kind = kd.is("F") || kd.is("SE") || kd.is("WZ") || kd.is("WT") || kd.is("MM");
  const bool template_named = has(rest, ".TXT") || (item_list && shell::marker(s, Marker::kSpec)) ||
                              shell::marker(s, Marker::kMieso);
  if (key == k::K_F7) return template_kind && template_named;
  if (key != k::K_F5) return false;
  const bool x_note = kd.is("WZ") && (kd.S_Z == "X" || kd.is("RDU"));
  return names_txt && (kd.sale() || x_note) && !kd.has(Keyword::kMieso) && !item_list &&
         template_kind && template_named;
}

bool printTemplate(shell::Session& s, Document& d, int key) {
  if (saleKind(d) && !finishingChecks(s, d, kCheckVat, kCheckVat)) return false;
  if (!finishingChecks(s, d, kCheckAddress, kCheckAddress)) return false;
  publish(s, d);
  if (rt::table::has(s.areas().area(store::kDowodArea), "NR_SAM")) {
    k::Terminal& t = s.term();
    const k::Region back = t.screen().save(8, 20, 10, 45);
    t.screen().clear(8, 20, 10, 45, t.colors().standard);
    t.screen().box(8, 20, 10, 45, k::kBoxSingle, t.colors().standard);
    Value car(rt::padRight(std::string(s.vars()[shell::M_NR_SAM]), 8));
    rt::ui::Form f(t);
    f.sayGet(9, 22, "Nr samochodu:", car, "!!!!!!!!");
    f.read();
    t.screen().restore(back);
    if (f.abandoned()) return false;
    s.vars().set(shell::M_NR_SAM, car);
  }
  auto ctx = working(s, d);
  if (!ctx.ok()) {
    say(s, ctx.status().message(), 3);
    return false;
  }
  ctx->last_key = key;
  const std::string file = print::viewFile(s);
  const std::string first = templateFor(*ctx, "");
  if (first.empty()) {
    say(s, "Brak wzoru wydruku", 2);
    return false;
  }
  bool printed = false;
  if (shell::marker(s, Marker::kF7Druk)) {
    printed = print::DRUKUJ(s, [&](shell::Session&) { WIERSZ(*ctx, first); });
  } else {
    int choice = 1;
    if (shell::marker(s, Marker::kCmr) && shell::marker(s, Marker::kSpec)) {
      rt::ui::Menu m(s.term());
      m.prompt(10, 28, " 1. wydruk dowodu HDI ");
      m.prompt(11, 28, " 2. wydruk dowodu CMR ");
      choice = m.run(1);
    }
    if (choice == 2) say(s, "Wydruk CMR jeszcze nie istnieje", 2);
    if (choice == 1)
      printed = print::VIEW_DRUK(
          s, [&](shell::Session&) { WIERSZ(*ctx, first); }, file);
  }
  // The second and third templates, each through the viewer when it exists.
  std::vector<std::string> more;
  if (d.kind.has(Keyword::kTxtDot)) more.push_back("TXT.");
  if (saleKind(d)) more.push_back("3.TXT");
  for (const std::string& arg : more) {
    auto next = working(s, d);
    if (!next.ok()) break;
    const std::string name = templateFor(*next, arg);
    if (name.empty()) continue;
    (void)print::VIEW_DRUK(
        s, [&](shell::Session&) { WIERSZ(*next, name); }, file);
  }
  return printed;
}

bool previewDocument(shell::Session& s, Document& d) {
  // No receipt is sent from the preview: the fiscal step that answers the
  // key with nothing is left out, so an answer typed to its question can
  // never stand in for the key and print a receipt.
  publish(s, d);
  auto ctx = working(s, d);
  if (!ctx.ok()) {
    say(s, ctx.status().message(), 3);
    return false;
  }
  ctx->last_key = k::altKey('W');
  std::string layout = "FV";
  bool gross = !pricedNet(s, d.kind);
  bool bill = false;
  if (d.kind.group() == "KS")
    layout = "FK";
  else if (d.kind.S_Z == "X")
    layout = "XX", gross = false;
  else if (saleKind(d) && gross && d.kind.has(Keyword::kUproszcz))
    bill = true;
  const std::string file = print::viewFile(s);
  if (s.fs().exists(s.path(file)))
    if (rt::Status st = s.fs().remove(s.path(file)); !st.ok()) say(s, st.message(), 2);
  auto run = [&](shell::Session& ss) {
    if (bill && ss.routines().has("RU_RACHUNEK")) {
      const Value arg("RU");
      (void)ss.routines().call(ss, "RU_RACHUNEK", std::span<const Value>(&arg, 1));
      return;
    }
    ctx->layout = layout;
    ctx->gross = gross;
    FV_FAKTURA(*ctx);
  };
  if (shell::marker(s, Marker::kPdf)) {
    // The copy and its PDF are made of the same bytes the viewer shows.
    const std::string name = namePart(d.h.M_RD) + "_" + namePart(d.h.M_NRD);
    const std::string prn = "PRN_W\\" + name + ".PRN", pdf = "PDF\\" + name + ".PDF";
    rt::Status st = makeDirFor(s, prn);
    if (st.ok()) st = print::INITDRUK(s, prn);
    if (st.ok()) {
      run(s);
      st = print::CLOSEDRUK(s);
    }
    if (st.ok()) st = makeDirFor(s, pdf);
    if (st.ok()) st = print::makePdf(s, s.paths().map(prn), pdf);
    if (!st.ok()) say(s, "PDF nie powstal: " + st.message(), 3);
    ctx = working(s, d);
    if (!ctx.ok()) return false;
    ctx->last_key = k::altKey('W');
  }
  return print::VIEW_DRUK(s, run, file);
}

bool printDocument(shell::Session& s, Document& d, int key) {
  shell::Vars& v = s.vars();
  k::Terminal& t = s.term();
  publish(s, d);
  // 1. The cash drawer.
  if (saleKind(d) && fiscalPrinter(s) &&
      (fiscalListed(s, d.kind, true) ||
       (rt::beginsEq(d.h.M_SPZ, "G") && rt::beginsEq(v[shell::J_SZUFLADA], "T"))))
    fiscal::WYSWIETL(s, 1);
  // 2. The checks of finishing. A document the operator chose to delete
  // there has left the working table: the line screen is left too.
  const bool had_lines = lineCount(s) > 0;
  if (!finishingChecks(s, d, kCheckAddress, kCheckCredit)) return had_lines && lineCount(s) == 0;
  // 3. A payment to settle needs its party.
  if (partyNeeded(s, d)) {
    refuseWithoutParty(s);
    return false;
  }
  const bool printed_before = d.printed;
  // 4. The number, taken under the kind's lock.
  if (d.mode == Mode::kNew && !d.printed) {
    auto nrd = fixNumber(s, d);
    if (!nrd.ok()) {
      // Without its number the print would show one another station may take.
      store::showEditFailure(s, nrd.status(), "numer nie pobrany");
      return false;
    }
    d.printed = true;
    v.set(shell::DRUK_F, Value(true));
    if (rt::Status st = numberLines(s, d); !st.ok()) store::showEditFailure(s, st);
    publish(s, d);
    showNumber(s, d);
  }
  // 5. The lines merged.
  if (d.mode != Mode::kView && mergesAtPrint(s, d))
    if (rt::Status st = SD_ZABIEG(s, d); !st.ok()) store::showEditFailure(s, st);
  // 6. The customer's price list on goods issue notes.
  const bool correction_note = has(d.h.M_ODBIORCA, "KOREKTA");
  if (d.mode == Mode::kNew && !correction_note && (d.kind.is("WZ") || d.kind.is("WT")))
    if (WorkArea* zoa = partyRecord(s, d); zoa && rt::table::has(*zoa, "RABAT2")) {
      v.set(shell::M_RABAT, Value(store::get(*zoa, zo::RABAT)));
      v.set(shell::M_RABAT2, Value(store::get(*zoa, zo::RABAT2)));
      if (auto n = standingDiscounts(s); !n.ok()) store::showEditFailure(s, n.status());
    }
  // 7. The customer's payment form and discount.
  customerTerms(s, d, printed_before);
  // 8. The value printed.
  d.M0_WARTOSC = valueNow(s);
  v.set(shell::M0_WARTOSC, Value(d.M0_WARTOSC));
  showPrinting(s, true);
  // 9. The export invoice as text.
  if (d.kind.is("FE") && d.kind.has(Keyword::kExport) && shell::marker(s, Marker::kWzor)) {
    exportText(s, d);
    showPrinting(s, false);
    return false;
  }
  // 10. Purchases at sale or purchase prices.
  const Value keep_pz = v[shell::J_PZ];
  auto restore = [&] {
    v.set(shell::J_PZ, keep_pz);
    showPrinting(s, false);
  };
  if (d.kind.purchase() && rt::beginsEq(v[shell::J_PZ], "T") && key == k::K_F5) {
    const k::Region back = t.screen().save(9, 28, 12, 51);
    t.screen().clear(9, 28, 12, 51, t.colors().standard);
    t.screen().box(9, 28, 12, 51, k::kBoxSingle, t.colors().standard);
    rt::ui::Menu m(t);
    m.prompt(10, 30, " w cenach sprzedazy ");
    m.prompt(11, 30, " w cenach zakupu    ");
    const int choice = m.run(1);
    t.screen().restore(back);
    if (choice == 0) {
      restore();
      return false;
    }
    if (choice == 2) v.set(shell::J_PZ, Value("N"));
  }
  // 12. The cash tender.
  if (rt::beginsEq(v[shell::J_NOWE_STA], "T") && saleKind(d) && rt::beginsEq(d.h.M_SPZ, "G") &&
      !order(d) && !offer(d) && !exportKind(d)) {
    const double tendered = NOWE_STARE(s, d, amountDue(s, d));
    if (tendered == kTenderCancelled) {
      if (d.mode == Mode::kNew && !printed_before) giveBackPrint(s, d);
      restore();
      return false;
    }
    v.set(shell::M_WPLACA, Value(tendered));
  } else {
    v.set(shell::M_WPLACA, Value(rt::beginsEq(d.h.M_SPZ, "G") ? d.M0_WARTOSC : 0.0));
  }
  // 13. The fiscal receipt.
  const std::optional<fiscal::FiscalOutcome> sent = fiscalStep(s, d);
  const bool confirmed = sent && sent->fiscal();
  // 14. Receipts for an outside fiscal program.
  const bool df_txt = d.kind.has(Keyword::kDfTxt);
  if (df_txt) {
    // DF_TXT tells the operator itself when its file could not be written.
    const bool send = d.mode == Mode::kNew || (shell::OKNO(s, "Przeslac do DF_TXT ?", "N") &&
                                               master::HASLO(s, std::string(v[shell::J_BOSS])));
    if (send && !fiscal::DF_TXT(s)) say(s, "DF_TXT nie zapisany", 2);
  }
  // 15. The paper print and its copies.
  const bool no_paper = (retailKind(s, d) || d.kind.has(Keyword::kFisk)) && (confirmed || df_txt);
  if (!no_paper) (void)paperPrint(s, d, key);
  restore();
  // 17. An outside fiscal program's kinds are finished at once.
  if (df_txt) return WYJSCIE(s, d, true);
  // 18. A receipt the printer did not confirm: the operator decides.
  // A printer that takes no receipts by design ("PASON") is no failure; a
  // receipt refused before sending is.
  if (sent && !confirmed && d.mode == Mode::kNew && fiscalInUse(s) &&
      sent->result != fiscal::FiscalOutcome::Result::kSkipped) {
    if (!has(v[shell::M_DRUKARKA], "COM"))
      for (int i = 0; i < 2; ++i) say(s, "Problem z fiskalna. Ktory COM ?", 2);
    if (shell::OKNO(s, "Problem z fiskalna. Zapisac dowod ?", "")) return WYJSCIE(s, d, true);
    return false;
  }
  // 19. Posted at once after a confirmed receipt or by the installation.
  const bool automat = rt::beginsEq(v[shell::J_AUTOMAT], "T") && !proforma(d);
  const bool auto_zap = rt::beginsEq(v[shell::J_AUTO_ZAP], "T") && !proforma(d) && !offer(d);
  if (confirmed || automat || auto_zap) return finishAutomatically(s, d);
  // 20. Back to the lines with the number.
  return false;
}

}  // namespace documents
