/*
 * Traces an account item back to the stored document behind it and keeps the item's payable in
 * step with it. The item's date selects a month directory. Tables of a month are opened in local
 * work areas and scanned from the top, while the working period's headers are sought in the
 * station's shared area, whose position is put back afterwards. One path renders header and goods
 * as text lines, another replays a receipt's settlement to get its payable, and the last writes a
 * new payable to the item and its account in one edit.
 */
#include "settlements/document_view.h"

#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/text/picture.h"
#include "settlements/replay.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/station.h"
#include "store/views.h"

namespace settlements {

using rt::Status;
using rt::Value;
using rt::table::WorkArea;

// Takes year and month digits from the yyyymmdd text: 5 March 2014 is "20140305" and gives
// "14\03".
std::string periodDirOf(rt::Date d) {
  const std::string t = d.dtos();
  return t.size() < 6 ? std::string() : t.substr(2, 2) + "\\" + t.substr(4, 2);
}

namespace {

// Opens a table of the month read as it is; the message names its path.
Status openMonth(Session& s, WorkArea& a, const std::string& path) {
  // A missing file is NotFound and any failure to open is Corrupt, so callers can tell the two
  // apart.
  if (!s.paths().exists(path)) return Status::NotFound("Brak pliku " + path);
  Status st = a.open(s.path(path));
  if (!st.ok()) return Status::Corrupt("Problem z otwarciem " + path);
  return Status::Ok();
}

std::string money(double v) { return rt::transform(Value(v), "999 999 999.99"); }

}  // namespace

rt::Result<std::vector<std::string>> earlierDocument(Session& s, const Item& i) {
  const std::string dir = periodDirOf(i.data);
  WorkArea h(s.fs()), l(s.fs());
  RT_TRY(openMonth(s, h, dir + "\\dowod.dbf"));
  std::vector<std::string> out;
  bool found = false;
  for (Status st = h.goTop(); st.ok() && !h.eof(); st = h.skip(1)) {
    // Kind and number are compared with their padding, so the item must carry them as stored, for
    // example "PZ " with its trailing blank.
    if (h.deleted() || rt::table::text(h, "RD") != i.rd || rt::table::text(h, "NRD") != i.nrd)
      continue;
    if (!i.data.empty() && rt::table::date(h, "DATA") != i.data) continue;
    found = true;
    out.push_back("Dowod " + rt::trimAll(i.rd) + "-" + rt::trimAll(i.nrd) + " z dnia " +
                  rt::table::date(h, "DATA").dtoc() + "   (" + dir + ")");
    out.push_back("Kontrahent: " + rt::trimAll(rt::table::text(h, "ODB")) + " " +
                  rt::trimRight(rt::table::text(h, "NODB")));
    out.push_back("Netto:" + money(rt::table::number(h, "NETTO")) +
                  "   VAT:" + money(rt::table::number(h, "VAT")) +
                  "   Kwota:" + money(rt::table::number(h, "KWOTA")));
    out.push_back(rt::trimRight(rt::table::text(h, "ODBIORCA")));
    break;
  }
  store::logFailure(s, h.close(), dir + "\\dowod.dbf");
  if (!found)
    return Status::NotFound("Brak dowodu " + rt::trimAll(i.rd) + "-" + rt::trimAll(i.nrd) + " w " +
                            dir);
  // Without goods, or without a goods table for that month, the header lines alone are a complete
  // answer, not an error.
  if (i.mag == "0" || !s.paths().exists(dir + "\\dow.dbf")) return out;
  RT_TRY(openMonth(s, l, dir + "\\dow.dbf"));
  out.push_back(std::string(78, '-'));
  for (Status st = l.goTop(); st.ok() && !l.eof(); st = l.skip(1)) {
    if (l.deleted() || rt::table::text(l, "RD") != i.rd || rt::table::text(l, "NRD") != i.nrd)
      continue;
    out.push_back(rt::padRight(rt::table::text(l, "INDEKS"), 8) + " " +
                  rt::padRight(rt::table::text(l, "NAZWA"), 30) + " " +
                  rt::transform(Value(rt::table::number(l, "ILOSC")), "999999.999") + " " +
                  rt::padRight(rt::table::text(l, "JM"), 3) +
                  rt::transform(Value(rt::table::number(l, "CENA")), "99999999.99"));
  }
  store::logFailure(s, l.close(), dir + "\\dow.dbf");
  return out;
}

namespace {

// Stricter than kind and number alone: the party must agree too, compared without padding, and the
// date whenever the item has one.
bool headerOf(const WorkArea& h, const Item& i) {
  return !h.deleted() && rt::table::text(h, "RD") == i.rd && rt::table::text(h, "NRD") == i.nrd &&
         rt::trimAll(rt::table::text(h, "ODB")) == rt::trimAll(i.odb) &&
         (i.data.empty() || rt::table::date(h, "DATA") == i.data);
}

// The item's header in the working period's dowod, sought by kind and
// number; the table's order and record are left as they were.
std::optional<Header> currentHeader(Session& s, const Item& i) {
  WorkArea& h = s.areas().area(store::kDowodArea);
  if (!h.used()) return std::nullopt;
  const int order = h.order();
  const uint32_t at = h.recno();
  std::optional<Header> out;
  // Several headers may share one kind and number, so the walk goes on until the key changes or
  // one fits the item's party and date.
  if (h.setOrder(1).ok() && h.seek(Value(i.rd + i.nrd)).ok())
    while (h.found() && !h.eof() && rt::table::text(h, "RD") == i.rd &&
           rt::table::text(h, "NRD") == i.nrd) {
      if (headerOf(h, i)) {
        out = readHeader(h);
        break;
      }
      if (!h.skip(1).ok()) break;
    }
  store::logFailure(s, h.setOrder(order), "dowod");
  if (at > 0) store::logFailure(s, h.goTo(at), "dowod");
  return out;
}

}  // namespace

// An empty optional means there is nothing to compare: not a PZ, warehouse "0", no matching
// header, or a settlement that posts nothing or to another party. An error status comes only from
// opening the month's table.
rt::Result<std::optional<Grosze>> receiptPayable(Session& s, const Item& i) {
  if (i.rd != "PZ " || i.mag == "0") return std::optional<Grosze>();
  std::optional<Header> h;
  const std::string dir = periodDirOf(i.data);
  if (dir == std::string(s.vars()[shell::HH])) {
    h = currentHeader(s, i);
  } else {
    WorkArea a(s.fs());
    RT_TRY(openMonth(s, a, dir + "\\dowod.dbf"));
    for (Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1))
      if (headerOf(a, i)) {
        h = readHeader(a);
        break;
      }
    store::logFailure(s, a.close(), dir + "\\dowod.dbf");
  }
  if (!h) return std::optional<Grosze>();
  documents::Kind k;
  if (auto found = documents::findKind(s, h->rd)) k = *found;
  // These settings come from the running station, including its working period, even when the
  // header was read from another month.
  ReplayContext c;
  c.polkard = shell::marker(s, shell::Marker::kPolkardDashes);
  c.data_rr = s.vars()[shell::M_DATA_RR];
  c.period = std::string(s.vars()[shell::HH]);
  c.whole_levy = shell::marker(s, shell::Marker::kRolnikRr0);
  const Posting p = settlementOf(*h, k, c);
  if (!p.post || rt::trimAll(p.odb) != rt::trimAll(i.odb)) return std::optional<Grosze>();
  return std::optional<Grosze>(grosze(p.item_ma));
}

rt::Status correctPayable(Session& s, const Item& i, Grosze ma) {
  auto acc = findAccount(s, i.kto.empty() ? 'D' : i.kto[0], i.odb);
  if (!acc.ok()) return acc.status();
  store::Edit e(s);
  // The check ties the change to the record still holding this item, as the record number was
  // taken earlier.
  e.record(s.areas().area(store::kFaNArea), i.rec)
      .check([i](store::EditFields& f) { return sameItem(f, i); })
      .set(store::fa_n::OBMA, Value(zl(ma)));
  // The account gets only the difference, so the item must still hold its old amount: a zloty
  // credit of 120.00 corrected to 100.00 adds 10000 - 12000 = -2000 grosze.
  addTurnover(e.record(*acc->area, acc->rec), {0, pln(ma, i.kurs) - i.plnMa()});
  return e.write();
}

}  // namespace settlements
