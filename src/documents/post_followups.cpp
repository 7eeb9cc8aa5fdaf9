/*
 * Makes the further documents a newly stored one calls for: cancellations of retail sales and
 * receipts, the issue of returnable packaging, the move on into a target warehouse, and the
 * closing of stock before an opening balance. A builder gathers header and lines into a FollowUp,
 * and post() puts them through the station's own working table and the normal posting, so that
 * table must hold no unsaved lines at that point. A depth counter in the session keeps a follow-up
 * from starting follow-ups of its own. A note file, written with the document's key, lets the next
 * start finish what a crash cut short; documents already stored are then recognised by kind and
 * remarks.
 */
#include "documents/post_followups.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "documents/numbering.h"
#include "documents/pricing.h"
#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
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

// A field the record lacks reads as 0, so the builders can work on tables of differing layout
// without asking first.
double num(const Fields& f, std::string_view n) {
  auto it = f.find(n);
  return it == f.end() ? 0 : it->second.num();
}
// A field that is missing or not text reads as an empty string, which the callers treat like a
// blank one.
std::string text_of(const Fields& f, std::string_view n) {
  auto it = f.find(n);
  return it == f.end() || !it->second.isText() ? std::string() : it->second.text();
}

// Copies the current record into a map by field name. The names are what lets post() carry lines
// from one table to another of different layout; the first field that cannot be read ends the copy
// with its status.
rt::Result<Fields> readRecord(const WorkArea& a) {
  Fields f;
  for (int i = 0; i < a.fieldCount(); ++i) {
    auto v = a.get(i);
    if (!v.ok()) return v.status();
    f[a.field(i).name] = *v;
  }
  return f;
}

// The stored lines of the document, in line order.
rt::Result<std::vector<Fields>> storedLines(shell::Session& s, const Posted& p) {
  // Seeks RD + NRD in order 1 and reads on while the key stays the same, so RD and NRD must come
  // padded as stored, for example "FV " and "      12". A key that is not there gives an empty
  // list and no error.
  WorkArea& dow = s.areas().area(store::kDowArea);
  const std::string key = p.RD + p.NRD;
  std::vector<Fields> out;
  RT_TRY(dow.setOrder(1));
  RT_TRY(dow.seek(Value(key)));
  while (!dow.eof() && store::get(dow, store::dow::RD) + store::get(dow, store::dow::NRD) == key) {
    auto f = readRecord(dow);
    if (!f.ok()) return f.status();
    out.push_back(std::move(*f));
    RT_TRY(dow.skip(1));
  }
  return out;
}

// Picks the register by the kind's KTO letter. "O", which the retail and packaging follow-ups use,
// has no branch of its own and takes the default, as does an unknown letter.
int partyAreaOf(std::string_view kto) {
  if (kto == "D") return store::areaOf("zd");
  if (kto == "P") return store::areaOf("zp");
  if (kto == "F") return store::areaOf("zf");
  return store::kZoArea;
}

// A follow-up as it is built: its kind, header and lines.
struct FollowUp {
  // The builders fill this struct by position, so the order of the members matters: a member added
  // or moved here must be added or moved in each braced list below.
  std::string rd, opis, r_p, s_z, cuv, kto, mag, nb, uzgodnic;
  Header h;
  std::vector<Fields> lines;
  std::string message;  // shown with the number it was stored under
  bool settle = true;
  bool own_header = false;  // the header is a stored one's, party and name kept
  std::optional<double> paid;
  // Record numbers in the header table, not document numbers; the posting gets them together with
  // take_rd and take_nrd.
  std::vector<uint32_t> take;  // stored headers the follow-up takes
  std::string take_rd, take_nrd;
};

// The party register record of the follow-up, made with code and name
// when missing; the header takes its fields.
rt::Status loadParty(shell::Session& s, FollowUp& f) {
  // Leaves the register standing on the party's record, because the header fields are read from
  // the current record. A new record gets its code as its name, and the second seek moves onto it
  // after the write.
  WorkArea& a = s.areas().area(partyAreaOf(f.kto));
  // The code is brought to exactly eight characters, the width of the key: "ODB1" becomes "ODB1
  // ", and a longer code is cut.
  const std::string odb = rt::padRight(f.h.M_ODB, 8).substr(0, 8);
  RT_TRY(a.setOrder(1));
  RT_TRY(a.seek(Value(odb)));
  if (!a.found()) {
    store::Edit e(s, 10);
    e.append(a).set("ODB", Value(odb)).set("NODB", Value(rt::trimRight(odb)));
    RT_TRY(e.write());
    RT_TRY(a.seek(Value(odb)));
    if (!a.found()) return rt::Status::NotFound("brak kontrahenta " + rt::trimAll(odb));
  }
  Header& h = f.h;
  h.M_ODB = odb;
  h.M_NODB1 = store::get(a, store::zo::NODB1);
  h.M_NODB2 = store::get(a, store::zo::NODB2);
  h.M_KODB = store::get(a, store::zo::KODB);
  h.M_MODB = store::get(a, store::zo::MODB);
  h.M_UODB = store::get(a, store::zo::UODB);
  h.M_REGON = store::get(a, store::zo::REGON);
  h.M_NIP_KRAJ = store::get(a, store::zo::NIP_KRAJ);
  // The name of a document the system made itself.
  h.M_NODB = "()";
  return rt::Status::Ok();
}

bool recovering(shell::Session& s);
rt::Result<bool> storedWith(shell::Session& s, const std::string& rd, const std::string& remarks);

// Stores one follow-up: makes sure of its kind, loads the party unless the header is taken over
// whole, replaces the working table's content with the lines and posts them. The working table is
// emptied here, so the caller must have stored or saved what was in it. `out` must be given, since
// its number goes into the message.
rt::Status post(shell::Session& s, FollowUp& f, Posted* out) {
  // After a crash some follow-ups may be stored already. One with the same kind and remarks counts
  // as made, and `out` then stays as it was, without a number; this is why each builder sets
  // remarks before calling.
  if (recovering(s)) {
    auto made = storedWith(s, kindCode(f.rd), f.h.M_ODBIORCA);
    if (!made.ok()) return made.status();
    if (*made) return rt::Status::Ok();
  }
  const KindDef def{f.rd, f.opis, f.r_p, f.s_z, f.cuv, f.kto, f.mag, f.nb};
  auto kind = ensureKind(s, def);
  if (!kind.ok()) return kind.status();
  // An existing kind may carry another UZGODNIC, so it is written to the kind's record before the
  // posting; an empty value in the follow-up leaves the record alone.
  if (!f.uzgodnic.empty() && kind->UZGODNIC != f.uzgodnic) {
    store::Edit e(s, 10);
    e.record(s.areas().area(store::kSlowArea), kind->recno)
        .set(store::slow::UZGODNIC, Value(f.uzgodnic));
    RT_TRY(e.write());
  }
  if (!f.own_header) RT_TRY(loadParty(s, f));
  WorkArea& dd = s.areas().area(store::kDdArea);
  RT_TRY(dd.zap());
  size_t n = 0;
  // Each line is copied field by field, and fields the working table does not have are dropped, so
  // extra columns of a source table do no harm.
  for (const Fields& l : f.lines) {
    RT_TRY(dd.appendBlank());
    for (const auto& [name, v] : l)
      if (dd.fieldIndex(name) >= 0) RT_TRY(dd.put(name, v));
    // A follow-up holds no reservation of its own.
    if (dd.fieldIndex("REZ_ILOSC") >= 0) RT_TRY(dd.put("REZ_ILOSC", Value(0.0)));
    // Lines are numbered afresh from "  1", whatever numbers they had in the source; a transfer
    // makes two lines of one, so the old numbers would repeat.
    RT_TRY(dd.put("LP", Value(rt::padLeft(std::to_string(++n), 3))));
  }
  RT_TRY(dd.commit());
  Document d;
  d.kind = *kind;
  d.h = f.h;
  d.h.M_RD = kind->RD;
  PostOptions o;
  o.settle = f.settle;
  o.keep_lines = false;
  o.paid = f.paid;
  o.take = f.take;
  o.take_rd = f.take_rd;
  o.take_nrd = f.take_nrd;
  auto r = REP_DOW_WITH_D(s, d, o, out);
  if (!r.ok()) return r.status();
  // The posting can also return false without an error. That becomes a Locked status with the
  // reason it gave, or a plain "nie zapisano", so the callers have one status to check.
  if (!*r)
    return rt::Status::Locked(out && !out->refused.empty() ? out->refused : "nie zapisano " + f.rd);
  // A message ending in a blank is followed by the number.
  store::showMessage(s, f.message.ends_with(' ') ? f.message + rt::trimAll(out->NRD) : f.message,
                     1);
  return rt::Status::Ok();
}

// Carries over only date, warehouse, party, SPZ and TEZ. The remarks are left for the builder to
// write, as they must tell this follow-up from others of its kind.
Header headerOf(const Document& d) {
  Header h;
  h.M_DATA = d.h.M_DATA;
  h.M_MAG = d.h.M_MAG;
  h.M_ODB = d.h.M_ODB;
  h.M_SPZ = d.h.M_SPZ;
  h.M_TEZ = d.h.M_TEZ;
  return h;
}

// "SD-": the retail sale an invoice was made for, taken back.
rt::Status retailCancel(shell::Session& s, const Document& d, const Posted& p) {
  // Works from the stored lines, since the working table has been cleared by now. Quantity, value
  // and tax change sign; BRUTTO is the value alone for a line with NB "B" and value plus tax
  // otherwise. So 123.00 with "B" gives -123.00, and 100.00 with tax 23.00 gives -123.00 as well.
  auto lines = storedLines(s, p);
  if (!lines.ok()) return lines.status();
  FollowUp f{"SD-",       "KOREKTA FD", "K", "S",   "U",   "O", "1", "B", "",
             headerOf(d), {},           {},  false, false, {},  {},  {},  {}};
  // Without the marker the cancellation goes to the common party "DETAL-FD", exactly eight
  // characters like other codes; loadParty makes it when it is missing.
  if (!shell::marker(s, shell::Marker::kKelnerUnderscores)) f.h.M_ODB = "DETAL-FD";
  // The receipt was paid at the till.
  f.h.M_SPZ = "G";
  f.h.M_TEZ = 0;
  // Gives remarks such as "FV 12", by which a start after a crash finds this cancellation.
  f.h.M_ODBIORCA = p.RD + rt::trimAll(p.NRD);
  f.message = "Robie: SD- ";
  for (Fields l : *lines) {
    const double wartosc = num(l, "WARTOSC"), podatek = num(l, "PODATEK");
    const double brutto = text_of(l, "NB") == "B" ? wartosc : wartosc + podatek;
    l["ILOSC"] = Value(-num(l, "ILOSC"));
    l["WARTOSC"] = Value(-wartosc);
    l["PODATEK"] = Value(-podatek);
    l["BRUTTO"] = Value(-brutto);
    l["NB"] = Value("B");
    f.lines.push_back(std::move(l));
  }
  Posted out;
  return post(s, f, &out);
}

// Appends the last two digits of the station number, so station 7 gets "07". Stations keep
// separate files by this suffix.
std::string stationFile(shell::Session& s, std::string_view stem) {
  std::string n = std::to_string(static_cast<int>(s.vars()[shell::STACJA]) % 100);
  if (n.size() < 2) n = "0" + n;
  return std::string(stem) + n;
}

// "WO ": the returnable packaging of a delivery, from the station's pallet
// table, which is emptied once the issue is stored.
rt::Status packagingIssue(shell::Session& s, const Document& d, const Posted& p) {
  // Reads the pallet table exclusively, builds one line for each entry with a quantity, and
  // empties the table only once the issue is stored, so a failure leaves the entries for another
  // try. When a restart finds the issue stored already, post() returns ok and the entries left
  // from before the crash are cleared here.
  const std::string pal = s.path(stationFile(s, "pal\\pal") + ".dbf");
  if (!s.fs().exists(pal)) return rt::Status::Ok();
  WorkArea a;
  RT_TRY(a.open(pal, {}, rt::table::Share::kExclusive));
  FollowUp f{"WO ", "WO [ZW]%WYDANIE OPAKOWAN ZWROTNYCH%",
             "R",   "S",
             "U",   "O",
             "O",   "N",
             "",    headerOf(d),
             {},    {},
             true,  false,
             {},    {},
             {},    {}};
  f.h.M_ODBIORCA = "PALETY DO " + p.RD + "-" + rt::trimAll(p.NRD);
  f.h.M_SPZ = "T";
  f.h.M_TEZ = 0;
  f.message = "PALETA - robie: WO ";
  // From here errors are kept in st instead of returned at once, so that the table is closed on
  // the way out whatever happened.
  rt::Status st;
  for (uint32_t r = 1; st.ok() && r <= a.lastRec(); ++r) {
    st = a.goTo(r);
    if (!st.ok() || a.deleted()) continue;
    auto l = readRecord(a);
    if (!l.ok()) {
      st = l.status();
      break;
    }
    const double q = num(*l, "ILOSC"), cena = num(*l, "CENA");
    // An entry without quantity makes no line. If no line is left, no document is made and the
    // table stays as it is.
    if (q == 0) continue;
    // The tax is zero, so one amount serves as both value and gross: 4 at 25.00 gives 100.00 in
    // WARTOSC and BRUTTO.
    const double value = shell::NEWROUND(q * cena, 2);
    (*l)["PODATEK0"] = Value("ZW");
    (*l)["PODATEK"] = Value(0.0);
    (*l)["WARTOSC"] = Value(value);
    (*l)["BRUTTO"] = Value(value);
    (*l)["NB"] = Value("N");
    f.lines.push_back(std::move(*l));
  }
  if (st.ok() && !f.lines.empty()) {
    Posted out;
    st = post(s, f, &out);
    if (st.ok()) st = a.zap();
  }
  rt::Status closed = a.close();
  // The first failure is the one returned; a failing close is told only when the rest went well.
  return st.ok() ? closed : st;
}

// "M-+": the goods moved on into the target warehouse.
rt::Status transferOn(shell::Session& s, const Document& d, const Kind& k, const Posted& p,
                      const std::string& target) {
  // Turns each stored line into a pair: the quantity out of the source at its cost, then the same
  // quantity into the target at the target's own CENA0. With 5 at cost 10.00 and a target price of
  // 11.00 the pair is -5 for -50.00 and 5 for 55.00.
  auto lines = storedLines(s, p);
  if (!lines.ok()) return lines.status();
  // The source is the first character of the document's warehouse; a blank or "0" stands for no
  // single warehouse here, and J_MAG_GLOW is used instead.
  std::string source = rt::padRight(d.h.M_MAG, 1).substr(0, 1);
  if (rt::trimAll(source).empty() || source == "0")
    source = rt::padRight(std::string(s.vars()[shell::J_MAG_GLOW]), 1).substr(0, 1);
  FollowUp f{"M-+",  "PRZESUNIECIE Z MAG. " + source + " -> " + target,
             "P",    "D",
             "C",    k.KTO,
             target, "",
             "N",    headerOf(d),
             {},     {},
             false,  false,
             {},     {},
             {},     {}};
  f.h.M_MAG = target;
  f.h.M_SPZ = "G";
  f.h.M_TEZ = 0;
  f.h.M_ODBIORCA = p.RD + "-" + rt::trimAll(p.NRD);
  f.message = "Robie: M-+ ";
  WorkArea& as = s.areas().area(store::kAsArea);
  for (const Fields& l : *lines) {
    const double q = num(l, "ILOSC");
    const double cost = num(l, "CENA0");
    Fields out = l;
    out["MAG"] = Value(source);
    out["ILOSC"] = Value(-q);
    out["CENA"] = Value(cost);
    out["CENA0"] = Value(cost);
    out["PODATEK"] = Value(0.0);
    out["WARTOSC"] = Value(rt::roundHalfAway(-q * cost, 2));
    out["NB"] = Value("N");
    // Pushed as a copy, because the same map is changed below into the incoming line, which keeps
    // the zero tax and NB "N" set above.
    f.lines.push_back(out);
    // An item the target warehouse does not hold yet comes in at the source's cost.
    double price = cost;
    RT_TRY(as.setOrder(1));
    // The stock key is one character of warehouse followed by the item code padded to eight.
    RT_TRY(as.seek(Value(target + rt::padRight(text_of(l, "INDEKS"), 8).substr(0, 8))));
    if (as.found()) price = store::get(as, store::as::CENA0);
    out["MAG"] = Value(target);
    out["ILOSC"] = Value(q);
    out["CENA"] = Value(price);
    out["CENA0"] = Value(price);
    out["WARTOSC"] = Value(rt::roundHalfAway(q * price, 2));
    f.lines.push_back(std::move(out));
  }
  Posted out;
  return post(s, f, &out);
}

// Each run of digits of the remarks after their first three characters,
// once.
std::vector<std::string> numbersIn(std::string_view remarks) {
  // The first three characters hold the kind code and are skipped; shorter remarks give an empty
  // list. The loop runs one step past the end with a blank in place of a character, which closes a
  // run ending the text. "SD 12,13,12" gives "12" and "13".
  std::vector<std::string> out;
  std::string run;
  for (size_t i = 3; i <= remarks.size(); ++i) {
    const char c = i < remarks.size() ? remarks[i] : ' ';
    if (c >= '0' && c <= '9') {
      run += c;
      continue;
    }
    if (!run.empty() && std::find(out.begin(), out.end(), run) == out.end()) out.push_back(run);
    run.clear();
  }
  return out;
}

// Failures of follow-ups stop here: they are logged and shown but not returned, so the stored
// document stands and the next follow-up is still tried.
void tell(shell::Session& s, const rt::Status& st, std::string_view what) {
  if (st.ok()) return;
  store::logFailure(s, st, what);
  store::showMessage(s, std::string(what) + ": " + st.message(), 3);
}

// Above 0 while a follow-up is being posted. The entry points below look at it and do nothing
// then, which keeps a follow-up from setting off others or touching the outer document's note.
int& depth(shell::Session& s) { return s.services<FollowUpDepth>().n; }

// Set while a start finishes the follow-ups of a posting cut short: each
// is looked for among the stored documents first.
struct Recovering {
  bool on = false;
};
bool recovering(shell::Session& s) { return s.services<Recovering>().on; }

// A stored document of kind `rd` with these remarks.
rt::Result<bool> storedWith(shell::Session& s, const std::string& rd, const std::string& remarks) {
  // Seeks with the kind code alone, the head of the RD + NRD key, and reads through that kind's
  // documents until the code changes. Trailing blanks are ignored on both sides, as the stored
  // field is padded.
  WorkArea& dowod = s.areas().area(store::kDowodArea);
  RT_TRY(dowod.setOrder(1));
  RT_TRY(dowod.seek(Value(rd)));
  while (!dowod.eof() && store::get(dowod, store::dowod::RD) == rd) {
    if (rt::trimRight(store::get(dowod, store::dowod::ODBIORCA)) == rt::trimRight(remarks))
      return true;
    RT_TRY(dowod.skip(1));
  }
  return false;
}

std::string notePath(shell::Session& s) { return s.path(stationFile(s, "rob\\dalsz") + ".txt"); }

}  // namespace

// Cancels one stored receipt with an "SD-" and returns its number. The receipt is found by key,
// refused if already taken, its header copied and its lines negated, and the posting then marks it
// as taken by the invoice `p`. The number comes back empty when a restart finds the cancellation
// stored already.
rt::Result<std::string> COP_SDDOWOD(shell::Session& s, const std::string& n,
                                    const std::string& text, const std::string& kind,
                                    const Document& invoice, const Posted& p) {
  WorkArea& dowod = s.areas().area(store::kDowodArea);
  // Builds the key as stored: kind "SD" and number "12" give "SD " followed by "      12".
  const std::string key =
      rt::padRight(kind, 3).substr(0, 3) + rt::strNum(std::atof(n.c_str()), 8, 0);
  const std::string named = rt::trimRight(kind) + " " + rt::trimAll(n);
  RT_TRY(dowod.setOrder(1));
  RT_TRY(dowod.seek(Value(key)));
  if (!dowod.found()) return rt::Status::NotFound("Brak paragonu " + named);
  // Kept now, because the header table moves to other records during the posting, and the receipt
  // must still be named there.
  const uint32_t receipt = dowod.recno();
  auto head = readRecord(dowod);
  if (!head.ok()) return head.status();
  const Fields& r = *head;
  {
    // A filled R_RD means that a document has taken this receipt already. Checking here gives a
    // clear message before anything is built; a table without the field counts as not taken.
    const Value was = r.count("R_RD") ? r.at("R_RD") : Value("");
    if (was.isText() && !rt::trimAll(was.text()).empty())
      return rt::Status::Changed(named + " juz zafakturowany");
  }
  // When an invoice of group F names "SD " receipts, the party and SPZ come from the invoice;
  // otherwise both stay as on the receipt.
  const bool invoice_of_receipts =
      invoice.kind.is("F") && rt::beginsEq(invoice.h.M_ODBIORCA, "SD ");
  FollowUp f{"SD-", "KOREKTA FD", "K", "S",  "U",   "O", "1", "B", "",
             {},    {},           {},  true, false, {},  {},  {},  {}};
  // The header is put together from the receipt below, so post() must not load the party register
  // over it.
  f.own_header = true;
  Header& h = f.h;
  h.M_DATA = invoice.h.M_DATA;
  h.M_MAG = text_of(r, "MAG");
  h.M_ODB = invoice_of_receipts ? invoice.h.M_ODB : text_of(r, "ODB");
  h.M_NODB = rt::trimAll(text_of(r, "NODB")).empty() ? invoice.h.M_NODB : text_of(r, "NODB");
  h.M_NODB1 = text_of(r, "NODB1");
  h.M_NODB2 = text_of(r, "NODB2");
  h.M_MODB = text_of(r, "MODB");
  h.M_UODB = text_of(r, "UODB");
  h.M_KODB = text_of(r, "KODB");
  h.M_REGON = text_of(r, "REGON");
  h.M_SPZ = invoice_of_receipts ? invoice.h.M_SPZ : text_of(r, "SPZ");
  h.M_TEZ = num(r, "TEZ");
  const auto data = r.find("DATA");
  const std::string date =
      data != r.end() && data->second.isDate() ? data->second.date().dtoc() : std::string();
  // A leading "." in ODBIORC1 keeps the receipt's own remarks. Otherwise they are composed from
  // the receipt's number and date and the invoice's name and date, as in "12 Z DNIA ...,
  // WYSTAWIONO FV-15 w dniu ...".
  h.M_ODBIORC1 = text_of(r, "ODBIORC1");
  h.M_ODBIORCA = rt::beginsEq(h.M_ODBIORC1, ".")
                     ? text_of(r, "ODBIORCA")
                     : rt::trimAll(n) + " Z DNIA " + date + ", WYSTAWIONO " + text + " w dniu " +
                           invoice.h.M_DATA.dtoc();
  f.message = "Robie: SD- ";
  WorkArea& dow = s.areas().area(store::kDowArea);
  RT_TRY(dow.setOrder(1));
  RT_TRY(dow.seek(Value(key)));
  while (!dow.eof() && store::get(dow, store::dow::RD) + store::get(dow, store::dow::NRD) == key) {
    auto l = readRecord(dow);
    if (!l.ok()) return l.status();
    // NB stays as stored, unlike in retailCancel, so the negated value keeps its meaning as net or
    // gross, and BRUTTO is worked out accordingly.
    const double wartosc = num(*l, "WARTOSC"), podatek = num(*l, "PODATEK");
    (*l)["ILOSC"] = Value(-num(*l, "ILOSC"));
    (*l)["WARTOSC"] = Value(-wartosc);
    (*l)["PODATEK"] = Value(-podatek);
    (*l)["BRUTTO"] = Value(-(text_of(*l, "NB") == "B" ? wartosc : wartosc + podatek));
    f.lines.push_back(std::move(*l));
    RT_TRY(dow.skip(1));
  }
  // The receipt is taken in the cancellation's own step: a second invoice
  // of it, here or at another station, finds it taken.
  f.take = {receipt};
  f.take_rd = p.RD;
  f.take_nrd = p.NRD;
  Posted out;
  RT_TRY(post(s, f, &out));
  return out.NRD;
}

// Applies only to a new document of a kind in group "RS" whose remarks begin with "SD", unless
// J_FVZMIENI begins with "N". followUpsDue repeats this condition and has to change along with it.
void invoiceReceipts(shell::Session& s, const Document& d, const Kind& k, const Posted& p) {
  const std::string& remarks = d.h.M_ODBIORCA;
  if (d.mode != Mode::kNew || !rt::beginsEq(remarks, "SD") ||
      rt::beginsEq(s.vars()[shell::J_FVZMIENI], "N") || k.group() != "RS")
    return;
  // An invoice for all the receipts of a day: the receipts issued the goods
  // already, so the invoice itself is cancelled by its "SD-", and no more.
  if (rt::beginsEq(d.h.M_ODBIORC1, ".") && d.h.M_ODBIORC1.find("DNIA") != std::string::npos) {
    // Here the invoice takes the receipt's place, with its own kind and number. The text can be
    // empty because ODBIORC1 begins with ".", so its remarks are kept as they are.
    if (auto sd = COP_SDDOWOD(s, p.NRD, "", p.RD, d, p); !sd.ok()) tell(s, sd.status(), "SD-");
    return;
  }
  // The receipts' kind is the first three characters of the remarks, so "SDA 5" means number 5 of
  // kind "SDA"; numbersIn starts just behind them.
  const std::string kind = rt::beginsEq(remarks, "SD ") ? "SD " : remarks.substr(0, 3);
  const std::string text = rt::trimRight(p.RD) + "-" + rt::trimAll(p.NRD);
  // Each "SD-" is told as it is stored; one that cannot be is told why.
  for (const std::string& n : numbersIn(remarks))
    if (auto sd = COP_SDDOWOD(s, n, text, kind, d, p); !sd.ok()) tell(s, sd.status(), "SD-");
}

// The warehouse character standing directly after the keyword wins; failing that, the warehouse
// set on kind "M-+" is used. An empty result means that no transfer is made.
std::string transferTarget(shell::Session& s, const Kind& k) {
  if (!k.has(store::Keyword::kMMinusPlus)) return {};
  const std::string after = k.kw.after(store::Keyword::kMMinusPlus);
  if (!after.empty() && after[0] != ' ') return after.substr(0, 1);
  if (auto mk = findKind(s, "M-+"); mk && !rt::trimAll(mk->MAG).empty())
    return mk->MAG.substr(0, 1);
  return {};
}

// Before a new opening balance is posted, stores a "ZB " with the full current stock of the items
// it lists, then puts the opening balance's lines back into the working table. The copy `kept` is
// still there on success: dropOpeningBalanceCopy removes it later, and restoreOpeningBalance uses
// it after a crash.
rt::Status closePreviousStock(shell::Session& s, const Document& bo) {
  if (bo.mode != Mode::kNew || !bo.kind.is("BO ") || depth(s) > 0 ||
      !shell::marker(s, shell::Marker::kAutozbbo))
    return rt::Status::Ok();
  WorkArea& dd = s.areas().area(store::kDdArea);
  WorkArea& as = s.areas().area(store::kAsArea);
  // The opening balance's lines wait beside the working table while the
  // closing takes it: a start after a crash finds them there.
  const std::string kept = s.path(stationFile(s, "rob\\zbbo") + ".dbf");
  if (s.fs().exists(kept)) RT_TRY(s.fs().remove(kept));
  // A second name of the working table first, made in one step: the start
  // that recreates the table removes only its own name. Then a copy of
  // its own takes that name's place, before the closing empties the table.
  if (::link(dd.path().c_str(), kept.c_str()) != 0)
    return rt::Status::Io(kept + ": " + std::strerror(errno));
  const std::string copy = s.path(stationFile(s, "rob\\zbbn") + ".dbf");
  if (s.fs().exists(copy)) RT_TRY(s.fs().remove(copy));
  RT_TRY(dd.copyTo(copy));
  // Until this rename both names lead to the same file, and emptying the table would empty `kept`
  // too; afterwards `kept` has data of its own.
  RT_TRY(s.fs().rename(copy, kept));
  FollowUp f{"ZB ", "ZAMKNIECIE BUDOWY AUTO",
             "R",   "D",
             "C",   "F",
             "1",   "N",
             "",    headerOf(bo),
             {},    {},
             false, false,
             {},    {},
             {},    {}};
  f.h.M_SPZ = "G";
  f.h.M_TEZ = 0;
  f.h.M_ODBIORCA = "BO";
  f.message = "Robie z automatu ZB";
  std::vector<uint32_t> closed_items;
  RT_TRY(as.setOrder(1));
  for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
    RT_TRY(dd.goTo(r));
    if (dd.deleted()) continue;
    auto l = readRecord(dd);
    if (!l.ok()) return l.status();
    // Also places the stock table on the item's record, whose number is noted below for the
    // closing date.
    RT_TRY(as.seek(Value(rt::padRight(text_of(*l, "MAG"), 1).substr(0, 1) +
                         rt::padRight(text_of(*l, "INDEKS"), 8).substr(0, 8))));
    if (!as.found()) continue;
    const double stock = store::get(as, store::as::ILOSC);
    const rt::Date zb = store::get(as, store::as::DATA_ZB);
    // Nothing to close without stock, and an item closed on a later date than the opening balance
    // is left alone: with a balance of 1 January, a DATA_ZB of 2 January is skipped, while 1
    // January or an empty date goes on.
    if (stock == 0 || (!zb.empty() && zb > bo.h.M_DATA)) continue;
    const double cost = store::get(as, store::as::CENA0);
    (*l)["ILOSC"] = Value(stock);
    (*l)["CENA"] = Value(cost);
    (*l)["CENA0"] = Value(cost);
    (*l)["WARTOSC"] = Value(rt::roundHalfAway(stock * cost, 2));
    (*l)["PODATEK"] = Value(0.0);
    (*l)["BRUTTO"] = Value(rt::roundHalfAway(stock * cost, 2));
    (*l)["NB"] = Value("N");
    f.lines.push_back(std::move(*l));
    closed_items.push_back(as.recno());
  }
  // With nothing to close, the working table has not been touched, so the copy is simply dropped
  // and the opening balance goes ahead.
  if (f.lines.empty()) return s.fs().remove(kept);
  ++depth(s);
  Posted out;
  rt::Status st = post(s, f, &out);
  --depth(s);
  // The opening balance's lines back, whatever became of the closing.
  rt::Status back = dd.zap();
  if (back.ok()) back = dd.appendFrom(kept);
  if (back.ok()) back = dd.commit();
  // Checked before the closing's own status, since lines that did not come back matter more;
  // `kept` still holds them then.
  RT_TRY(back);
  RT_TRY(st);
  // The closing date is written only after the closing is stored, so a failed one leaves the items
  // open for the next try.
  store::Edit e(s, 10);
  for (uint32_t rec : closed_items) e.record(as, rec).set("DATA_ZB", Value(bo.h.M_DATA));
  return e.write();
}

// Call it only when the opening balance needs its copy no more: a copy still present at the next
// start makes restoreOpeningBalance bring the lines back. A failed removal is only logged.
void dropOpeningBalanceCopy(shell::Session& s) {
  const std::string kept = s.path(stationFile(s, "rob\\zbbo") + ".dbf");
  if (s.fs().exists(kept)) store::logFailure(s, s.fs().remove(kept), kept);
}

// Returns true when there is no copy or its lines are back, and false when the copy had to be left
// in place.
bool restoreOpeningBalance(shell::Session& s) {
  const std::string kept = s.path(stationFile(s, "rob\\zbbo") + ".dbf");
  if (!s.fs().exists(kept)) return true;
  WorkArea& dd = s.areas().area(store::kDdArea);
  rt::Status st = dd.used() ? rt::Status::Ok() : rt::Status::NotFound("tabela robocza");
  // The copy is added only to an empty table, so lines that survived there are not doubled. It is
  // removed after the commit, so that a failure in between still leaves the lines in one of the
  // two places.
  if (st.ok() && dd.lastRec() == 0) st = dd.appendFrom(kept);
  if (st.ok()) st = dd.commit();
  if (st.ok()) st = s.fs().remove(kept);
  if (!st.ok()) {
    store::showEditFailure(s, st, "wiersze bilansu otwarcia zostaly w " + kept);
    return false;
  }
  store::logError(s, "Bilans otwarcia nie zapisany - wiersze wrocily do tabeli roboczej");
  store::showMessage(s, "Dokument nie zapisany - wiersze wrocily do tabeli roboczej", 3);
  return true;
}

// Has to name the same cases as postFollowUps and invoiceReceipts, or a crash would leave a
// follow-up without a note. It may be wider: a transfer keyword without a target counts here,
// though no document comes of it.
bool followUpsDue(shell::Session& s, const Document& d, const Kind& k) {
  if (d.mode != Mode::kNew) return false;
  return (k.is("F") && k.has(store::Keyword::kSdMinus) && !pricedNet(s, k)) ||
         (k.is("WZ ") && !rt::trimAll(d.h.M_ODB).empty() &&
          shell::marker(s, shell::Marker::kPaleta)) ||
         k.has(store::Keyword::kMMinusPlus) ||
         (rt::beginsEq(d.h.M_ODBIORCA, "SD") && k.group() == "RS" &&
          !rt::beginsEq(s.vars()[shell::J_FVZMIENI], "N"));
}

// Writes the key in its stored width, three characters of kind and eight of number, as in "FV
// 12", because finishFollowUps cuts off the first 11. The write is atomic, so a crash does not
// leave half a key.
rt::Status noteFollowUps(shell::Session& s, const Document& d, const Kind& k,
                         const std::string& nrd) {
  if (depth(s) > 0 || !followUpsDue(s, d, k)) return rt::Status::Ok();
  return rt::io::writeFileAtomic(s.fs(), notePath(s), k.RD + nrd + "\n");
}

// The note belongs to the outer document, so a follow-up finishing its own posting must leave it
// in place.
void followUpsDone(shell::Session& s) {
  const std::string note = notePath(s);
  if (depth(s) == 0 && s.fs().exists(note)) store::logFailure(s, s.fs().remove(note), note);
}

// Reads the note left by an interrupted run, rebuilds the document from its stored header and runs
// postFollowUps again. A document not found among the stored ones gets nothing. The note is
// removed in each case, so this is tried once, and the function returns true on every path.
bool finishFollowUps(shell::Session& s) {
  const std::string note = notePath(s);
  if (!s.fs().exists(note)) return true;
  auto text = rt::io::readWholeFile(s.fs(), note);
  // Fewer than 11 characters cannot hold a full key, so such a note is dropped.
  if (!text.ok() || text->size() < 11) {
    store::logFailure(s, s.fs().remove(note), note);
    return true;
  }
  const std::string key = text->substr(0, 11);
  WorkArea& dowod = s.areas().area(store::kDowodArea);
  rt::Status st = dowod.setOrder(1);
  if (st.ok()) st = dowod.seek(Value(key));
  if (st.ok() && dowod.found()) {
    auto kind = findKind(s, key.substr(0, 3));
    if (kind) {
      Document d;
      d.kind = *kind;
      Header& h = d.h;
      namespace v = store::dowod;
      // Header fields the builders read must be restored here; a builder that starts using another
      // one needs it added, or it will be blank after a restart.
      h.M_RD = key.substr(0, 3);
      h.M_NRD = key.substr(3);
      h.M_DATA = store::get(dowod, v::DATA);
      h.M_MAG = store::get(dowod, v::MAG);
      h.M_ODB = store::get(dowod, v::ODB);
      h.M_NODB = store::get(dowod, v::NODB);
      h.M_SPZ = store::get(dowod, v::SPZ);
      h.M_TEZ = store::get(dowod, v::TEZ);
      h.M_ODBIORCA = store::get(dowod, v::ODBIORCA);
      h.M_ODBIORC1 = store::get(dowod, v::ODBIORC1);
      Posted p;
      p.RD = h.M_RD;
      p.NRD = h.M_NRD;
      p.NETTO = store::get(dowod, v::NETTO);
      p.VAT = store::get(dowod, v::VAT);
      // Switched on just for this call: it makes post() pass over follow-ups stored before the
      // crash, which would otherwise be made twice.
      s.services<Recovering>().on = true;
      postFollowUps(s, d, *kind, p);
      s.services<Recovering>().on = false;
      store::logError(s, "Dokonczono dokumenty dodatkowe " + key);
    }
  }
  if (!st.ok()) store::logFailure(s, st, note);
  store::logFailure(s, s.fs().remove(note), note);
  return true;
}

// Runs the follow-ups in a fixed order, receipts, retail sale, packaging, transfer, each
// independent of whether the one before succeeded. Only a new document posted at the outer level
// gets them.
void postFollowUps(shell::Session& s, const Document& d, const Kind& k, const Posted& p) {
  if (d.mode != Mode::kNew || depth(s) > 0) return;
  WorkArea& dd = s.areas().area(store::kDdArea);
  // Live lines are looked for because post() empties this table; deleted records do not count.
  for (uint32_t r = 1; r <= dd.lastRec(); ++r)
    if (dd.goTo(r).ok() && !dd.deleted()) {
      // The document's lines were not cleared: its journal waits for the
      // next start, and no other posting may take the station's journal.
      store::showMessage(s, "Dokumenty dodatkowe nie zrobione", 3);
      return;
    }
  // Nothing between here and the decrement returns early, so the counter comes back to its old
  // value; a return added in between would turn follow-ups off for the rest of the session.
  ++depth(s);
  invoiceReceipts(s, d, k, p);
  if (k.is("F") && k.has(store::Keyword::kSdMinus) && !pricedNet(s, k))
    tell(s, retailCancel(s, d, p), "SD-");
  if (k.is("WZ ") && !rt::trimAll(d.h.M_ODB).empty() && shell::marker(s, shell::Marker::kPaleta))
    tell(s, packagingIssue(s, d, p), "WO ");
  if (k.has(store::Keyword::kMMinusPlus)) {
    // Looked up before the transfer, since a keyword alone does not say where the goods go;
    // without a target the step is passed over silently.
    const std::string target = transferTarget(s, k);
    if (!target.empty()) tell(s, transferOn(s, d, k, p, target), "M-+");
  }
  --depth(s);
}

}  // namespace documents
