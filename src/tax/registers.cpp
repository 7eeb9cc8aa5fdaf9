/*
 * Produces the daily and period VAT registers as printed lines and runs the dialogues that ask for
 * them. A dialogue gathers its answers in a RegisterChoice, refuses dates outside the current
 * period and hands the choice to a report function. The report reads the documents, prints them
 * through RegisterPrinter and carries the sums upward, from document to kind or day and then to
 * the closing totals. It returns either the lines or a status, and show() displays one or the
 * other. One answer travels outside the choice: askKind() stores the currency in the session,
 * where the printer's kind total looks it up.
 */
#include "tax/registers.h"

#include <map>
#include <set>

#include "rt/core/xtext.h"
#include "rt/term/keys.h"
#include "rt/term/terminal.h"
#include "rt/text/codepage.h"
#include "rt/ui/form.h"
#include "rt/ui/menu.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/store_hooks.h"
#include "store/views.h"
#include "tax/raw_rows.h"
#include "tax/register_common.h"
#include "tax/register_print.h"

namespace tax {

namespace {

using rt::Value;
using shell::Session;
namespace k = rt::term;
using namespace reg;

// Collects kind and number of every header that is not deleted, joined as stored, without
// trimming, so a lookup must use the same field widths. A table that cannot be opened gives an
// empty set, and a failed read ends the scan with the keys found so far.
std::set<std::string> headerKeys(Session& s, const std::string& hh) {
  std::set<std::string> out;
  Rows r;
  if (!r.open(s, hh + "\\dowod").ok()) return out;
  const int rd = r.index("RD"), nrd = r.index("NRD");
  for (uint32_t n = 1; n <= r.count(); ++n) {
    if (!r.read(n).ok()) break;
    if (!r.deleted()) out.insert(r.text(rd) + r.text(nrd));
  }
  return out;
}

// Copies the document's figures to the level type that the totals add up. The currency value stays
// zero here; R_FV_PZ fills it in for its own rows.
LevelSums sumsOf(const VatDocument& d) {
  LevelSums l;
  l.sums = d.sums;
  // Internal purchase invoices carry no rounding of their own unless RRR.TXT.
  if (!(d.s_z == "Z" && d.kw.has(store::Keyword::kWewn))) {
    l.reszta = d.reszta;
    l.reszta_p = d.reszta_p;
  }
  return l;
}

// A break in the numbering within one kind. Only the first missing number is kept: when 9 follows
// 5, the gap holds 6, and 7 and 8 are not listed.
struct Gap {
  std::string rd;
  long first;
};

// One block of a daily register: the documents of one kind group of the
// day, their rows, the kind totals and the group total.
struct BlockResult {
  LevelSums total;
  std::vector<Gap> gaps;
};

// Works by control break, so the documents must come grouped by kind and, within a kind, in
// ascending number; otherwise a kind would get several totals and false gaps would appear.
BlockResult printBlock(Session& s, RegisterPrinter& p, const std::vector<const VatDocument*>& docs,
                       rt::Date day, bool rows_for_receipts) {
  BlockResult out;
  LevelSums kind;
  std::string current;
  int kinds = 0, lp = 0;
  const VatDocument* prev = nullptr;
  // Does nothing before the first kind. For receipts the tax is worked out on the summed kind, and
  // this must precede both the printing and the addition, so that the kind line and the group
  // total carry the same figures. prev still points to the last document of the closing kind,
  // since the loop moves it only at its end.
  auto closeKind = [&]() {
    if (current.empty()) return;
    const bool sd = receiptsKind(s, current);
    if (sd) kind.sums.vatFromGross(p.style().period);
    p.kindTotal(current, prev && prev->kw.has(store::Keyword::kRolnik), day, kind, sd);
    out.total.add(kind);
    kind = LevelSums();
  };
  for (const VatDocument* d : docs) {
    if (d->rd != current) {
      closeKind();
      current = d->rd;
      ++kinds;
    } else if (prev && numberOf(d->nrd) != numberOf(prev->nrd) + 1 && out.gaps.size() < 200) {
      // Only neighbours of the same kind are compared, as a new kind takes the other branch. The
      // list stops at 200 entries, which bounds the printout when numbering jumps a lot.
      out.gaps.push_back({d->rd, numberOf(prev->nrd) + 1});
    }
    const LevelSums l = sumsOf(*d);
    // Receipts may be left without a row, but their sums still enter the kind total. The running
    // number counts printed rows only, so it stays continuous.
    if (rows_for_receipts || !receiptsKind(s, d->rd)) p.document(++lp, *d, l);
    kind.add(l);
    prev = d;
  }
  closeKind();
  // With a single kind the group total would repeat the kind total just printed. The zero for
  // takings keeps the settlement out of daily registers.
  if (kinds > 1) {
    const bool purchase = !docs.empty() && docs.front()->r_p == "P" && docs.front()->s_z == "Z";
    p.groupTotal(out.total, purchase, 0);
  }
  for (int i = 0; i < 4; ++i) p.out().line();
  return out;
}

void printGaps(Session& s, PrintLines& out, const std::vector<Gap>& gaps, const std::string& hh,
               const std::string& warehouses) {
  // A choice of warehouses leaves out documents of the others, so missing numbers would prove
  // nothing and the list is dropped. The emptiness test comes first because front() needs an
  // element.
  if (gaps.empty() || !rt::trimAll(warehouses).empty() || rt::beginsEq(gaps.front().rd, "SD"))
    return;
  const std::set<std::string> heads = headerKeys(s, hh);
  out.line("Brak nastepujacych dowodow:");
  out.line("---------------------------");
  for (const Gap& g : gaps) {
    // Eight places, right-aligned, to match the number as it is held in the header keys; a
    // different width would make the lookup miss and the note disappear.
    const std::string nrd = rt::strNum(static_cast<double>(g.first), 8, 0);
    // A header left without lines stays: the operator sees it here.
    const bool lineless = heads.count(g.rd + nrd) != 0;
    out.line(g.rd + "-" + nrd + (lineless ? "  naglowek bez pozycji" : ""));
  }
  out.line();
  out.line();
}

// Selects one block of the daily sales register by r_p and by the first letter of the document
// kind.
struct BlockSpec {
  const char* r_p;
  char letter;
};

}  // namespace

rt::Result<PrintLines> REJ_FV_RU_SD(Session& s, const RegisterChoice& c) {
  const std::string hh = s.vars()[shell::HH];
  auto docs = readDocuments(s, hh, readOptions(s, c, "S"));
  if (!docs.ok()) return docs.status();
  PrintLines out;
  RegisterPrinter p(s, out, styleOf(s, Side::kSales));
  p.setup();
  const std::string date = shortDate(c.from);
  const std::string sd = jSd(s);
  const BlockSpec blocks[] = {{"R", 'F'}, {"R", 'U'}, {"R", 'P'}, {"R", 'R'}, {"R", 'S'},
                              {"K", 'F'}, {"K", 'U'}, {"K", 'P'}, {"K", 'R'}, {"K", 'S'}};
  LevelSums all;
  int printed = 0;
  for (const BlockSpec& b : blocks) {
    // Holds pointers into docs, which must therefore stay unchanged while the block is printed.
    // The order of the blocks array sets the order on paper, and blocks without documents leave no
    // heading.
    std::vector<const VatDocument*> in;
    for (const VatDocument& d : *docs)
      if (d.r_p == b.r_p && !d.rd.empty() && d.rd[0] == b.letter) in.push_back(&d);
    if (in.empty()) continue;
    if (printed == 0) p.company();
    std::string title;
    const bool sales = b.r_p[0] == 'R';
    if (sales) {
      title = "Rejestr sprzedazy w dniu " + date + "r. ";
      if (b.letter == 'F' || b.letter == 'U') title += "na FAKTURY VAT";
      if (b.letter == 'P')
        title += in.front()->rd == sd ? "bez rachunkow" : "na RACHUNKI UPROSZCZONE";
      if (b.letter == 'R') title += "na RACHUNKI UPROSZCZONE";
      if (b.letter == 'S') title += "bez rachunkow";
    } else if (b.letter == 'F' || b.letter == 'U') {
      title = "Rejestr FAKTUR KORYGUJACYCH    w dniu " + date + "r. ";
    } else if (b.letter == 'P') {
      // The kind of a return on receipts is built from the first two characters of the receipts
      // kind and a hyphen: for PA it is "PA-". Other P corrections count as corrected bills.
      title = (in.front()->rd == sd.substr(0, 2) + "-" ? "Rejestr ZWROTOW NA PARAGONY    w dniu "
                                                       : "Rejestr RACHUNKOW KORYGUJACYCH w dniu ") +
              date + "r. ";
    } else if (b.letter == 'R') {
      title = "Rejestr RACHUNKOW KORYGUJACYCH w dniu " + date + "r. ";
    } else {
      title = "Rejestr ZWROTOW NA PARAGONY    w dniu " + date + "r. ";
    }
    out.line(title);
    if (const std::string w = chosenWarehouses(c.warehouses); !w.empty()) out.line(w);
    if (!rt::trimAll(c.skip_word).empty()) out.line("-" + rt::trimAll(c.skip_word));
    p.columnHeading();
    const BlockResult r = printBlock(s, p, in, c.from, false);
    printGaps(s, out, r.gaps, hh, c.warehouses);
    all.add(r.total);
    ++printed;
  }
  if (printed > 1) p.registerTotal(all);
  unmended(out, *docs, false);
  ending(out);
  return out;
}

rt::Result<PrintLines> REJ_PZ(Session& s, const RegisterChoice& c) {
  const std::string hh = s.vars()[shell::HH];
  auto docs = readDocuments(s, hh, readOptions(s, c, "Z"));
  if (!docs.ok()) return docs.status();
  PrintLines out;
  RegisterPrinter p(s, out, styleOf(s, Side::kPurchases));
  p.setup(rt::beginsEq(s.vars()[shell::M_DRUKARKA], "PACKARDL"));
  const std::string date = shortDate(c.from);
  int printed = 0;
  // Purchases come first, then corrections. Here receipts kinds get their rows too, and the result
  // of each block is dropped, so this register has neither a list of gaps nor a total over both
  // blocks.
  for (const char* r_p : {"P", "K"}) {
    std::vector<const VatDocument*> in;
    for (const VatDocument& d : *docs)
      if (d.r_p == r_p) in.push_back(&d);
    if (in.empty()) continue;
    if (printed == 0) p.company();
    out.line(r_p[0] == 'P' ? "Rejestr zakupow w dniu " + date + "r. "
                           : "Rejestr faktur korygujacych /obcych/ w dniu " + date + "r. ");
    if (const std::string w = chosenWarehouses(c.warehouses); !w.empty()) out.line(w);
    p.columnHeading();
    (void)printBlock(s, p, in, c.from, true);
    ++printed;
  }
  ending(out);
  return out;
}

rt::Result<PrintLines> R_FV_PZ(Session& s, const RegisterChoice& c) {
  const std::string hh = s.vars()[shell::HH];
  auto docs = periodDocuments(s, c);
  if (!docs.ok()) return docs.status();
  if (docs->empty())
    return rt::Status::NotFound("Brak " + rt::trimRight(c.kind) + " w okresie " +
                                shortDate(c.from) + "-" + shortDate(c.to));
  // The whole register covers one kind, so the first document decides for all: the side, the
  // caption of the not-subject column, the receipts treatment and the farmer levy.
  const VatDocument& first = docs->front();
  const bool zakupy = first.s_z == "Z";
  RegisterStyle st = styleOf(s, zakupy ? Side::kPurchases : Side::kSales);
  st.period_register = true;
  st.reverse = first.kw.has(store::Keyword::kOdwrotne);
  PrintLines out;
  RegisterPrinter p(s, out, st);
  p.setup();
  p.company();
  const bool one_day = c.from == c.to;
  const std::string title = periodTitle(first, c);
  out.line(title);
  out.line(std::string(title.size(), '='));
  if (const std::string w = chosenWarehouses(c.warehouses); !w.empty()) out.line(w);
  if (!rt::trimAll(c.odb).empty()) out.line("Wybrany odbiorca: " + rt::trimAll(c.odb));
  choiceNotes(out, c);
  p.columnHeading();

  LevelSums day, total;
  rt::Date current;
  int lp = 0;
  double day_levy = 0, period_levy = 0;
  const bool sd = receiptsKind(s, first.rd);
  // The farmer levy of invoices from farmers, from July 2009, by the rule of posting.
  const bool farmer =
      first.kw.has(store::Keyword::kRolnik) && st.period.year() * 100 + st.period.month() >= 200907;
  const rt::Date cut = s.vars()[shell::M_DATA_RR];
  const bool whole_units = shell::marker(s, shell::Marker::kRolnikRr0);
  // The levy is 0.1% of a positive net: 1234.50 gives 1.23, or 1 when whole units are set.
  // Documents dated before the cut pay it at any amount, later ones only from 500 net, unless the
  // cut is 1 January 2001, which lifts that limit.
  auto levyOf = [&](const VatDocument& d) {
    const double net = d.sums.netTotal();
    if (!farmer || net <= 0) return 0.0;
    if (!(d.date < cut || cut == rt::Date::fromYmd(2001, 1, 1) || net >= 500)) return 0.0;
    return shell::NEWROUND(0.001 * net, whole_units ? 0 : 2);
  };
  // Closes one date and clears its sums and levy for the next. The documents must be in date
  // order, or a day would be totalled in pieces. Tax on receipts is computed per day, so the
  // period total is the sum of the daily figures.
  auto closeDay = [&]() {
    if (current.empty()) return;
    if (sd) day.sums.vatFromGross(st.period);
    p.kindTotal(first.rd, farmer, current, day, sd, day_levy);
    total.add(day);
    period_levy += day_levy;
    day = LevelSums();
    day_levy = 0;
  };
  for (const VatDocument& d : *docs) {
    if (d.date != current) {
      closeDay();
      current = d.date;
    }
    LevelSums l = sumsOf(d);
    // Złoty documents keep a currency value of zero, which keeps them out of the currency line
    // under the day total.
    if (!rt::trimAll(d.waluta).empty() && rt::trimAll(d.waluta) != "PLN")
      l.currency = d.netto + d.vat;
    const double levy = levyOf(d);
    if (!c.summary_only && !sd) p.document(++lp, d, l, levy);
    day.add(l);
    day_levy += levy;
  }
  closeDay();
  // For a single day the total would only repeat the day's line. Takings pass through for shop
  // kinds alone, and the printer uses them only when the group is a purchase.
  if (!one_day)
    p.groupTotal(total, first.r_p == "P" && zakupy,
                 first.kw.has(store::Keyword::kNaSklep) ? c.takings : 0, period_levy);
  kindSummary(s, out, c, first);
  ending(out);
  return out;
}

// --- dialogues -------------------------------------------------------------

namespace {

bool show(Session& s, rt::Result<PrintLines> p) {
  if (!p.ok()) {
    store::showMessage(s, p.status().message(), 3);
    return false;
  }
  return viewPrint(s, *p);
}

// Offers today while it lies in the current period, otherwise the period's first day, and today
// again when no period is set.
rt::Date proposedDay(Session& s) {
  const rt::Date first = periodOf(s);
  const rt::Date today = s.today();
  if (!first.empty() && today.year() == first.year() && today.month() == first.month())
    return today;
  return first.empty() ? today : first;
}

// Both ends of the period count as inside. An empty date or a missing period is refused.
bool inPeriod(Session& s, rt::Date d) {
  const rt::Date first = periodOf(s);
  return !d.empty() && !first.empty() && d >= first && d <= lastDay(first);
}

// The kind must exist and belong to sales or purchases; invoice and
// purchase kinds may print the summary alone, shop kinds ask the takings.
bool askKind(Session& s, RegisterChoice& c) {
  Rows r;
  const std::string hh = s.vars()[shell::HH];
  std::string r_p, s_z, opis;
  bool found = false;
  if (r.open(s, hh + "\\slow").ok()) {
    const int rd = r.index("RD"), rp = r.index("R_P"), sz = r.index("S_Z"), op = r.index("OPIS");
    for (uint32_t n = 1; n <= r.count() && r.read(n).ok(); ++n)
      if (!r.deleted() && rt::exactEq(rt::trimRight(r.text(rd)), rt::trimAll(c.kind))) {
        r_p = r.text(rp);
        s_z = r.text(sz);
        opis = r.text(op);
        found = true;
        break;
      }
  }
  const std::string kind = rt::trimAll(c.kind);
  if (!found) {
    store::showMessage(s, "BRAK " + kind + " W PARAMETRACH DOWODOW", 3);
    return false;
  }
  const store::KindKeywords kw(opis);
  const std::string group = r_p + s_z;
  if (group != "RS" && group != "KS" && group != "PZ" && group != "KZ" &&
      !kw.has(store::Keyword::kPolNaPol)) {
    s.term().bell();
    store::showMessage(s, kind + " NIE DOTYCZY ZAKUPOW - SPRZEDAZY", 3);
    return false;
  }
  k::Terminal& t = s.term();
  if (kind == "FE" || (s_z == "S" && kw.has(store::Keyword::kExport))) {
    Value currency(std::string(3, ' '));
    rt::ui::Form f(t);
    f.say(16, 5, "Wybrac walute            :");
    f.get(16, 32, currency, "@!");
    (void)f.read();
    if (f.abandoned()) return false;
    // The złoty is stored as a blank name, which makes the printer omit the currency line. When
    // the form is abandoned the earlier session value stays.
    c.currency = rt::trimAll(currency.text());
    // The currency totals under the day and period totals follow it.
    s.vars().set(shell::M_WALUTA, Value(c.currency == "PLN" ? std::string() : c.currency));
  }
  if (s_z == "S") {
    t.say(16, 5, rt::pl("Rejestr sprzedaży gdzie data dostawy :"));
    rt::ui::Menu m(t);
    m.prompt(17, 5, " dowolna");
    m.prompt(18, 5, rt::pl(" tylko bieżący niesiąc"));
    m.prompt(19, 5, rt::pl(" tylko wcześniejszy miesiąc"));
    m.prompt(20, 5, rt::pl(" tylko późniejszy miesiąc"));
    c.delivery = m.run(1);
    if (c.delivery == 0) return false;
  } else if (r_p != "K") {
    t.say(16, 5, "Rejestr zakupow na podstawie :");
    rt::ui::Menu m(t);
    const char* prompts[] = {" FAKTUR",
                             " WZ",
                             " FAKTUR i WZ",
                             " 50/50",
                             " Naglowek: FAKTURY WEWNETRZNE",
                             " Naglowek: ODWROTNE OBCIAZENIE",
                             " Tylko te do rozl.w mies.nast.",
                             " Pomin te do rozl.w mies.nast."};
    const int count = kw.has(store::Keyword::kPnBracket) ? 8 : 6;
    // Fills two columns of four: items 0 to 3 go to rows 17 to 20 at column 5, items 4 to 7 to the
    // same rows at column 40. Item 5, for instance, lands on row 18. The last two prompts exist
    // only for kinds with the kPnBracket keyword.
    for (int i = 0; i < count; ++i) m.prompt(17 + i % 4, i < 4 ? 5 : 40, prompts[i]);
    c.basis = m.run(3);
    if (c.basis == 0) return false;
  }
  // An invoice kind begins with F and has no hyphen, so FV qualifies and the correction FV- does
  // not.
  const bool invoice = !kind.empty() && kind[0] == 'F' && kind.find('-') == std::string::npos;
  if ((invoice || kind == "PZ" || kind == "PS") && c.basis != 5 && c.basis != 6 &&
      !kw.has(store::Keyword::k1Rejestr) && !kw.has(store::Keyword::kOdwrotne))
    c.summary_only = shell::OKNO(s, "Czy drukowac tylko zestawienie zbiorcze :", "N");
  if (group == "PZ" && kw.has(store::Keyword::kNaSklep)) {
    Value takings(0.0);
    rt::ui::Form f(t);
    f.say(20, 5, rt::pl("Jaki byŁ utarg sklepu :"));
    f.get(20, 29, takings, "999999999999.99");
    (void)f.read();
    if (f.abandoned()) return false;
    c.takings = takings.num();
  }
  return true;
}

}  // namespace

bool REJE_FV(Session& s) {
  k::Terminal& t = s.term();
  t.screen().clearAll(k::Attr{7, 0});
  Value index(std::string(3, ' ')), word(std::string(30, ' ')), mags(std::string(10, ' ')),
      day(proposedDay(s));
  rt::ui::Form f(t);
  f.say(3, 5, "Pominac indeks           :");
  f.get(3, 32, index, "@!");
  f.say(5, 5, "Pominac slowo w nazwie   :");
  f.get(5, 32, word, "@!");
  f.say(6, 5, "          np. ZALICZKA");
  f.say(7, 5, "Wybrac magazyny          :");
  f.get(7, 32, mags, "@!");
  f.say(9, 5, "REJESTR SPRZEDAZY W DNIU :");
  f.get(9, 32, day);
  // The three queued Enter keys pass the filter fields, so the cursor starts on the day, the one
  // answer usually needed.
  t.keyboard({k::K_ENTER, k::K_ENTER, k::K_ENTER});
  (void)f.read();
  if (f.abandoned() || !inPeriod(s, day.date())) return false;
  // Designated initialisers must follow the order in which RegisterChoice declares its fields;
  // those not named keep their defaults.
  RegisterChoice c{.from = day.date(),
                   .to = day.date(),
                   .skip_index = index.text(),
                   .skip_word = rt::trimAll(word.text()),
                   .warehouses = mags.text()};
  return show(s, REJ_FV_RU_SD(s, c));
}

bool REJE_PZ(Session& s) {
  k::Terminal& t = s.term();
  t.screen().clearAll(k::Attr{7, 0});
  Value index(std::string(3, ' ')), mags(std::string(10, ' ')), day(proposedDay(s));
  rt::ui::Form f(t);
  f.say(3, 5, "Pominac indeks         :");
  f.get(3, 30, index, "@!");
  f.say(5, 5, "Wybrac magazyny        :");
  f.get(5, 30, mags, "@!");
  f.say(7, 5, "REJESTR ZAKUPOW W DNIU :");
  f.get(7, 30, day);
  // One Enter passes the index field only, so entry starts at the warehouses and not at the day.
  t.keyboard({k::K_ENTER});
  (void)f.read();
  if (f.abandoned() || !inPeriod(s, day.date())) return false;
  RegisterChoice c{
      .from = day.date(), .to = day.date(), .skip_index = index.text(), .warehouses = mags.text()};
  return show(s, REJ_PZ(s, c));
}

bool REJ_FV_PZ(Session& s, int version) {
  k::Terminal& t = s.term();
  t.screen().clearAll(k::Attr{7, 0});
  t.say(0, 20, "REJESTR SPRZEDAZY - ZAKUPOW - KOREKT");
  if (version == 2) t.say(1, 20, "        ver. rozszerzona            ", k::Attr{10, 0});
  const rt::Date first = periodOf(s);
  const rt::Date today = s.today();
  const bool current =
      !first.empty() && today.year() == first.year() && today.month() == first.month();
  // The range runs from the first day of the period to today if the period is the current month,
  // otherwise to its last day.
  Value index(std::string(3, ' ')), word(std::string(30, ' ')), from(first),
      to(current ? today : lastDay(first)), kind(std::string(3, ' ')), mags(std::string(10, ' ')),
      odb(std::string(8, ' '));
  rt::ui::Form f(t);
  f.say(3, 5, "Pominac indeks:");
  f.get(3, 21, index, "@!");
  f.say(3, 27, "       np. OPA");
  f.say(5, 5, "Pominac slowo w nazwie:");
  f.get(5, 29, word, "@!");
  f.say(6, 5, "          np. ZALICZKA");
  f.say(8, 5, "Okres od - do  (dd.mm.rr):");
  f.get(8, 32, from);
  f.get(8, 43, to);
  f.say(10, 5, "Rodzaj dowodu            :");
  f.get(10, 32, kind, "@!");
  f.say(12, 5, "Wybrac magazyny          :");
  f.get(12, 32, mags, "@!");
  f.say(14, 5, "Wybrac odbiorce:");
  f.get(14, 22, odb, "@!");
  (void)f.read();
  if (f.abandoned() || rt::trimAll(kind.text()).empty() || from.date() > to.date()) return false;
  if (!inPeriod(s, from.date()) || !inPeriod(s, to.date())) return false;
  RegisterChoice c{.from = from.date(),
                   .to = to.date(),
                   .skip_index = index.text(),
                   .skip_word = rt::trimAll(word.text()),
                   .warehouses = mags.text(),
                   .kind = kind.text(),
                   .odb = odb.text()};
  // Runs after the dates are checked, because it adds further answers to c and may change the
  // session currency. A refusal or an abandoned question ends the dialogue without a report.
  if (!askKind(s, c)) return false;
  return show(s, version == 2 ? R_FV_23(s, c) : R_FV_PZ(s, c));
}

void registerRegisters(shell::Routines& r) {
  r.add("REJE_FV", [](Session& s, shell::Args) { return Value(REJE_FV(s)); });
  r.add("REJE_PZ", [](Session& s, shell::Args) { return Value(REJE_PZ(s)); });
  r.add("REJ_HURT", [](Session& s, shell::Args) { return Value(REJ_HURT(s)); });
  // The version is the first argument when that is a number, otherwise 1. Only 2 selects the
  // extended register.
  r.add("REJ_FV_PZ", [](Session& s, shell::Args a) {
    return Value(
        REJ_FV_PZ(s, shell::arg(a, 0).isNum() ? static_cast<int>(shell::arg(a, 0).num()) : 1));
  });
}

}  // namespace tax
