#include "tax/registers.h"

#include <map>
#include <set>

#include "rt/core/xtext.h"
#include "rt/term/keys.h"
#include "rt/term/terminal.h"
#include "rt/text/codepage.h"
#include "rt/ui/form.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/store_hooks.h"
#include "store/views.h"
#include "tax/raw_rows.h"
#include "tax/register_print.h"

namespace tax {

namespace {

using rt::Value;
using shell::Session;
namespace k = rt::term;

rt::Date periodOf(Session& s) {
  const std::string hh = s.vars()[shell::HH];
  if (hh.size() < 5) return {};
  return rt::Date::fromDtos("20" + hh.substr(0, 2) + hh.substr(3, 2) + "01");
}

rt::Date lastDay(rt::Date first) {
  return rt::Date::fromYmd(first.year(), first.month(),
                           rt::daysInMonth(first.year(), first.month()));
}

RegisterStyle styleOf(Session& s, Side side) {
  RegisterStyle st;
  st.side = side;
  st.period = periodOf(s);
  st.gross_value = rt::beginsEq(s.vars()[shell::J_REJ_NETT], "N");
  st.wide = rt::beginsEq(s.vars()[shell::J_BOGATY_R], "T") || side == Side::kPurchases;
  st.rrr = shell::marker(s, shell::Marker::kRrr);
  st.branch = rt::trimAll(s.vars()[shell::J_FV_SYMBO]);
  return st;
}

std::string jSd(Session& s) { return rt::padRight(s.vars()[shell::J_SD], 3).substr(0, 3); }

bool receiptsKind(Session& s, const std::string& rd) {
  return rd == jSd(s) || rt::trimRight(rd) == "SD";
}

long numberOf(const std::string& nrd) { return std::atol(rt::trimAll(nrd).c_str()); }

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

BlockResult printBlock(Session& s, RegisterPrinter& p, const std::vector<const VatDocument*>& docs,
                       rt::Date day, bool rows_for_receipts) {
  BlockResult out;
  LevelSums kind;
  std::string current;
  int kinds = 0, lp = 0;
  const VatDocument* prev = nullptr;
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
      out.gaps.push_back({d->rd, numberOf(prev->nrd) + 1});
    }
    const LevelSums l = sumsOf(*d);
    if (rows_for_receipts || !receiptsKind(s, d->rd)) p.document(++lp, *d, l);
    kind.add(l);
    prev = d;
  }
  closeKind();
  if (kinds > 1) {
    const bool purchase = !docs.empty() && docs.front()->r_p == "P" && docs.front()->s_z == "Z";
    p.groupTotal(out.total, purchase, 0);
  }
  for (int i = 0; i < 4; ++i) p.out().line();
  return out;
}

void printGaps(Session& s, PrintLines& out, const std::vector<Gap>& gaps, const std::string& hh,
               const std::string& warehouses) {
  if (gaps.empty() || !rt::trimAll(warehouses).empty() || rt::beginsEq(gaps.front().rd, "SD"))
    return;
  const std::set<std::string> heads = headerKeys(s, hh);
  out.line("Brak nastepujacych dowodow:");
  out.line("---------------------------");
  for (const Gap& g : gaps) {
    const std::string nrd = rt::strNum(static_cast<double>(g.first), 8, 0);
    // A header left without lines stays: the operator sees it here.
    const bool lineless = heads.count(g.rd + nrd) != 0;
    out.line(g.rd + "-" + nrd + (lineless ? "  naglowek bez pozycji" : ""));
  }
  out.line();
  out.line();
}

std::string chosenWarehouses(const std::string& w) {
  const std::string t = rt::trimAll(w);
  if (t.empty()) return "";
  return (t.size() > 1 ? "Wybrane magazyny: " : "Wybrany magazyn : ") + t;
}

void ending(PrintLines& out) {
  out.line(rt::pl("RE+Varireri   » VAT.BAT «"));
  out.raw("\f");
}

ReadOptions readOptions(Session& s, const RegisterChoice& c, const std::string& sides) {
  ReadOptions o;
  o.from = c.from;
  o.to = c.to;
  o.sides = sides;
  o.kind = c.kind;
  o.skip_index = c.skip_index;
  o.skip_word = c.skip_word;
  o.warehouses = c.warehouses;
  o.odb = c.odb;
  o.skip_kinds = s.vars()[shell::M_RD_POMIN];
  return o;
}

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
  auto docs = readDocuments(s, hh, readOptions(s, c, "SZ"));
  if (!docs.ok()) return docs.status();
  if (docs->empty())
    return rt::Status::NotFound("Brak " + rt::trimRight(c.kind) + " w okresie " +
                                shortDate(c.from) + "-" + shortDate(c.to));
  const VatDocument& first = docs->front();
  const bool zakupy = first.s_z == "Z";
  RegisterStyle st = styleOf(s, zakupy ? Side::kPurchases : Side::kSales);
  st.period_register = true;
  st.reverse = first.kw.has(store::Keyword::kOdwrotne);
  PrintLines out;
  RegisterPrinter p(s, out, st);
  p.setup();
  p.company();
  std::string title;
  const char letter = first.rd.empty() ? ' ' : first.rd[0];
  if (zakupy)
    title = first.r_p == "K" ? "REJESTR KOREKT ZAKUPOW " : "REJESTR ZAKUPOW  NA PODSTAWIE FAKTUR ";
  else if (first.r_p == "K")
    title = letter == 'F' ? "REJESTR FAKTUR VAT KORYGUJACYCH " : "REJESTR RACHUNKOW KORYGUJACYCH ";
  else if (letter == 'F' || letter == 'U')
    title = first.kw.has(store::Keyword::kFakturaVatMarza)
                ? "REJESTR SPRZEDAZY NA FAKTURY VAT MARZA "
                : "REJESTR SPRZEDAZY NA FAKTURY VAT ";
  else if (letter == 'P' || letter == 'R')
    title = "REJESTR SPRZEDAZY NA RACHUNKI UPROSZCZONE ";
  else
    title = "REJESTR SPRZEDAZY BEZ RACHUNKOW ";
  const bool one_day = c.from == c.to;
  title += one_day ? "W DNIU " + shortDate(c.from) + "r"
                   : "W OKRESIE " + shortDate(c.from) + "-" + shortDate(c.to) + "r";
  out.line(title);
  out.line(std::string(title.size(), '='));
  if (const std::string w = chosenWarehouses(c.warehouses); !w.empty()) out.line(w);
  if (!rt::trimAll(c.odb).empty()) out.line("Wybrany odbiorca: " + rt::trimAll(c.odb));
  p.columnHeading();

  LevelSums day, total;
  rt::Date current;
  int lp = 0;
  const bool sd = receiptsKind(s, first.rd);
  auto closeDay = [&]() {
    if (current.empty()) return;
    if (sd) day.sums.vatFromGross(st.period);
    p.kindTotal(first.rd, first.kw.has(store::Keyword::kRolnik), current, day, sd);
    total.add(day);
    day = LevelSums();
  };
  for (const VatDocument& d : *docs) {
    if (d.date != current) {
      closeDay();
      current = d.date;
    }
    const LevelSums l = sumsOf(d);
    if (!c.summary_only && !sd) p.document(++lp, d, l);
    day.add(l);
  }
  closeDay();
  if (!one_day)
    p.groupTotal(total, first.r_p == "P" && zakupy,
                 first.kw.has(store::Keyword::kNaSklep) ? c.takings : 0);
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
  return deliverPrint(s, *p);
}

rt::Date proposedDay(Session& s) {
  const rt::Date first = periodOf(s);
  const rt::Date today = s.today();
  if (!first.empty() && today.year() == first.year() && today.month() == first.month())
    return today;
  return first.empty() ? today : first;
}

bool inPeriod(Session& s, rt::Date d) {
  const rt::Date first = periodOf(s);
  return !d.empty() && !first.empty() && d >= first && d <= lastDay(first);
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
  t.keyboard({k::K_ENTER, k::K_ENTER, k::K_ENTER});
  (void)f.read();
  if (f.abandoned() || !inPeriod(s, day.date())) return false;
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
  t.keyboard({k::K_ENTER});
  (void)f.read();
  if (f.abandoned() || !inPeriod(s, day.date())) return false;
  RegisterChoice c{
      .from = day.date(), .to = day.date(), .skip_index = index.text(), .warehouses = mags.text()};
  return show(s, REJ_PZ(s, c));
}

bool REJ_FV_PZ(Session& s, int version) {
  if (version == 2) {
    store::showMessage(s, "R_FV_23 - funkcja jeszcze niedostepna", 3);
    return false;
  }
  k::Terminal& t = s.term();
  t.screen().clearAll(k::Attr{7, 0});
  t.say(0, 20, "REJESTR SPRZEDAZY - ZAKUPOW - KOREKT");
  const rt::Date first = periodOf(s);
  const rt::Date today = s.today();
  const bool current =
      !first.empty() && today.year() == first.year() && today.month() == first.month();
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
  return show(s, R_FV_PZ(s, c));
}

void registerRegisters(shell::Routines& r) {
  r.add("REJE_FV", [](Session& s, shell::Args) { return Value(REJE_FV(s)); });
  r.add("REJE_PZ", [](Session& s, shell::Args) { return Value(REJE_PZ(s)); });
  r.add("REJ_FV_PZ", [](Session& s, shell::Args a) {
    return Value(
        REJ_FV_PZ(s, shell::arg(a, 0).isNum() ? static_cast<int>(shell::arg(a, 0).num()) : 1));
  });
}

}  // namespace tax
