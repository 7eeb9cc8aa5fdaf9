/*
 * Carries the document lines of one month through the stock records, the average prices and the
 * document headers, and writes all three back. The run opens four tables, reads the document
 * kinds, prepares the stock table and indexes the headers and stock records in memory. It then
 * takes the lines one at a time in an order fixed beforehand. Each selected line within the period
 * is repriced, folded into its cached stock record and added to its header. Stock is written only
 * after the last line and headers after that, because both depend on what the lines left in
 * memory. The order of lines matters, since an issue is costed at the average its predecessors
 * produced.
 */
#include "store/korekta_as.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rt/core/xtext.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "store/average_price.h"
#include "store/catalogue.h"
#include "store/kind_keywords.h"
#include "store/names.h"
#include "store/net.h"
#include "store/output_copy.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace store {
namespace {

using rt::Status;
using rt::table::WorkArea;
using shell::NEWROUND;

constexpr int kFormerArea = 22;

// A variable that is missing or holds something other than text reads as an empty string, so the
// callers can test prefixes without checking the type.
std::string param(shell::Session& s, std::string_view name) {
  rt::Value v = s.vars().get(name);
  return v.isText() ? v.text() : "";
}

// Fixed width, four decimals: 12.5 becomes four blanks and "12.5000". The trace compares whole
// texts, so values that differ past the fourth decimal count as equal there.
std::string str11(double x) {
  char b[64];
  std::snprintf(b, sizeof b, "%11.4f", x);
  return b;
}

// The rate is the number the code begins with: "22" gives 22, while "ZW" or a blank gives 0. The
// cast to unsigned char is needed because isdigit is undefined for negative char values.
double vatRate(std::string_view code) {
  const std::string t = rt::trimAll(code);
  if (t.empty() || !(std::isdigit(static_cast<unsigned char>(t[0])))) return 0;
  return std::atof(t.c_str());
}

// Visits every record of the controlling order.
template <class F>
Status each(WorkArea& a, F fn) {
  // The callback must leave the area on the record it was given, because the next skip counts from
  // wherever the area stands. The first error ends the walk and is returned.
  RT_TRY(a.goTop());
  while (!a.eof()) {
    RT_TRY(fn());
    RT_TRY(a.skip(1));
  }
  return Status::Ok();
}

// A warehouse of "0" counts as none, the same as a blank one.
bool blankMag(std::string_view mag) {
  const std::string t = rt::trimAll(mag);
  return t.empty() || t == "0";
}

// Reads and writes of one area by field position; a field the table lacks
// reads blank and is never written.
struct Cols {
  WorkArea* a = nullptr;
  std::unordered_map<std::string, int> at;

  // A negative index is remembered as well, so a field the table lacks is looked up once. The
  // cache belongs to one table: pointing a at another table would need at emptied.
  int operator()(std::string_view name) {
    auto it = at.find(std::string(name));
    if (it != at.end()) return it->second;
    return at[std::string(name)] = a->fieldIndex(name);
  }
  bool has(std::string_view name) { return (*this)(name) >= 0; }
  // A missing field and a failed read both give 0, so a caller that must tell them apart has to
  // ask has() first.
  double n(std::string_view f) {
    const int i = (*this)(f);
    if (i < 0) return 0;
    auto v = a->get(i);
    return v.ok() ? v->num() : 0;
  }
  // The raw text keeps the blanks of the field's width. That is why kinds are compared as "BO "
  // with the blank, and why other tests trim first.
  std::string t(std::string_view f) {
    const int i = (*this)(f);
    return i < 0 ? std::string() : std::string(a->table()->raw(i));
  }
  rt::Date d(std::string_view f) {
    const int i = (*this)(f);
    if (i < 0) return rt::Date();
    auto v = a->get(i);
    return v.ok() ? v->date() : rt::Date();
  }
  // Writing to a field the table lacks reports success, which lets the pass run on tables without
  // the optional columns.
  Status put(std::string_view f, const rt::Value& v) {
    const int i = (*this)(f);
    return i < 0 ? Status::Ok() : a->put(i, v);
  }
  Status num(std::string_view f, double x) { return put(f, rt::Value(x)); }
  Status txt(std::string_view f, std::string_view x) { return put(f, rt::Value(x)); }
};

// A default Kind, with found false, stands for a code that has no record in the kinds table.
struct Kind {
  bool found = false;
  std::string r_p, s_z, cuv, kto, nb, uzgodnic;
  bool dysk = false;
};

// A stock record as the pass works on it; written back after each line.
struct Stock {
  uint32_t recno = 0;
  std::string mag, indeks, odb, podatek0, podgrupa;
  double ilosc = 0, cena0 = 0, cena_pz = 0, cena_01 = 0, b_bo_i = 0, cena_zb = 0;
  double b_p_i = 0, b_p_w = 0, b_r_i = 0, b_r_w = 0, b_r_i_sd = 0;
};

// A working copy of one document line. Step 13 compares it with the values first read to decide
// what to write.
struct Line {
  std::string r_p, s_z, rd, nrd, mag, kto, odb, indeks, nazwa, jm, lp, nb, podatek0;
  rt::Date data;
  double upust0 = 0, cena0 = 0, cena = 0, ilosc = 0, wartosc = 0, podatek = 0;
};

// touched is set by the first line that reaches the document, and headers() deletes records nobody
// touched. x_class makes headers() take netto from wartosc0. kurs is the exchange rate used for
// lines whose S_Z is "Z".
struct Header {
  uint32_t recno = 0;
  bool touched = false;
  bool x_class = false;
  std::string spz;
  rt::Date data;
  double kurs = 0;
  double wartosc0 = 0, netto = 0, vat = 0, opa = 0;
};

class Korekta {
 public:
  Korekta(shell::Session& s, std::optional<std::string> kinds, bool skip)
      : s_(s), kinds_(std::move(kinds)), skip_(skip) {}
  bool run();

 private:
  bool openTable(std::string_view name);
  // The list is delimited by commas on both sides, so only whole codes match: with ",BO,ZB,", the
  // kind "BO " is trimmed and found as ",BO,", while "B" is not found. skip_ turns the list into
  // the kinds to leave out. Without a list all kinds pass.
  bool selected(std::string_view rd) const {
    if (!kinds_) return true;
    const bool listed = kinds_->find("," + rt::trimAll(rd) + ",") != std::string::npos;
    return skip_ ? !listed : listed;
  }
  void readKinds();
  Status prepare();
  void formerStock();
  std::vector<uint32_t> lineOrder();
  Status line(uint32_t recno, int step);
  bool positionStock(const std::string& mag, const std::string& indeks, bool* found);
  Status loadStock(Stock& st);
  Status storeStock(const Stock& st);
  Status putStock(const Stock& st);
  Status appendStock(Stock& st, const Line& l);
  // The stock record of a warehouse and item as the pass holds it, read
  // once and appended from the line when missing; written back by
  // flushStock.
  Status stockFor(const std::string& mag, const std::string& indeks, const Line& l, Stock** out);
  Status indexStock();
  Status flushStock();
  Header* header(const Line& l);
  Status headers();
  bool averagesWanted();
  Status writeStock();
  Status clearUpust();
  void trace(int step, const Line& l, const Stock& st);
  void removed(uint32_t recno, const Line& l, std::string_view why);

  shell::Session& s_;
  std::optional<std::string> kinds_;
  bool skip_;
  // With book_ set the pass leaves averages as they are, except that an opening balance line sets
  // its record's price.
  bool book_ = false, only_bo_zb_ = false, zle_t_ = false;
  bool fvzmieni_n_ = false, trace_on_ = false, reprice_dysk_ = false;
  std::string zle_uzgo_, opa_;
  int period_month_ = 0, period_year_ = 0;
  Cols as_, dow_, dowod_, slow_;
  std::map<std::string, Kind> kinds_of_;
  // Keyed by RD and NRD together. A std::map keeps its elements in place when others are added,
  // which doc_ and the pointers taken in headers() rely on.
  std::map<std::string, Header> headers_;
  std::string last_doc_, last_trace_;
  Header* doc_ = nullptr;
  // The date given to the current document's lines when they are written back. It is set when the
  // document changes, not for each line.
  rt::Date doc_date_;
  Status failed_ = Status::Ok();
  // Maps the key made by stockKey to a record number. It goes with cache_, which maps the record
  // number to the values in work.
  std::unordered_map<std::string, uint32_t> where_;
  // References to elements of an unordered_map survive a rehash. line() needs that: it holds one
  // stock record while stockFor may insert the target of a transfer.
  std::unordered_map<uint32_t, Stock> cache_;
};

// A table that is already open is taken as it stands, without building its indexes again. Either
// failure shows its own message, so the caller just stops.
bool Korekta::openTable(std::string_view name) {
  const TableEntry* e = findTable(name);
  WorkArea& a = s_.areas().area(e->area);
  if (a.used()) return true;
  (void)s_.areas().select(e->area);
  if (!NET_USE(s_, tablePath(s_, name), e->alias, true, 5)) {
    showMessage(s_, unavailableMessage(s_, name), 2);
    return false;
  }
  if (Status st = buildIndexes(s_, name); !st.ok()) {
    showMessage(s_, st.message(), 2);
    return false;
  }
  return true;
}

// With the marker set, UZGODNIC is blanked in the table before the kind is read, so the kind is
// taken as blank in this run too. A failed write is logged and the reading goes on with whatever
// the field then holds.
void Korekta::readKinds() {
  WorkArea& a = *slow_.a;
  const bool all = shell::marker(s_, shell::Marker::kUzgodnijTak);
  for (Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1)) {
    if (all && !rt::trimAll(slow_.t(slow::UZGODNIC)).empty()) {
      if (Status w = slow_.txt(slow::UZGODNIC, ""); w.ok()) {
        if (Status c = a.commit(); !c.ok()) logFailure(s_, c, "slow");
      } else {
        logFailure(s_, w, "slow");
      }
    }
    Kind k;
    k.found = true;
    k.r_p = slow_.t(slow::R_P);
    k.s_z = slow_.t(slow::S_Z);
    k.cuv = slow_.t(slow::CUV);
    k.kto = slow_.t(slow::KTO);
    k.nb = slow_.t(slow::NB);
    k.uzgodnic = slow_.t(slow::UZGODNIC);
    const KindKeywords kw(slow_.t(slow::OPIS));
    k.dysk = kw.has(Keyword::kDysk) || kw.has(Keyword::kDisk);
    // emplace keeps the first record when a code occurs twice.
    kinds_of_.emplace(slow_.t(slow::RD), k);
  }
}

// Two repairs before any line is read. An item with no quantity and no average takes its CENA_PZ
// as the average: 0, 0 and 5.00 give 5.00. CENA_ZB is zeroed because step 2 of line() reads zero
// there as "not set yet in this pass". Stock must therefore not be cached before this has run.
Status Korekta::prepare() {
  WorkArea& a = *as_.a;
  RT_TRY(a.setOrder(1));
  RT_TRY(each(a, [&]() -> Status {
    if (a.deleted()) return Status::Ok();
    bool dirty = false;
    if (!book_ && as_.n(as::ILOSC) == 0 && as_.n(as::CENA0) == 0 && as_.n(as::CENA_PZ) > 0) {
      RT_TRY(as_.num(as::CENA0, as_.n(as::CENA_PZ)));
      dirty = true;
    }
    if (as_.has(as::CENA_ZB) && as_.n(as::CENA_ZB) != 0) {
      RT_TRY(as_.num(as::CENA_ZB, 0));
      dirty = true;
    }
    if (dirty) RT_TRY(a.commit());
    return Status::Ok();
  }));
  return Status::Ok();
}

// The attributes an item keeps across a closing that rebuilt its month.
void Korekta::formerStock() {
  // Brings attributes back from the table "as_" in the month's directory, when there is one. Its
  // files are removed after a complete copy, so the transfer happens once.
  const std::string& hh = s_.vars()[shell::HH];
  const std::string former = hh + "\\as_";
  if (!s_.paths().exists(former + ".dbf")) return;
  showMessage(s_, "Sprawdzam plik " + hh + "\\as.dbf", -1);
  // NET_USE opens into the selected area, so the caller's selection is remembered and put back on
  // every way out below.
  const int keep = s_.areas().selected();
  (void)s_.areas().select(kFormerArea);
  if (!NET_USE(s_, former, "as_", true, 5)) {
    (void)s_.areas().select(keep);
    return;
  }
  Cols b{&s_.areas().current(), {}};
  WorkArea& bak = *b.a;
  auto both = [&](std::string_view f) { return as_.has(f) && b.has(f); };
  // These fields are copied even when the former value is blank, so they overwrite what the
  // current record holds.
  std::vector<std::string> always = {
      "PARTIA",   "ILOSC_P", "ILOSC_WYD", "TPS_P",    "TPS",       "PARTIA_X", "PARTIA_XL",
      "TPSS",     "CENA_UZ", "KIER",      "PROWIZJA", "OP",        "NAZWA1",   "NEW_INDEKS",
      "MAG1",     "INDEKS1", "OPA_MAG1",  "OPA_ILO1", "OPA_MAG2",  "OPA_ILO2", "OPA_MAG3",
      "OPA_ILO3", "TEZ",     "UPUST0",    "WALUTA",   "WAGA",      "WAGA_OPA", "PMIN",
      "PMAX",     "PZAM",    "RABAT_SD",  "UBYTEK",   "UBYTEK_D1", "UBYTEK_D2"};
  // The wider sets of columns are added only when both tables have the marking column. Each field
  // is still checked with both() before it is copied.
  if (as_.has("ILOSC_WYD2") && b.has("PARTIA2"))
    for (const char* f : {"PARTIA2", "ILOSC_P2", "ILOSC_WYD2", "TPS_P2"}) always.push_back(f);
  if (as_.has("ILOSC_WYD4") && b.has("PARTIA4"))
    for (const char* f : {"PARTIA3", "ILOSC_P3", "ILOSC_WYD3", "TPS_P3", "PARTIA4", "ILOSC_P4",
                          "ILOSC_WYD4", "TPS_P4"})
      always.push_back(f);
  if (s_.vars().get("J_POZIOM").num() > 1)
    for (const char* f : {"CENAM", "CENA2M"}) always.push_back(f);
  // These fields are copied only when the former record has something in them, so a blank there
  // does not wipe a current value.
  static const char* const kWhenGiven[] = {
      "ODB",      "NAZWA",     "PODATEK0", "CENA",      "CENA2",    "JM",       "ATEST",
      "TOW_JM",   "PRODUCENT", "DOST",     "KRAJ",      "NR_SERII", "NRPARTII", "PKWIU",
      "T_W_O_K",  "PODGRUPA",  "KOD13",    "KOD13DISP", "HEKTO",    "REFUN",    "KOD_CN",
      "WAR_OPAL", "STA_AKCY",  "SUR",      "DATA",      "DATA_BO",  "DATA_ZB",  "DATA_INI"};
  // These fields describe one purchase and what goes with it, so they are taken together or not at
  // all, as decided by DATA_PZ below.
  static const char* const kPurchase[] = {"CENA_PZ", "DATA_PZ",  "S_Z_PZ",  "RD_PZ",    "NRD_PZ",
                                          "TEZ_PZ",  "ILOSC_PZ", "DATA_SD", "ILOSC_SD", "KIER_WO",
                                          "KOMU_WO", "DATA_WO",  "RD_WO",   "NRD_WO",   "ILOSC_WO"};
  Status st = Status::Ok();
  // The field must exist in the former table. Callers ask both() first, since a negative index
  // would reach get() otherwise.
  auto copy = [&](std::string_view f) -> Status {
    auto v = bak.get(b(f));
    if (!v.ok()) return v.status();
    return as_.put(f, *v);
  };
  for (st = bak.goTop(); st.ok() && !bak.eof(); st = bak.skip(1)) {
    if (bak.deleted()) continue;
    const std::string mag = b.t(as::MAG), indeks = b.t(as::INDEKS);
    if (blankMag(mag) || rt::trimAll(indeks).empty()) continue;
    bool found = false;
    // A failed seek has shown its message already, and only this record is passed over.
    if (!positionStock(mag, indeks, &found)) continue;
    // An item known only to the former table gets a new record with just its key. The step below
    // fills in the rest.
    if (!found) {
      if (st = as_.a->appendBlank(); !st.ok()) break;
      if (st = as_.txt(as::MAG, mag); !st.ok()) break;
      if (st = as_.txt(as::INDEKS, indeks); !st.ok()) break;
    }
    const bool dates = both(as::CENA_PZ) && both(as::DATA_PZ);
    const rt::Date theirs = b.d(as::DATA_PZ), ours = as_.d(as::DATA_PZ);
    // A former purchase dated the 12th replaces one dated the 10th, and equal dates leave the
    // current one. An empty date on either side also takes the former fields.
    const bool later = dates && (theirs > ours || theirs.empty() || ours.empty());
    auto step = [&]() -> Status {
      for (const auto& f : always)
        if (both(f)) RT_TRY(copy(f));
      for (const char* f : kWhenGiven) {
        if (!both(f)) continue;
        auto v = bak.get(b(f));
        if (!v.ok()) return v.status();
        // What counts as given depends on the type: text that is not all blanks, a date that is
        // not empty, a number other than zero.
        const bool given = v->isText()                    ? !rt::trimAll(v->text()).empty()
                           : v->type() == rt::Type::kDate ? !v->date().empty()
                                                          : v->num() != 0;
        if (given) RT_TRY(as_.put(f, *v));
      }
      if (both("SWW")) {
        const std::string sww = rt::trimAll(b.t("SWW"));
        // A code that begins with a letter is not carried over.
        if (!sww.empty() && !std::isalpha(static_cast<unsigned char>(sww[0]))) RT_TRY(copy("SWW"));
      }
      for (const char* f : {"TOW_GRAM", "TOW_TARA", "CENA3"})
        if (both(f) && b.n(f) > 0) RT_TRY(copy(f));
      // The mark is provisional: when writeStock takes averages, it replaces it with "." or a
      // blank.
      if (as_.has(as::OFERTA)) RT_TRY(as_.txt(as::OFERTA, "X"));
      if (later)
        for (const char* f : kPurchase)
          if (both(f)) RT_TRY(copy(f));
      return as_.a->commit();
    };
    if (st = step(); !st.ok()) break;
  }
  if (!st.ok()) showMessage(s_, st.message(), 2);
  // The table is closed before the removal below, which deletes the files it was using.
  closeLogged(s_, bak);
  (void)s_.areas().select(keep);
  if (!st.ok()) return;  // kept for the next run, as a table that would not open
  for (std::string_view f : {".dbf", ".ntx"})
    if (s_.paths().exists(former + std::string(f)))
      if (Status gone = s_.fs().remove(s_.path(former + std::string(f))); !gone.ok())
        logFailure(s_, gone, former + std::string(f));
}

// Collects the record numbers before any line is processed. line() can then delete lines and
// change their dates without the walk losing its place or meeting a line twice.
std::vector<uint32_t> Korekta::lineOrder() {
  WorkArea& a = *dow_.a;
  std::vector<uint32_t> out;
  out.reserve(a.lastRec());
  if (zle_t_) {
    const std::string& hh = s_.vars()[shell::HH];
    showMessage(s_, "Indeksuje plik " + hh + "\\dow.dbf", -1);
    // The order of the scratch index "dow4", built in memory: receipts
    // first, then the rest, each by date, document, line and entry.
    std::vector<std::pair<std::string, uint32_t>> keys;
    // lastRec counts deleted records as well, so it is an upper bound and the vector does not grow
    // during the walk.
    keys.reserve(a.lastRec());
    (void)a.setOrder(0);
    for (Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1)) {
      if (a.deleted()) continue;
      const std::string r_p = dow_.t(dow::R_P), s_z = dow_.t(dow::S_Z);
      const bool receipt = r_p == "P" || (r_p + s_z) == "KZ";
      // The leading letter outranks the date: a receipt of the 20th, under "A", comes before an
      // issue of the 3rd, under "B". Equal keys fall back to the record number, the second half of
      // the pair.
      keys.emplace_back(std::string(receipt ? "A" : "B") + dow_.d(dow::DATA).dtos() +
                            dow_.t(dow::RD) + dow_.t(dow::NRD) + dow_.t(dow::LP),
                        a.recno());
    }
    std::stable_sort(keys.begin(), keys.end());
    for (auto& k : keys) out.push_back(k.second);
    showMessage(s_, "Uzgadniam - prosze czekac ... ", -1);
    return out;
  }
  int order = 0;
  if (rt::beginsEq(zle_uzgo_, "K"))
    order = 3;
  else if (shell::marker(s_, shell::Marker::kKorektaKor))
    order = 2;
  // A table with fewer indexes than asked for is read in record order, which is what order 0
  // means.
  if (order > a.orderCount()) order = 0;
  (void)a.setOrder(order);
  for (Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1))
    if (!a.deleted()) out.push_back(a.recno());
  (void)a.setOrder(1);
  return out;
}

// The return value says whether the seek worked, and found says whether the item exists. The key
// is one character of warehouse and eight of item, padded with blanks: "1" and "AB12" give "1AB12"
// and four blanks. stockKey must build the same form.
bool Korekta::positionStock(const std::string& mag, const std::string& indeks, bool* found) {
  WorkArea& a = *as_.a;
  std::string key = mag.substr(0, 1);
  key.resize(1, ' ');
  std::string code = indeks;
  code.resize(8, ' ');
  if (!SKOK(s_, a, rt::Value(key + code))) return false;
  *found = a.found();
  return true;
}

// Reads the record the area stands on, so the caller positions it first. The record number is kept
// because the values are written back much later.
Status Korekta::loadStock(Stock& st) {
  st.recno = as_.a->recno();
  st.mag = as_.t(as::MAG);
  st.indeks = as_.t(as::INDEKS);
  st.odb = as_.t(as::ODB);
  st.podatek0 = as_.t(as::PODATEK0);
  st.podgrupa = as_.t(as::PODGRUPA);
  st.ilosc = as_.n(as::ILOSC);
  st.cena0 = as_.n(as::CENA0);
  st.cena_pz = as_.n(as::CENA_PZ);
  st.cena_01 = as_.n(as::CENA_01);
  st.b_bo_i = as_.n(as::B_BO_I);
  st.cena_zb = as_.n(as::CENA_ZB);
  st.b_p_i = as_.n(as::B_P_I);
  st.b_p_w = as_.n(as::B_P_W);
  st.b_r_i = as_.n(as::B_R_I);
  st.b_r_w = as_.n(as::B_R_W);
  st.b_r_i_sd = as_.n(as::B_R_I_SD);
  return Status::Ok();
}

// Moves to the record only when the area is elsewhere, then writes and commits it.
Status Korekta::storeStock(const Stock& st) {
  WorkArea& a = *as_.a;
  if (a.recno() != st.recno) RT_TRY(a.goTo(st.recno));
  RT_TRY(putStock(st));
  return a.commit();
}

// Writes to the current record without moving or committing, so that writeStock can add the
// average under the same commit. Fields that the pass only reads, such as CENA_01, B_BO_I and
// PODGRUPA, are left out.
Status Korekta::putStock(const Stock& st) {
  RT_TRY(as_.txt(as::ODB, st.odb));
  RT_TRY(as_.txt(as::PODATEK0, st.podatek0));
  RT_TRY(as_.num(as::ILOSC, st.ilosc));
  RT_TRY(as_.num(as::CENA0, st.cena0));
  RT_TRY(as_.num(as::CENA_PZ, st.cena_pz));
  RT_TRY(as_.num(as::CENA_ZB, st.cena_zb));
  RT_TRY(as_.num(as::B_P_I, st.b_p_i));
  RT_TRY(as_.num(as::B_P_W, st.b_p_w));
  RT_TRY(as_.num(as::B_R_I, st.b_r_i));
  RT_TRY(as_.num(as::B_R_W, st.b_r_w));
  RT_TRY(as_.num(as::B_R_I_SD, st.b_r_i_sd));
  return Status::Ok();
}

Status Korekta::appendStock(Stock& st, const Line& l) {
  WorkArea& a = *as_.a;
  RT_TRY(a.appendBlank());
  RT_TRY(as_.txt(as::MAG, l.mag));
  RT_TRY(as_.txt(as::INDEKS, l.indeks));
  RT_TRY(as_.txt(as::NAZWA, l.nazwa));
  RT_TRY(as_.txt(as::JM, l.jm));
  RT_TRY(as_.num(as::CENA0, l.cena0));
  RT_TRY(as_.txt(as::PODATEK0, l.podatek0));
  // SUR defaults to the item's own code when the new record has none.
  if (as_.has(as::SUR) && rt::trimAll(as_.t(as::SUR)).empty()) RT_TRY(as_.txt(as::SUR, l.indeks));
  RT_TRY(a.commit());
  // Read back from the table, so the cached copy holds the values as the fields store them.
  return loadStock(st);
}

// The long forms are cut and the short ones padded: "12" and "ABCDEFGHIJ" give "1ABCDEFGH". An
// empty warehouse becomes a blank, so the key has nine characters whatever comes in.
std::string stockKey(const std::string& mag, const std::string& indeks) {
  std::string key = mag.substr(0, 1);
  key.resize(1, ' ');
  std::string code = indeks.substr(0, std::min<size_t>(8, indeks.size()));
  code.resize(8, ' ');
  return key + code;
}

// Run after formerStock, which may append records. emplace keeps the first of several records with
// one key in record order, and that one takes the lines of the item.
Status Korekta::indexStock() {
  WorkArea& a = *as_.a;
  RT_TRY(a.setOrder(0));
  RT_TRY(each(a, [&]() -> Status {
    if (!a.deleted()) where_.emplace(stockKey(as_.t(as::MAG), as_.t(as::INDEKS)), a.recno());
    return Status::Ok();
  }));
  return a.setOrder(1);
}

Status Korekta::stockFor(const std::string& mag, const std::string& indeks, const Line& l,
                         Stock** out) {
  const std::string key = stockKey(mag, indeks);
  auto it = where_.find(key);
  if (it == where_.end()) {
    Line from = l;
    // For the target of a transfer the line still names the source warehouse, so the new record
    // takes its warehouse from the key.
    from.mag = key.substr(0, 1);
    Stock st;
    RT_TRY(appendStock(st, from));
    // Entered at once, so the next line of the same item finds this record and does not append
    // another.
    where_.emplace(key, st.recno);
    *out = &(cache_[st.recno] = st);
    return Status::Ok();
  }
  auto c = cache_.find(it->second);
  if (c == cache_.end()) {
    RT_TRY(as_.a->goTo(it->second));
    Stock st;
    RT_TRY(loadStock(st));
    c = cache_.emplace(it->second, st).first;
  }
  *out = &c->second;
  return Status::Ok();
}

// The cache has no order of its own. Sorting by record number makes the writes run forward through
// the table, in the same sequence each time. After a failed write the cache is not cleared.
Status Korekta::flushStock() {
  std::vector<uint32_t> order;
  order.reserve(cache_.size());
  for (const auto& [r, st] : cache_) order.push_back(r);
  std::sort(order.begin(), order.end());
  for (uint32_t r : order) RT_TRY(storeStock(cache_[r]));
  cache_.clear();
  return Status::Ok();
}

// Null means the document has no header, and line() then makes one.
Header* Korekta::header(const Line& l) {
  const std::string key = l.rd + l.nrd;
  auto it = headers_.find(key);
  if (it != headers_.end()) return &it->second;
  return nullptr;
}

void Korekta::trace(int step, const Line& l, const Stock& st) {
  char num[16];
  std::snprintf(num, sizeof num, "%4d", step);
  const std::string text = "| " + l.rd + l.nrd + ", " + l.mag + " " + l.indeks +
                           ", dow_ilosc:" + str11(l.ilosc) + ", dow_cena0:" + str11(l.cena0) +
                           ", dow_cena:" + str11(l.cena) + "| " + st.mag + st.indeks +
                           " ,as_ilosc:" + str11(st.ilosc) + ", as_cena0:" + str11(st.cena0);
  // The step number is left out of the comparison, so a line that repeats the one before it is not
  // printed again just because its step differs.
  if (text == last_trace_) return;
  last_trace_ = text;
  outputLine(s_, num + text);
}

// A removed line is named in the error log: the month's documents lose it
// for good, so the operator can find what went and why.
void Korekta::removed(uint32_t recno, const Line& l, std::string_view why) {
  // Only reports; the caller deletes the record.
  logError(s_, "KOREKTA_AS usunela pozycje dow.dbf nr " + std::to_string(recno) + " (" + l.rd +
                   l.nrd + ", " + l.mag + " " + rt::trimRight(l.indeks) + "): " + std::string(why));
}

// The steps run in the order written here, not by their numbers, and several depend on it: the
// line is checked before its stock record is fetched, the average is taken before the quantity
// changes, and totals use the final prices. Lines of unselected kinds and lines already deleted
// leave without touching anything.
Status Korekta::line(uint32_t recno, int step) {
  WorkArea& d = *dow_.a;
  RT_TRY(d.goTo(recno));
  if (d.deleted()) return Status::Ok();
  Line l;
  l.r_p = dow_.t(dow::R_P);
  l.s_z = dow_.t(dow::S_Z);
  l.rd = dow_.t(dow::RD);
  l.nrd = dow_.t(dow::NRD);
  l.mag = dow_.t(dow::MAG);
  l.kto = dow_.t(dow::KTO);
  l.odb = dow_.t(dow::ODB);
  l.indeks = dow_.t(dow::INDEKS);
  l.nazwa = dow_.t(dow::NAZWA);
  l.jm = dow_.t(dow::JM);
  l.lp = dow_.t(dow::LP);
  l.nb = dow_.t(dow::NB);
  l.podatek0 = dow_.t(dow::PODATEK0);
  l.data = dow_.d(dow::DATA);
  l.upust0 = dow_.n(dow::UPUST0);
  l.cena0 = dow_.n(dow::CENA0);
  l.cena = dow_.n(dow::CENA);
  l.ilosc = dow_.n(dow::ILOSC);
  l.wartosc = dow_.n(dow::WARTOSC);
  l.podatek = dow_.n(dow::PODATEK);
  // Kept untouched, so that the end can tell which fields the steps changed.
  const Line orig = l;

  // 1. Kind and filter.
  if (!selected(l.rd)) return Status::Ok();
  auto kit = kinds_of_.find(l.rd);
  const Kind kind = kit == kinds_of_.end() ? Kind{} : kit->second;
  // Two things keep a kind's prices as recorded: an UZGODNIC beginning with "N", or a disk keyword
  // in its description unless the marker lifts it.
  const bool repriced = !rt::beginsEq(kind.uzgodnic, "N") && !(kind.dysk && !reprice_dysk_);
  const std::string rpsz = l.r_p + l.s_z;
  const bool is_bo = l.rd == "BO ", is_zb = l.rd == "ZB ", is_wz = l.rd == "WZ ";
  // Corrections go with the side they correct: "KZ" counts as a receipt and "KS" as an issue. A
  // line with R_P "M" is an issue here and is booked into its target warehouse separately in step
  // 12.
  const bool receipt = l.r_p == "P" || rpsz == "KZ";
  const bool issue = l.r_p == "R" || l.r_p == "M" || rpsz == "KS";

  // 4. Lines that cannot belong to the period.
  std::string_view why;
  // The first reason that applies is the one logged. An empty field is tested as '?', which is in
  // neither list of letters, so it is refused like a wrong one.
  if (blankMag(l.mag))
    why = "brak magazynu";
  else if (std::string("ODPF").find(l.kto.empty() ? '?' : l.kto[0]) == std::string::npos ||
           l.kto == " ")
    why = "rejestr kontrahenta";
  else if (std::string("RPMK").find(l.r_p.empty() ? '?' : l.r_p[0]) == std::string::npos ||
           l.r_p == " ")
    why = "rodzaj dowodu";
  else if (l.data.empty())
    why = "data";
  else if (l.data.month() != period_month_ || l.data.year() % 100 != period_year_ % 100)
    why = "data spoza miesiaca";
  // This comes before the stock record is fetched, so a removed line neither creates an item nor
  // marks its document as touched.
  if (!why.empty()) {
    removed(recno, l, why);
    return d.deleteRecord();
  }

  // 8. The stock record.
  Stock* stock = nullptr;
  RT_TRY(stockFor(l.mag, l.indeks, l, &stock));
  Stock& st = *stock;

  // 2. Opening balances and stock-takes.
  if ((is_bo || is_zb) && as_.has(as::CENA_ZB) && !book_) {
    // When only these two kinds are run, an opening balance sets both prices of the record. A
    // stock-take then takes the average found there and is valued with it.
    if (only_bo_zb_) {
      if (is_bo) {
        st.cena_zb = st.cena0 = l.cena;
        l.cena0 = l.cena;
      } else {
        if (st.cena_zb <= 0) st.cena_zb = st.cena0;
        l.cena0 = l.cena = st.cena0;
        l.podatek0 = st.podatek0;
        l.wartosc = NEWROUND(l.ilosc * l.cena, 2);
      }
    } else if (!shell::marker(s_, shell::Marker::kCenaZbDashes)) {
      // Outside that mode the first price stays for the whole pass. An opening line at 4.00 sets
      // CENA_ZB to 4.00, and a later stock-take of 3 pieces is then priced 4.00 and valued 12.00.
      if (is_zb && st.ilosc != 0 && st.cena_zb <= 0) st.cena_zb = st.cena0;
      if (is_bo && st.cena_zb <= 0) st.cena_zb = st.cena0 = l.cena0 = l.cena;
      if (is_zb || (is_bo && st.cena_zb > 0)) {
        l.cena0 = l.cena = st.cena_zb;
        l.podatek0 = st.podatek0;
        l.wartosc = NEWROUND(l.ilosc * l.cena, 2);
      }
    }
  }

  // 3. Prices put right before the line is examined.
  if (l.rd == "SO " && l.ilosc < 0 && l.cena0 == 0) {
    if (st.cena0 == 0) st.cena0 = st.cena_pz;
    l.cena0 = l.cena = st.cena0;
    l.wartosc = NEWROUND(l.ilosc * l.cena, 2);
  }
  if (st.ilosc == 0 && st.cena0 == 0 && st.cena_pz > 0) st.cena0 = st.cena_pz;
  // An issue from an empty stock is costed at CENA_PZ, because the average of goods no longer
  // there says nothing about them. Lines with S_Z "X" keep their own cost, though the record's
  // price is still set.
  if (l.r_p == "R" && !book_ && st.ilosc == 0 && st.cena_pz > 0) {
    st.cena0 = st.cena_pz;
    if (l.s_z != "X") l.cena0 = st.cena_pz;
  }
  if ((rpsz == "RS" || rpsz == "KS") && !book_ && !rt::beginsEq(kind.uzgodnic, "N") && st.cena0 > 0)
    l.cena0 = st.cena0;
  // The digit moves to the right of its two places: "0 " becomes " 0". The length stays the same.
  if (l.podatek0.starts_with("0 ")) l.podatek0.replace(0, 2, " 0");
  if (rpsz == "PZ") l.cena0 = l.cena;
  if (l.rd == "PR-" && rpsz == "RD") {
    l.cena = l.cena0;
    l.wartosc = NEWROUND(l.ilosc * l.cena, 2);
  }

  // 5. Normalisation.
  if (l.rd.starts_with("SD") || l.rd.starts_with("SL")) {
    if (rt::trimAll(l.s_z).empty()) l.s_z = "S";
    if (rt::trimAll(l.r_p).empty()) l.r_p = "R";
  }
  // "N" and "B" are kept. Anything else becomes "B" for SD documents, the kind's own setting for
  // others, and "N" when the kind is unknown. The choice decides how step 11 derives the net
  // amount.
  if (l.s_z == "S" && l.nb != "N" && l.nb != "B")
    l.nb = l.rd.starts_with("SD") ? "B" : (kind.found ? kind.nb : "N");

  // 6. The document.
  if (l.rd + l.nrd != last_doc_) {
    last_doc_ = l.rd + l.nrd;
    doc_ = header(l);
    // A document without a header gets one, so its lines are not left without a place for totals.
    // Its rate stays 0, which the pass reads as no conversion, and its date comes from the first
    // line.
    if (!doc_) {
      WorkArea& h = *dowod_.a;
      RT_TRY(h.appendBlank());
      RT_TRY(dowod_.txt(dowod::RD, l.rd));
      RT_TRY(dowod_.txt(dowod::NRD, l.nrd));
      std::string spz;
      const bool trade = l.s_z == "S" || l.s_z == "Z";
      const std::string_view reg = l.kto == "D"   ? "zd"
                                   : l.kto == "P" ? "zp"
                                   : l.kto == "F" ? "zf"
                                                  : "zo";
      // The letter in KTO picks the table of parties, with "zo" for any letter not listed. The
      // table is opened only when a document needs it and then stays open.
      WorkArea& party = s_.areas().area(findTable(reg)->area);
      bool known = false;
      if (!rt::trimAll(l.odb).empty() && (party.used() || openTable(reg))) {
        if (party.seek(rt::Value(l.odb)).ok() && party.found()) {
          known = true;
          Cols p{&party, {}};
          RT_TRY(dowod_.txt(dowod::NODB, p.t(zo::NODB)));
          RT_TRY(dowod_.txt(dowod::REGON, p.t(zo::REGON)));
        }
      }
      if (!known)
        spz = trade ? "G" : "B";
      else
        spz = l.s_z == "Z" ? "P" : is_wz ? "B" : "T";
      RT_TRY(dowod_.txt(dowod::SPZ, spz));
      RT_TRY(dowod_.txt(dowod::ODBIORCA, "naglowek odtworzony przez VAT"));
      RT_TRY(h.commit());
      // The operator is asked to check the document, since its header holds only what could be
      // recovered from the line and the party.
      showMessage(s_, "Sprawdz " + l.rd + l.nrd, 9);
      Header n;
      n.recno = h.recno();
      n.spz = spz;
      doc_ = &(headers_[l.rd + l.nrd] = n);
    }
    // The header's date wins over the line's. When the header has none, the first line met
    // supplies it for the whole document.
    doc_date_ = doc_->data.empty() ? l.data : doc_->data;
    if (doc_->data.empty()) doc_->data = l.data;
  }
  doc_->touched = true;
  // A rate applies only to lines with S_Z "Z", and only when it is positive and other than 1.
  const double k = (l.s_z == "Z" && doc_->kurs > 0 && doc_->kurs != 1) ? doc_->kurs : 1;
  const bool foreign = k != 1;

  // 9. Average and cost.
  const double before = st.ilosc;
  // The value 0.1 in upust0 marks a line already averaged. It keeps the second fold below from
  // counting the same receipt twice. clearUpust empties the field before the pass, so an old mark
  // does not stop a line.
  bool folded = l.upust0 == 0.1;
  // Takes the line's price and cost as arguments, since the two callers choose them differently,
  // and leaves the stock quantity to step 12.
  auto fold = [&](double base_price, double base_cost) {
    ReceiptLine r;
    r.stock = st.ilosc;
    r.average = st.cena0;
    r.qty = l.ilosc;
    r.price = base_price;
    r.cost = base_cost;
    r.rate = k;
    r.foreign = foreign;
    r.x_kind = l.s_z == "X" || l.s_z == "Y";
    r.zle_uzgo_t = zle_t_;
    st.cena0 = receiptAverage(r);
    l.upust0 = 0.1;
    folded = true;
  };
  if (!book_) {
    // With neither B_BO_I nor CENA_01 to start from, a positive receipt is averaged here. Opening
    // lines stay out, because they set prices in step 2.
    if (st.b_bo_i == 0 && st.cena_01 == 0) {
      if (l.r_p == "P" && !is_bo && l.ilosc > 0 && st.ilosc >= 0 && !folded && repriced)
        fold(l.cena0 != 0 ? l.cena : l.cena0, l.cena0);
    } else if (st.b_bo_i == 0 && st.cena_01 != 0 && st.ilosc == 0 && !is_bo && !is_wz) {
      st.cena0 = st.cena_01;
    }
    // For a kind that keeps its prices the line supplies an average only where the record has
    // none.
    if (!repriced) {
      if (l.r_p == "M" && st.cena0 == 0) st.cena0 = l.cena0;
      if (l.r_p == "P" && !is_bo && l.ilosc > 0 && st.cena0 == 0) st.cena0 = l.cena0;
    } else if (receipt) {
      // The cost in local currency comes from the line's price: 2.50 at a rate of 4.3 gives
      // 10.7500. Without a rate the price is the cost.
      if (rpsz == "PZ" || rpsz == "KZ" || l.s_z == "Z")
        l.cena0 = foreign ? NEWROUND(l.cena * k, 4) : l.cena;
      // Taken before the fold below, to tell whether there was a usable average earlier.
      const double prior = st.cena0;
      if (!folded && (l.s_z == "Z" || l.r_p == "P")) {
        if (l.ilosc > 0) {
          fold(l.cena, l.cena0);
        } else {
          // A quantity of zero or less is not averaged. When it brings the stock to exactly zero,
          // the average falls back to the line's price.
          if (st.ilosc + l.ilosc == 0) st.cena0 = l.cena;
          l.upust0 = 0.1;
        }
      }
      // On an empty stock, or where no positive average existed before or after, the line's own
      // cost replaces the result of the fold.
      if (!is_bo && !is_wz && (before == 0 || (st.cena0 <= 0 && prior <= 0)))
        st.cena0 = foreign ? NEWROUND(l.cena * k, 4) : l.cena0;
      if (l.s_z == "Z") st.cena_pz = foreign ? NEWROUND(l.cena * k, 4) : l.cena;
    } else if ((l.r_p == "R" || l.r_p == "M") && !is_bo) {
      // An issue is costed at the average reached so far, which is why the receipts it draws on
      // have to be processed first.
      l.cena0 = st.cena0;
      if (l.rd == "PR-" && rpsz == "RD") l.cena = l.cena0;
    }
  } else if (is_bo) {
    st.cena0 = l.cena;
  }

  // 10. Value and VAT.
  if (repriced) {
    // SD documents keep the value they were recorded with.
    if (!l.rd.starts_with("SD")) l.wartosc = NEWROUND(l.ilosc * l.cena, 2);
    const double rate = vatRate(l.podatek0);
    // Lines with S_Z "S" and "Z" keep their recorded VAT; the cases below compute it for some of
    // the others.
    if (l.s_z != "S" && l.s_z != "Z") {
      if (l.s_z == "D" && kind.cuv == "C") {
        l.cena = l.cena0;
        l.wartosc = NEWROUND(l.ilosc * l.cena, 2);
        l.podatek = 0;
      } else if (l.s_z == "X") {
        // VAT is reckoned on the value at cost: 10 pieces costing 5.00 at 22 give 50.00 and then
        // 11.00. The value is rounded before the rate is applied.
        l.podatek = NEWROUND(NEWROUND(l.ilosc * l.cena0, 2) * rate / 100, 2);
      } else if (l.s_z == "Y") {
        // The value includes the tax here, so the tax is taken out of it: 122.00 at 22 gives 122 *
        // 22 / 122 = 22.00.
        l.podatek = NEWROUND(l.wartosc * rate / (rate + 100), 2);
      } else if (l.s_z == "D" && (kind.cuv == "U" || kind.cuv == "V")) {
        l.podatek = NEWROUND(l.wartosc * rate / 100, 2);
      }
    }
  }

  // 11. Header totals.
  {
    Header& h = *doc_;
    const double w0 = NEWROUND(l.ilosc * l.cena0, 2);
    h.wartosc0 += w0;
    if (l.s_z == "X" || l.s_z == "Y") {
      h.x_class = l.s_z == "X";
      h.netto += l.wartosc;
    } else {
      // With NB "B" the value includes VAT, so 122.00 with 22.00 of tax adds 100.00 to the net.
      // With "0" the net is the value at cost, and otherwise the line's value as it is.
      h.vat += l.podatek;
      if (l.nb == "B")
        h.netto += l.wartosc - l.podatek;
      else if (l.nb == "0")
        h.netto += w0;
      else
        h.netto += l.wartosc;
    }
    if ((l.s_z == "S" || l.s_z == "Z") && rt::trimAll(l.indeks) == rt::trimAll(opa_) &&
        rt::trimAll(l.podatek0) == "ZW")
      h.opa += l.wartosc;
    if (l.s_z == "X" || l.s_z == "Y") h.x_class = h.x_class || l.s_z == "X";
  }

  // 12. Quantities.
  const bool sale = l.s_z == "S" && (l.r_p == "R" || rpsz == "KS");
  // Such sales do not move stock, either because J_FVZMIENI begins with "N" or because of the
  // item's group. The blanks in the group codes are part of the match, so "W1" does not qualify.
  // Their header totals were added above all the same.
  const bool outside =
      sale && (fvzmieni_n_ || st.podgrupa.starts_with("W   ") || st.podgrupa.starts_with("U   "));
  if (issue && !outside) {
    // The sign of the quantity does the work: a negative issue puts goods back.
    st.ilosc -= l.ilosc;
    st.b_r_i += l.ilosc;
    if (sale) st.b_r_i_sd += l.ilosc;
    st.b_r_w += NEWROUND(l.ilosc * l.cena0, 2);
    if (rpsz == "KS" && st.ilosc == 0 && st.cena0 == 0) {
      st.cena0 = l.cena0;
      if (st.cena_pz == 0) st.cena_pz = l.cena0;
    }
  } else if (receipt) {
    // The rate is applied again from the price, because a kind that keeps its prices has not had
    // cena0 converted in step 9.
    const double cost = (rpsz == "PZ" && foreign) ? NEWROUND(l.cena * k, 4) : l.cena0;
    st.ilosc += l.ilosc;
    st.b_p_i += l.ilosc;
    st.b_p_w += NEWROUND(l.ilosc * cost, 2);
    // A line with S_Z "Z" replaces the party on the record, while other receipts only fill in a
    // blank one.
    if (l.s_z == "Z" || rt::trimAll(st.odb).empty()) st.odb = l.odb;
  }
  if (l.r_p == "M" && !outside) {
    // For a transfer the first character of ODB is the target warehouse. The goods left the source
    // above and enter the target here, under the same item code.
    const std::string target = l.odb.substr(0, 1);
    Stock* tp = nullptr;
    RT_TRY(stockFor(target, l.indeks, l, &tp));
    {
      Stock& t = *tp;
      if (!book_) {
        // The target's average is weighted by quantity: 10 at 2.00 joined by 5 at 5.00 gives 45 /
        // 15 = 3.00. A sum of zero is handled first because it would be the divisor, and a target
        // below zero keeps its average. The quantity is added only afterwards, since the formula
        // needs the old one.
        if (t.cena0 <= 0)
          t.cena0 = l.cena0;
        else if (t.ilosc + l.ilosc == 0)
          t.cena0 = l.cena0;
        else if (t.ilosc >= 0)
          t.cena0 = (t.ilosc * t.cena0 + l.ilosc * l.cena0) / (t.ilosc + l.ilosc);
      }
      if (rt::trimAll(t.podatek0).empty()) t.podatek0 = st.podatek0;
      t.ilosc += l.ilosc;
      t.b_p_i += l.ilosc;
      t.b_p_w += NEWROUND(l.ilosc * l.cena0, 2);
    }
  }

  // 13. The line written back with the document's date; only what the
  // pass changed is written (the fold mark lives in the pass alone).
  RT_TRY(d.goTo(recno));
  bool dirty = false;
  // These helpers write a field only when it differs from what was read, and remember that
  // something was written. A line that came out unchanged is not committed.
  auto text = [&](std::string_view f, const std::string& was, const std::string& now) -> Status {
    if (was == now) return Status::Ok();
    dirty = true;
    return dow_.txt(f, now);
  };
  auto num = [&](std::string_view f, double was, double now) -> Status {
    if (was == now) return Status::Ok();
    dirty = true;
    return dow_.num(f, now);
  };
  RT_TRY(text(dow::R_P, orig.r_p, l.r_p));
  RT_TRY(text(dow::S_Z, orig.s_z, l.s_z));
  RT_TRY(text(dow::NB, orig.nb, l.nb));
  RT_TRY(text(dow::PODATEK0, orig.podatek0, l.podatek0));
  RT_TRY(num(dow::CENA0, orig.cena0, l.cena0));
  RT_TRY(num(dow::CENA, orig.cena, l.cena));
  RT_TRY(num(dow::WARTOSC, orig.wartosc, l.wartosc));
  RT_TRY(num(dow::PODATEK, orig.podatek, l.podatek));
  // Lines of one document end up with one date.
  if (doc_date_ != l.data) {
    dirty = true;
    RT_TRY(dow_.put(dow::DATA, rt::Value(doc_date_)));
  }
  if (dirty) RT_TRY(d.commit());
  if (trace_on_) trace(step, l, st);
  return Status::Ok();
}

// Runs after all lines, because a header's totals and its touched flag are complete only then.
Status Korekta::headers() {
  WorkArea& h = *dowod_.a;
  RT_TRY(h.setOrder(1));
  std::string dropped;
  std::map<uint32_t, Header*> by_recno;
  // Matched by record number, not by document: when two headers carry the same number, only the
  // first was loaded, and only that record should take the totals.
  for (auto& [key, hd] : headers_) by_recno[hd.recno] = &hd;
  RT_TRY(each(h, [&]() -> Status {
    if (h.deleted()) return Status::Ok();
    const std::string rd = dowod_.t(dowod::RD), nrd = dowod_.t(dowod::NRD);
    if (rt::trimAll(rd).empty()) {
      RT_TRY(h.deleteRecord());
      return Status::Ok();
    }
    if (!selected(rd)) return Status::Ok();
    // In index order the headers of one document follow each other, so the rest of a dropped
    // document goes with its first record.
    if (!dropped.empty() && dropped == rd + nrd) {
      RT_TRY(h.deleteRecord());
      return Status::Ok();
    }
    auto it = by_recno.find(h.recno());
    Header* hd = it == by_recno.end() ? nullptr : it->second;
    // A header without lines is removed only if it names a warehouse; one with a blank warehouse
    // stays.
    if ((!hd || !hd->touched) && !blankMag(dowod_.t(dowod::MAG))) {
      logError(s_, "KOREKTA_AS usunela naglowek bez pozycji " + rd + nrd);
      dropped = rd + nrd;
      RT_TRY(h.deleteRecord());
      return Status::Ok();
    }
    dropped.clear();
    if (!hd) return Status::Ok();
    // Must come before the rounding below, which takes its net amount from this field.
    if (hd->x_class) hd->netto = hd->wartosc0;
    const double vat = NEWROUND(hd->vat, 2), netto = NEWROUND(hd->netto, 2);
    RT_TRY(dowod_.num(dowod::WARTOSC0, NEWROUND(hd->wartosc0, 2)));
    RT_TRY(dowod_.num(dowod::VAT, vat));
    RT_TRY(dowod_.num(dowod::NETTO, netto));
    RT_TRY(dowod_.num(dowod::OPA, NEWROUND(hd->opa, 2)));
    // The date is only filled in, and one already in the header is not replaced.
    if (dowod_.t(dowod::DATA) != hd->data.dtos() && dowod_.d(dowod::DATA).empty())
      RT_TRY(dowod_.put(dowod::DATA, rt::Value(hd->data)));
    if (dowod_.t(dowod::S_Z) == "S" && dowod_.t(dowod::SPZ) == "G")
      RT_TRY(dowod_.num(dowod::KWOTA, netto + vat));
    RT_TRY(h.commit());
    return Status::Ok();
  }));
  return Status::Ok();
}

// The marker kUzgodnij overrides only the first refusal. The required columns and the other
// markers can still turn the averages off.
bool Korekta::averagesWanted() {
  const bool forced = shell::marker(s_, shell::Marker::kUzgodnij);
  if ((rt::beginsEq(zle_uzgo_, "R") || book_) && !forced) return false;
  if (!as_.has(as::B_P_W) || !as_.has(as::B_R_W) || !as_.has(as::OFERTA)) return false;
  for (shell::Marker m : {shell::Marker::kKelner, shell::Marker::kUzgodnijDashes,
                          shell::Marker::kPoprawZb, shell::Marker::kJaja})
    if (shell::marker(s_, m)) return false;
  return true;
}

// The stock records the pass holds written back, and with the phase-4
// averages each record's average from its values in the same write: one
// write per record.
Status Korekta::writeStock() {
  if (!averagesWanted()) return flushStock();
  WorkArea& a = *as_.a;
  // A held record is read as it will be stored: rounded to its field.
  auto stored = [&](std::string_view f, double x) {
    const int i = as_(f);
    return i < 0 ? 0.0 : rt::roundHalfAway(x, a.field(i).dec);
  };
  // Duplicated records of one item share its stock: their quantities and
  // values are summed before the average is taken.
  struct Sum {
    double value = 0, qty = 0;
  };
  std::unordered_map<std::string, uint32_t> group_of;
  std::vector<Sum> sums;
  // Record numbers start at 1, so one extra place lets them index the vector directly.
  std::vector<uint32_t> group(static_cast<size_t>(a.lastRec()) + 1, 0);
  RT_TRY(a.setOrder(0));
  RT_TRY(each(a, [&]() -> Status {
    if (a.deleted()) return Status::Ok();
    // The map holds a position in sums and not a pointer, because the vector moves its elements as
    // it grows.
    auto [it, fresh] = group_of.try_emplace(as_.t(as::MAG) + as_.t(as::INDEKS),
                                            static_cast<uint32_t>(sums.size()));
    if (fresh) sums.emplace_back();
    group[a.recno()] = it->second;
    Sum& sum = sums[it->second];
    const auto held = cache_.find(a.recno());
    const bool h = held != cache_.end();
    // Value in stock is the opening value plus receipts less issues. With 20.00, 30.00 and 10.00
    // that is 40.00, and over 8 pieces the average becomes 5.0000. Held records are taken from the
    // cache, because the table still has their old figures.
    sum.value += as_.n(as::B_BO_W) +
                 (h ? stored(as::B_P_W, held->second.b_p_w) : as_.n(as::B_P_W)) -
                 (h ? stored(as::B_R_W, held->second.b_r_w) : as_.n(as::B_R_W));
    sum.qty += h ? stored(as::ILOSC, held->second.ilosc) : as_.n(as::ILOSC);
    return Status::Ok();
  }));
  // A second walk is needed, since a duplicate further on may still add to the sum of an earlier
  // record.
  RT_TRY(each(a, [&]() -> Status {
    if (a.deleted()) return Status::Ok();
    const auto held = cache_.find(a.recno());
    if (held != cache_.end()) RT_TRY(putStock(held->second));
    const Sum& sum = sums[group[a.recno()]];
    std::string oferta = " ";
    // Without a positive quantity, or with a negative result, the price stays and OFERTA is left
    // blank, so "." marks the records whose average was taken here.
    if (sum.qty > 0) {
      const double avg = NEWROUND(sum.value / sum.qty, 4);
      if (avg >= 0) {
        // Compared after rounding to the field, so a price that would be stored the same is not
        // written.
        if (as_.n(as::CENA0) != stored(as::CENA0, avg)) RT_TRY(as_.num(as::CENA0, avg));
        oferta = ".";
      }
    }
    if (as_.t(as::OFERTA) != oferta) RT_TRY(as_.txt(as::OFERTA, oferta));
    return a.commit();
  }));
  cache_.clear();
  return a.setOrder(1);
}

// Clears the marks of all kinds, not just the selected ones. It runs before the pass, so old marks
// do not pass for averaged receipts, and again at the end.
Status Korekta::clearUpust() {
  WorkArea& d = *dow_.a;
  const int i = d.fieldIndex(dow::UPUST0);
  if (i < 0) return Status::Ok();
  RT_TRY(d.setOrder(0));
  RT_TRY(each(d, [&]() -> Status {
    if (dow_.n(dow::UPUST0) == 0) return Status::Ok();
    RT_TRY(d.put(i, rt::Value(0.0)));
    RT_TRY(d.commit());
    return Status::Ok();
  }));
  return d.setOrder(1);
}

bool Korekta::run() {
  for (std::string_view t : {"as", "dow", "dowod", "slow"})
    if (!openTable(t)) return false;
  // The areas are bound only after the four tables have opened. Every other method here works
  // through these pointers.
  as_.a = &s_.areas().area(kAsArea);
  dow_.a = &s_.areas().area(kDowArea);
  dowod_.a = &s_.areas().area(kDowodArea);
  slow_.a = &s_.areas().area(kSlowArea);
  shell::Vars& v = s_.vars();
  book_ = rt::beginsEq(param(s_, "J_ODCH"), "T");
  zle_uzgo_ = param(s_, "J_ZLE_UZGO");
  // Only this exact list, in this order, counts as the opening balance and stock-take mode, which
  // also brings the order with receipts first.
  only_bo_zb_ = kinds_ && !skip_ && *kinds_ == ",BO,ZB,";
  zle_t_ = only_bo_zb_ || rt::beginsEq(zle_uzgo_, "T");
  fvzmieni_n_ = rt::beginsEq(param(s_, "J_FVZMIENI"), "N");
  opa_ = param(s_, "J_OPA");
  trace_on_ = shell::marker(s_, shell::Marker::kAaaKor);
  reprice_dysk_ = shell::marker(s_, shell::Marker::kUzgodnijTak);
  const std::string& hh = v[shell::HH];
  // The first two characters give the year and the fourth and fifth the month; the third is a
  // separator and is not looked at.
  if (hh.size() >= 5) {
    period_year_ = std::atoi(hh.substr(0, 2).c_str());
    period_month_ = std::atoi(hh.substr(3, 2).c_str());
  }

  readKinds();
  showMessage(s_, "Reorganizacja zbiorow", 1);
  showMessage(s_, "Reorganizacja zbiorow", 1);
  if (!kinds_) showMessage(s_, "Reorganizacja ...", -1);

  auto fail = [&](const Status& st) {
    showMessage(s_, st.message(), 2);
    return false;
  };
  if (Status st = prepare(); !st.ok()) return fail(st);
  formerStock();
  showMessage(s_, "Sprawdzam plik " + hh + "\\dowod.dbf", -1);
  if (Status st = clearUpust(); !st.ok()) return fail(st);
  {
    WorkArea& h = *dowod_.a;
    (void)h.setOrder(0);
    for (Status st = h.goTop(); st.ok() && !h.eof(); st = h.skip(1)) {
      if (h.deleted()) continue;
      const std::string key = dowod_.t(dowod::RD) + dowod_.t(dowod::NRD);
      // The first record with a given number is the one that takes the lines.
      if (headers_.count(key)) continue;
      Header hd;
      hd.recno = h.recno();
      hd.data = dowod_.d(dowod::DATA);
      hd.kurs = dowod_.n(dowod::KURS);
      hd.spz = dowod_.t(dowod::SPZ);
      hd.wartosc0 = dowod_.n(dowod::WARTOSC0);
      hd.netto = dowod_.n(dowod::NETTO);
      hd.vat = dowod_.n(dowod::VAT);
      hd.opa = dowod_.n(dowod::OPA);
      headers_.emplace(key, hd);
    }
    (void)h.setOrder(1);
  }
  const std::vector<uint32_t> order = lineOrder();
  showMessage(s_, "Uzgadniam stany magazynowe", -1);
  (void)as_.a->setOrder(1);
  // Has to follow formerStock and come before the first line, which finds its record only through
  // this index.
  if (Status st = indexStock(); !st.ok()) return fail(st);
  int step = 0;
  // A line that fails ends the run before the cached stock is written.
  for (uint32_t r : order)
    if (Status st = line(r, ++step); !st.ok()) return fail(st);
  if (Status st = writeStock(); !st.ok()) return fail(st);
  if (Status st = headers(); !st.ok()) return fail(st);
  if (Status st = clearUpust(); !st.ok()) return fail(st);
  // The flag is cleared only when everything went through; each failure above returns before it.
  v.set(shell::KOREKTA__AS, false);
  return true;
}

}  // namespace

// Returns true also when the key is absent, since false is kept for a seek that failed. The caller
// asks found() for the rest.
bool SKOK(shell::Session& s, rt::table::WorkArea& a, const rt::Value& key) {
  if (Status st = a.seek(key); !st.ok()) {
    showMessage(s, st.message() + " " + (key.isText() ? key.text() : std::string()), -1);
    return false;
  }
  return true;
}

bool KOREKTA_AS(shell::Session& s, std::optional<std::string> kinds, bool skip) {
  // J_ZLE_UZGO is read, never changed, so it needs nothing put back.
  return Korekta(s, std::move(kinds), skip).run();
}

}  // namespace store
