// Ctrl-F3 of the register (SZUKAJ_KOD13): a bar code looked for in the stock
// tables of the earlier months, newest first. An item found there can be
// brought into this month's register as a new item, or the register stands
// on it when this month has it already.
#include <algorithm>
#include <vector>

#include "master/items.h"
#include "master/items_internal.h"
#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/term/keys.h"
#include "rt/text/picture.h"
#include "rt/ui/form.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/textutil.h"
#include "store/edit.h"
#include "store/net.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace master {
namespace items {

namespace {

namespace k = rt::term;

// Earlier months are opened here and closed before the search returns.
constexpr int kScratchArea = 247;

struct Period {
  int order;       // yyyy * 100 + mm, to sort by
  std::string hh;  // "rr\mm"
};

int periodOrder(std::string_view rr, std::string_view mm) {
  const int y = std::atoi(std::string(rr).c_str()) + (rr.starts_with("9") ? 1900 : 2000);
  return y * 100 + std::atoi(std::string(mm).c_str());
}

bool twoDigits(std::string_view n) {
  return n.size() == 2 && std::isdigit(static_cast<unsigned char>(n[0])) &&
         std::isdigit(static_cast<unsigned char>(n[1]));
}

// The period directories before the company's month, newest first.
std::vector<Period> earlierPeriods(Session& s) {
  std::string bmr = text(s.areas().area(1), "BMR");
  if (bmr.size() < 5) {
    const std::string hh = rt::trimAll(s.vars()[shell::HH]);
    if (hh.size() >= 5) bmr = hh.substr(3, 2) + "." + hh.substr(0, 2);
  }
  std::vector<Period> out;
  if (bmr.size() < 5) return out;
  const int now = periodOrder(bmr.substr(3, 2), bmr.substr(0, 2));
  const std::string root = s.paths().root();
  auto years = s.fs().list(root);
  if (!years.ok()) return out;
  for (const rt::io::DirEntry& y : *years) {
    if (!y.is_dir || !twoDigits(y.name)) continue;
    auto months = s.fs().list(root + "/" + y.name);
    if (!months.ok()) continue;
    for (const rt::io::DirEntry& m : *months) {
      if (!m.is_dir || !twoDigits(m.name) || m.name < "01" || m.name > "13") continue;
      const int order = periodOrder(y.name, m.name);
      if (order < now) out.push_back({order, y.name + "\\" + m.name});
    }
  }
  std::sort(out.begin(), out.end(),
            [](const Period& a, const Period& b) { return a.order > b.order; });
  return out;
}

// The code as the scanner mode asks for it: the width of the table's field,
// digits unless the site's codes hold letters.
std::string askCode(Session& s) {
  WorkArea& a = area(s);
  k::Terminal& t = s.term();
  const int w = width(a, "KOD13");
  const bool zn = rt::beginsEq(s.vars()[shell::J_KOD13ZN], "T");
  k::Screen& sc = t.screen();
  const k::Region saved = sc.saveAll();
  sc.clear(10, 14, 12, 65, t.colors().standard);
  sc.box(10, 14, 12, 65, k::kBoxDouble, t.colors().standard);
  sc.put(10, 16, pl(" Szukanie kodu we wcześniejszych miesiącach "), t.colors().standard);
  Value code(std::string(static_cast<size_t>(w), ' '));
  rt::ui::Form f(t);
  f.sayGet(11, 16, "Kod kreskowy :", code,
           (w > 30 ? "@S30 " : "") + std::string(static_cast<size_t>(w), zn ? '!' : '9'));
  (void)f.read();
  sc.restore(saved);
  if (f.abandoned()) return "";
  return normaliseScan(s, code.text());
}

struct Found {
  Period period;
  std::vector<std::pair<std::string, Value>> fields;  // the old record, field by field
  std::string mag, indeks, nazwa;
  double cena = 0, cena2 = 0;
};

bool sameCode(Session& s, const WorkArea& a, const std::string& code) {
  const std::string c = rt::trimAll(text(a, "KOD13"));
  return !c.empty() && (c == code || normaliseScan(s, c) == code);
}

// Looks in one month's stock table. A table that cannot be opened or read
// is named to the operator; the search then goes on in the month before.
bool searchPeriod(Session& s, const Period& p, const std::string& code, Found* found) {
  const std::string file = p.hh + "\\as";
  if (!s.fs().exists(s.path(file + ".dbf"))) {
    store::showMessage(s, "Brak pliku " + file + ".dbf", 2);
    return false;
  }
  const int before = s.areas().selected();
  (void)s.areas().select(kScratchArea);
  rt::Status why;
  bool hit = false;
  if (!store::NET_USE(s, file, "as_old", false, 1, &why)) {
    store::showMessage(s, pl("Nie mogę otworzyć ") + file + ".dbf: " + why.message(), 3);
  } else {
    WorkArea& old = s.areas().area(kScratchArea);
    rt::Status st = old.goTop();
    for (; st.ok() && !old.eof(); st = old.skip(1)) {
      if (!sameCode(s, old, code)) continue;
      found->period = p;
      for (int i = 0; i < old.fieldCount(); ++i) {
        auto v = old.get(i);
        if (v.ok()) found->fields.emplace_back(old.field(i).name, *v);
      }
      found->mag = text(old, "MAG");
      found->indeks = text(old, "INDEKS");
      found->nazwa = text(old, "NAZWA");
      found->cena = num(old, "CENA");
      found->cena2 = num(old, "CENA2");
      hit = true;
      break;
    }
    if (!st.ok()) store::showMessage(s, pl("Błąd pliku ") + file + ".dbf: " + st.message(), 3);
    store::closeLogged(s, old);
  }
  (void)s.areas().select(before);
  return hit;
}

void showFound(Session& s, const Found& f) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  const k::Attr a = t.colors().standard;
  sc.clear(3, 9, 8, 70, a);
  sc.box(3, 9, 8, 70, k::kBoxDouble, a);
  const std::string hh = f.period.hh;
  sc.put(3, 11,
         " ZNALAZLEM W " + rt::trimAll(shell::MIESIAC(hh.substr(3, 2), hh.substr(0, 2))) + " (" +
             hh + ") ",
         t.colors().enhanced);
  sc.put(4, 11, "Magazyn : " + f.mag + "    Indeks : " + f.indeks, a);
  sc.put(5, 11, "Nazwa   : " + f.nazwa, a);
  sc.put(6, 11,
         "Cena netto : " + rt::transform(Value(f.cena), "99 999 999.99") +
             "   brutto : " + rt::transform(Value(f.cena2), "99 999 999.99"),
         a);
}

// A value of an old field as this month's field holds it; false when it
// does not fit (a narrower number field), so nothing half-copied is stored.
bool fitted(const rt::table::FieldDef& to, Value& v) {
  if (v.isText() && to.type == rt::Type::kChar) {
    v = Value(
        rt::padRight(v.text(), static_cast<size_t>(to.len)).substr(0, static_cast<size_t>(to.len)));
    return true;
  }
  if (v.isNum() && to.type == rt::Type::kNum) {
    const std::string shown = rt::strNum(v.num(), to.len, to.dec);
    return shown.find('*') == std::string::npos;
  }
  return true;
}

// The old record appended to this month's table as a new item: every field
// it has, but none of its stock, today's creation date and the rate as the
// form checks it.
bool bringIn(Session& s, const Found& f) {
  WorkArea& a = area(s);
  if (!PRAWA(s, 7) && !PRAWA(s, 8)) {
    store::showMessage(s, "NIE MASZ PRAWA", 2);
    return false;
  }
  const std::string mine = rt::trimAll(s.vars()[shell::M_NR_MAG]);
  if (!mine.empty() && (f.mag.size() != 1 || mine.find(f.mag[0]) == std::string::npos)) {
    store::showMessage(s, "To nie jest twoj magazyn", 2);
    return false;
  }
  if (f.mag == " " || f.mag == "0" || rt::trimAll(f.indeks).empty() ||
      rt::trimAll(f.nazwa).empty()) {
    store::showMessage(s, pl("Kartoteka bez magazynu, indeksu lub nazwy - nie dopisałem"), 3);
    return false;
  }
  static constexpr const char* kStock[] = {"ILOSC",    "N_BO_I", "N_BO_W",  "N_P_I",    "N_R_I",
                                           "B_BO_I",   "B_BO_W", "B_P_I",   "B_P_W",    "B_R_I",
                                           "B_R_I_SD", "B_R_W",  "REZERWA", "REZERWA0", "REZERWA9"};
  const int wv = width(a, "PODATEK0");
  std::vector<std::pair<int, Value>> values;
  for (const auto& field : f.fields) {
    const std::string& name = field.first;
    const int i = a.fieldIndex(name);
    if (i < 0 || a.field(i).type != field.second.type()) continue;
    Value v = field.second;
    if (std::find(std::begin(kStock), std::end(kStock), name) != std::end(kStock)) {
      v = Value(0.0);
    } else if (name == "DATA_INI") {
      v = Value(s.today());
    } else if (name == "INDEKS") {
      v = Value(rt::trimLeft(v.text()));
    } else if (name == "PODATEK0") {
      std::string rate = checkVat(s, v.text(), wv);
      if (rate.empty())
        rate = rt::padLeft(rt::trimAll(s.vars()[shell::J_VAT]), static_cast<size_t>(wv));
      v = Value(rate);
    }
    if (!fitted(a.field(i), v)) {
      store::showMessage(s, pl("Pole ") + name + pl(" nie mieści się w kartotece - nie dopisałem"),
                         3);
      return false;
    }
    values.emplace_back(i, std::move(v));
  }
  (void)s.areas().select(kAsArea);
  store::Edit e(s, 15);
  auto& p = e.append(a);
  for (const auto& [i, v] : values) p.set(a.field(i).name, v);
  if (const rt::Status st = e.write(); !st.ok()) {
    store::showEditFailure(s, st);
    return false;
  }
  // Another station may have added the same key meanwhile.
  if (withdrawnAsDouble(s, f.mag, text(a, "INDEKS"), p.recno())) return false;
  (void)a.goTo(p.recno());
  return true;
}

}  // namespace
}  // namespace items

bool SZUKAJ_KOD13(Session& s) {
  using namespace items;
  WorkArea& a = area(s);
  const int before = s.areas().selected();
  if (!a.used() || !has(a, "KOD13")) {
    store::showMessage(s, "Kartoteka nie ma kodow kreskowych", 2);
    return false;
  }
  const std::string code = askCode(s);
  if (code.empty()) return false;
  k::Screen& sc = s.term().screen();
  const k::Region saved = sc.saveAll();
  Found found;
  bool hit = false;
  for (const Period& p : earlierPeriods(s)) {
    store::showMessage(s, "Szukam w " + p.hh, -1);
    if ((hit = searchPeriod(s, p, code, &found))) break;
  }
  sc.restore(saved);
  (void)s.areas().select(before);
  if (!hit) {
    store::showMessage(s, pl("NIE ZNALAZŁEM"), 2);
    return false;
  }
  showFound(s, found);
  const uint32_t here = findKey(s, found.mag, found.indeks);
  bool done = false;
  if (here) {
    if (shell::OKNO(s, "Jest w biezacym miesiacu - ustawic sie na niej ?", "T")) {
      (void)a.goTo(here);
      done = true;
    }
  } else if (pastPeriod(s)) {
    (void)s.term().inkey(0);
  } else if (shell::OKNO(s, "Dopisac kartoteke do biezacego miesiaca ?", "T")) {
    done = bringIn(s, found);
  }
  sc.restore(saved);
  (void)s.areas().select(before);
  return done;
}

}  // namespace master
