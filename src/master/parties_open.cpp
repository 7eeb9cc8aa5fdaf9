// The open settlement items of one party above the counterparty register
// (ZO_FA_N): its items of fa_N by date, as the matching screen lists them,
// with the totals of both sides and the balance.
#include <algorithm>
#include <vector>

#include "master/fields.h"
#include "master/parties.h"
#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
#include "rt/text/picture.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/session.h"
#include "store/catalogue.h"
#include "store/names.h"
#include "store/store_hooks.h"

namespace master {

namespace {

using rt::Status;
using rt::Value;
using rt::table::WorkArea;
namespace k = rt::term;

// The text members are already padded and cut to their column widths and the amounts already in
// PLN, so a row is built by plain concatenation.
struct OpenItem {
  uint32_t rec;
  rt::Date data, termin;
  std::string zap, rd_nrd, tresc, mag, spz;
  double wn, ma;
};

// The value in PLN of an amount of an item kept in a currency.
double pln(const WorkArea& a, double amount) {
  // A rate of zero or below means the amount is taken as it stands. With KURS 4.1234 an amount of
  // 100 gives 412.34.
  const double kurs = number(a, "KURS");
  return kurs > 0 ? shell::NEWROUND(amount * kurs, 2) : amount;
}

OpenItem item(const WorkArea& a) {
  OpenItem i;
  i.rec = a.recno();
  auto d = a.get("DATA");
  if (d.ok() && d->isDate()) i.data = d->date();
  auto t = a.get("TERMIN");
  if (t.ok() && t->isDate()) i.termin = t->date();
  i.zap = rt::padRight(text(a, "ZAP"), 1).substr(0, 1);
  // RD of three characters, the dash and NRD of eight make the twelve of the column: "FV " and "
  // 17" give "FV -      17".
  i.rd_nrd = rt::padRight(text(a, "RD") + "-" + text(a, "NRD"), 12).substr(0, 12);
  i.tresc = rt::padRight(text(a, "TRESC"), 17).substr(0, 17);
  i.mag = rt::padRight(text(a, "MAG"), 1).substr(0, 1);
  i.spz = rt::padRight(text(a, "SPZ"), 1).substr(0, 1);
  i.wn = pln(a, number(a, "OBWN"));
  i.ma = pln(a, number(a, "OBMA"));
  return i;
}

// The party's items from the open table on its order 2 (register letter +
// code), or read through the period's table; false when it cannot be read.
bool readItems(Session& s, const std::string& key, std::vector<OpenItem>& out) {
  WorkArea& f = s.areas().area(store::kFaNArea);
  auto mine = [&key](const WorkArea& a) {
    return rt::exactEq(text(a, "KTO") + rt::padRight(text(a, "ODB"), 8), key);
  };
  Status st;
  // Without a second order or a KTO field in the open table the seek is impossible, and the whole
  // table is read instead.
  if (f.used() && f.orderCount() >= 2 && has(f, "KTO")) {
    // Order and record are put back after the loop, also when reading failed, because the area is
    // shared with other code.
    const int order = f.order();
    const uint32_t at = f.recno();
    st = f.setOrder(2);
    if (st.ok()) st = f.seek(Value(key));
    // The order keeps a party's items together, so the first record with another key ends the
    // walk.
    for (; st.ok() && !f.eof() && mine(f); st = f.skip(1)) out.push_back(item(f));
    (void)f.setOrder(order);
    (void)f.goTo(at);
  } else {
    const std::string path = s.path(store::tablePath(s, "fa_n") + ".dbf");
    // No table at all means no items, which is a success; a table that fails to open gives the
    // message and false.
    if (!s.fs().exists(path)) return true;
    WorkArea scan(s.fs());
    st = scan.open(path);
    if (st.ok()) st = scan.goTop();
    for (; st.ok() && !scan.eof(); st = scan.skip(1))
      if (mine(scan)) out.push_back(item(scan));
  }
  if (!st.ok()) {
    store::showMessage(s, st.message(), 3);
    return false;
  }
  // Equal dates fall back to the record number, so both ways of reading list the items in the same
  // order.
  std::stable_sort(out.begin(), out.end(), [](const OpenItem& a, const OpenItem& b) {
    return a.data.dtos() != b.data.dtos() ? a.data.dtos() < b.data.dtos() : a.rec < b.rec;
  });
  return true;
}

}  // namespace

bool ZO_FA_N(Session& s, char kto, std::string_view odb) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  const k::Attr c = t.colors().standard;
  std::vector<OpenItem> items;
  sc.clear(0, 0, 11, 79, c);
  if (!readItems(s, std::string(1, kto) + rt::padRight(odb, 8), items)) return false;
  const bool dollar =
      shell::marker(s, shell::Marker::kDolar) || shell::marker(s, shell::Marker::kWalDbf);
  const std::string money = dollar ? "@Z 9999999.99" : "@Z 999 999.99";
  // The columns of the matching screen, its separators and its last page.
  const std::string bar = "\xB3";
  t.say(0, 0,
        " " + bar + "Data ks.  " + bar + "Rd -   Numer" + bar + "Tresc            " + bar + "M" +
            bar + "P" + bar + "Termin z  " + bar + "Naleznosci" + bar + "Zobowiazan",
        c);
  std::string rule(80, '\xC4'), foot(80, '\xC4');
  for (int col = 0; col < 80; ++col)
    if (sc.at(0, col).ch == 0xB3) {
      rule[static_cast<size_t>(col)] = '\xC5';
      foot[static_cast<size_t>(col)] = '\xC1';
    }
  t.say(1, 0, rule, c);
  t.say(10, 0, foot, c);
  constexpr size_t kRows = 8;
  const size_t first = items.size() > kRows ? items.size() - kRows : 0;
  auto date = [](const rt::Date& d) { return d.empty() ? std::string(10, ' ') : d.dtoc(); };
  for (size_t i = first; i < items.size(); ++i) {
    const OpenItem& x = items[i];
    t.say(2 + static_cast<int>(i - first), 0,
          x.zap + bar + date(x.data) + bar + x.rd_nrd + bar + x.tresc + bar + x.mag + bar + x.spz +
              bar + date(x.termin) + bar + rt::transform(Value(x.wn), money) + bar +
              rt::transform(Value(x.ma), money),
          c);
  }
  double wn = 0, ma = 0;
  for (const OpenItem& x : items) {
    wn += x.wn;
    ma += x.ma;
  }
  t.say(11, 59,
        rt::transform(Value(wn), "@Z 9999999.99") + bar + rt::transform(Value(ma), "@Z 9999999.99"),
        c);
  const double balance = shell::NEWROUND(wn - ma, 2);
  if (balance >= 0)
    t.say(12, 54, rt::transform(Value(balance), "@Z 999999999999.99"), c);
  else
    t.say(12, 65, rt::transform(Value(-balance), "@Z 999999999999.99"), c);
  return true;
}

}  // namespace master
