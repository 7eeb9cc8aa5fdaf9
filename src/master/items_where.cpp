// Entries 2-4 of the item's Alt-R menu: how much of the item each party took
// and gave back in the period (with the documents under each party, if
// asked), and where the item code lies in stock over all warehouses. Lists
// built in memory from their own readers of the tables, so the register
// keeps its record and order.
#include <algorithm>
#include <map>
#include <vector>

#include "master/items.h"
#include "master/items_internal.h"
#include "master/lists.h"
#include "master/operators.h"
#include "master/parties.h"
#include "rt/core/xtext.h"
#include "rt/term/keys.h"
#include "rt/text/picture.h"
#include "rt/ui/browse.h"
#include "shell/base/globals.h"
#include "shell/base/textutil.h"
#include "store/catalogue.h"
#include "store/store_hooks.h"

namespace master {
namespace items {

namespace {

namespace k = rt::term;

// Both pictures are ten characters wide, so the choice moves only the decimal point; GDZIE_TOWAR
// counts on that ten when it works out the room left for the name.
std::string qtyPicture(Session& s) {
  return rt::beginsEq(s.vars()[shell::J_I3], "3") ? "999999.999" : "9999999.99";
}

// Shows rows (all cells text) in a framed list over the whole screen until Esc.
void showList(Session& s, const std::string& title, std::vector<rt::ui::MemorySource::Row> rows,
              const std::vector<std::pair<std::string, int>>& columns, std::string_view at = {}) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  // The whole screen is kept here and put back as soon as the list ends, before an error is shown,
  // so that the message stands over the caller's screen and not over the list.
  const k::Region saved = sc.saveAll();
  sc.clearAll(t.colors().standard);
  sc.box(0, 0, 23, 79, k::kBoxSingle, t.colors().standard);
  sc.put(0, 2, " " + title + " ", t.colors().enhanced);
  sc.put(24, 0, "Esc - powrot", t.colors().standard);
  sc.put(24, 0, "Esc", t.colors().enhanced);
  rt::ui::MemorySource list(std::move(rows));
  if (!at.empty()) (void)list.seek(at, true);
  rt::ui::BrowseOptions o = listOptions(t, 1, 22, 1, 78);
  o.column_sep = "\xB3";
  rt::ui::Browser br(list, o);
  // Each getter from cellOf holds a reference to list, not a copy, so list has to outlive br.
  // Column i shows cell i of a row, so callers must build rows and columns in the same order.
  for (size_t i = 0; i < columns.size(); ++i)
    br.addColumn({columns[i].first, cellOf(list, i), "", columns[i].second});
  (void)br.follow();
  auto r = br.run(t);
  sc.restore(saved);
  if (!r.ok()) store::showMessage(s, r.status().message(), 3);
}

// The names of the parties, from each register's table.
std::map<std::string, std::string> partyNames(Session& s,
                                              const std::map<std::string, int>& wanted) {
  // Reads each register at most once: the keys are grouped by their leading KTO letter, then one
  // pass over that register's table picks out the wanted parties. A letter without a register, or
  // a table that is not there, leaves its parties unnamed, which the caller shows as blanks.
  std::map<std::string, std::string> names;
  std::map<char, bool> kinds;
  for (const auto& [key, _] : wanted) kinds[key[0]] = true;
  for (const auto& [kto, _] : kinds) {
    const PartyRegister* r = partyRegisterOf(kto);
    if (!r) continue;
    const std::string path = store::tableFile(s, r->table);
    if (!s.fs().exists(path)) continue;
    WorkArea reg(s.fs());
    rt::Status st = reg.open(path);
    if (st.ok()) st = reg.goTop();
    for (; st.ok() && !reg.eof(); st = reg.skip(1)) {
      // The key must have the shape STAN_ROZR_AS gives it, one character of KTO and eight of ODB,
      // or no name is found. When a code occurs twice in the register, the first record gives the
      // name.
      const std::string key = std::string(1, kto) + rt::padRight(text(reg, "ODB"), 8);
      if (wanted.count(key) && !names.count(key)) names[key] = text(reg, "NODB");
    }
    // Without the names the quantities still stand; the operator is told.
    if (!st.ok()) store::showMessage(s, st.message(), 2);
  }
  return names;
}

}  // namespace
}  // namespace items

// Makes one pass over the dow table and adds up R lines as taken and P lines as given back, per
// party and per document. False means no current item, a failed read or nothing found; true comes
// after the list was shown.
bool STAN_ROZR_AS(Session& s, bool documents) {
  using namespace items;
  WorkArea& a = area(s);
  if (!a.used() || a.eof()) return false;
  const std::string indeks = rt::padRight(text(a, "INDEKS"), 8);
  const std::string code = rt::trimRight(indeks);
  const std::string path = store::tableFile(s, "dow");
  struct Sum {
    double out = 0, back = 0;
  };
  struct Doc {
    std::string kind, nr;
    rt::Date date;
    double out = 0, back = 0;
  };
  // The maps set the order of the list: parties by letter and code, and under each party the
  // documents by date, since dtos() puts the year first.
  std::map<std::string, Sum> sums;                         // KTO + ODB
  std::map<std::string, std::map<std::string, Doc>> docs;  // by party, date + kind + number
  if (s.fs().exists(path)) {
    WorkArea lines(s.fs());
    rt::Status st = lines.open(path);
    if (st.ok()) st = lines.goTop();
    for (; st.ok() && !lines.eof(); st = lines.skip(1)) {
      if (!rt::exactEq(rt::padRight(text(lines, "INDEKS"), 8), indeks)) continue;
      const std::string rp = text(lines, "R_P");
      const std::string odb = rt::padRight(text(lines, "ODB"), 8);
      if ((!rt::exactEq(rp, "R") && !rt::exactEq(rp, "P")) || rt::trimAll(odb).empty()) continue;
      const std::string party = rt::padRight(text(lines, "KTO"), 1) + odb;
      const double q = number(lines, "ILOSC");
      Sum& x = sums[party];
      (rp == "R" ? x.out : x.back) += q;
      auto d = lines.get("DATA");
      const rt::Date date = d.ok() ? d->date() : rt::Date();
      const std::string kind = text(lines, "RD"), nr = text(lines, "NRD");
      // A document with several lines of the item gets one entry: R lines of 2 and 3 under the
      // same date, kind and number make one row of 5.
      Doc& doc = docs[party][date.dtos() + kind + nr];
      doc.kind = kind;
      doc.nr = nr;
      doc.date = date;
      (rp == "R" ? doc.out : doc.back) += q;
    }
    // Half a month's lines would read as the whole month.
    if (!st.ok()) {
      store::showMessage(s, st.message(), 3);
      return false;
    }
  }
  if (sums.empty()) {
    store::showMessage(s, "Brak wydan i zwrotow towaru " + code, 2);
    return false;
  }
  std::map<std::string, int> wanted;
  for (const auto& [party, _] : sums) wanted[party] = 1;
  const auto names = partyNames(s, wanted);
  const std::string pic = qtyPicture(s);
  // Sums of binary fractions carry a tail (0.1 + 0.2 gives 0.30000000000000004), so the value is
  // rounded to three places before the picture is applied.
  auto q = [&pic](double v) { return rt::transform(Value(shell::NEWROUND(v, 3)), pic); };
  const std::string blank(pic.size(), ' ');
  std::vector<rt::ui::MemorySource::Row> rows;
  uint64_t id = 0;
  for (const auto& [party, x] : sums) {
    auto n = names.find(party);
    rows.push_back({party,
                    {Value(party.substr(0, 1)), Value(party.substr(1)),
                     Value(rt::padRight(n == names.end() ? "" : n->second, 30).substr(0, 30)),
                     Value(q(x.out)), Value(q(x.back)), Value(q(x.out - x.back))},
                    ++id});
    if (!documents) continue;
    // The \x01 puts a document's key behind its party's own and before that of the next party, so
    // the keys rise in the order the rows are added. The balance stands in the party row only: 10
    // taken and 3 given back show 7 there and blanks here.
    for (const auto& [key, doc] : docs[party])
      rows.push_back({party + "\x01" + key,
                      {Value(" "), Value(std::string(8, ' ')),
                       Value(rt::padRight("  " + rt::trimRight(doc.kind) + " " +
                                              rt::trimAll(doc.nr) + "  " + doc.date.dtoc(),
                                          30)),
                       Value(doc.out ? q(doc.out) : blank), Value(doc.back ? q(doc.back) : blank),
                       Value(blank)},
                      ++id});
  }
  showList(s,
           "STAN ROZRACHUNKOW NA " + code + (documents ? " Z DOWODAMI" : "") + "  " +
               rt::trimRight(text(a, "NAZWA")),
           std::move(rows),
           {{"K", 1},
            {"Kontrah.", 8},
            {documents ? "Nazwa / dowod" : "Nazwa", 30},
            {rt::padLeft("Wydano", pic.size()), static_cast<int>(pic.size())},
            {rt::padLeft("Zwrocono", pic.size()), static_cast<int>(pic.size())},
            {rt::padLeft("Do zwrotu", pic.size()), static_cast<int>(pic.size())}});
  return true;
}

// Reads the table file from the top and keeps the records with the same INDEKS, whatever their
// MAG. Cells and headings are built under the same two flags, reserved and purchase, and have to
// stay in step.
bool GDZIE_TOWAR(Session& s) {
  using namespace items;
  WorkArea& a = area(s);
  if (!a.used() || a.eof()) return false;
  const std::string indeks = rt::padRight(text(a, "INDEKS"), 8);
  // Rows are keyed by MAG, so this value, handed to showList, opens the list on the warehouse the
  // operator came from.
  const std::string here = text(a, "MAG");
  const bool reserved = has(a, "REZERWA");
  // Purchase prices are for the eyes of those who may see margins.
  const bool purchase =
      PRAWA(s, 9) && (!s.vars().has("CENY_ZAKUPU") || s.vars().get("CENY_ZAKUPU").logic());
  const std::string pic = qtyPicture(s);
  const std::string price = "9999999.99";
  const int numbers = 3 + reserved + purchase;
  // The list is 78 columns wide: one goes to M, ten to each number and one to each gap between
  // columns. With five numbers the name gets 78 - 1 - 50 - 6 = 21; with four, 32 would remain and
  // the cap of 30 holds.
  const size_t name_w = static_cast<size_t>(std::min(30, 78 - 1 - 10 * numbers - (numbers + 1)));
  std::vector<rt::ui::MemorySource::Row> rows;
  WorkArea all(s.fs());
  rt::Status st = all.open(a.path());
  if (st.ok()) st = all.goTop();
  for (; st.ok() && !all.eof(); st = all.skip(1)) {
    if (!rt::exactEq(rt::padRight(text(all, "INDEKS"), 8), indeks)) continue;
    std::vector<Value> cells = {Value(text(all, "MAG")),
                                Value(rt::padRight(text(all, "NAZWA"), name_w).substr(0, name_w)),
                                Value(rt::transform(Value(num(all, "ILOSC")), pic))};
    if (reserved) cells.emplace_back(rt::transform(Value(num(all, "REZERWA")), pic));
    if (purchase) cells.emplace_back(rt::transform(Value(num(all, "CENA_PZ")), price));
    cells.emplace_back(rt::transform(Value(num(all, "CENA")), price));
    cells.emplace_back(rt::transform(Value(num(all, "CENA2")), price));
    rows.push_back({text(all, "MAG"), std::move(cells), all.recno()});
  }
  if (!st.ok()) {
    store::showMessage(s, st.message(), 3);
    return false;
  }
  std::vector<std::pair<std::string, int>> columns = {
      {"M", 1},
      {"Nazwa", static_cast<int>(name_w)},
      {rt::padLeft("Ilosc", pic.size()), static_cast<int>(pic.size())}};
  if (reserved)
    columns.push_back({rt::padLeft("Rezerwacja", pic.size()), static_cast<int>(pic.size())});
  if (purchase) columns.push_back({rt::padLeft("Cena zak.", price.size()), 10});
  columns.push_back({rt::padLeft("Cena netto", price.size()), 10});
  columns.push_back({rt::padLeft("Cena brut.", price.size()), 10});
  showList(s, "GDZIE JEST TOWAR " + rt::trimRight(indeks), std::move(rows), columns, here);
  return true;
}

}  // namespace master
