/*
 * Looks up stock records by item key and by bar code, cuts scanned codes to their stored form, and
 * finds and stores free automatic codes. Searches run on the one stock area the browse also stands
 * on, so each lookup switches order, seeks and then puts order and position back, handing its
 * answer over as a record number. ZROB_KOD13 ties the parts together: findKey locates the item,
 * freeBarcode tries candidates through barcodeOwner, and storeBarcode writes the code. Lookups
 * answer 0 when nothing matches.
 */
#include <cctype>
#include <ctime>

#include "master/items.h"
#include "master/items_internal.h"
#include "rt/core/xtext.h"
#include "rt/table/ntx.h"
#include "shell/base/globals.h"
#include "shell/base/textutil.h"
#include "store/edit.h"
#include "store/net.h"
#include "store/store_hooks.h"

namespace master {
namespace items {

namespace {

// Seeks on another order and puts the area back where the browse had it.
class KeptPosition {
 public:
  explicit KeptPosition(WorkArea& a) : a_(a), order_(a.order()), recno_(a.recno()), eof_(a.eof()) {}
  // Runs after the caller's return value is computed, so a lookup may return a.recno() directly
  // although the area moves back afterwards.
  ~KeptPosition() {
    (void)a_.setOrder(order_);
    // End of file is no record to go to, so it is made again by stepping past the last one.
    if (eof_ || recno_ == 0) {
      (void)a_.goBottom();
      (void)a_.skip(1);
    } else {
      (void)a_.goTo(recno_);
    }
  }

 private:
  WorkArea& a_;
  int order_;
  uint32_t recno_;
  bool eof_;
};

std::string lower(std::string_view s) { return rt::lowerAscii(s); }

// With J_KOD13W "28", normaliseScan shortens codes starting with 27 or 28, so freeBarcode must not
// hand them out.
bool scaleCode(Session& s, std::string_view code) {
  return rt::exactEq(s.vars()[shell::J_KOD13W], "28") &&
         (code.starts_with("27") || code.starts_with("28"));
}

}  // namespace

// Items in stock are marked by days since DATA_SD: 7 gives a blank, 8 "t", 31 "M", 61 "\xB1". An
// empty DATA_SD counts as 9999 days, and an empty DATA_PZ gives "\xB1" however recent DATA_SD is.
std::string agingMark(Session& s, const WorkArea& a) {
  if (num(a, "ILOSC") <= 0) return " ";
  auto r = a.get("DATA_SD");
  const rt::Date sd = r.ok() ? r->date() : rt::Date();
  auto p = a.get("DATA_PZ");
  const rt::Date pz = p.ok() ? p->date() : rt::Date();
  const int days = sd.empty() ? 9999 : s.today() - sd;
  if (days > 60 || pz.empty()) return "\xB1";
  if (days > 30) return "M";
  if (days > 7) return "t";
  return " ";
}

// Orders are recognised by their key expression, not by position; the first match wins and 0 means
// there is none.
Orders findOrders(WorkArea& a) {
  Orders o;
  for (int n = 1; n <= a.orderCount(); ++n) {
    rt::table::NtxFile* f = a.orderFile(n);
    if (!f) continue;
    const std::string k = lower(f->def().key_expr);
    if (k.starts_with("mag+indeks") && !o.code) o.code = n;
    if (k.starts_with("descend(kod13") && !o.barcode) o.barcode = n;
    if (k == "nazwa" && !o.name) o.name = n;
    if (k.starts_with("t_w_o_k") && !o.group) o.group = n;
  }
  return o;
}

// Returns the first record with this key other than `except`, which lets a record just added look
// for its double.
uint32_t findKey(Session& s, std::string_view mag, std::string_view indeks, uint32_t except) {
  WorkArea& a = area(s);
  KeptPosition keep(a);
  const Orders o = findOrders(a);
  if (!o.code) return 0;
  (void)a.setOrder(o.code);
  // The key has fixed widths, one character and eight: "1" and "A" give "1A" and seven blanks.
  const std::string key = rt::padRight(mag, 1).substr(0, 1) + rt::padRight(indeks, 8).substr(0, 8);
  if (!a.seek(Value(key)).ok()) return 0;
  for (; a.found() && !a.eof(); (void)a.skip(1)) {
    if (text(a, "MAG") + text(a, "INDEKS") != key) break;
    if (a.recno() != except) return a.recno();
  }
  return 0;
}

uint32_t barcodeOwner(Session& s, std::string_view code, uint32_t except) {
  WorkArea& a = area(s);
  return barcodeOwnerIn(s, code, [&a, except](std::string_view) { return a.recno() != except; });
}

// Several records may hold one code, so `take` is asked about each with the area standing on it,
// and the search goes on past those it refuses.
uint32_t barcodeOwnerIn(Session& s, std::string_view code,
                        const std::function<bool(std::string_view mag)>& take) {
  WorkArea& a = area(s);
  const int w = width(a, "KOD13");
  if (w == 0 || rt::trimAll(code).empty()) return 0;
  KeptPosition keep(a);
  const Orders o = findOrders(a);
  const std::string padded = rt::padRight(rt::trimAll(code), static_cast<size_t>(w));
  if (o.barcode) {
    (void)a.setOrder(o.barcode);
    // The order's key is descending, so the padded code has to be turned the same way before the
    // seek.
    if (!a.seek(Value(descend(padded))).ok() || !a.found()) return 0;
    // found() speaks of the seek only: the records after it are told by
    // their code.
    for (; !a.eof(); (void)a.skip(1)) {
      if (text(a, "KOD13") != padded) break;
      if (take(text(a, "MAG"))) return a.recno();
    }
    return 0;
  }
  // A table without its bar code order (a site that never indexed it).
  (void)a.setOrder(0);
  for ((void)a.goTop(); !a.eof(); (void)a.skip(1))
    if (text(a, "KOD13") == padded && take(text(a, "MAG"))) return a.recno();
  return 0;
}

// Zeros go first, so the prefix tests see the bare code: in mode "28", "0271234567" becomes
// "271234". The last character is kept, so "000" gives "0".
std::string normaliseScan(Session& s, std::string_view typed) {
  std::string c = rt::trimAll(typed);
  if (!rt::beginsEq(s.vars()[shell::J_KOD13ZN], "T")) {
    size_t i = 0;
    while (i + 1 < c.size() && c[i] == '0') ++i;
    c = c.substr(i);
  }
  if (rt::exactEq(s.vars()[shell::J_KOD13W], "28")) {
    if (c.starts_with("27") && c.size() > 6) c.resize(6);
    if (c.starts_with("28") && c.size() > 7) c.resize(7);
  }
  return c;
}

bool storeBarcode(Session& s, uint32_t recno, std::string_view code) {
  (void)s.areas().select(kAsArea);
  store::Edit e(s, 20);
  e.record(area(s), recno).set("KOD13", Value(std::string(code)));
  const rt::Status st = e.write();
  if (!st.ok()) store::showEditFailure(s, st, "kod nie zapisany");
  return st.ok();
}

// Call it after `rec` is written. The lower record number stays: if two stations add one key as
// 120 and 121, the station with 121 removes its own and stands on 120, while the other keeps its
// record.
bool withdrawnAsDouble(Session& s, std::string_view mag, std::string_view indeks, uint32_t rec) {
  const uint32_t other = findKey(s, mag, indeks, rec);
  if (!other || other > rec) return false;
  store::Edit back(s, 15);
  back.record(area(s), rec).remove();
  if (const rt::Status st = back.write(); !st.ok()) store::showEditFailure(s, st);
  s.term().bell();
  store::showMessage(s, "MASZ JUZ TAKI INDEKS", 1);
  (void)area(s).goTo(other);
  return true;
}

// The area must stand on the item, whose record number is left out of the ownership test. Returns
// "" when every candidate is taken.
std::string freeBarcode(Session& s) {
  WorkArea& a = area(s);
  const uint32_t self = a.recno();
  auto free = [&](const std::string& c) { return !scaleCode(s, c) && !barcodeOwner(s, c, self); };
  const std::time_t now = s.clock().now();
  std::tm tm{};
  localtime_r(&now, &tm);
  // The second of the clock spreads the starting points: 0 gives 1149, 59 gives 9999, so the start
  // always has four digits.
  const int start = (tm.tm_sec % 60 + 1) * 150 + 999;
  const std::string mag = text(a, "MAG");
  const std::string indeks = rt::trimAll(text(a, "INDEKS"));
  bool numeric = !indeks.empty();
  for (char c : indeks) numeric = numeric && std::isdigit(static_cast<unsigned char>(c));
  // An item with an all-digit code above zero in a warehouse "1" to "9" is first offered its own
  // code.
  const bool own =
      mag.size() == 1 && mag[0] >= '1' && mag[0] <= '9' && numeric && std::atol(indeks.c_str()) > 0;
  const std::string first = own ? indeks : std::to_string(start);
  if (free(first)) return first;
  // Four-digit codes are tried down to 1000, then upwards from the start, each followed by its
  // six-digit forms: 1149, 114901 to 114999, 1150.
  for (int n = start; n >= 1000; --n)
    if (free(std::to_string(n))) return std::to_string(n);
  for (int n = start; n <= 9999; ++n) {
    if (free(std::to_string(n))) return std::to_string(n);
    for (int k = 1; k <= 99; ++k) {
      const std::string c = std::to_string(n) + (k < 10 ? "0" : "") + std::to_string(k);
      if (free(c)) return c;
    }
  }
  return {};
}

// BMR holds the month first and HH the year, so "03.14" is compared as "14\03". A BMR too short to
// read counts as not past.
bool pastPeriod(Session& s) {
  WorkArea& f = s.areas().area(1);
  const std::string bmr = text(f, "BMR");
  if (bmr.size() < 5) return false;
  const std::string hh = bmr.substr(3, 2) + "\\" + bmr.substr(0, 2);
  return !rt::exactEq(rt::trimAll(s.vars()[shell::HH]), hh);
}

}  // namespace items

bool ZROB_KOD13(Session& s, std::string_view mag, std::string_view indeks) {
  using namespace items;
  WorkArea& a = area(s);
  if (!has(a, "KOD13")) return false;
  const uint32_t rec = findKey(s, mag, indeks);
  if (!rec) return false;
  // freeBarcode works on the current record, so the area moves to the item and returns afterwards;
  // 0 marks that there was no record to return to.
  const uint32_t back = a.eof() ? 0 : a.recno();
  (void)a.goTo(rec);
  bool ok = false;
  if (rt::trimAll(text(a, "KOD13")).empty()) {
    const std::string code = freeBarcode(s);
    if (code.empty()) {
      s.term().bell();
      s.term().bell();
      store::showMessage(s, pl("Nie znalazłem wolnego kodu kreskowego"), 3);
    } else {
      ok = storeBarcode(s, rec, code);
    }
  }
  if (back) (void)a.goTo(back);
  return ok;
}

}  // namespace master
