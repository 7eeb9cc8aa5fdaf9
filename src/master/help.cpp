// The context help of document entry (HELP) and what the pickers learn of
// the document being entered: its kind from the kind table, its warehouse,
// item and date from the entry's variables, and the euro rate of its date.
#include "master/fields.h"
#include "master/items.h"
#include "master/parties.h"
#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
#include "shell/base/globals.h"
#include "shell/base/session.h"
#include "shell/base/textutil.h"
#include "store/catalogue.h"

namespace master {

namespace {

// The tables are read by a reader of their own, so the position of the
// areas document entry works in stays as it was.
bool openOwn(Session& s, rt::table::WorkArea& a, std::string_view table) {
  const std::string path = s.path(store::tablePath(s, table) + ".dbf");
  return s.fs().exists(path) && a.open(path).ok();
}

// Stands `kinds` on the record of the kind being entered (M_RD).
bool findKind(Session& s, rt::table::WorkArea& kinds) {
  const std::string rd = rt::trimRight(s.vars()[shell::M_RD]);
  if (rd.empty() || !openOwn(s, kinds, "slow")) return false;
  for ((void)kinds.goTop(); !kinds.eof(); (void)kinds.skip(1))
    if (!kinds.deleted() && rt::exactEq(rt::trimRight(text(kinds, "RD")), rd)) return true;
  return false;
}

}  // namespace

AsHelpContext documentContext(Session& s) {
  shell::Vars& v = s.vars();
  AsHelpContext ctx;
  ctx.mag = rt::trimAll(v[shell::M_MAG]);
  ctx.indeks = rt::trimAll(v[shell::M_INDEKS]);
  ctx.date = v[shell::M_DATA];
  ctx.order = rt::beginsEq(v[shell::M_RD], "ZAM");
  rt::table::WorkArea kinds(s.fs());
  if (!findKind(s, kinds)) return ctx;
  ctx.r_p = rt::trimAll(text(kinds, "R_P"));
  ctx.sale = rt::beginsEq(text(kinds, "S_Z"), "S");
  ctx.gross = ctx.sale && rt::beginsEq(text(kinds, "NB"), "B");
  ctx.keywords = store::KindKeywords(text(kinds, "OPIS"));
  return ctx;
}

double euroRate(Session& s, const AsHelpContext& ctx) {
  using store::Keyword;
  if (!ctx.keywords.has(Keyword::kEur) && !ctx.keywords.has(Keyword::kEurBracket)) return 0;
  rt::table::WorkArea rates(s.fs());
  if (!openOwn(s, rates, "wal")) return 0;
  const rt::Date day = ctx.date.empty() ? s.today() : ctx.date;
  rt::Date best;
  double rate = 0;
  for ((void)rates.goTop(); !rates.eof(); (void)rates.skip(1)) {
    if (rates.deleted() || !rt::exactEq(rt::trimAll(text(rates, "WALUTA")), "EUR")) continue;
    auto d = rates.get("DATA");
    if (!d.ok() || !d->isDate() || d->date().empty() || day < d->date()) continue;
    if (!best.empty() && d->date() < best) continue;
    best = d->date();
    rate = number(rates, "KURS");
  }
  return rate > 0 ? rate : 0;
}

bool HELP(Session& s) {
  const int pomoc = static_cast<int>(s.vars()[shell::POMOC]);
  if (pomoc == 1 || pomoc == 13) return AS_HELP(s, documentContext(s));
  if (pomoc != 2 && pomoc != 22) return false;
  rt::table::WorkArea kinds(s.fs());
  const std::string kto =
      rt::trimAll(findKind(s, kinds) ? text(kinds, "KTO") : s.vars()[shell::M_KTO]);
  const char letter = kto.empty() ? 'O' : kto[0];
  return ZO_HELP(s, letter == 'D' || letter == 'P' || letter == 'F' ? letter : 'O');
}

}  // namespace master
