#include "tax/register_common.h"

#include "rt/core/xtext.h"
#include "rt/text/codepage.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"

namespace tax::reg {

rt::Date periodOf(shell::Session& s) {
  const std::string hh = s.vars()[shell::HH];
  if (hh.size() < 5) return {};
  return rt::Date::fromDtos("20" + hh.substr(0, 2) + hh.substr(3, 2) + "01");
}

rt::Date lastDay(rt::Date first) {
  return rt::Date::fromYmd(first.year(), first.month(),
                           rt::daysInMonth(first.year(), first.month()));
}

RegisterStyle styleOf(shell::Session& s, Side side) {
  RegisterStyle st;
  st.side = side;
  st.period = periodOf(s);
  st.gross_value = rt::beginsEq(s.vars()[shell::J_REJ_NETT], "N");
  st.wide = rt::beginsEq(s.vars()[shell::J_BOGATY_R], "T") || side == Side::kPurchases;
  st.rrr = shell::marker(s, shell::Marker::kRrr);
  st.branch = rt::trimAll(s.vars()[shell::J_FV_SYMBO]);
  return st;
}

std::string jSd(shell::Session& s) { return rt::padRight(s.vars()[shell::J_SD], 3).substr(0, 3); }

bool receiptsKind(shell::Session& s, const std::string& rd) {
  return rd == jSd(s) || rt::trimRight(rd) == "SD";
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

ReadOptions readOptions(shell::Session& s, const RegisterChoice& c, const std::string& sides) {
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

std::string periodTitle(const VatDocument& first, const RegisterChoice& c) {
  std::string title;
  const bool zakupy = first.s_z == "Z";
  const char letter = first.rd.empty() ? ' ' : first.rd[0];
  if (zakupy && first.r_p == "K")
    title = "REJESTR KOREKT ZAKUPOW ";
  else if (zakupy && first.kw.has(store::Keyword::kOdwrotne))
    title = rt::pl("REJESTR ZAKUPÓW Z ODWROTNYM OBCIAZENIEM ");
  else if (zakupy && first.kw.has(store::Keyword::kWewn))
    title = "REJESTR FAKTUR WEWNETRZNYCH ";
  else if (zakupy && first.kw.has(store::Keyword::kPolNaPol))
    title = "REJESTR ZAKUPOW  50/50 ";
  else if (zakupy)
    title = "REJESTR ZAKUPOW  NA PODSTAWIE FAKTUR ";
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
  return title;
}

}  // namespace tax::reg
