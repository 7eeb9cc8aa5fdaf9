/*
 * Builds the cash report from the headers of dowod and shows it in the viewer. eachHeader walks
 * the headers and puts the table's order and position back; cashEntry decides for each one whether
 * it belongs to the report and on which side. BO_KASY adds up the movements before the first day,
 * cashReport the entries and totals within the dates, and both must use cashEntry or a day's
 * opening would drift from the closing before it. RAP_RK asks for the operator and the dates,
 * calls cashReport, and leaves the layout to cashReportLines.
 */
#include "settlements/cash_report.h"

#include <cmath>

#include "documents/print/channel.h"
#include "documents/print/view.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/text/picture.h"
#include "rt/ui/form.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace settlements {

using rt::Status;
using rt::Value;
using rt::table::WorkArea;
namespace dw = store::dowod;

// A sale of 120.00 paid with two vouchers of 50 adds 12000 - 10000 = 2000. A sale on transfer adds
// 0, while a payment is subtracted without a look at spz.
Grosze CashEntry::movement() const {
  if (!receipt) return -amount;
  return spz == "G" ? amount - vouchers : 0;
}

namespace {

constexpr int kPkArea = store::areaOf("pk");

// The fields hold numbers of vouchers by face value: 2 in B50 is 100.00, returned as 10000.
Grosze voucherValue(const WorkArea& a) {
  return grosze(100 * rt::table::number(a, "B100") + 50 * rt::table::number(a, "B50") +
                20 * rt::table::number(a, "B20") + 10 * rt::table::number(a, "B10") +
                5 * rt::table::number(a, "B05"));
}

// The one rule of what a header moves: for the report's lines and for the
// opening balance alike. `last` is the kind and number of the header
// before, for the duplicates left by two stations sharing a number.
std::optional<CashEntry> cashEntry(Session& s, const WorkArea& a, const std::string& operators,
                                   std::string& last) {
  const std::string rd = store::get(a, dw::RD);
  const std::string nrd = store::get(a, dw::NRD);
  const std::string mag = store::get(a, dw::MAG);
  const std::string key = rd + nrd;
  // The comparison is with the header just before, so equal numbers are caught when the walk
  // brings them together. Headers with mag blank or "0" are exempt.
  const bool duplicate = key == last && mag != " " && mag != "0";
  // Set before the filters below, so a header they leave out still counts as the one before. Each
  // walk needs a `last` of its own that starts empty.
  last = key;
  if (duplicate) return std::nullopt;  // listed once, never deleted by a report
  const std::string skip = s.vars()[shell::M_RD_POMIN];
  // The kind is looked for inside the list as one string, padding included; a blank kind is exempt
  // because it could match blanks in the list.
  if (!rt::trimAll(rd).empty() && skip.find(rd) != std::string::npos) return std::nullopt;
  const std::string spz = store::get(a, dw::SPZ);
  if (!operators.empty()) {
    // The selection is searched as a string too: "56" takes the headers of 5 and of 6. A header
    // without an operator drops out as soon as there is a selection.
    const std::string op = rt::trimAll(store::get(a, dw::OPERATOR));
    if (op.empty() || operators.find(op) == std::string::npos) return std::nullopt;
  }
  // A cash-only operator sees only his own cash.
  if (s.vars()[shell::TOJESTKASA] && (spz != "G" || rt::trimAll(store::get(a, dw::OPERATOR)) !=
                                                        rt::trimAll(s.vars()[shell::M_NR])))
    return std::nullopt;
  // With mag "0" a document must be a cash one to count, payments included; a note with a blank
  // spz ends here.
  if (mag == "0" && spz != "G") return std::nullopt;
  const std::string czyst = s.vars()[shell::J_RK_CZYST];
  // "T" in J_RK_CZYST restricts the report to cash, "N" never does, and with another value the
  // marker decides.
  const bool only_cash = czyst == "T" || (shell::marker(s, shell::Marker::kWalDbf) && czyst != "N");
  if (only_cash && spz != "G") return std::nullopt;
  const std::string waluta = rt::trimAll(store::get(a, dw::WALUTA));
  if (!waluta.empty() && waluta != "PLN") return std::nullopt;
  const std::string rp = store::get(a, dw::R_P);
  const std::string rs = rp + store::get(a, dw::S_Z);
  const double kwota = store::get(a, dw::KWOTA);
  // The class comes from R_P alone for R and P, and from R_P with S_Z for KS and KZ; other headers
  // move nothing.
  const bool in_class = rp == "R" || rs == "KS";
  const bool out_class = rp == "P" || rs == "KZ";
  if (!in_class && !out_class) return std::nullopt;
  CashEntry e;
  e.rec = a.recno();
  e.rd = rd;
  e.nrd = nrd;
  e.data = store::get(a, dw::DATA);
  e.spz = spz;
  e.odb = store::get(a, dw::ODB);
  e.zap = store::get(a, dw::ZAP);
  e.text = store::get(a, dw::ODBIORCA);
  // The cut is limited to the text's length, since substr throws when it starts past the end.
  if (mag == "0" && rt::beginsEq(e.text, "PZ"))
    e.text = e.text.substr(std::min<size_t>(12, e.text.size()));
  // A negative amount changes sides: -20.00 in the in class becomes a payment of 2000, and in the
  // out class a receipt of 2000. Zero is a receipt in both.
  e.receipt = in_class ? kwota >= 0 : kwota <= 0;
  e.amount = grosze(std::fabs(kwota));
  if (e.receipt && spz == "G") e.vouchers = voucherValue(a);
  return e;
}

// Every header of dowod in date order from `from` (empty: the first)
// while `more` says so.
template <class Fn>
Status eachHeader(Session& s, rt::Date from, Fn&& fn) {
  WorkArea& a = s.areas().area(store::kDowodArea);
  if (!a.used()) return Status::NotFound("Plik dowod niedostepny");
  const int order = a.order();
  const uint32_t at = a.recno();
  // Order 2 is the date order. When the table has fewer orders the walk follows the records as
  // stored, so callers must check dates themselves and may stop early only in order 2.
  Status st = a.setOrder(a.orderCount() >= 2 ? 2 : 0);
  if (st.ok()) st = from.empty() || a.order() != 2 ? a.goTop() : a.seek(Value(from.dtos()), true);
  for (; st.ok() && !a.eof(); st = a.skip(1)) {
    if (a.deleted()) continue;
    if (!fn(a)) break;
  }
  // Order and position are put back even when the walk failed, and the walk's own error is the one
  // returned first.
  Status back = a.setOrder(order);
  if (back.ok() && at > 0) back = a.goTo(at);
  return st.ok() ? back : st;
}

// A receipt of the retail receipt kind ("SD " or the kind J_SD names).
bool retailReceipt(Session& s, const WorkArea& a) {
  const std::string key = store::get(a, dw::R_P) + store::get(a, dw::S_Z) + store::get(a, dw::RD);
  // Padding to two places matters for an empty J_SD: a bare "RS" would match each header of that
  // class, not one kind.
  const std::string sd = rt::padRight(s.vars()[shell::J_SD], 2).substr(0, 2);
  return rt::beginsEq(key, "RSSD") || rt::beginsEq(key, "RS" + sd);
}

// "  " + the name of a single operator selected, from the operator table
// (open in the operator window, read from its file otherwise).
std::string operatorName(Session& s, const std::string& nr) {
  // A name is looked up for a selection of one character; a longer one may stand for several
  // operators.
  if (nr.size() != 1) return "";
  auto find = [&nr](WorkArea& p) -> std::string {
    for (Status st = p.goTop(); st.ok() && !p.eof(); st = p.skip(1))
      if (!p.deleted() && rt::trimAll(rt::table::text(p, "NR")) == nr)
        return "  " + rt::trimRight(rt::table::text(p, "NAZWISKO"));
    return "";
  };
  WorkArea& open = s.areas().area(store::kPrawaArea);
  if (open.used()) {
    // The table belongs to another window here, so its position is kept and put back; the file
    // opened below is closed instead.
    const uint32_t at = open.recno();
    const std::string name = find(open);
    if (at > 0) store::logFailure(s, open.goTo(at), "prawa");
    return name;
  }
  if (!s.paths().exists("prawa.dbf")) return "";
  WorkArea p(s.fs());
  if (!p.open(s.path("prawa.dbf")).ok()) return "";
  const std::string name = find(p);
  store::logFailure(s, p.close(), "prawa");
  return name;
}

// The default mask shows zero as blanks, which leaves the unused side of a line empty; the
// balances pass a mask that prints 0.00.
std::string money(Grosze g, std::string_view mask = "@Z 999 999 999.99") {
  return rt::transform(Value(zl(g)), mask);
}

}  // namespace

rt::Result<Grosze> BO_KASY(Session& s, rt::Date from) {
  WorkArea& pk = s.areas().area(kPkArea);
  Grosze bo = 0;
  if (pk.used()) {
    const uint32_t at = pk.recno();
    const int order = pk.order();
    RT_TRY(pk.setOrder(0));
    RT_TRY(pk.goTop());
    if (!pk.eof()) {
      auto n = [&pk](std::string_view f) { return grosze(rt::table::number(pk, f)); };
      // POWN and POMA count here, while cashOpening leaves them out, so the two balances differ
      // when those fields are not zero.
      bo = n("BOWN") - n("BOMA") + n("OBNAWN") - n("OBNAMA") + n("OBWN") - n("OBMA") + n("POWN") -
           n("POMA");
    }
    RT_TRY(pk.setOrder(order));
    if (at > 0) RT_TRY(pk.goTo(at));
  }
  if (s.vars()[shell::J_TOCZ_KAS] == "N") return bo;
  std::string last;
  RT_TRY(eachHeader(s, {}, [&](WorkArea& a) {
    const rt::Date d = store::get(a, dw::DATA);
    // In date order the first header on or after `from` ends the walk; in table order an earlier
    // date may still follow. A header without a date counts as earlier.
    if (!d.empty() && d >= from) return a.order() != 2;
    // No operator is selected for the opening: it is the balance of the whole desk, within what
    // cashEntry lets the current operator see.
    if (auto e = cashEntry(s, a, "", last)) bo += e->movement();
    return true;
  }));
  return bo;
}

rt::Result<CashReport> cashReport(Session& s, rt::Date from, rt::Date to, std::string operators) {
  CashReport r;
  r.from = from;
  r.to = to;
  r.operators = rt::trimAll(operators);
  bool any = false;
  std::string last;
  const bool sum_retail = s.vars()[shell::J_SD_RAZEM] == "T";
  RT_TRY(eachHeader(s, from, [&](WorkArea& a) {
    const rt::Date d = store::get(a, dw::DATA);
    if (d < from) return true;
    if (d > to) return a.order() != 2;
    // Set before cashEntry is asked, so dates with headers but no cash give an empty report and
    // not "BRAK OPERACJI".
    any = true;
    if (auto e = cashEntry(s, a, r.operators, last)) {
      if (e->receipt) {
        // A non-cash receipt is listed below but adds nothing to the total, in step with
        // movement().
        if (e->spz == "G") r.receipts += e->amount - e->vouchers;
      } else {
        r.payments += e->amount;
      }
      r.vouchers += e->vouchers;
      // Retail receipts leave the list but are already in the totals above, so summing them
      // changes the number of lines and no balance.
      if (sum_retail && e->receipt && e->spz == "G" && retailReceipt(s, a)) {
        r.retail_summed = true;
        r.retail += e->amount - e->vouchers;
        r.retail_vouchers += e->vouchers;
      } else {
        r.entries.push_back(*e);
      }
    }
    return true;
  }));
  if (!any) return Status::NotFound("BRAK OPERACJI");
  // BO_KASY covers the whole desk, so its balance would not fit the movements of selected
  // operators. It runs after the walk above has ended, since both move the same area.
  if (r.operators.empty()) {
    auto bo = BO_KASY(s, from);
    if (!bo.ok()) return bo.status();
    r.previous = *bo;
  }
  return r;
}

std::vector<std::string> cashReportLines(Session& s, const CashReport& r) {
  std::vector<std::string> out;
  WorkArea& firma = s.areas().area(store::kFirmaArea);
  if (firma.used() && firma.goTo(1).ok())
    for (std::string_view f : {"NODB", "NODB1", "NODB2", "NODB3", "NODB4"}) {
      const std::string n = rt::trimRight(rt::table::text(firma, f));
      if (!n.empty()) out.push_back(n);
    }
  const bool one_day = r.from == r.to;
  // The first date loses its year: 10.03.2014 to 12.03.2014 prints as 10.03-12.03.2014.
  out.push_back("RAPORT KASOWY " +
                (one_day ? "Z DNIA " + r.from.dtoc() + " r"
                         : " W OKRESIE " + r.from.dtoc().substr(0, 5) + "-" + r.to.dtoc() + " r"));
  if (!r.operators.empty())
    out.push_back("OPERATOR Nr " + r.operators + operatorName(s, r.operators));
  const std::string rule(150, '-');
  out.push_back(rule);
  out.push_back(
      "  Lp Tresc pozycji                                                          Przychod      "
      "   Rozchod  Kod kontrahenta");
  out.push_back(rule);
  int lp = 0;
  for (const CashEntry& e : r.entries) {
    // A non-cash receipt shows its amount here with its spz beside it, though "Obroty razem"
    // leaves it out.
    const Grosze in = e.receipt ? e.amount - e.vouchers : 0;
    const Grosze outg = e.receipt ? 0 : e.amount;
    std::string l = rt::transform(Value(++lp), "9999") + " " + e.rd + "-" +
                    rt::padRight(rt::trimAll(e.nrd), 10) + rt::padRight(e.text, 50).substr(0, 50) +
                    rt::padRight(e.spz, 1) + money(in) + "  " + money(outg) + "  " + e.odb + "  " +
                    e.zap;
    if (e.vouchers) l += money(e.vouchers);
    out.push_back(l);
  }
  if (r.retail_summed) {
    // The 14 blanks take the place of the kind, the dash and the number (3 + 1 + 10), which keeps
    // the columns aligned.
    std::string l = rt::transform(Value(++lp), "9999") + " " + std::string(14, ' ') +
                    rt::padRight("sprzedaz bez rachunkow", 50) + "G" + money(r.retail) + "  " +
                    money(0);
    if (r.retail_vouchers) l += std::string(13, ' ') + money(r.retail_vouchers);
    out.push_back(l);
  }
  out.push_back(rule);
  out.push_back("Obroty razem" + std::string(57, ' ') + money(r.receipts) + "  " +
                money(r.payments));
  if (r.vouchers) out.push_back("  BONY ->    " + money(r.vouchers));
  const std::string m = "999 999 999.99";
  if (r.operators.empty()) {
    out.push_back("Stan kasy poprzedni  " + money(r.previous, m) + "        ---   ");
    out.push_back("Stan kasy obecny     " + std::string("        ---   ") + money(r.closing(), m));
    out.push_back(rule);
    // Both columns end in one sum because payments and closing together equal receipts and
    // previous: 50.00 + 816.00 = 366.00 + 500.00 = 866.00.
    out.push_back("Suma                 " + money(r.receipts + r.previous, m) + " " +
                  money(r.receipts + r.previous, m));
  } else {
    out.push_back("Stan kasy obecny     " + std::string("        ---   ") + money(r.closing(), m));
    out.push_back(rule);
    out.push_back("Suma                 " + money(r.receipts, m) + " " + money(r.receipts, m));
  }
  out.push_back("");
  out.push_back("       Podpis kasjera                                    Podpis kierownika");
  std::string who = rt::trimRight(s.vars()[shell::M_NAZWISKO]);
  if (shell::marker(s, shell::Marker::kRCzas))
    who += "  " + s.today().dtoc() + " " + s.clock().time();
  out.push_back(who);
  // At least two blank lines follow, even when J_PAPIER is smaller; the page eject must stay the
  // last line.
  const int papier = std::max(2, static_cast<int>(s.vars()[shell::J_PAPIER]));
  for (int i = 0; i < papier; ++i) out.push_back("");
  if (print::isPagePrinter(print::printerKind(s))) out.push_back(std::string(print::kPageEject));
  return out;
}

bool RAP_RK(Session& s, std::string_view op) {
  rt::term::Terminal& t = s.term();
  const rt::Date today = s.today();
  const bool cash_only = s.vars()[shell::TOJESTKASA];
  Value oper(rt::padRight(op.empty() && cash_only ? std::string(s.vars()[shell::M_NR]) : op, 20));
  // Another period than today's: its first and last day.
  rt::Date first = today, last = today;
  if (const auto p = workingPeriod(s); p && !p->holds(today)) {
    first = p->first;
    last = p->last;
  }
  Value from(first), to(last);
  rt::ui::Form f(t);
  f.say(6, 22, "         RAPORT  KASOWY           ");
  f.sayGet(8, 10, "Nr operatora            :", oper, std::string(20, '!'));
  f.sayGet(10, 10, "Od dnia      (dd.mm.rr) :", from).valid([](Value& v) {
    return !v.date().empty();
  });
  f.sayGet(11, 10, "Do dnia      (dd.mm.rr) :", to).valid([](Value& v) {
    return !v.date().empty();
  });
  f.say(13, 10, "Esc - wyjscie");
  f.read();
  // Dates in the wrong order end the dialog like Esc, without a message.
  if (f.abandoned() || from.date() > to.date()) return false;
  auto r = cashReport(s, from.date(), to.date(), rt::trimAll(oper.text()));
  if (!r.ok()) {
    t.bell();
    store::showMessage(s, r.status().message(), 3);
    return false;
  }
  const CashReport report = *r;
  return print::VIEW_DRUK(
      s,
      [report](Session& x) {
        for (const std::string& l : cashReportLines(x, report)) print::out(x).line(l);
      },
      print::NAZWA_PLIK(s, "RAP_RK"));
}

}  // namespace settlements
