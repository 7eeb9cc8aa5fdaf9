/*
 * Loads a stored document's header and lines into the station's working table, and for a
 * correction also takes the stored document back out of the books. Control runs through
 * Loading::run: lock, read header, lines and settlement items, check the operator's rights, fill
 * the table, plan what each item gets back, then write it as one edit. The steps share the
 * object's state, so their order matters: the plan needs the lines read, and the undoing needs the
 * working table's record numbers. Viewing stops after the table is filled, and a correction of an
 * order kind just revalues the lines already there.
 */
#include "documents/correction.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include "documents/correction_journal.h"
#include "documents/correction_lock.h"
#include "documents/ile_wplaca.h"
#include "documents/line_rules.h"
#include "documents/loop.h"
#include "documents/post.h"
#include "documents/post_journal.h"
#include "documents/pricing.h"
#include "documents/pricing_session.h"
#include "documents/purchase_price.h"
#include "documents/stock_effect.h"
#include "master/operators.h"
#include "master/parties.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/term/screen.h"
#include "rt/text/codepage.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

using rt::Value;
using rt::table::WorkArea;

namespace {

using Fields = std::map<std::string, Value, std::less<>>;

void say(shell::Session& s, std::string_view text, double seconds = 1) {
  store::showMessage(s, text, seconds);
}

// A field that is absent or not numeric counts as 0, so a caller can't tell a missing field from a
// stored zero.
double num(const Fields& f, std::string_view n) {
  auto it = f.find(n);
  return it == f.end() || !it->second.isNum() ? 0 : it->second.num();
}
// The text comes back with its padding; callers trim it where blanks must count as empty.
std::string txt(const Fields& f, std::string_view n) {
  auto it = f.find(n);
  return it == f.end() || !it->second.isText() ? std::string() : it->second.text();
}

// Builds the nine-character key of the item register: one character of warehouse and eight of
// index, padded or cut to fit. Warehouse "1" with index "A" gives "1A" followed by seven blanks.
std::string itemKey(std::string_view mag, std::string_view indeks) {
  return rt::padRight(mag, 1).substr(0, 1) + rt::padRight(indeks, 8).substr(0, 8);
}

// The type is padded on the right to three characters and the number on the left to eight, so "FV"
// and "12" give "FV", seven blanks and "12". liveOf compares this text with RD and NRD joined, so
// the padding has to match the stored fields exactly.
std::string docKey(const Document& d) {
  return rt::padRight(d.h.M_RD, 3).substr(0, 3) + rt::padLeft(rt::trimAll(d.h.M_NRD), 8);
}

std::string timeText(shell::Session& s) {
  const std::time_t now = s.clock().now();
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// The first letter of KTO picks the register, with an empty KTO read as 'O'. A letter without a
// register falls back to kZoArea.
int partyAreaNo(const Kind& k) {
  const master::PartyRegister* r = master::partyRegisterOf(k.KTO.empty() ? 'O' : k.KTO[0]);
  return r ? r->area : store::kZoArea;
}
WorkArea& partyArea(shell::Session& s, const Kind& k) { return s.areas().area(partyAreaNo(k)); }

// Copies the current record by field name, so later steps can use it after the work area has moved
// on. The first field that can't be read fails the whole record.
rt::Result<Fields> readRecord(WorkArea& a) {
  Fields f;
  for (int i = 0; i < a.fieldCount(); ++i) {
    auto v = a.get(i);
    if (!v.ok()) return v.status();
    f[a.field(i).name] = *v;
  }
  return f;
}

// The live records of a key on order 1 (the key leads the index).
rt::Result<std::vector<uint32_t>> liveOf(WorkArea& a, const std::string& key) {
  std::vector<uint32_t> out;
  // A table that isn't open gives an empty list, not an error.
  if (!a.used()) return out;
  RT_TRY(a.setOrder(1));
  RT_TRY(a.seek(Value(key)));
  while (!a.eof()) {
    auto rd = a.get("RD");
    auto nrd = a.get("NRD");
    if (!rd.ok() || !nrd.ok()) return rd.ok() ? nrd.status() : rd.status();
    // Records of one key stand together in the index, so the first other key ends the scan. The
    // same test gives an empty list when the seek stops on a record of another key.
    if (rd->text() + nrd->text() != key) break;
    if (!a.deleted()) out.push_back(a.recno());
    RT_TRY(a.skip(1));
  }
  return out;
}

// What undoing one line does to one item, in the order of the lines.
struct Effect {
  // A receipt gives up quantity and may change the average price, an issue gives quantity back,
  // and a target is the receiving side of a transfer, which loses quantity with its price left
  // alone.
  enum Kind { kReceipt, kIssue, kTarget } kind;
  double q = 0;
  double price = 0;      // the price the receipt was averaged at (PLN)
  bool reserve = false;  // the issue's line holds its quantity again
  bool sale = false;
};

// Gathers the effects of all lines on one item, so that an item on several lines is still one part
// of the edit and is computed once.
struct ItemUndo {
  uint32_t recno = 0;  // 0: created from the line
  Fields created;
  std::vector<Effect> effects;
};

// Filled in stages: readStored sets the record number and fields, fillWorkingTable sets dd_recno,
// planStock sets held, and undo uses all of them.
struct StoredLine {
  uint32_t recno = 0;
  Fields f;
  uint32_t dd_recno = 0;
  double held = 0;  // what the line holds reserved once undone
};

// A correction's refusals, in their order; true lets it go on.
bool mayCorrectStored(shell::Session& s, const Document& d, const Fields& head, bool settled) {
  const Kind& k = d.kind;
  const std::string remarks = txt(head, "ODBIORCA");
  if (!remarks.empty() && remarks[0] == '\x05') {
    const std::string m = std::string(1, '\x05') + " - poprawe wybij sobie z glowy";
    say(s, m, 2);
    say(s, m, 2);
    return false;
  }
  const std::string spz = rt::padRight(d.h.M_SPZ, 1).substr(0, 1);
  // Here settled means that readStored found settlement items to undo. Without them, and with a
  // payment code other than B or G, the operator needs operator number "0" or right 1, and must
  // then also pass HASLO_AWARYJNE.
  if (spz != "B" && spz != "G" && !settled) {
    say(s, "Poprawiasz dowod rozliczony !!", 2);
    say(s, "Poprawiasz dowod rozliczony !!", 2);
    const std::string op = rt::trimAll(s.vars()[shell::M_NR]);
    if (op == "0" || master::PRAWA(s, 1)) {
      if (!master::HASLO_AWARYJNE(s)) return false;
    } else {
      say(s, rt::fromUtf8("Musisz miec większe prawa"), 2);
      return false;
    }
  }
  // The limit is inclusive: a purchase dated the 1st still counts as young on the 15th and no
  // longer on the 16th. Being young lifts the bar of right 4 but not that of right 7, which blocks
  // sales and purchases of whatever age.
  const bool young_purchase = k.purchase() && s.today() - d.h.M_DATA <= 14;
  if ((master::PRAWA1(s, 4) && !young_purchase) ||
      (master::PRAWA1(s, 7) && (k.sale() || k.purchase()))) {
    say(s, "NIE MASZ PRAWA POPRAWIAC", 2);
    return false;
  }
  return true;
}

// Serves one load: the lists start empty and are filled as run goes along, so a second run on the
// same object would add to them.
class Loading {
 public:
  Loading(shell::Session& s, Document& d, double wait)
      : s_(s), d_(d), correct_(d.mode == Mode::kCorrect), wait_(wait) {}
  rt::Result<bool> run();

 private:
  rt::Result<bool> revalueOrder();
  void takeHeader(const Fields& h);
  rt::Status readStored();
  rt::Status fillWorkingTable();
  rt::Status planStock();
  rt::Result<bool> undo();

  shell::Session& s_;
  Document& d_;
  bool correct_;
  double wait_;
  uint32_t header_ = 0;
  Fields head_;
  std::vector<StoredLine> lines_;
  std::vector<uint32_t> entries_;  // the settlement items undone
  // planStock holds pointers to entries while it adds others, which a std::map allows because its
  // elements don't move.
  std::map<std::string, ItemUndo> items_;
  // Keys in the order the lines first name them. The map sorts by key, so the edit's parts take
  // their order from here.
  std::vector<std::string> item_order_;
  // Keys already reported, so an item missing from the register is announced once here even when
  // several lines carry it.
  std::set<std::string> missing_told_;
};

// Recomputes net, tax and gross from quantity and price, rounding net before the tax is taken from
// it. For example 3 at 12.50 gives 37.50, a rate of 23 gives 8.63, and the gross is 46.13. With NB
// equal to "B" the lines keep the values they have.
rt::Result<bool> Loading::revalueOrder() {
  WorkArea& dd = lines(s_);
  if (d_.kind.NB == "B") return true;
  for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
    RT_TRY(dd.goTo(r));
    if (dd.deleted()) continue;
    const double w = shell::NEWROUND(rt::table::number(dd, store::field("dd", "ILOSC")) *
                                         rt::table::number(dd, store::field("dd", "CENA")),
                                     2);
    const double rate = vatRate(rt::table::text(dd, "PODATEK0"));
    const double v = shell::NEWROUND(w * rate / 100, 2);
    RT_TRY(store::putFields(
        dd, {{"WARTOSC", Value(w)}, {"PODATEK", Value(v)}, {"BRUTTO", Value(w + v)}}));
  }
  RT_TRY(dd.goTop());
  return true;
}

void Loading::takeHeader(const Fields& h) {
  shell::Vars& v = s_.vars();
  // Copies a field when the stored record has it and the session knows the variable; otherwise the
  // variable keeps its former value.
  auto var = [&](const char* name, const char* field) {
    auto it = h.find(field);
    if (it != h.end() && v.has(name)) v.assign(name, it->second);
  };
  var("M_DATA_WYD", "DATA_WYD");
  var("M_AUTO", "AUTO");
  var("M_JEZYK", "JEZYK");
  var("M_RESZTA", "RESZTA");
  var("M_RESZTA_P", "RESZTA_P");
  var("M_WAGA", "WAGA");
  for (const char* b : {"B100", "B50", "B20", "B10", "B05"})
    var((std::string("M_") + b).c_str(), b);
  if ((h.count("X_OPA1") || h.count("X_OPA2")) && v.has("M_OPAK"))
    v.assign("M_OPAK", Value(num(h, "X_OPA1") + num(h, "X_OPA2")));
  if (h.count("DATA_FA")) d_.h.M_DATA_FA = h.at("DATA_FA").date();
  if (h.count("KOMU")) d_.h.M_KOMU = rt::trimRight(txt(h, "KOMU"));
  const std::string waluta = rt::trimAll(txt(h, "WALUTA"));
  // PLN and a blank currency are treated alike: M_WALUTA becomes empty. planStock relies on that
  // when it decides whether a purchase price needs converting.
  const bool none = waluta.empty() || rt::exactEq(waluta, "PLN");
  d_.h.M_WALUTA = none ? std::string() : waluta;
  v.assign("M_WALUTA_X", Value(std::string(none ? " " : "X")));
  d_.h.M_KURS = num(h, "KURS");
  d_.h.M_KURS_1 = num(h, "KURS_1");
  d_.h.M_DOLAR = num(h, "DOLAR");
}

// Reads without changing anything, so a refusal after it leaves the books as they were. The header
// is looked up first, and its absence is reported as NotFound, which run turns into its own
// message.
rt::Status Loading::readStored() {
  WorkArea& dowod = s_.areas().area(store::kDowodArea);
  auto heads = liveOf(dowod, docKey(d_));
  if (!heads.ok()) return heads.status();
  if (heads->empty()) return rt::Status::NotFound("dowod " + rt::trimAll(docKey(d_)));
  // If several live headers carry the key, the first in index order is the one loaded.
  header_ = heads->front();
  RT_TRY(dowod.goTo(header_));
  auto h = readRecord(dowod);
  if (!h.ok()) return h.status();
  head_ = std::move(*h);
  WorkArea& dow = s_.areas().area(store::kDowArea);
  auto recs = liveOf(dow, docKey(d_));
  if (!recs.ok()) return recs.status();
  for (uint32_t r : *recs) {
    RT_TRY(dow.goTo(r));
    auto f = readRecord(dow);
    if (!f.ok()) return f.status();
    lines_.push_back({r, std::move(*f)});
  }
  // Viewing undoes nothing, so it has no use for the settlement items.
  if (!correct_) return rt::Status::Ok();
  // The settlement items of the document's own month (an advance of
  // another month keeps its own), and not the "0" ones of the cash desk.
  WorkArea& fa = s_.areas().area(store::kFaNArea);
  auto items = liveOf(fa, docKey(d_));
  if (!items.ok()) return items.status();
  for (uint32_t r : *items) {
    RT_TRY(fa.goTo(r));
    const rt::Date when = store::get(fa, store::fa_n::DATA);
    if (when.month() != d_.h.M_DATA.month() || when.year() != d_.h.M_DATA.year()) continue;
    if (rt::trimRight(store::get(fa, store::fa_n::MAG)) == "0") continue;
    entries_.push_back(r);
  }
  return rt::Status::Ok();
}

// The stored lines into the working table, as line entry would have them.
rt::Status Loading::fillWorkingTable() {
  WorkArea& dd = lines(s_);
  WorkArea& as = s_.areas().area(store::kAsArea);
  const Kind& k = d_.kind;
  const bool rabat_gr = shell::marker(s_, shell::Marker::kRabatGr);
  const bool rabat_as_n = rt::beginsEq(s_.vars()[shell::J_RABAT_AS], "N");
  int n = 0;
  for (StoredLine& l : lines_) {
    const std::string key = itemKey(txt(l.f, "MAG"), txt(l.f, "INDEKS"));
    RT_TRY(as.setOrder(1));
    RT_TRY(as.seek(Value(key)));
    Fields item;
    if (as.found()) {
      auto f = readRecord(as);
      if (!f.ok()) return f.status();
      item = std::move(*f);
    } else if (!missing_told_.count(key)) {
      // The line is still loaded; it merely lacks the fields that come from the register.
      missing_told_.insert(key);
      s_.term().bell();
      s_.term().bell();
      say(s_, "BRAK ASORTYMENTU W KATALOGU !", 2);
      say(s_, "BEDA PROBLEMY !", 2);
    }
    RT_TRY(dd.appendBlank());
    // undo later writes the reservation to this very record, so the table must not be emptied or
    // packed in between.
    l.dd_recno = dd.recno();
    Fields out;
    for (int i = 0; i < dd.fieldCount(); ++i) {
      const std::string& name = dd.field(i).name;
      auto it = l.f.find(name);
      // Fields are matched by name; one that the stored line lacks isn't set from it.
      if (it != l.f.end()) out[name] = it->second;
    }
    out["ODB"] = Value(rt::padRight(d_.h.M_ODB, 8));
    // Lines are numbered afresh from 1 in the order they were read, whatever number was stored.
    out["LP"] = Value(lineNumber(++n));
    // Starts at zero because nothing is reserved yet. undo sets the held quantity in the same edit
    // that raises the item's REZERWA0, so the two change together.
    out["REZ_ILOSC"] = Value(0.0);
    const double wartosc = num(l.f, "WARTOSC"), podatek = num(l.f, "PODATEK");
    const bool gross_sale = k.sale() && txt(l.f, "NB") == "B";
    // For a gross sale line or a combined kind WARTOSC already includes the tax, and adding
    // PODATEK would count it twice.
    out["BRUTTO"] = Value(gross_sale || k.combined() ? wartosc : wartosc + podatek);
    const double cena = num(l.f, "CENA");
    // A line without its own CENA_N takes the sale price for it, which leaves no discount to work
    // out below and keeps zero out of the divisor.
    const double cena_n = num(l.f, "CENA_N") != 0 ? num(l.f, "CENA_N") : cena;
    out["CENA_N"] = Value(cena_n);
    if (k.sale() && cena < cena_n && !rabat_gr) {
      const bool fine = rabat_as_n && (k.sale() || k.is("WZ"));
      // The discount is worked back from the two prices. With 10.00 before and 8.46 after, the
      // fine form gives 15.4 and the other 15.
      const double u = fine ? shell::NEWROUND((cena_n - cena) / (cena_n + 0.00001) * 100, 1)
                            : shell::NEWROUND((cena_n - cena) / cena_n * 100, 0);
      // A discount outside these bounds is stored as 0.
      out["UPUST0"] = Value(u > -9.9 && u < 99.9 ? u : 0.0);
    }
    if (!item.empty()) {
      for (const char* f : {"KOD_CN", "PRODUCENT"})
        if (item.count(f)) out[f] = item[f];
      if (item.count("WAGA") && dd.fieldIndex("ATRYBUT") >= 0)
        out["ATRYBUT"] = Value(rt::strNum(num(item, "WAGA"), 8, 3));
    }
    for (const auto& [name, v] : out)
      if (dd.fieldIndex(name) >= 0) RT_TRY(dd.put(name, v));
    RT_TRY(dd.commit());
  }
  return rt::Status::Ok();
}

// Turns the stored lines into effects per item and writes nothing. The quantities are applied
// later by undoneItem, to the values found when the edit runs.
rt::Status Loading::planStock() {
  WorkArea& as = s_.areas().area(store::kAsArea);
  const Kind& k = d_.kind;
  const bool fvzmieni = !rt::beginsEq(s_.vars()[shell::J_FVZMIENI], "N");
  const bool sale_side = k.group() == "RS" || k.group() == "KS";
  // A purchase in foreign currency has its price converted, since the average is kept in PLN:
  // 10.00 at a rate of 4.20 is backed out as 42.00. Otherwise the factor is 1.
  const double rate = k.purchase() && d_.h.M_KURS > 0 && d_.h.M_KURS != 1 && !d_.h.M_WALUTA.empty()
                          ? d_.h.M_KURS
                          : 1;
  // Returns the item's entry, making it on first use. It moves the item area when it has to look
  // the item up, so callers seek again before they read from that area.
  auto itemFor = [&](const std::string& key, const Fields& line) -> rt::Result<ItemUndo*> {
    auto it = items_.find(key);
    if (it != items_.end()) return &it->second;
    RT_TRY(as.setOrder(1));
    RT_TRY(as.seek(Value(key)));
    ItemUndo u;
    if (as.found()) {
      u.recno = as.recno();
    } else {
      // The record to be created takes its description and prices from the first line naming the
      // item; quantities come from the effects.
      for (const char* f : {"MAG", "INDEKS", "NAZWA", "JM", "PKWIU", "PODATEK0", "KOD13"})
        if (line.count(f)) u.created[f] = line.at(f);
      u.created["MAG"] = Value(key.substr(0, 1));
      u.created["CENA0"] = Value(num(line, "CENA0"));
      u.created["CENA"] = Value(num(line, "CENA"));
    }
    item_order_.push_back(key);
    return &items_.emplace(key, std::move(u)).first->second;
  };
  for (StoredLine& l : lines_) {
    const double q = num(l.f, "ILOSC");
    const std::string key = itemKey(txt(l.f, "MAG"), txt(l.f, "INDEKS"));
    // An item gone from the register comes back from the line, so that
    // the document can be edited and stored again.
    RT_TRY(as.setOrder(1));
    RT_TRY(as.seek(Value(key)));
    if (!as.found()) {
      auto u = itemFor(key, l.f);
      // Registering the item here matters even when the line has no stock effect, because the
      // branches below may skip it and it would then not be created.
      if (!u.ok()) return u.status();
    }
    if (receiptFamily(k)) {
      auto u = itemFor(key, l.f);
      if (!u.ok()) return u.status();
      const double p = k.S_Z == "X" ? num(l.f, "CENA0") : num(l.f, "CENA") * rate;
      (*u)->effects.push_back({Effect::kReceipt, q, p});
      continue;
    }
    if (!issueFamily(k)) continue;
    std::string sub;
    if (as.setOrder(1).ok() && as.seek(Value(key)).ok() && as.found())
      sub = rt::trimAll(store::get(as, store::as::PODGRUPA));
    const bool service = sub == "W" || sub == "U";
    // Sale-side documents leave stock alone when J_FVZMIENI begins with "N", and for items of
    // subgroup W or U in any case, so there is nothing to give back.
    if (sale_side && (!fvzmieni || service)) continue;
    auto u = itemFor(key, l.f);
    if (!u.ok()) return u.status();
    Effect e{Effect::kIssue, q};
    // The returned goods are reserved for the line now in entry. A zero or negative quantity
    // reserves nothing.
    e.reserve = (k.R_P == "R" || k.R_P == "M") && !k.is("ZAM") && q > 0;
    e.sale = k.sale();
    // The same quantity goes to the line and to the item's effect, so REZ_ILOSC and REZERWA0
    // agree.
    if (e.reserve) l.held = q;
    (*u)->effects.push_back(e);
    if (k.transfer() && kTransferReceivesInTarget) {
      const std::string odb = txt(l.f, "ODB");
      // The receiving warehouse is the first character of ODB, with the same index: the transfer
      // touches two item records.
      const std::string target = itemKey(odb.empty() ? " " : odb.substr(0, 1), txt(l.f, "INDEKS"));
      RT_TRY(as.setOrder(1));
      RT_TRY(as.seek(Value(target)));
      if (!as.found()) {
        s_.term().bell();
        s_.term().bell();
        say(s_, "BRAK ASORTYMENTU W KATALOGU !", 2);
        say(s_, "BEDA PROBLEMY !", 2);
        // Only the receiving side is left out; the issue from the source warehouse is already
        // planned above.
        continue;
      }
      auto t = itemFor(target, l.f);
      if (!t.ok()) return t.status();
      (*t)->effects.push_back({Effect::kTarget, q});
    }
  }
  return rt::Status::Ok();
}

// The stock fields of an item after its lines are undone, from what is
// stored under its lock.
Fields undoneItem(const store::EditFields& f, const ItemUndo& u, bool book_prices) {
  double ilosc = f.num("ILOSC"), bpi = f.num("B_P_I"), bri = f.num("B_R_I"),
         brisd = f.num("B_R_I_SD"), rez = f.num("REZERWA0"), cena0 = f.num("CENA0");
  // Effects run in line order on running totals, so each one sees what the earlier ones left.
  // Undoing a reserved sale of 3 on a stock of 47 with B_R_I at 3 gives 50, 0 and 3 more in
  // REZERWA0.
  for (const Effect& e : u.effects) {
    switch (e.kind) {
      case Effect::kReceipt: {
        // The price has to be worked out before the quantity goes down, because the average covers
        // the stock with this receipt still in it. With book_prices set, CENA0 stays as stored.
        if (!book_prices) {
          AverageInput in;
          in.s = ilosc;
          in.c0 = cena0;
          in.q = e.q;
          in.p = e.price;
          cena0 = purchasePriceWithout(in);
        }
        ilosc -= e.q;
        bpi -= e.q;
        break;
      }
      case Effect::kIssue:
        ilosc += e.q;
        bri -= e.q;
        if (e.sale) brisd -= e.q;
        if (e.reserve) rez += e.q;
        break;
      case Effect::kTarget:
        ilosc -= e.q;
        bpi -= e.q;
        break;
    }
  }
  return {{"ILOSC", Value(ilosc)},    {"B_P_I", Value(bpi)},    {"B_R_I", Value(bri)},
          {"B_R_I_SD", Value(brisd)}, {"REZERWA0", Value(rez)}, {"CENA0", Value(cena0)}};
}

// Collects every change in one edit, journals it and writes it. False means the operator has been
// told and the correction didn't start; an error status comes from the preparing steps.
rt::Result<bool> Loading::undo() {
  const Kind& k = d_.kind;
  WorkArea& dd = lines(s_);
  WorkArea& as = s_.areas().area(store::kAsArea);
  WorkArea& dow = s_.areas().area(store::kDowArea);
  WorkArea& dowod = s_.areas().area(store::kDowodArea);
  WorkArea& fa = s_.areas().area(store::kFaNArea);
  WorkArea& party = partyArea(s_, k);
  const bool book_prices = rt::beginsEq(s_.vars()[shell::J_ODCH], "T");
  const std::string key = docKey(d_);

  // Stays 0 when the document has no party or the register doesn't hold it, and the turnover part
  // is then left out.
  uint32_t party_recno = 0;
  if (party.used() && !rt::trimAll(d_.h.M_ODB).empty()) {
    RT_TRY(party.setOrder(1));
    RT_TRY(party.seek(Value(rt::padRight(d_.h.M_ODB, 8))));
    if (party.found()) party_recno = party.recno();
  }

  store::Edit e(s_, wait_);
  // For the journal: which fields of a part count (added to what another
  // station left), with this step's delta.
  std::vector<std::map<std::string, double>> deltas;
  struct Role {
    char what;  // 'R' removed, 'A' appended, 'U' updated
    int area;
  };
  std::vector<Role> roles;
  // Every part must be added through this helper: deltas and roles are matched to the edit's parts
  // by position, and a part added directly would shift all that follow.
  auto add = [&](store::Edit::Part& p, char what, int area) -> store::Edit::Part& {
    deltas.emplace_back();
    roles.push_back({what, area});
    return p;
  };
  const int party_area = partyAreaNo(k);
  for (const std::string& ik : item_order_) {
    const ItemUndo& u = items_[ik];
    if (u.recno == 0) continue;
    // The position is kept rather than a reference, because deltas grows with each later part and
    // may move its elements.
    const size_t at = deltas.size();
    add(e.record(as, u.recno), 'U', store::kAsArea).derive([&, at, ik](store::EditFields& f) {
      const Fields after = undoneItem(f, items_[ik], book_prices);
      for (const auto& [name, v] : after) {
        // Fields whose stored form wouldn't change are left out of the write and of the journal.
        if (store::sameStored(f.get(name), v)) continue;
        f.set(name, v);
        // Quantities are noted as differences, so 47 becoming 50 is recorded as 3. CENA0 isn't a
        // sum and is journalled as a plain new value.
        if (name != "CENA0") deltas[at][name] = v.num() - f.stored(name).num();
      }
    });
  }
  // The settlement items are prepared before the party, whose turnover
  // goes down by what they hold under their locks.
  double obwn = 0, obma = 0;
  for (uint32_t r : entries_) {
    // The record was listed before it was locked, so its key is checked again in the edit; if it
    // now belongs to another document the edit fails.
    add(e.record(fa, r), 'R', store::kFaNArea)
        .check([key](store::EditFields& f) {
          return f.text("RD") + f.text("NRD") == key
                     ? rt::Status::Ok()
                     : rt::Status::NotFound("fa_n: " + rt::trimAll(key) + " zmieniony");
        })
        .derive([&](store::EditFields& f) {
          const double kurs = f.num("KURS");
          // Turnover is kept in PLN, so an item with a rate is converted and rounded on its own
          // before it is summed: 100.00 at 4.20 takes off 420.00. A rate of 0 means the amount is
          // used as it stands.
          auto inPln = [kurs](double x) { return kurs > 0 ? shell::NEWROUND(x * kurs, 2) : x; };
          obwn += inPln(f.num("OBWN"));
          obma += inPln(f.num("OBMA"));
        })
        .remove();
  }
  if (party_recno != 0) {
    const size_t at = deltas.size();
    add(e.record(party, party_recno), 'U', party_area).derive([&, at](store::EditFields& f) {
      if (obwn != 0) {
        f.set("OBWN", Value(stored(f.num("OBWN") - obwn, 2)));
        deltas[at]["OBWN"] = -obwn;
      }
      if (obma != 0) {
        f.set("OBMA", Value(stored(f.num("OBMA") - obma, 2)));
        deltas[at]["OBMA"] = -obma;
      }
      // The register keeps what the document knew of the party where it
      // has nothing of its own.
      for (const char* name :
           {"NODB", "REGON", "NIP_KRAJ", "NODB1", "NODB2", "KODB", "MODB", "UODB"}) {
        if (!f.has(name) || !head_.count(name)) continue;
        // Only a blank register field is filled, and only from a header field that isn't blank, so
        // the register's own data wins.
        if (rt::trimAll(f.text(name)).empty() && !rt::trimAll(txt(head_, name)).empty())
          f.set(name, head_.at(name));
      }
    });
  }
  // For these kinds the deleted line is left with its own price as CENA0.
  const bool own_price = (k.receipt() && (k.is("PZ") || k.CUV == "C")) ||
                         (k.group() == "RD" && k.CUV == "C") || k.transfer();
  for (const StoredLine& l : lines_) {
    store::Edit::Part& p = add(e.record(dow, l.recno), 'R', store::kDowArea);
    p.check([key](store::EditFields& f) {
      return f.text("RD") + f.text("NRD") == key
                 ? rt::Status::Ok()
                 : rt::Status::NotFound("dow: " + rt::trimAll(key) + " zmieniony");
    });
    if (own_price) p.set("CENA0", Value(num(l.f, "CENA")));
    p.remove();
  }
  // These parts touch the working table, yet belong to the same edit, so the line's reservation
  // comes and goes with the item's.
  for (const StoredLine& l : lines_)
    if (l.held > 0)
      add(e.record(dd, l.dd_recno), 'U', store::kDdArea).set("REZ_ILOSC", Value(l.held));
  // The header is marked and deleted last: while it stands, the undoing
  // has not begun for the other stations.
  const bool keep_operator = shell::marker(s_, shell::Marker::kOperatorCon) &&
                             !rt::trimAll(txt(head_, "OPERATOR")).empty();
  store::Edit::Part& h = add(e.record(dowod, header_), 'R', store::kDowodArea);
  h.check([key](store::EditFields& f) {
     return f.text("RD") + f.text("NRD") == key
                ? rt::Status::Ok()
                : rt::Status::NotFound("dowod: " + rt::trimAll(key) + " zmieniony");
   })
      .set("ZAP", Value("2"))
      .set("R_DATA", Value(s_.today()))
      .set("R_CZAS", Value(timeText(s_)));
  // With the marker set and an operator already in the header, that operator stays; otherwise the
  // one making the correction is written.
  if (!keep_operator) h.set("OPERATOR", Value(std::string(s_.vars()[shell::M_NR])));
  h.remove();
  for (const std::string& ik : item_order_) {
    if (items_[ik].recno != 0) continue;
    const size_t at = deltas.size();
    // The copied fields are set first, since undoneItem starts from the CENA0 they bring. The
    // appended record then gets the effects of its lines like an existing one.
    add(e.append(as), 'A', store::kAsArea).derive([&, at, ik](store::EditFields& f) {
      for (const auto& [name, v] : items_[ik].created) f.set(name, v);
      const Fields after = undoneItem(f, items_[ik], book_prices);
      for (const auto& [name, v] : after) f.set(name, v);
      (void)at;
    });
  }

  CorrectionJournal journal(s_);
  // The working lines are kept before anything is written to the books; if that fails, the
  // correction can still be refused with nothing to take back.
  if (rt::Status st = journal.keepLines(dd); !st.ok()) {
    store::showEditFailure(s_, st, "poprawa nie rozpoczeta");
    return false;
  }
  // The marker is built here because the values of the parts are known only once their derive
  // steps have run. If it can't be stored, its status goes back to the edit.
  e.beforeWrite([&]() -> rt::Status {
    CorrectionMarker m;
    m.doc = d_;
    m.period = std::string(s_.vars()[shell::HH]);
    m.undo.rd = d_.h.M_RD;
    m.undo.nrd = d_.h.M_NRD;
    m.undo.dd_path = dd.path();
    m.undo.complete = true;
    for (size_t i = 0; i < e.size(); ++i) {
      const store::Edit::Part& p = e.part(i);
      JournalPart jp;
      jp.area = roles[i].area;
      jp.recno = p.recno();
      jp.append = roles[i].what == 'A';
      jp.remove = roles[i].what == 'R';
      for (const auto& [field, v] : p.pending()) {
        // A field is journalled as set ('S') unless a difference was noted for it; then it becomes
        // an addition ('A'), which respects what another station has stored meanwhile.
        JournalOp o{field, 'S', v, 0};
        auto d = deltas[i].find(field);
        if (d != deltas[i].end()) {
          o.kind = 'A';
          o.delta = d->second;
        }
        jp.ops.push_back(std::move(o));
      }
      m.undo.parts.push_back(std::move(jp));
    }
    return journal.begin(m);
  });
  e.afterPart([&](size_t i) { journal.written(i); });
  rt::Status st = e.write();
  if (!st.ok()) {
    // The marker goes because the undoing didn't take place; left behind, it would have the next
    // start complete it.
    store::logFailure(s_, dropCorrectionMarker(s_), "rob\\popr");
    store::showEditFailure(s_, st, "poprawa nie rozpoczeta");
    return false;
  }
  // The books are already changed at this point, so a failure here is logged and the correction
  // goes on.
  if (rt::Status u = journal.undone(); !u.ok()) store::logFailure(s_, u, "rob\\popr");
  if (entries_.empty() && !paidAtOnce(d_.h.M_SPZ) && !k.has(store::Keyword::kNrdBracket))
    for (int i = 0; i < 3; ++i) say(s_, "Poprawiasz dowod rozliczony. Beda jaja", 1);
  return true;
}

rt::Result<bool> Loading::run() {
  WorkArea& dd = lines(s_);
  // An order being corrected needs no lock and no undoing; its lines must already be in the
  // working table.
  if (correct_ && d_.kind.has(store::Keyword::kZamowien)) return revalueOrder();
  // The screen comes back once the lines are loaded: the line screen
  // draws only the rows it fills.
  struct Restore {
    rt::term::Screen& sc;
    rt::term::Region saved;
    // Runs on every way out, refusals and errors included, so no return below has to restore the
    // screen itself.
    ~Restore() { sc.restore(saved); }
  } restore{s_.term().screen(), s_.term().screen().saveAll()};
  say(s_, "PROSZE CZEKAC ...", -1);
  if (correct_) {
    // The lock comes before the reading, so two stations can't both read the same document and
    // undo it.
    if (rt::Status st = takeCorrectionLock(s_, d_.h.M_RD, d_.h.M_NRD); !st.ok()) {
      if (st.code() == rt::Code::kLocked)
        say(s_, kCorrectionBusy, 3);
      else
        store::showEditFailure(s_, st, "poprawa nie rozpoczeta");
      return false;
    }
  }
  // Refusals after this point go through here so that the lock doesn't stay behind; viewing took
  // none.
  auto refuse = [&] {
    if (correct_) releaseCorrectionLock(s_);
    return false;
  };
  if (rt::Status st = readStored(); !st.ok()) {
    if (st.code() == rt::Code::kNotFound)
      say(s_, "1. NIE MA TAKIEGO DOKUMENTU", 2);
    else
      store::showEditFailure(s_, st, "dowod nie wczytany");
    return refuse();
  }
  takeHeader(head_);
  // The check needs the settlement items, so it follows readStored, and it comes before the
  // working table is touched.
  if (correct_ && !mayCorrectStored(s_, d_, head_, !entries_.empty())) return refuse();
  // A correction's undoing names the working table's records: it starts
  // from an empty table.
  if (correct_ && dd.lastRec() > 0) {
    for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
      RT_TRY(dd.goTo(r));
      // One live line is enough to refuse, as it may be unsaved work. A table holding just deleted
      // records is emptied below.
      if (!dd.deleted()) {
        say(s_, "Tabela robocza nie jest pusta - poprawa nie rozpoczeta", 3);
        return refuse();
      }
    }
    if (rt::Status z = dd.zap(); !z.ok()) {
      store::showEditFailure(s_, z, "poprawa nie rozpoczeta");
      return refuse();
    }
  }
  if (rt::Status st = fillWorkingTable(); !st.ok()) {
    store::showEditFailure(s_, st, "dowod nie wczytany");
    if (correct_) {
      store::logFailure(s_, dd.zap(), dd.alias());
      return refuse();
    }
    return false;
  }
  if (correct_) {
    if (rt::Status st = planStock(); !st.ok()) {
      store::showEditFailure(s_, st, "poprawa nie rozpoczeta");
      store::logFailure(s_, dd.zap(), dd.alias());
      return refuse();
    }
    // A false or failed undoing empties the table again, so that lines of a document still in the
    // books aren't stored a second time. The result of undo is passed on, and refuse is called for
    // the lock alone.
    auto r = undo();
    if (!r.ok() || !*r) {
      store::logFailure(s_, dd.zap(), dd.alias());
      refuse();
      return r;
    }
  }
  RT_TRY(dd.goTop());
  // The value the finishing dialogue compares the corrected one with.
  auto t = JAKA_WARTOSC(s_, 999.0);
  // Failing to compute the value doesn't fail the load; M2_WARTOSC then keeps what it had.
  if (t.ok()) d_.M2_WARTOSC = t->total;
  if (correct_) d_.number_taken = true;
  RT_TRY(dd.goTop());
  return true;
}

}  // namespace

rt::Result<bool> REP_D_WITH_DOW(shell::Session& s, Document& d, double wait) {
  Loading l(s, d, wait);
  return l.run();
}

// Does nothing after a view or a new document. The marker is dropped before the lock is released,
// so the document isn't free for others while this station's marker is still being removed.
void correctionStored(shell::Session& s, const Document& d) {
  if (d.mode != Mode::kCorrect) return;
  store::logFailure(s, dropCorrectionMarker(s), "rob\\popr");
  releaseCorrectionLock(s);
}

void fillCorrection(shell::Session& s) {
  // The loop gets a plain bool: a refusal and an error both arrive as false.
  loopServices(s).load = [](shell::Session& s, Document& d) {
    auto r = REP_D_WITH_DOW(s, d);
    return r.ok() && *r;
  };
}

void registerCorrection(shell::Routines& r) {
  // Works on the session's current document and, like the loop service, answers false for a
  // refusal, an error or no document.
  r.add("REP_D_WITH_DOW", [](shell::Session& s, shell::Args) {
    Document* d = s.services<CurrentDocument>().doc;
    if (!d) {
      say(s, "Brak dokumentu do wczytania", 3);
      return Value(false);
    }
    auto r = REP_D_WITH_DOW(s, *d);
    return Value(r.ok() && *r);
  });
}

}  // namespace documents
