/*
 * Connects the pricing rules to a session: it loads the document kind, the parameters, the lines
 * and their items, lets the rules work on copies in memory, and writes back what changed.
 * Whole-document runs read all undeleted lines, reprice them and undo earlier writes if one fails;
 * single-line routines go through onLine in the same read, change, write order. The shared work
 * areas are moved on the way, so the record, and the index order where it was switched, are put
 * back afterwards. The discount last applied and the free loyalty line are remembered per session
 * and must be reset between documents.
 */
#include "documents/pricing_session.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "documents/as_edycja.h"
#include "documents/dow_rabat.h"
#include "documents/pricing_levels.h"
#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/text/glyphs.h"
#include "shell/base/dialogs.h"
#include "shell/base/markers.h"
#include "store/catalogue.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

using rt::Value;
using rt::table::WorkArea;
using shell::Session;

namespace {

// The fields of the working table pricing reads (and, but for the first
// four and ILOSC, writes), named as the members of Line.
#define SKLAD_DD_TEXT(X) X(LP) X(MAG) X(INDEKS) X(NAZWA) X(PODATEK0) X(NB) X(CENNIK) X(T_W_O_K)
#define SKLAD_DD_NUM(X) \
  X(ILOSC)              \
  X(CENA)               \
  X(UPUST0) X(WARTOSC) X(PODATEK) X(BRUTTO) X(CENA0) X(CENA_N) X(CENA_B) X(CENA_PZ) X(CENAM) X(WAGA)

// Their places in the table, found once for a run over many lines.
struct DdFields {
// An index of -1 marks a field that was not looked up; the readers and the writer below skip
// negative indexes.
#define SKLAD_DD_INDEX(n) int n = -1;
  SKLAD_DD_TEXT(SKLAD_DD_INDEX)
  SKLAD_DD_NUM(SKLAD_DD_INDEX)
#undef SKLAD_DD_INDEX
  explicit DdFields(const WorkArea& a) {
    if (!a.used()) return;
#define SKLAD_DD_FIND(n) n = a.fieldIndex(store::field("dd", #n));
    SKLAD_DD_TEXT(SKLAD_DD_FIND) SKLAD_DD_NUM(SKLAD_DD_FIND)
#undef SKLAD_DD_FIND
  }
};

// A missing field, the end of the table, a failed read or a value of another type all give an
// empty string, so callers need no error path. numAt does the same with 0.
std::string textAt(const WorkArea& a, int i) {
  if (i < 0 || a.eof()) return {};
  auto v = a.get(i);
  return v.ok() && v->isText() ? v->text() : std::string();
}

double numAt(const WorkArea& a, int i) {
  if (i < 0 || a.eof()) return 0;
  auto v = a.get(i);
  return v.ok() && v->isNum() ? v->num() : 0;
}

// The field lists expand into one assignment per member, so a field added to a list must also be a
// member of Line. Trailing blanks of INDEKS and NAZWA are cut here, which lets later code test
// INDEKS with empty() and use it in keys.
Line readLineWith(const WorkArea& a, const DdFields& f) {
  Line l;
#define SKLAD_DD_READ_TEXT(n) l.n = textAt(a, f.n);
#define SKLAD_DD_READ_NUM(n) l.n = numAt(a, f.n);
  SKLAD_DD_TEXT(SKLAD_DD_READ_TEXT)
  SKLAD_DD_NUM(SKLAD_DD_READ_NUM)
#undef SKLAD_DD_READ_TEXT
#undef SKLAD_DD_READ_NUM
  l.INDEKS = rt::trimRight(l.INDEKS);
  l.NAZWA = rt::trimRight(l.NAZWA);
  return l;
}

// Collects the fields that differ from the record, then puts and commits them together; an
// unchanged line causes no write at all. Texts are compared without trailing blanks, and numbers
// after stored() has taken the field's decimals into account, so padding alone is no change. The
// area must already stand on the line's record.
rt::Status writeLineWith(WorkArea& a, const DdFields& f, const Line& l) {
  std::vector<std::pair<int, Value>> changes;
  auto str = [&](int i, const std::string& v) {
    if (i >= 0 && !rt::exactEq(rt::trimRight(textAt(a, i)), rt::trimRight(v)))
      changes.emplace_back(i, Value(v));
  };
  auto num = [&](int i, double v) {
    if (i >= 0 && numAt(a, i) != stored(v, a.field(i).dec)) changes.emplace_back(i, Value(v));
  };
  str(f.PODATEK0, l.PODATEK0);
  str(f.NB, l.NB);
  str(f.CENNIK, l.CENNIK);
  str(f.T_W_O_K, l.T_W_O_K);
// The quantity is an input of pricing and is left alone. If the table has no ILOSC, its index is
// -1 and this test also passes over other absent fields, which num would skip anyway.
#define SKLAD_DD_WRITE_NUM(n) \
  if (f.n != f.ILOSC) num(f.n, l.n);
  SKLAD_DD_NUM(SKLAD_DD_WRITE_NUM)
#undef SKLAD_DD_WRITE_NUM
  if (changes.empty()) return rt::Status::Ok();
  // The record is copied before the first put, as discardChanges needs its former content to undo
  // a half-changed line.
  const std::string before = a.table() ? std::string(a.table()->buffer()) : std::string();
  rt::Status st;
  for (const auto& [i, v] : changes) {
    st = a.put(i, v);
    if (!st.ok()) break;
  }
  if (st.ok()) st = a.commit();
  if (!st.ok()) {
    // If the undo fails too, its status is returned instead of the first one, since the record may
    // then hold part of the change.
    const rt::Status back = a.discardChanges(before);
    if (!back.ok()) return back;
  }
  return st;
}

using rt::table::number;
using rt::table::text;

// The document discount last applied, per session.
struct DocumentDiscount {
  // NaN stands for no discount applied yet, which 0 could not do because 0 is a possible
  // percentage.
  double applied = std::numeric_limits<double>::quiet_NaN();
};

// The party that had its free line on the document being entered.
struct LoyaltyGiven {
  // Kept with the flag so that a change of customer on the same document does not count as already
  // served.
  std::string party;
  bool given = false;
};

// The purchase counter of the document's customer (M_ODB in the customer
// register, area 3), when the register keeps one.
std::optional<double> customerCounter(Session& s) {
  // Returns nothing when the register is closed, lacks the counter field, has no matching customer
  // or M_ODB is blank. The code is padded to 8 characters to match the key.
  WorkArea& zo = s.areas().area(store::kZoArea);
  if (!zo.used() || !rt::table::has(zo, store::zo::ILOSC)) return std::nullopt;
  const std::string odb = rt::padRight(s.vars()[shell::M_ODB], 8);
  if (rt::trimAll(odb).empty()) return std::nullopt;
  const int order = zo.order();
  const uint32_t recno = zo.recno();
  std::optional<double> out;
  // When the register already stands on the customer, the counter is read without moving it;
  // otherwise the search needs an index.
  if (rt::exactEq(store::get(zo, store::zo::ODB), odb)) return store::get(zo, store::zo::ILOSC);
  if (zo.orderCount() == 0) return std::nullopt;
  if (zo.setOrder(1).ok() && zo.seek(Value(odb)).ok() && zo.found())
    out = store::get(zo, store::zo::ILOSC);
  // The search changed both order and record, so both go back, the order first. A failure here is
  // logged and the counter found is still returned.
  const rt::Status back = zo.setOrder(order);
  const rt::Status at = back.ok() ? zo.goTo(recno) : back;
  if (!at.ok()) store::logFailure(s, at, "zo");
  return out;
}

// Big digits of the total for the customer at the till, rows 4 to 6.
void bigTotal(Session& s, double total) {
  // F a full block, U its upper half, L its lower half.
  static const char* const kGlyphs[12][3] = {
      {"FUF", "F F", "FLF"}, {" UF", "  F", "  F"}, {"UUF", "FUU", "FLL"}, {"UUF", " UF", "LLF"},
      {"F F", "UUF", "  F"}, {"FUU", "UUF", "LLF"}, {"FUU", "FUF", "FLF"}, {"UUF", "  F", "  F"},
      {"FUF", "FUF", "FLF"}, {"FUF", "UUF", "LLF"}, {" ", " ", "L"},       {"   ", "UUU", "   "},
  };
  auto glyph = [](const char* g) {
    std::string out;
    for (const char* c = g; *c; ++c)
      out += *c == 'F'   ? rt::kFullBlock
             : *c == 'U' ? rt::kUpperHalf
             : *c == 'L' ? rt::kLowerHalf
                         : ' ';
    return out;
  };
  const std::string digits = rt::trimAll(rt::strNum(total, 13, 2));
  size_t width = 0;
  // A digit takes 3 columns and the point 1, each with a gap. 12345.67 needs 7 * 4 + 2 = 30 and
  // keeps its gaps; 123456.78 needs 34, so it is drawn without them in 25.
  for (char c : digits) width += (c == '.' ? 1 : 3) + 1;
  const bool spaced = width <= 31;
  std::string rows[3];
  for (char c : digits) {
    // Glyph 10 is the point and 11 the minus. Another character, such as '*' which gives -6, is
    // skipped so that it cannot index outside the table.
    const int g = c == '.' ? 10 : c == '-' ? 11 : c - '0';
    if (g < 0 || g > 11) continue;
    for (int r = 0; r < 3; ++r) rows[r] += glyph(kGlyphs[g][r]) + (spaced ? " " : "");
  }
  rt::term::Screen& sc = s.term().screen();
  const rt::term::Attr a = s.term().colors().standard;
  sc.clear(4, 0, 6, 29, a);
  for (int r = 0; r < 3; ++r) {
    // Rows are cut to the 30 cleared columns and set flush right, ending in column 29.
    const std::string row = rows[r].substr(0, 30);
    sc.put(4 + r, 30 - static_cast<int>(row.size()), row, a);
  }
}

double numArg(shell::Args a, size_t i, double fallback = 0) {
  const Value& v = shell::arg(a, i);
  return v.isNum() ? v.num() : fallback;
}

}  // namespace

// Reads the record the area stands on, so the caller must have found the item first. The result is
// a copy and stays valid after the area moves.
Item readItem(const WorkArea& a) {
  namespace f = store::as;
  Item it;
  it.INDEKS = rt::trimRight(store::get(a, f::INDEKS));
  it.NAZWA = rt::trimRight(store::get(a, f::NAZWA));
  it.PODATEK0 = store::get(a, f::PODATEK0);
  it.T_W_O_K = store::get(a, f::T_W_O_K);
  it.ATEST = store::get(a, f::ATEST);
  it.WAGA_OPA = store::get(a, f::WAGA_OPA);
  it.CENA0 = store::get(a, f::CENA0);
  it.CENA_PZ = store::get(a, f::CENA_PZ);
  it.CENA = store::get(a, f::CENA);
  it.CENA2 = store::get(a, f::CENA2);
  it.CENAM = store::get(a, f::CENAM);
  it.CENA2M = store::get(a, f::CENA2M);
  it.CENA3 = store::get(a, f::CENA3);
  it.CENA_UZ = store::get(a, f::CENA_UZ);
  it.OP = store::get(a, f::OP);
  it.RABAT_SD = store::get(a, f::RABAT_SD);
  it.WAGA = store::get(a, f::WAGA);
  // Both weight fields must exist for the item to count as having a weight.
  it.has_waga = rt::table::has(a, f::WAGA) && rt::table::has(a, f::WAGA_OPA);
  return it;
}

Line readLine(const WorkArea& a) { return readLineWith(a, DdFields(a)); }

rt::Status writeLine(WorkArea& a, const Line& l) { return writeLineWith(a, DdFields(a), l); }

// Takes a snapshot of the session's variables; a later change to M_POZIOM or M_RABAT, for example,
// does not reach a Params already built.
Params readParams(Session& s) {
  using namespace shell;
  const Vars& v = s.vars();
  Params p;
  p.J_UPUST = v[J_UPUST];
  p.J_RABAT_AS = v[J_RABAT_AS];
  p.J_CENA_BRU = v[J_CENA_BRU];
  p.J_SD = v[J_SD];
  p.J_DF = v[J_DF];
  p.J_WIELE_W = v[J_WIELE_W];
  p.J_OPA = v[J_OPA];
  p.J_MAG_U = v[J_MAG_U];
  p.J_MAG_K = v[J_MAG_K];
  p.J_POZIOM = static_cast<int>(v[J_POZIOM]);
  p.J_MIN_MARZ = v[J_MIN_MARZ];
  // This setting is text, and atof turns a blank or unreadable one into 0.
  p.J_SD_RABAT = std::atof(rt::trimAll(v[J_SD_RABAT]).c_str());
  p.M_KURS = v[M_KURS];
  p.M_RESZTA = v[M_RESZTA];
  p.M_SRAB = v[M_SRAB];
  p.M_POZIOM = static_cast<int>(v[M_POZIOM]);
  p.M_ODB = v[M_ODB];
  p.M_NR = v[M_NR];
  p.M_MAG = v[M_MAG];
  p.M_ODBIORCA = v[M_ODBIORCA];
  p.M_ODBIORC1 = v[M_ODBIORC1];
  p.correction = v[KLUCZ] == 2;
  p.cena_min = marker(s, Marker::kCenaMin);
  p.rabat_r = marker(s, Marker::kRabatR);
  p.norwegia = marker(s, Marker::kNorwegia);
  p.export_f2 = marker(s, Marker::kExportF2);
  p.waga_fv = marker(s, Marker::kWagaFv);
  p.marza_pz = rt::beginsEq(v[J_MARZA_PZ], "T");
  p.cena0_first = marker(s, Marker::kCena0);
  // Holds the session by reference, so the Params and a Pricing built from them must not outlive
  // it.
  p.right = [&s](int n) { return master::PRAWA(s, n); };
  return p;
}

// An empty rd means the document's own M_RD. The record the shared area stands on is tried first;
// failing that, the table is opened again in a private area and scanned, so the shared area never
// moves. A missing or unopenable file gives the same empty result as an unknown code.
std::optional<Kind> pricingKind(Session& s, std::string_view rd) {
  const std::string code = rt::trimRight(rd.empty() ? s.vars()[shell::M_RD] : std::string(rd));
  if (code.empty()) return std::nullopt;
  WorkArea& slow = s.areas().area(store::kSlowArea);
  auto matches = [&](const WorkArea& a) {
    return !a.eof() && !a.deleted() &&
           rt::exactEq(rt::trimRight(store::get(a, store::slow::RD)), code);
  };
  if (slow.used() && matches(slow)) return readKind(slow);
  WorkArea own(s.fs());
  const std::string path = s.path(store::tablePath(s, "slow") + ".dbf");
  if (!s.fs().exists(path) || !own.open(path).ok()) return std::nullopt;
  for (rt::Status st = own.goTop(); st.ok() && !own.eof(); st = own.skip(1))
    if (matches(own)) return readKind(own);
  return std::nullopt;
}

// Builds the pricing afresh on each call and, as a side effect, sets M_NB from it. A failed lookup
// returns before M_NB is touched.
rt::Result<Pricing> sessionPricing(Session& s) {
  std::optional<Kind> k = pricingKind(s);
  if (!k) return rt::Status::NotFound("Brak dowodu " + rt::trimRight(s.vars()[shell::M_RD]));
  Pricing pr(std::move(*k), readParams(s));
  s.vars().set(shell::M_NB, Value(pr.nb()));
  return pr;
}

std::optional<Item> findItem(Session& s, std::string_view mag, std::string_view indeks) {
  WorkArea& a = s.areas().area(store::kAsArea);
  if (!a.used()) return std::nullopt;
  const int order = a.order();
  const uint32_t recno = a.recno();
  std::optional<Item> out;
  // The key is one character of warehouse and eight of index: "1" and "A" give "1A" followed by
  // seven blanks.
  const std::string key = rt::padRight(mag, 1) + rt::padRight(indeks, 8);
  if (a.orderCount() >= 1 && a.setOrder(1).ok() && a.seek(Value(key)).ok() && a.found()) {
    out = readItem(a);
  } else if (a.orderCount() == 0) {
    for (rt::Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1))
      if (rt::exactEq(store::get(a, store::as::MAG) + store::get(a, store::as::INDEKS), key)) {
        out = readItem(a);
        break;
      }
  }
  // Callers may be in the middle of using this area, so order and record are restored whether or
  // not the item was found. A failure is logged and does not drop the item.
  const rt::Status back = a.setOrder(order);
  const rt::Status at = back.ok() ? a.goTo(recno) : back;
  if (!at.ok()) store::logFailure(s, at, "as");
  return out;
}

// Loads each distinct item of the lines once, so a discount run does not seek again for repeated
// goods. Items not found are left out, and lookup then answers with a null pointer.
ItemsOfLines::ItemsOfLines(Session& s, const std::vector<Line>& lines) {
  for (const Line& l : lines) {
    const std::string key = l.MAG.substr(0, 1) + l.INDEKS;
    if (l.INDEKS.empty() || items_.count(key)) continue;
    if (std::optional<Item> it = findItem(s, l.MAG, l.INDEKS)) items_.emplace(key, std::move(*it));
  }
}

ItemOf ItemsOfLines::lookup() const {
  // The function returned refers to this object and hands out pointers into its map, so the
  // ItemsOfLines must live as long as either is in use.
  return [this](const Line& l) -> const Item* {
    auto i = items_.find(l.MAG.substr(0, 1) + l.INDEKS);
    return i == items_.end() ? nullptr : &i->second;
  };
}

// Goes by record number, not by index order, and skips deleted records. lines and recnos stay
// parallel, which writeLines relies on. The area is left on the last record visited, so callers
// note their position beforehand and return to it.
rt::Result<WorkLines> readLines(WorkArea& a) {
  WorkLines w;
  if (!a.used()) return rt::Status::NotFound("dd: the working table is not open");
  const DdFields f(a);
  for (uint32_t r = 1, n = a.lastRec(); r <= n; ++r) {
    RT_TRY(a.goTo(r));
    if (a.deleted()) continue;
    w.lines.push_back(readLineWith(a, f));
    w.recnos.push_back(r);
  }
  return w;
}

namespace {

// Compares exactly the fields writeLineWith may write. A field added there must be added here as
// well, or a line where nothing else changed would be skipped.
bool samePricing(const Line& a, const Line& b) {
  return a.WARTOSC == b.WARTOSC && a.PODATEK == b.PODATEK && a.BRUTTO == b.BRUTTO &&
         a.CENA == b.CENA && a.UPUST0 == b.UPUST0 && a.CENA0 == b.CENA0 && a.CENA_N == b.CENA_N &&
         a.CENA_B == b.CENA_B && a.CENA_PZ == b.CENA_PZ && a.CENAM == b.CENAM && a.WAGA == b.WAGA &&
         a.PODATEK0 == b.PODATEK0 && a.NB == b.NB && a.CENNIK == b.CENNIK && a.T_W_O_K == b.T_W_O_K;
}

}  // namespace

// before and after must hold the same lines in the same order, as they are matched by position.
// The line that fails is undone by writeLineWith itself, so the loop below restores just those
// completed before it. An error while restoring replaces the first error.
rt::Status writeLines(WorkArea& a, const WorkLines& before, const WorkLines& after) {
  const DdFields f(a);
  std::vector<size_t> written;
  rt::Status st;
  for (size_t i = 0; i < after.lines.size() && st.ok(); ++i) {
    if (samePricing(before.lines[i], after.lines[i])) continue;
    st = a.goTo(after.recnos[i]);
    if (st.ok()) st = writeLineWith(a, f, after.lines[i]);
    if (st.ok()) written.push_back(i);
  }
  if (st.ok()) return st;
  // A document is priced as a whole: the lines already written go back.
  for (size_t i : written) {
    rt::Status back = a.goTo(after.recnos[i]);
    if (back.ok()) back = writeLineWith(a, f, before.lines[i]);
    if (!back.ok()) return back;
  }
  return st;
}

double totalReturned(const Totals& t, std::optional<double> mode) {
  return mode && *mode == 888 ? t.shown : t.total;
}

// Reprices the whole document, stores it and shows its total on row 23. The cursor of the working
// table is put back before the write status is checked, so a failed write also leaves the user on
// the same line, and no total is shown then.
rt::Result<Totals> JAKA_WARTOSC(Session& s, std::optional<double> mode) {
  rt::Result<Pricing> pr_r = sessionPricing(s);
  if (!pr_r.ok()) return pr_r.status();
  Pricing& pr = *pr_r;
  WorkArea& a = s.areas().area(store::kDdArea);
  const uint32_t at = a.recno();
  rt::Result<WorkLines> before_r = readLines(a);
  if (!before_r.ok()) return before_r.status();
  WorkLines& before = *before_r;
  WorkLines after = before;
  // Only a sale line whose rate reads 0 (or 13.5) asks for its item's own rate.
  for (Line& l : after.lines)
    if (!l.INDEKS.empty() &&
        ((vatRate(l.PODATEK0) == 0 && l.PODATEK0.find('0') != std::string::npos) ||
         rt::trimAll(l.PODATEK0) == "13.5") &&
        (pr.family(l) == Family::kSaleNet || pr.family(l) == Family::kSaleGross))
      if (std::optional<Item> it = findItem(s, l.MAG, l.INDEKS)) l.item_rate = it->PODATEK0;
  const Totals t = JAKA_WARTOSC(pr, after.lines, mode.has_value());
  const rt::Status written = writeLines(a, before, after);
  if (at > 0) {
    const rt::Status back = a.goTo(at);
    if (!back.ok()) store::logFailure(s, back, "dd");
  }
  RT_TRY(written);
  // Mode 0 alone also keeps the total in M0_WARTOSC.
  if (mode && *mode == 0) s.vars().set(shell::M0_WARTOSC, Value(t.total));
  std::string row = rt::strNum(t.shown, 13, 2);
  if (rt::beginsEq(s.vars()[shell::J_MOD_OPA], "T")) {
    double packages = 0;
    for (const Line& l : after.lines)
      if (std::optional<Item> it = findItem(s, l.MAG, l.INDEKS); it && it->OP > 0)
        packages += std::floor(l.ILOSC / it->OP);
    // Full packages are counted line by line: 25 pieces in packages of 10 add 2, and the
    // remainders of different lines are not joined.
    s.term().say(23, 50, "OPA: " + rt::strNum(packages, 8, 0));
  }
  s.term().say(23, 67, row);
  const shell::Vars& v = s.vars();
  if ((v[shell::KLUCZ] == 0 && pr.sale() && rt::beginsEq(v[shell::M_SPZ], "G")) ||
      rt::beginsEq(v[shell::J_NOWE_STA], "T"))
    bigTotal(s, t.shown);
  return t;
}

// Runs the two standing percentages one after the other and adds up the changed lines. A zero
// percentage is skipped. An error stops the run, and what the first discount wrote stays.
rt::Result<int> standingDiscounts(Session& s) {
  int changed = 0;
  const std::pair<shell::Var<'N'>, const char*> discounts[] = {{shell::M_RABAT, "11"},
                                                               {shell::M_RABAT2, "12"}};
  for (const auto& [var, selector] : discounts) {
    const double p = s.vars()[var];
    if (p == 0) continue;
    DiscountRun run;
    run.percent = p;
    run.selector = selector;
    // Each selector is a discount of its own, not a change of the document's.
    s.services<DocumentDiscount>() = DocumentDiscount();
    rt::Result<DiscountResult> r = ZROB_RABAT(s, run);
    if (!r.ok()) return r.status();
    changed += r->changed;
  }
  return changed;
}

// Without this, the next document would be compared with the previous one's discount, and its
// customer could be refused the free line.
void resetDocumentDiscount(Session& s) {
  s.services<DocumentDiscount>() = DocumentDiscount();
  s.services<LoyaltyGiven>() = LoyaltyGiven();
}

void loyaltyLineDeleted(Session& s, const Line& l) {
  LoyaltyGiven& g = s.services<LoyaltyGiven>();
  // The free line is recognised by its quantity of 1 and the 0.01 price that IS_CENA gives it.
  // Deleting it lets the party have one again.
  if (l.ILOSC == 1 && l.CENA == 0.01 && rt::exactEq(rt::padRight(s.vars()[shell::M_RD], 3), "SD "))
    g = LoyaltyGiven();
}

// Applies a discount to all lines at once on a copy, then stores the differences. A run without a
// percentage uses M_RABAT.
rt::Result<DiscountResult> ZROB_RABAT(Session& s, const DiscountRun& run) {
  rt::Result<Pricing> pr_r = sessionPricing(s);
  if (!pr_r.ok()) return pr_r.status();
  Pricing& pr = *pr_r;
  WorkArea& a = s.areas().area(store::kDdArea);
  const uint32_t at = a.recno();
  rt::Result<WorkLines> before_r = readLines(a);
  if (!before_r.ok()) return before_r.status();
  WorkLines& before = *before_r;
  WorkLines after = before;
  const ItemsOfLines items(s, after.lines);
  const ItemOf item = items.lookup();
  DocumentDiscount& doc = s.services<DocumentDiscount>();
  DiscountRun r = run;
  if (!r.percent) r.percent = s.vars()[shell::M_RABAT];
  r.from_wz = r.from_wz || rt::beginsEq(s.vars()[shell::M_ODBIORCA], "WZ ");
  r.rabat_sd = rt::table::has(s.areas().area(store::kAsArea), store::as::RABAT_SD);
  // NaN: nothing was applied to this document yet, so any discount is new.
  double current = std::isnan(doc.applied) ? -1e9 : doc.applied;
  DiscountResult res = ZROB_RABAT(pr, after.lines, item, r, current);
  // A run that was not carried out leaves the remembered discount alone, so the next one is still
  // compared with the last that was.
  if (res.done) doc.applied = current;
  const rt::Status written = writeLines(a, before, after);
  if (at > 0) {
    const rt::Status back = a.goTo(at);
    if (!back.ok()) store::logFailure(s, back, "dd");
  }
  // Notices come after this check, so the user is not told of a discount that could not be stored.
  RT_TRY(written);
  tell(s, res.notices);
  return res;
}

void tell(Session& s, const std::vector<Notice>& notices) {
  for (const Notice& n : notices) store::showMessage(s, n.text, n.seconds);
}

// All beeps sound before the first notice appears.
void tell(Session& s, const Outcome& o) {
  for (int i = 0; i < o.beeps; ++i) s.term().bell();
  tell(s, o.notices);
}

namespace {

// The current line and its item, for the routines of one line.
struct Current {
  // These are copies: a change to l reaches the table only through writeLine, which onLine calls.
  Pricing pr;
  Item it;
  Line l;
};

// Fails when the kind, the current line or its item cannot be found, so a step run by onLine can
// count on having all three.
rt::Result<Current> current(Session& s) {
  rt::Result<Pricing> pr_r = sessionPricing(s);
  if (!pr_r.ok()) return pr_r.status();
  Pricing& pr = *pr_r;
  WorkArea& a = s.areas().area(store::kDdArea);
  if (!a.used() || a.eof()) return rt::Status::NotFound("dd: no current line");
  Line l = readLine(a);
  std::optional<Item> it = findItem(s, l.MAG, l.INDEKS);
  if (!it) return rt::Status::NotFound("as: no item " + l.MAG + l.INDEKS);
  // The item's own rate is not among the fields read from the working table, so it is filled in
  // here for the pricing rules.
  l.item_rate = it->PODATEK0;
  return Current{std::move(pr), std::move(*it), std::move(l)};
}

Value failed(Session& s, const rt::Status& st) {
  store::showEditFailure(s, st);
  return Value(false);
}

// Loads the current line, lets step change it in memory and writes the result. step must leave the
// working table on the same record, because writeLine writes wherever the area stands. Leaving
// step early does not cancel the write.
Value onLine(Session& s, const std::function<void(Current&)>& step) {
  rt::Result<Current> c = current(s);
  if (!c.ok()) {
    store::showMessage(s, c.status().message(), 3);
    return Value(false);
  }
  step(*c);
  WorkArea& a = s.areas().area(store::kDdArea);
  const rt::Status st = writeLine(a, c->l);
  return st.ok() ? Value(true) : failed(s, st);
}

}  // namespace

// Makes the pricing routines callable by name. Arguments may be missing or of another type, so
// their type is tested before use, and errors are turned into a plain 0 or false for the caller.
void registerPricing(shell::Routines& r) {
  using shell::Args;
  r.add("JAKA_WARTOSC", [](Session& s, Args a) {
    // A first argument that is not a number counts as no mode, which differs from mode 0.
    const std::optional<double> mode =
        a.empty() || !a[0].isNum() ? std::nullopt : std::optional<double>(a[0].num());
    rt::Result<Totals> t = JAKA_WARTOSC(s, mode);
    if (!t.ok()) {
      store::showMessage(s, t.status().message(), 3);
      return Value(0.0);
    }
    return Value(totalReturned(*t, mode));
  });
  r.add("USTAL_P",
        [](Session& s, Args) { return onLine(s, [](Current& c) { USTAL_P(c.pr, c.it, c.l); }); });
  // Provisional values: what the line would hold, nothing written.
  r.add("SAY_P_ZNALEZIONE", [](Session& s, Args) {
    rt::Result<Current> c = current(s);
    if (!c.ok()) return Value(0.0);
    lineValues(c->pr, c->l);
    return Value(c->l.BRUTTO);
  });
  r.add("REPLACE_D_WITH_P", [](Session& s, Args) {
    return onLine(s, [&s](Current& c) {
      lineValues(c.pr, c.l);
      const WorkArea& a = s.areas().area(store::kDdArea);
      // The weight is set after the values and goes into the table with them in one write.
      c.l.WAGA = lineWeight(c.it, c.l.ILOSC, rt::table::has(a, "ATRYBUT"), c.pr.params().waga_fv);
    });
  });
  r.add("IS_CENA", [](Session& s, Args a) {
    return onLine(s, [&](Current& c) {
      const shell::Vars& v = s.vars();
      const bool mod11 = c.it.T_W_O_K.find("MOD11") != std::string::npos ||
                         c.it.ATEST.find("MOD11") != std::string::npos;
      if (v[shell::KLUCZ] == 0 && rt::beginsEq(c.pr.kind().RD, "S") && mod11) {
        // A customer without a counter falls through to ordinary pricing.
        if (const std::optional<double> counter = customerCounter(s)) {
          LoyaltyGiven& g = s.services<LoyaltyGiven>();
          const std::string party = v[shell::M_ODB];
          // The last argument tells the rule whether this same party already had its free line on
          // the document.
          const Loyalty lo = loyaltyRule(*counter, c.l.ILOSC, party, g.given && g.party == party);
          if (lo.told) tell(s, std::vector<Notice>{*lo.told});
          if (lo.free) {
            c.l.CENA = 0.01;
            g = LoyaltyGiven{party, true};
            // Skips ordinary pricing, which would replace the 0.01; onLine still writes the line.
            return;
          }
        }
      }
      // Without a typed price the line's own is checked again. fromShown converts the price from
      // the form shown to the user before the rules see it.
      const double typed = numArg(a, 0, c.l.CENA);
      const bool from_wz = rt::beginsEq(v[shell::M_ODBIORCA], "WZ ");
      tell(s, IS_CENA(c.pr, c.it, c.l, fromShown(c.pr, c.l, typed), from_wz));
    });
  });
  r.add("GET_UPUST", [](Session& s, Args a) {
    return onLine(s, [&](Current& c) {
      const std::optional<double> typed =
          shell::arg(a, 0).isNum() ? std::optional<double>(a[0].num()) : std::nullopt;
      tell(s, GET_UPUST(c.pr, c.it, c.l, typed));
      // The discount step is followed by a recount, so that the line's values match its new price
      // before it is written.
      lineValues(c.pr, c.l);
    });
  });
  r.add("POZIOMC", [](Session& s, Args) { return Value(static_cast<double>(POZIOMC(s))); });
  r.add("AS_EDYCJA", [](Session& s, Args a) {
    const Value& mode = shell::arg(a, 0);
    return Value(AS_EDYCJA(s, mode.isText() ? mode.text() : "STARY"));
  });
  r.add("DOW_RABAT", [](Session& s, Args a) {
    DowRabatOptions o;
    // Anything but a logical true means the run is not limited to one line.
    o.one_line = shell::arg(a, 0).isLogic() && a[0].logic();
    return Value(DOW_RABAT(s, o));
  });
  r.add("ZROB_RABAT", [](Session& s, Args a) {
    DiscountRun run;
    // A percentage left unset here makes ZROB_RABAT fall back to M_RABAT.
    if (shell::arg(a, 0).isNum()) run.percent = a[0].num();
    if (shell::arg(a, 1).isText()) run.selector = rt::trimRight(a[1].text());
    rt::Result<DiscountResult> res = ZROB_RABAT(s, run);
    if (!res.ok()) {
      store::showMessage(s, res.status().message(), 3);
      return Value(false);
    }
    return Value(res->done);
  });
}

}  // namespace documents
