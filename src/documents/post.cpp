/*
 * Stores the document being entered: the lines of the working table become dow records with a
 * dowod header, and item stock, the party's balance and its settlement item move with them in one
 * edit. Posting::run prepares the lines and finds the records first. Inside the edit, the kind's
 * counter record comes first: deriving it takes the number and fills the Plan, which the later
 * derivations only copy out. A journal lists the pending writes before they start and is finished
 * once the working table is empty, so the order of these steps matters throughout.
 */
#include "documents/post.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>

#include "documents/correction.h"
#include "documents/ile_wplaca.h"
#include "documents/numbering.h"
#include "documents/parking.h"
#include "documents/post_after.h"
#include "documents/post_followups.h"
#include "documents/post_journal.h"
#include "documents/post_orders.h"
#include "documents/post_prepare.h"
#include "documents/pricing.h"
#include "documents/pricing_session.h"
#include "documents/print/channel.h"
#include "documents/settle_entry.h"
#include "documents/stock_effect.h"
#include "rt/core/xtext.h"
#include "rt/text/codepage.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

namespace {
// A working table may lack this field; planLines then falls back on the document's own
// reservations.
constexpr std::string_view kLineHeld = store::field("dd", "REZ_ILOSC");
}  // namespace

using rt::Value;
using rt::table::WorkArea;

namespace {

using Fields = std::map<std::string, Value, std::less<>>;

// A line of the working table: every field it has.
struct DdLine {
  uint32_t recno = 0;
  Fields f;
  // A field the table does not have reads as 0, so optional columns need no test of their own
  // before use.
  double num(std::string_view n) const {
    auto it = f.find(n);
    return it == f.end() ? 0 : it->second.num();
  }
  std::string text(std::string_view n) const {
    auto it = f.find(n);
    return it == f.end() || !it->second.isText() ? std::string() : it->second.text();
  }
};

// Goes by record number, not by an index, so the lines come in the order they were entered.
// Deleted records are skipped, and one unreadable field fails the whole read rather than giving a
// partial document.
rt::Result<std::vector<DdLine>> readDd(WorkArea& dd) {
  std::vector<DdLine> out;
  const uint32_t n = dd.lastRec();
  for (uint32_t r = 1; r <= n; ++r) {
    RT_TRY(dd.goTo(r));
    if (dd.deleted()) continue;
    DdLine l;
    l.recno = r;
    for (int i = 0; i < dd.fieldCount(); ++i) {
      auto v = dd.get(i);
      if (!v.ok()) return v.status();
      l.f[dd.field(i).name] = *v;
    }
    out.push_back(std::move(l));
  }
  return out;
}

std::string timeText(shell::Session& s) {
  const std::time_t now = s.clock().now();
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Right-aligned so that comparing the texts also compares the positions: 7 is "  7", 12 is " 12".
// The sort in run relies on this, and it holds past 999 too, since ":" comes after "9" (1001 is
// "99;").
std::string lpText(size_t n) {
  if (n <= 999) return rt::padLeft(std::to_string(n), 3);
  // Past 999 the last character counts on by character code: 1000 is "99:".
  return std::string("99") + static_cast<char>('9' + (n - 999));
}

// Always nine characters, one of warehouse and eight of INDEKS: "1" and "AB12" give "1AB12    ".
// It serves both as the seek key of order 1 and as the key of every item map here, so both uses
// must build it the same way.
std::string itemKey(std::string_view mag, std::string_view indeks) {
  return rt::padRight(mag, 1).substr(0, 1) + rt::padRight(indeks, 8).substr(0, 8);
}

// The party register's work area of a kind.
int partyArea(const Kind& k) {
  if (k.KTO == "D") return store::areaOf("zd");
  if (k.KTO == "P") return store::areaOf("zp");
  if (k.KTO == "F") return store::areaOf("zf");
  return store::kZoArea;
}

// 0 stands for "not found", which no stored record can have as its number; a failed read comes
// back as a status instead. The area is left in the given order and moved from its old record.
rt::Result<uint32_t> seekRecno(WorkArea& a, int order, const std::string& key) {
  RT_TRY(a.setOrder(order));
  RT_TRY(a.seek(Value(key)));
  return a.found() ? a.recno() : 0u;
}

// Everything the step writes, worked out under its locks.
struct Plan {
  std::string nrd;
  std::string number_message;
  std::vector<Fields> lines;  // the dow records
  Fields header;
  Fields settlement;
  bool settle = false;
  // Amounts to add to the party's balances, not the new balances, so that they can be applied to
  // whatever is stored when the lock is held.
  double party_OBWN = 0, party_OBMA = 0;
  std::map<std::string, ItemChange> items;  // by item key
  Posted posted;
};

// Serves one document and one call of run, since its members gather up as the run goes on. The
// edit's callbacks hold `this`, and the session and the document are held by reference, so all of
// them must outlive the run.
class Posting {
 public:
  Posting(shell::Session& s, Document& d, const PostOptions& o) : s_(s), d_(d), o_(o) {}
  rt::Result<bool> run(Posted* out);

 private:
  void normalizeCurrency();
  void planAll();
  rt::Status takeNumber(store::EditFields& f);
  void planLines();
  void planHeader();
  void planSettlement();
  // The code the settlement is made with.
  const std::string& settledParty() const {
    return o_.settle_odb.empty() ? d_.h.M_ODB : o_.settle_odb;
  }

  shell::Session& s_;
  Document& d_;
  PostOptions o_;
  Kind k_;
  std::vector<DdLine> dd_;
  std::vector<std::string> order_keys_;  // distinct items, lock order
  // By item key; 0 marks an item that is not stored yet and will be appended.
  std::map<std::string, uint32_t> item_recno_;
  Totals totals_;
  double paid_ = 0;
  Plan plan_;
  StockParams sp_;
  uint32_t party_recno_ = 0;
  double loyalty_ = 0;  // the customer's ILOSC grows with the document
  std::string walutaX_ = " ";
  // A derivation returns nothing, so it leaves its failure here and the check on the counter
  // record passes it on to the edit.
  rt::Status plan_status_;
  // The goods issue notes the document loaded, invoiced by it.
  struct NoteLine {
    uint32_t recno;
    std::string key, r_p;
    double q;
  };
  struct NoteRecs {
    LoadedNote note;
    uint32_t header = 0;
    std::vector<NoteLine> lines;
  };
  std::vector<NoteRecs> notes_;
  rt::Status findNotes();
};

// Reads without locks, before the edit is built. What it finds may have changed by the time of the
// write, so run compares each record with its key again under the lock. A missing header refuses
// the posting.
rt::Status Posting::findNotes() {
  WorkArea& dowod = s_.areas().area(store::kDowodArea);
  WorkArea& dow = s_.areas().area(store::kDowArea);
  for (const LoadedNote& n : d_.notes) {
    NoteRecs r;
    r.note = n;
    const std::string key = rt::padRight(n.rd, 3) + rt::padLeft(rt::trimAll(n.nrd), 8);
    auto h = seekRecno(dowod, 1, key);
    if (!h.ok()) return h.status();
    if (*h == 0) return rt::Status::NotFound("dowod: brak " + rt::trimAll(key));
    r.header = *h;
    RT_TRY(dow.setOrder(1));
    RT_TRY(dow.seek(Value(key)));
    // In order 1 the lines of one document lie together, so the first record with another key ends
    // them. For kind "FV" and number "7" the key is "FV " followed by seven blanks and "7".
    while (!dow.eof() &&
           store::get(dow, store::dow::RD) + store::get(dow, store::dow::NRD) == key) {
      r.lines.push_back(
          {dow.recno(),
           itemKey(store::get(dow, store::dow::MAG), store::get(dow, store::dow::INDEKS)),
           store::get(dow, store::dow::R_P), store::get(dow, store::dow::ILOSC)});
      RT_TRY(dow.skip(1));
    }
    notes_.push_back(std::move(r));
  }
  return rt::Status::Ok();
}

// Changes the document's own header, so it must run before the preparation and the plan read the
// currency. Blank and PLN both end as an empty currency with rate 0; any other keeps its rate and
// is flagged "X".
void Posting::normalizeCurrency() {
  const std::string w = rt::trimAll(d_.h.M_WALUTA);
  if (w.empty() || rt::exactEq(w, "PLN")) {
    d_.h.M_WALUTA.clear();
    d_.h.M_KURS = 0;
    walutaX_ = " ";
  } else {
    walutaX_ = "X";
  }
}

rt::Status Posting::takeNumber(store::EditFields& f) {
  const double counter = f.num("NRD");
  std::string nrd;
  std::string mode;
  // A correction keeps its number and leaves the counter alone. A number already taken is kept as
  // well and only pulls the counter up if that is behind. Otherwise the next number is used:
  // counter 41 gives 42 and becomes 42.
  if (d_.mode == Mode::kCorrect) {
    nrd = d_.h.M_NRD;
    mode = "2";
  } else if (d_.number_taken) {
    nrd = d_.h.M_NRD;
    mode = "D";
    if (counter < numberValue(nrd)) f.set("NRD", Value(numberValue(nrd)));
  } else {
    nrd = formatNumber(counter + 1);
    f.set("NRD", Value(counter + 1));
  }
  // Under the counter's lock: a number stored meanwhile by other means
  // (typed, printed) is stepped over, and the counter follows.
  const NumberBook book = storedDocuments(s_, k_);
  const std::string first = nrd;
  // With the counter at 41 and both 42 and 43 stored, this ends at 44 with the counter at 44. The
  // counter is only ever raised, so correcting an old document does not set it back.
  for (int guard = 0; guard < 100000; ++guard) {
    auto taken = book.taken(nrd);
    if (!taken.ok()) return taken.status();
    if (!*taken) break;
    nrd = formatNumber(numberValue(nrd) + 1);
    if (f.num("NRD") < numberValue(nrd)) f.set("NRD", Value(numberValue(nrd)));
  }
  if (nrd != first)
    plan_.number_message = mode == "D"   ? std::string("Wydrukowac jeszcze raz !!")
                           : mode == "2" ? rt::fromUtf8("Zmieniłem numer !!")
                                         : "Sprawdz nr " + k_.RD;
  plan_.nrd = nrd;
  return rt::Status::Ok();
}

// Under every lock: the items as stored now, the lines in order.
void Posting::planAll() {
  WorkArea& as = s_.areas().area(store::kAsArea);
  for (const std::string& key : order_keys_) {
    ItemState st;
    // An item without a record keeps the default state, with `exists` left as ItemState sets it.
    const uint32_t rec = item_recno_[key];
    if (rec != 0) {
      plan_status_ = as.goTo(rec);
      if (!plan_status_.ok()) return;
      st = readItemState(as);
      st.exists = true;
    }
    // Both states start equal. The notes and lines move only `after`, while `before` stays as read
    // under the lock, because the journal takes its differences from it.
    plan_.items[key].before = st;
    plan_.items[key].after = st;
  }
  // The notes' stock comes back before the invoice's own lines issue it,
  // so the goods leave stock once.
  for (const NoteRecs& n : notes_)
    for (const NoteLine& l : n.lines) {
      // With 15 left in stock after a note of 5, ILOSC goes back to 20 here and the invoice's line
      // of 5 starts from there. A line with R_P "P" is undone the other way.
      ItemState& a = plan_.items[l.key].after;
      if (l.r_p == "P") {
        a.ILOSC -= l.q;
        a.B_P_I -= l.q;
      } else {
        a.ILOSC += l.q;
        a.B_R_I -= l.q;
      }
    }
  // The order is fixed: the header takes the totals the lines add up to, and the settlement takes
  // those totals and the header's warehouse.
  planLines();
  planHeader();
  planSettlement();
}

void Posting::planLines() {
  WorkArea& dow = s_.areas().area(store::kDowArea);
  const bool sd_kind = k_.is("SD");
  LineContext c;
  c.kind = &k_;
  c.mode = d_.mode;
  c.params = sp_;
  c.date = d_.h.M_DATA;
  c.rd = k_.RD;
  c.nrd = plan_.nrd;
  c.spz = d_.h.M_SPZ;
  c.tez = d_.h.M_TEZ;
  c.remarks = d_.h.M_ODBIORCA;
  c.rate = sp_.k;
  double wartosc0 = 0, netto = 0, vat = 0, opa = 0;
  std::string common_rate;
  bool rates_differ = false;
  size_t n = 0;
  for (const DdLine& l : dd_) {
    ++n;
    const std::string key = itemKey(l.text("MAG"), l.text("INDEKS"));
    // A reference to the shared state of the item, so two lines of one item build on each other
    // instead of both starting from the stored stock.
    ItemChange& item = plan_.items[key];
    LineInput in;
    in.q = l.num("ILOSC");
    in.p = l.num("CENA");
    in.cena0 = l.num("CENA0");
    in.odb = l.text("ODB");
    in.dost = l.text("DOST");
    in.rate = vatRate(l.text("PODATEK0"));
    // A line records what it holds reserved; the posting releases exactly
    // that, so nothing is given back twice when the working table goes.
    in.held = in.q;
    // Never more than the line's quantity: with 5 on the line, a recorded 3 gives 3 and a recorded
    // 8 gives 5. Without the field the document's reservation for the item sets the limit, and
    // without that the whole quantity counts as held.
    if (l.f.count(std::string(kLineHeld)))
      in.held = std::min(in.q, l.num(std::string(kLineHeld)));
    else
      for (const Reservation& r : d_.reservations)
        if (itemKey(r.mag, r.indeks) == key) in.held = std::min(in.q, r.quantity);
    const double cena0 = applyLine(c, item, in, l.f);

    Fields out;
    // Only fields that dow has too are carried over. The assignments below come afterwards so that
    // they replace what the working table held under the same names.
    for (int i = 0; i < dow.fieldCount(); ++i) {
      const std::string& name = dow.field(i).name;
      auto it = l.f.find(name);
      if (it != l.f.end()) out[name] = it->second;
    }
    std::string nb = l.text("NB");
    // Needed before the net sum further down, which treats the line's value by this letter.
    if (k_.sale() && rt::trimAll(nb).empty()) nb = sd_kind ? "B" : "N";
    const double q = in.q, cena = in.p;
    const double wartosc = shell::NEWROUND(q * cena, 2);
    const double podatek = l.num("PODATEK");
    out["R_P"] = Value(k_.R_P);
    out["S_Z"] = Value(k_.S_Z);
    out["KTO"] = Value(k_.KTO);
    out["RD"] = Value(k_.RD);
    out["NRD"] = Value(plan_.nrd);
    out["DATA"] = Value(d_.h.M_DATA);
    out["ODB"] = Value(d_.h.M_ODB);
    out["NB"] = Value(nb);
    out["CENA0"] = Value(cena0);
    out["WARTOSC"] = Value(wartosc);
    // Numbered by place in the list, so gaps left by deleted lines close up and a sorted document
    // gets its numbers in sorted order.
    out["LP"] = Value(lpText(n));
    if (rt::trimAll(l.text("NR")).empty()) out["NR"] = Value(std::string(s_.vars()[shell::M_NR]));
    if (k_.sale() || k_.group() + k_.CUV == "DU") {
      // The line's own CENA_N wins, then the item's stored price (CENA2 for NB "B", otherwise
      // CENA), then the price on the line. `before` is used so that changes planned by this same
      // document do not show up in it.
      double cena_n = l.num("CENA_N");
      if (cena_n == 0) cena_n = nb == "B" ? item.before.CENA2 : item.before.CENA;
      if (cena_n == 0) cena_n = cena;
      out["CENA_N"] = Value(cena_n);
    }
    plan_.lines.push_back(std::move(out));

    const std::string code = l.text("PODATEK0");
    if (n == 1)
      common_rate = code;
    else if (code != common_rate)
      rates_differ = true;
    const double cost = shell::NEWROUND(q * cena0, 2);
    wartosc0 += cost;
    vat += podatek;
    // For NB "B" the tax is taken out of the value: 123 with PODATEK 23 adds 100. "0" adds the
    // cost, and other letters the value as it stands. A combined kind is assigned the running
    // cost, not added to, so its net always equals its cost so far.
    if (k_.combined())
      netto = wartosc0;
    else if (nb == "B")
      netto += wartosc - podatek;
    else if (nb == "0")
      netto += cost;
    else
      netto += wartosc;
    if ((k_.sale() || k_.purchase()) &&
        rt::exactEq(rt::trimAll(l.text("INDEKS")), rt::trimAll(s_.vars()[shell::J_OPA])) &&
        rt::exactEq(rt::trimAll(code), "ZW"))
      opa += wartosc;
  }
  plan_.posted.WARTOSC0 = shell::NEWROUND(wartosc0, 2);
  plan_.posted.NETTO = shell::NEWROUND(netto, 2);
  plan_.posted.VAT = shell::NEWROUND(vat, 2);
  plan_.header["OPA"] = Value(opa);
  // The header names a rate only when all lines share one; a mix, or the marker, gives " x".
  plan_.header["RESZTA0"] = Value(
      rates_differ || dd_.empty() || shell::marker(s_, shell::Marker::kStawki) ? std::string(" x")
                                                                               : common_rate);
}

// Adds to a header that planLines has already begun with OPA and RESZTA0, so it must not start
// from an empty map.
void Posting::planHeader() {
  Fields& h = plan_.header;
  const Header& m = d_.h;
  std::string mag = m.M_MAG;
  // A blank warehouse or "0" is replaced by the main one; the settlement item copies the result.
  if (rt::trimAll(mag).empty() || mag == "0") mag = std::string(s_.vars()[shell::J_MAG_GLOW]);
  h["R_P"] = Value(k_.R_P);
  h["S_Z"] = Value(k_.S_Z);
  h["KTO"] = Value(k_.KTO);
  h["RD"] = Value(k_.RD);
  h["NRD"] = Value(plan_.nrd);
  h["DATA"] = Value(m.M_DATA);
  h["DATA_WYD"] = Value(m.M_DATA_WYD.empty() ? m.M_DATA : m.M_DATA_WYD);
  h["MAG"] = Value(mag);
  h["ODB"] = Value(m.M_ODB);
  h["REGON"] = Value(m.M_REGON);
  h["NODB"] = Value(m.M_NODB);
  h["NODB1"] = Value(m.M_NODB1);
  h["NODB2"] = Value(m.M_NODB2);
  h["NIP_KRAJ"] = Value(m.M_NIP_KRAJ);
  h["KODB"] = Value(m.M_KODB);
  h["MODB"] = Value(m.M_MODB);
  h["UODB"] = Value(m.M_UODB);
  h["WARTOSC0"] = Value(plan_.posted.WARTOSC0);
  h["NETTO"] = Value(plan_.posted.NETTO);
  h["VAT"] = Value(plan_.posted.VAT);
  h["RESZTA"] = Value(s_.vars()[shell::M_RESZTA]);
  h["SPZ"] = Value(m.M_SPZ);
  h["TEZ"] = Value(m.M_TEZ);
  h["KWOTA"] = Value(paid_);
  h["ODBIORCA"] = Value(m.M_ODBIORCA);
  h["ODBIORC1"] = Value(m.M_ODBIORC1);
  h["OPERATOR"] = Value(std::string(s_.vars()[shell::M_NR]));
  h["R_DATA"] = Value(s_.today());
  h["R_CZAS"] = Value(timeText(s_));
  h["KIER"] = Value(m.M_KIER);
  h["KOMU"] = Value(m.M_KOMU);
  h["ZAP"] = Value(d_.mode == Mode::kCorrect ? std::string("2") : std::string(" "));
  h["WALUTA"] = Value(m.M_WALUTA);
  h["WALUTA_X"] = Value(walutaX_);
  h["KURS"] = Value(m.M_KURS);
  h["KURS_1"] = Value(m.M_KURS_1);
  h["DOLAR"] = Value(m.M_DOLAR);
  if (k_.purchase()) h["DATA_FA"] = Value(m.M_DATA_FA);
  plan_.posted.RD = k_.RD;
  plan_.posted.NRD = plan_.nrd;
  plan_.posted.KWOTA = paid_;
}

// The value and levy are filled in for the caller even when no settlement follows; only the part
// after the early return depends on `settle`.
void Posting::planSettlement() {
  const PostOptions& o = o_;
  SettlementDoc sd;
  sd.netto = plan_.posted.NETTO;
  sd.vat = plan_.posted.VAT;
  sd.total = totals_.total;
  sd.paid = paid_;
  sd.kurs = d_.h.M_KURS;
  sd.correction = d_.mode == Mode::kCorrect;
  sd.levy.date = d_.h.M_DATA;
  sd.levy.data_rr = s_.vars()[shell::M_DATA_RR];
  sd.levy.period = s_.vars()[shell::HH];
  sd.levy.whole = shell::marker(s_, shell::Marker::kRolnikRr0);
  const SettlementEntry se = settlementEntry(k_, sd);
  plan_.posted.value = se.value;
  plan_.posted.levy = se.levy;
  // These conditions have to stay in step with may_settle in run, which decides whether a record
  // is appended for this plan to fill.
  plan_.settle = o.settle && !paidAtOnce(d_.h.M_SPZ) &&
                 s_.areas().area(store::kFaNArea).fieldIndex("MAG") >= 0 &&
                 !rt::trimAll(settledParty()).empty();
  if (!plan_.settle) return;
  const Settlement& st = se.st;
  Fields& e = plan_.settlement;
  e["R_P"] = Value(k_.R_P);
  e["ODB"] = Value(rt::padRight(settledParty(), 8));
  e["DATA"] = Value(d_.h.M_DATA);
  e["MAG"] = plan_.header["MAG"];
  e["RD"] = Value(k_.RD);
  e["NRD"] = Value(plan_.nrd);
  e["TRESC"] = Value(rt::padRight(d_.h.M_ODBIORCA, 12).substr(0, 12));
  e["SPZ"] = Value(d_.h.M_SPZ);
  e["TEZ"] = Value(d_.h.M_TEZ);
  // Adding whole days to the date: 14 days from 1 March is 15 March.
  e["TERMIN"] = Value(d_.h.M_DATA + static_cast<int>(d_.h.M_TEZ));
  e["KTO"] = Value(o_.settle_kto.empty() ? k_.KTO : o_.settle_kto);
  e["OBWN"] = Value(st.OBWN);
  e["OBMA"] = Value(st.OBMA);
  if (se.rated) {
    e["KURS"] = Value(d_.h.M_KURS);
    e["WALUTA"] = Value(d_.h.M_WALUTA);
    e["WALUTA_X"] = Value(walutaX_);
  }
  // A correction writes the field even when it is 0; other documents only when there is a rate.
  if (d_.h.M_KURS_1 > 0 || d_.mode == Mode::kCorrect) e["KURS_1"] = Value(d_.h.M_KURS_1);
  plan_.party_OBWN = st.party_OBWN;
  plan_.party_OBMA = st.party_OBMA;
  plan_.posted.settled = true;
}

// Locks the records in order, each tried again after a pause that grows
// from a millisecond; what cannot be had within `wait` is left to the
// guard, which then waits its own way and tells the operator.
void takeQuickly(const std::vector<std::pair<WorkArea*, uint32_t>>& recs, double wait) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
  // The time limit is shared by the whole list, not given to each record, so a long document does
  // not wait longer. A failure other than "locked" is passed over here and left for the edit to
  // meet.
  for (const auto& [a, rec] : recs) {
    long pause_us = 1000;
    while (true) {
      const rt::Status st = a->lockRecord(rec, true);
      if (st.ok() || st.code() != rt::Code::kLocked) break;
      if (std::chrono::steady_clock::now() >= until) return;
      const timespec ts{0, pause_us * 1000};
      ::nanosleep(&ts, nullptr);
      // Pauses run 1, 2, 4, 8, 16, 32 and then 50 ms. The cap also keeps the nanoseconds above
      // below one second, as nanosleep requires.
      pause_us = std::min(pause_us * 2, 50'000L);
    }
  }
}

void setAll(store::EditFields& f, const Fields& values) {
  for (const auto& [name, v] : values) f.set(name, v);
}

// True means stored, or parked for a pro-forma; false means that nothing was stored; a status
// reports a failure to read or park. An order returns whatever its own posting gives.
rt::Result<bool> Posting::run(Posted* out) {
  if (d_.mode == Mode::kView) return false;
  auto kind = reread(s_, d_.kind);
  if (!kind.ok()) {
    store::showEditFailure(s_, kind.status());
    return kind.status();
  }
  // The kind as stored now replaces the one chosen at entry, so the record number locked for the
  // counter and the rules applied come from the same reading.
  k_ = *kind;
  d_.kind = k_;
  normalizeCurrency();
  {
    auto prepared = preparePosting(s_, d_, k_, o_.wait);
    if (!prepared.ok()) {
      store::showEditFailure(s_, prepared.status(), "dokument nie zapisany");
      if (out) out->refused = prepared.status().message();
      return false;
    }
    if (prepared->refused) return false;
    if (prepared->order) return REP_ZAM_WITH_D(s_, d_, out);
    if (rt::Status zb = closePreviousStock(s_, d_); !zb.ok()) {
      store::showEditFailure(s_, zb, "dokument nie zapisany");
      return false;
    }
    loyalty_ = prepared->loyalty;
  }
  publish(s_, d_);

  WorkArea& dd = s_.areas().area(store::kDdArea);
  // Pro-forma documents are parked, not stored, and take no number.
  if ((k_.sale() || k_.purchase()) && k_.has(store::Keyword::kProforma) &&
      !k_.has(store::Keyword::kZapisz)) {
    // Parking refuses a document that has neither a party nor a given name, so a pro-forma without
    // a party gets this code to be named by.
    if (rt::trimAll(d_.h.M_ODB).empty()) d_.h.M_ODB = "AAAAA   ";
    auto parked = ZAP_STOLARSKI(s_, d_);
    if (!parked.ok()) return parked.status();
    if (out) out->parked = true;
    return true;
  }

  PostJournal journal(s_);
  // Before the first write anywhere (the totals below write the lines,
  // the appends take blank records while locking): the lines are kept, so
  // a crash gives them back.
  if (rt::Status kept = o_.keep_lines ? journal.keepLines(dd) : rt::Status::Ok(); !kept.ok()) {
    store::showEditFailure(s_, kept);
    return false;
  }
  if (o_.keep_lines) dropOpeningBalanceCopy(s_);
  if (rt::Status conv = prepareLines(s_, d_, k_); !conv.ok()) {
    journal.abandon();
    store::showEditFailure(s_, conv, "dokument nie zapisany");
    return false;
  }
  // The VAT of each rate on its total, the penny difference on its first line.
  auto totals = JAKA_WARTOSC(s_, 1.0);
  if (!totals.ok()) {
    store::showEditFailure(s_, totals.status());
    return totals.status();
  }
  totals_ = *totals;
  // Must follow JAKA_WARTOSC: that call writes the tax into the lines, and planLines later sums
  // PODATEK from this copy.
  auto lines = readDd(dd);
  if (!lines.ok()) {
    store::showEditFailure(s_, lines.status());
    return lines.status();
  }
  dd_ = std::move(*lines);
  if (dd_.empty()) {
    journal.abandon();
    return false;
  }
  // Sorted by item and then by LP, so equal items keep their entered order. A printed document is
  // left alone, because its lines are numbered from this order.
  if (rt::beginsEq(s_.vars()[shell::J_FA_SORT], "T") && issueFamily(k_) && !d_.printed &&
      !k_.has(store::Keyword::kNoSort) && dd.fieldIndex("ATRYBUT") < 0)
    std::stable_sort(dd_.begin(), dd_.end(), [](const DdLine& a, const DdLine& b) {
      return itemKey(a.text("MAG"), a.text("INDEKS")) + a.text("LP") <
             itemKey(b.text("MAG"), b.text("INDEKS")) + b.text("LP");
    });
  if (o_.paid)
    paid_ = *o_.paid;
  else
    paid_ = d_.h.M_SPZ == "G" && !k_.is("BO ") ? stored(totals_.total, 2) : 0;

  sp_ = stockParams(s_, d_);
  // The records of the step, found before they are locked.
  WorkArea& as = s_.areas().area(store::kAsArea);
  for (const DdLine& l : dd_) {
    // Each item is listed once however many lines name it, giving one lock and one part of the
    // edit per record.
    const std::string key = itemKey(l.text("MAG"), l.text("INDEKS"));
    if (item_recno_.count(key)) continue;
    auto rec = seekRecno(as, 1, key);
    if (!rec.ok()) return rec.status();
    item_recno_[key] = *rec;
    order_keys_.push_back(key);
  }
  if (d_.mode == Mode::kNew && sp_.fvzmieni && !d_.notes.empty()) {
    if (rt::Status st = findNotes(); !st.ok()) {
      store::showEditFailure(s_, st, "dokument nie zapisany");
      if (out) out->refused = st.message();
      return false;
    }
    for (const NoteRecs& n : notes_)
      for (const NoteLine& l : n.lines) {
        // Items of the notes join the same list, since returning their stock changes records that
        // the invoice's own lines may not touch.
        if (item_recno_.count(l.key)) continue;
        auto rec = seekRecno(as, 1, l.key);
        if (!rec.ok()) return rec.status();
        item_recno_[l.key] = *rec;
        order_keys_.push_back(l.key);
      }
  }
  // One order of locks on every station: no two postings wait on each other.
  std::sort(order_keys_.begin(), order_keys_.end(),
            [&](const std::string& a, const std::string& b) {
              // Items without a record sort last, by key: record numbers 12, 0 and 5 come out as
              // 5, 12 and then the new one.
              const uint32_t ra = item_recno_[a] ? item_recno_[a] : UINT32_MAX;
              const uint32_t rb = item_recno_[b] ? item_recno_[b] : UINT32_MAX;
              return ra != rb ? ra < rb : a < b;
            });
  // The settlement can go to a party in another register than the document's own, so the register
  // is chosen from a copy of the kind with KTO replaced.
  Kind settled_kind = k_;
  if (!o_.settle_kto.empty()) settled_kind.KTO = o_.settle_kto;
  const int party_area = partyArea(settled_kind);
  WorkArea& party = s_.areas().area(party_area);
  if (party.used() && !rt::trimAll(settledParty()).empty()) {
    auto rec = seekRecno(party, 1, rt::padRight(settledParty(), 8));
    if (!rec.ok()) return rec.status();
    party_recno_ = *rec;
  }

  store::Edit e(s_, o_.wait);
  // What each part of the edit is, for the journal: its area and whose
  // counting fields it moves.
  struct Role {
    int area;
    std::string item;  // an existing item's key
    bool party = false, counter = false, remove = false;
    bool existing = false;  // a stored record only marked
  };
  // Runs parallel to the parts of the edit, and the journal pairs them by index. Every record or
  // append added to `e` needs its role pushed here, in the same order.
  std::vector<Role> roles;
  WorkArea& slow = s_.areas().area(store::kSlowArea);
  // Has to stay the first part: its derivation fills the plan that all later derivations read.
  // Planning is skipped when no number could be taken.
  e.record(slow, k_.recno)
      .derive([this](store::EditFields& f) {
        plan_status_ = takeNumber(f);
        if (plan_status_.ok()) planAll();
      })
      .check([this](store::EditFields&) { return plan_status_; });
  roles.push_back({store::kSlowArea, {}, false, true});
  for (const std::string& key : order_keys_)
    if (item_recno_[key] != 0) {
      // The key is captured by value and the plan is looked up only when the derivation runs; at
      // this point plan_.items is still empty.
      e.record(as, item_recno_[key]).derive([this, key](store::EditFields& f) {
        setAll(f, itemFields(plan_.items[key]));
      });
      roles.push_back({store::kAsArea, key, false, false});
    }
  if (party_recno_ != 0) {
    e.record(party, party_recno_).derive([this, party_area](store::EditFields& f) {
      // Loyalty applies to the zo register alone and does not depend on a settlement, hence its
      // place before the return.
      if (loyalty_ > 0 && party_area == store::kZoArea && f.has("ILOSC"))
        f.set("ILOSC", Value(loyaltyAfter(f.num("ILOSC"), loyalty_)));
      if (!plan_.settle) return;
      // Added to the balance as read for this edit, so a posting made by another station in the
      // meantime is not overwritten.
      f.set("OBWN", Value(stored(f.num("OBWN") + plan_.party_OBWN, 2)));
      f.set("OBMA", Value(stored(f.num("OBMA") + plan_.party_OBMA, 2)));
    });
    roles.push_back({party_area, {}, true, false});
  }
  // The notes invoiced: checked under their locks, marked with this
  // document and deleted with their lines.
  WorkArea& dowod_notes = s_.areas().area(store::kDowodArea);
  WorkArea& dow_notes = s_.areas().area(store::kDowArea);
  for (const NoteRecs& n : notes_) {
    const std::string key = rt::padRight(n.note.rd, 3) + rt::padLeft(rt::trimAll(n.note.nrd), 8);
    e.record(dowod_notes, n.header)
        .check([this, key](store::EditFields& f) {
          // The record number was found before the lock, so the record may hold another document
          // by now; the key shows whether it is still the same note.
          if (f.text("RD") + f.text("NRD") != key)
            return rt::Status::NotFound("dowod: " + rt::trimAll(key) + " zmieniony");
          if (!rt::exactEq(rt::trimAll(f.text("ODB")), rt::trimAll(d_.h.M_ODB)))
            return rt::Status::Changed(rt::trimAll(key) + " innego kontrahenta");
          // Checks run after the derivation: the stored value is the one.
          const Value was = f.stored("R_RD");
          if (was.isText() && !rt::trimAll(was.text()).empty())
            return rt::Status::Changed(rt::trimAll(key) + " juz zafakturowany");
          return rt::Status::Ok();
        })
        .derive([this](store::EditFields& f) {
          f.set("R_RD", Value(k_.RD));
          f.set("R_NRD", Value(plan_.nrd));
        })
        .remove();
    roles.push_back({store::kDowodArea, {}, false, false, true});
    for (const NoteLine& l : n.lines) {
      e.record(dow_notes, l.recno)
          .check([key](store::EditFields& f) {
            return f.text("RD") + f.text("NRD") == key
                       ? rt::Status::Ok()
                       : rt::Status::NotFound("dow: " + rt::trimAll(key) + " zmieniony");
          })
          .remove();
      roles.push_back({store::kDowArea, {}, false, false, true});
    }
  }
  // Stored documents this one takes (a receipt an invoice cancels): each
  // still untaken under its lock, marked with the taker.
  for (uint32_t rec : o_.take) {
    // Unlike the notes, these records stay, and the mark comes from the caller's options instead
    // of the number taken in this edit. Their role is `existing`, so that the journal does not
    // list them as appended.
    e.record(dowod_notes, rec)
        .check([](store::EditFields& f) {
          const Value was = f.stored("R_RD");
          return was.isText() && !rt::trimAll(was.text()).empty()
                     ? rt::Status::Changed(rt::trimAll(f.text("RD")) + " " +
                                           rt::trimAll(f.text("NRD")) + " juz zafakturowany")
                     : rt::Status::Ok();
        })
        .set("R_RD", Value(o_.take_rd))
        .set("R_NRD", Value(o_.take_nrd));
    roles.push_back({store::kDowodArea, {}, false, false, false, true});
  }
  for (const std::string& key : order_keys_)
    if (item_recno_[key] == 0) {
      // The role of a new item carries no key, so the journal lists its fields as plain values:
      // there is no stored stock to take a difference from.
      e.append(as).derive(
          [this, key](store::EditFields& f) { setAll(f, itemFields(plan_.items[key])); });
      roles.push_back({store::kAsArea, {}});
    }
  WorkArea& dow = s_.areas().area(store::kDowArea);
  for (size_t i = 0; i < dd_.size(); ++i) {
    // The count of lines is known now but their contents are not; plan_.lines[i] is filled from
    // dd_[i] when the counter is derived.
    e.append(dow).derive([this, i](store::EditFields& f) { setAll(f, plan_.lines[i]); });
    roles.push_back({store::kDowArea, {}});
  }
  // The settlement item is appended only when the step may write one; an
  // append left empty would be withdrawn as a deleted blank.
  WorkArea& fa = s_.areas().area(store::kFaNArea);
  const bool may_settle = o_.settle && !paidAtOnce(d_.h.M_SPZ) && fa.used() &&
                          fa.fieldIndex("MAG") >= 0 && !rt::trimAll(settledParty()).empty();
  if (may_settle) {
    e.append(fa).derive([this](store::EditFields& f) { setAll(f, plan_.settlement); });
    roles.push_back({store::kFaNArea, {}});
  }
  // The header is written last: once it is stored, so is all the rest.
  WorkArea& dowod = s_.areas().area(store::kDowodArea);
  // Kept to read the new header's record number after the write.
  store::Edit::Part& head =
      e.append(dowod).derive([this](store::EditFields& f) { setAll(f, plan_.header); });
  roles.push_back({store::kDowodArea, {}});

  e.beforeWrite([&]() -> rt::Status {
    JournalDoc doc;
    doc.rd = k_.RD;
    doc.nrd = plan_.nrd;
    doc.dd_path = dd.path();
    for (size_t i = 0; i < e.size(); ++i) {
      const store::Edit::Part& p = e.part(i);
      const Role& r = roles[i];
      JournalPart jp;
      jp.area = r.area;
      jp.recno = p.recno();
      // An append is whatever no other flag describes, so a new flag in Role for a stored record
      // has to be added to this test.
      jp.append = r.item.empty() && !r.party && !r.counter && !r.remove && !r.existing;
      jp.remove = r.remove;
      for (const auto& [field, v] : p.pending()) {
        // 'S' sets a value, 'M' is used for the counter and 'A' carries a difference. For a stored
        // item going from 20 to 15 in ILOSC, the difference noted is -5.
        JournalOp o{field, 'S', v, 0};
        if (r.counter && field == "NRD") o.kind = 'M';
        if (r.party && (field == "OBWN" || field == "OBMA")) {
          o.kind = 'A';
          o.delta = field == "OBWN" ? plan_.party_OBWN : plan_.party_OBMA;
        }
        if (!r.item.empty() && countingField(field)) {
          const ItemChange& c = plan_.items[r.item];
          const ItemState& b = c.before;
          // The last branch takes every counting field not named above it as REZERWA0; a further
          // field in countingField would need a branch of its own.
          const double before = field == "ILOSC"      ? b.ILOSC
                                : field == "B_P_I"    ? b.B_P_I
                                : field == "B_R_I"    ? b.B_R_I
                                : field == "B_R_I_SD" ? b.B_R_I_SD
                                                      : b.REZERWA0;
          o.kind = 'A';
          o.delta = v.num() - before;
        }
        jp.ops.push_back(std::move(o));
      }
      doc.parts.push_back(std::move(jp));
    }
    // What must follow the document, for a start after a crash to finish:
    // noted before the list, so that a list found whole has its note.
    RT_TRY(noteFollowUps(s_, d_, k_, plan_.nrd));
    return journal.begin(doc);
  });
  e.afterPart([&](size_t i) { journal.written(i); });
  // The records are taken first in short steps: the guard's own wait
  // pauses half a second between tries, which stations posting one kind at
  // once would pay on nearly every document.
  std::vector<std::pair<WorkArea*, uint32_t>> held;
  // Listed as the edit has them: counter, items by record number, party. Notes and taken documents
  // are not included and are locked by the edit itself.
  held.push_back({&slow, k_.recno});
  for (const std::string& key : order_keys_)
    if (item_recno_[key] != 0) held.push_back({&as, item_recno_[key]});
  if (party_recno_ != 0) held.push_back({&party, party_recno_});
  takeQuickly(held, o_.wait);
  rt::Status st = e.write();
  // Runs whether the write succeeded or not, so the early locks do not outlast this step.
  for (const auto& [a, rec] : held) store::logFailure(s_, a->unlockRecord(rec), a->alias());
  if (!st.ok()) {
    // The working table has not been touched and the document keeps its old number, so the
    // operator can try again. Both the journal and the follow-up note are dropped, as there is no
    // stored document for them to finish.
    journal.abandon();
    followUpsDone(s_);
    store::showEditFailure(s_, st);
    if (out) out->refused = store::editMessage(st) + " (" + st.message() + ")";
    return false;
  }
  // Stored: a correction is over before its lines leave the working table
  // (a crash in between leaves the posting's journal, complete).
  correctionStored(s_, d_);
  // A site keeping the last document's lines aside gets them copied first.
  if (shell::marker(s_, shell::Marker::kDdDdDd))
    store::logFailure(s_, dd.copyTo(s_.path("DD\\DD" + print::stationDigits(s_))), "dd\\dd");
  // Stored: the lines leave the working table.
  rt::Status z = dd.zap();
  if (z.ok()) z = dd.commit();
  if (!z.ok()) {
    // The journal stays: the next start empties the table.
    journal.keep();
    // The document itself is stored at this point, so the run carries on and still returns true;
    // only the lines are left behind.
    store::showEditFailure(s_, z, "wiersze zostaly w tabeli roboczej");
  } else {
    journal.finish();
  }
  if (!plan_.number_message.empty()) store::showMessage(s_, plan_.number_message, 3);
  d_.h.M_NRD = plan_.nrd;
  d_.number_taken = true;
  // The posting has released what the lines held, so the document must not go on listing it as
  // reserved.
  d_.reservations.clear();
  s_.vars().set(shell::M_WPLATA, Value(paid_));
  plan_.posted.header_recno = head.recno();
  if (out) *out = plan_.posted;
  // Done before followUpsDone clears the note, so that a crash in between still leaves a record of
  // the work to finish.
  afterPosting(s_, d_, k_, plan_.posted);
  followUpsDone(s_);
  (void)dowod.goTo(head.recno());
  return true;
}

}  // namespace

rt::Result<bool> REP_DOW_WITH_D(shell::Session& s, Document& d, const PostOptions& o, Posted* out) {
  // A fresh Posting for each call, so a second try starts with no leftovers in its plan or lists.
  Posting p(s, d, o);
  return p.run(out);
}

void registerPosting(shell::Routines& r) {
  using shell::Args;
  // Runs with default options on the session's current document. The caller gets only true or
  // false, so a refusal and a failure look the same to it.
  r.add("REP_DOW_WITH_D", [](shell::Session& s, Args) {
    Document* d = s.services<CurrentDocument>().doc;
    if (!d) {
      store::showMessage(s, "Brak dokumentu do zapisu", 3);
      return Value(false);
    }
    auto r = REP_DOW_WITH_D(s, *d);
    return Value(r.ok() && *r);
  });
  r.add("ILE_WPLACA", [](shell::Session& s, Args a) {
    Document* d = s.services<CurrentDocument>().doc;
    if (!d) return Value(false);
    // Stays empty unless the first argument is text, and the later arguments are then ignored.
    // With it, a missing second or third argument takes the default written below.
    std::optional<SettleAs> as;
    if (!a.empty() && a[0].isText())
      as = SettleAs{a[0].text(), shell::arg(a, 1).isText() ? shell::arg(a, 1).text() : "F",
                    shell::arg(a, 2).isText() ? shell::arg(a, 2).text() : "POLKARD "};
    auto r = ILE_WPLACA(s, *d, as);
    return Value(r.ok() && *r);
  });
}

}  // namespace documents
