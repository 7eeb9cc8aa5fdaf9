#include "settlements/document_view.h"

#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/text/picture.h"
#include "store/station.h"

namespace settlements {

using rt::Status;
using rt::Value;
using rt::table::WorkArea;

std::string periodDirOf(rt::Date d) {
  const std::string t = d.dtos();
  return t.size() < 6 ? std::string() : t.substr(2, 2) + "\\" + t.substr(4, 2);
}

namespace {

// Opens a table of the month read as it is; the message names its path.
Status openMonth(Session& s, WorkArea& a, const std::string& path) {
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

}  // namespace settlements
