/*
 * Fills a document's working line table from a source picked by the start of its first remarks
 * line: stored notes, a document to correct, a customer's template, the stock register or a
 * recurring price list. FILL_DD empties the table, then matches kind and remarks to one loader.
 * The loaders share the working table, the stock area placed by standOnItem, and the Document,
 * whose header and reservations they change. A line that takes goods is written first and then
 * passed to holdMore, so the working table must still stand on it. Nothing is rolled back here
 * when a loader returns false part-way.
 */
#include "documents/fill.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "documents/line_keys_more.h"
#include "documents/numbering.h"
#include "documents/pricing_session.h"
#include "documents/reserve.h"
#include "rt/table/fields.h"
#include "rt/text/codepage.h"
#include "rt/ui/form.h"
#include "shell/base/byname.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/init_dbf.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

namespace {

using rt::Value;
using rt::table::WorkArea;
using shell::NEWROUND;
namespace as = store::as;
namespace dow = store::dow;
namespace dowod = store::dowod;

// The mark of a line whose item goes below its available stock.
constexpr char kShortMark = '\xB1';

void say(shell::Session& s, std::string_view text, double seconds = 1) {
  store::showMessage(s, text, seconds);
}
// A rate code that is blank or does not start with a number counts as 0 %, because atof then
// returns 0.
double rate(std::string_view code) { return std::atof(rt::trimAll(code).c_str()); }

// The working line's value, VAT and gross from its price and quantity.
void lineTotals(double qty, double price, double vat, bool net, double& value, double& tax,
                double& gross) {
  value = NEWROUND(qty * price, 2);
  // Net prices get VAT on top: 3 x 9.99 at 23 % gives 29.97 + 6.89 = 36.86. Gross prices already
  // contain it: 29.97 x 23 / 123 = 5.60 is split out and the gross stays 29.97.
  if (net) {
    tax = NEWROUND(value * vat / 100, 2);
    gross = value + tax;
  } else {
    tax = NEWROUND(value * vat / (100 + vat), 2);
    gross = value;
  }
}

// The current working line takes `qty` more of its item, recorded on the
// line in one edit with the item (so giving up or posting releases exactly
// that); whether the item then goes below the stock it has available.
rt::Result<bool> holdMore(shell::Session& s, Document& d, double qty) {
  WorkArea& dd = lines(s);
  const std::string mag = rt::table::text(dd, "MAG"), indeks = rt::table::text(dd, "INDEKS");
  // The quantity is added to what the line already holds, since a line joined from two notes is
  // held once for each of them. The document's own tally follows after the write, so a failed edit
  // leaves it unchanged.
  RT_TRY(holdOnLine(s, held(dd) + qty));
  d.reserve(mag, indeks, qty);
  const rt::Result<double> free = availableOf(s, mag, indeks);
  if (!free.ok()) return free.status();
  // An item in a warehouse whose letter appears in either setting is not reported as short,
  // although its quantity has been held like the rest.
  const std::string k = s.vars()[shell::J_MAG_K], u = s.vars()[shell::J_MAG_U];
  const bool counted = k.find(mag[0]) == std::string::npos && u.find(mag[0]) == std::string::npos;
  // The stock is read after the hold, so taking exactly what is left is not short: 5 available
  // less 5 gives 0, while less 6 gives -1 and the line gets marked.
  return counted && *free < 0;
}

// The current working line's name marked as going below the stock.
rt::Status markShort(shell::Session& s) {
  WorkArea& dd = lines(s);
  std::string name = rt::padRight(rt::table::text(dd, "NAZWA"), 30);
  // Padding to 30 makes sure position 29 exists, so the mark lands in the same column for short
  // names too. A character already standing there is overwritten.
  name[29] = kShortMark;
  return store::putFields(dd, {{"NAZWA", Value(name)}});
}

// The item's sale price in the document's pricing (its purchase price,
// rounded, where it has none).
double itemSalePrice(const WorkArea& item, bool net) {
  const double price = net ? store::get(item, as::CENA) : store::get(item, as::CENA2);
  // A stored price of 0 means the item has no price of its own, so it is never sold at 0 while a
  // purchase price exists.
  return price != 0 ? price : NEWROUND(store::get(item, as::CENA0), 2);
}

// A price less the party's discount, one strictly between -30 and 30 %.
double lessPartyDiscount(const Document& d, double price) {
  // A rate of exactly 30 or -30 already counts as no discount. Within the range, 10 % turns 19.99
  // into 17.99, and a negative rate is a surcharge: -5 % turns 20.00 into 21.00.
  const double rabat = d.h.M_RABAT > -30 && d.h.M_RABAT < 30 ? d.h.M_RABAT : 0;
  return NEWROUND(price * (1 - rabat / 100), 2);
}

// The price as a line takes it: with CENAMIN.TXT never below the item's
// minimum price; 2 decimals.
double keptAboveMinimum(shell::Session& s, const WorkArea& item, double price) {
  if (shell::marker(s, shell::Marker::kCenamin))
    price = std::max(price, store::get(item, as::CENAM));
  return NEWROUND(price, 2);
}

// The price of a note's line on the invoice.
double notePrice(shell::Session& s, const Document& d, const WorkArea& note, const WorkArea& item,
                 bool net, double vat) {
  // The rules are tried in order and the first that fits wins, so an export or currency kind takes
  // CENA3 even when the note carries a price of its own.
  double price;
  const std::string group = d.kind.group() + d.kind.CUV;
  // When findKind does not know the note's kind, nothing is added after R_P and S_Z. The null test
  // is needed because the result is dereferenced for CUV.
  const std::string note_kind =
      store::get(note, dow::R_P) + store::get(note, dow::S_Z) +
      (findKind(s, store::get(note, dow::RD)) ? findKind(s, store::get(note, dow::RD))->CUV : "");
  // Anything but "B" counts as a net price, a blank field included.
  const bool note_net = rt::trimAll(store::get(note, dow::NB)) != "B";
  if (d.kind.has(store::Keyword::kExport) || d.kind.has(store::Keyword::kWalut) ||
      d.kind.has(store::Keyword::kCena3)) {
    price = store::get(item, as::CENA3);
  } else if ((group == "RDC" || group == "PDC") && !d.kind.sale()) {
    price = store::get(item, as::CENA0);
  } else if (note_kind == "RXU" || note_kind == "RXV" || note_kind == "RYU" || note_kind == "RYV" ||
             note_kind == "RSU" || note_kind == "RDU") {
    // The note was priced already: its price, turned to the invoice's basis.
    price = store::get(note, dow::CENA);
    // Converted only when the two bases differ: at 23 % a gross 123.00 becomes 100.00 on a net
    // invoice, and a net 100.00 becomes 123.00 on a gross one.
    if (note_net != net) price = net ? price / (1 + vat / 100) : price * (1 + vat / 100);
  } else {
    // The note line's own sale price comes first; 0 there falls back to the item's. The party's
    // discount is applied to either.
    const double own = net ? store::get(note, dow::CENA_N) : store::get(note, dow::CENA_B);
    price = lessPartyDiscount(d, own != 0 ? own : itemSalePrice(item, net));
  }
  // Each of the rules ends here, so the minimum is tested after the discount and can also lift a
  // price taken over unchanged from the note.
  return keptAboveMinimum(s, item, price);
}

// A note line appended to the working table, priced for the invoice.
rt::Status appendNoteLine(shell::Session& s, Document& d, const WorkArea& note, int lp,
                          bool short_of_stock) {
  WorkArea& dd = lines(s);
  // The caller must have placed the stock area on this line's item beforehand; the VAT rate and
  // prices are read from wherever that area stands.
  const WorkArea& item = s.areas().area(store::kAsArea);
  const bool net = pricedNet(s, d.kind);
  const double vat = rate(store::get(item, as::PODATEK0));
  const double price = notePrice(s, d, note, item, net, vat);
  const double qty = store::get(note, dow::ILOSC);
  double value, tax, gross;
  lineTotals(qty, price, vat, net, value, tax, gross);
  std::string name = rt::padRight(store::get(note, dow::NAZWA), 30);
  if (short_of_stock) name[29] = kShortMark;
  // The working table leads the stock table by a relation: what the line
  // takes from the item is read before the working table moves.
  const std::string group = d.kind.group() + d.kind.CUV;
  const std::string vat_code = (group == "RDC" || group == "PDC") && !d.kind.sale()
                                   ? std::string(" 0")
                                   : store::get(item, as::PODATEK0);
  // With J_FV_WZ_SC the notes' quantities join a line of the same item
  // (at the same price unless J_RABAT_AS lets prices differ).
  if (rt::beginsEq(s.vars()[shell::J_FV_WZ_SC], "T")) {
    // With "N" a line at another price is passed over and the search goes on. Otherwise the first
    // line of the same item takes the quantity and keeps its own price.
    const bool same_price = rt::beginsEq(s.vars()[shell::J_RABAT_AS], "N");
    const std::string mag = store::get(note, dow::MAG), indeks = store::get(note, dow::INDEKS);
    for (rt::Status st = dd.goTop(); st.ok() && !dd.eof(); st = dd.skip(1)) {
      if (rt::table::text(dd, "MAG") != mag || rt::table::text(dd, "INDEKS") != indeks) continue;
      const double at = rt::table::number(dd, "CENA");
      if (same_price && at != price) continue;
      // The totals are worked out again from the joined quantity instead of adding two rounded
      // values. Two lots of 1.3 at 0.99 are 1.29 each, 2.58 together, but the joined 2.6 gives
      // 2.57, which agrees with the price and quantity shown.
      const double q = rt::table::number(dd, "ILOSC") + qty;
      double v, x, g;
      lineTotals(q, at, vat, net, v, x, g);
      // The table is left standing on the joined line, so the caller's holdMore adds the new
      // quantity to this line's hold.
      return store::putFields(
          dd, {{"ILOSC", Value(q)},
               {"ILOSC_WZ", Value(rt::table::number(dd, "ILOSC_WZ") + qty)},
               {"WARTOSC", Value(v)},
               {"PODATEK", Value(x)},
               {"BRUTTO", Value(g)},
               {"NAZWA", Value(short_of_stock ? name : rt::table::text(dd, "NAZWA"))}});
    }
  }
  // The appended record becomes the current one, and the caller's holdMore relies on that.
  // ILOSC_WZ starts equal to ILOSC and grows with it whenever another note is joined.
  RT_TRY(dd.appendBlank());
  return store::putFields(dd, {{"R_P", Value(d.kind.R_P)},
                               {"S_Z", Value(d.kind.S_Z)},
                               {"RD", Value(d.kind.RD)},
                               {"NRD", Value(d.h.M_NRD)},
                               {"DATA", Value(d.h.M_DATA)},
                               {"MAG", Value(store::get(note, dow::MAG))},
                               {"LP", Value(rt::strNum(lp, 3, 0))},
                               {"KTO", Value(d.kind.KTO)},
                               {"ODB", Value(d.h.M_ODB)},
                               {"SPZ", Value(d.h.M_SPZ)},
                               {"TEZ", Value(d.h.M_TEZ)},
                               {"INDEKS", Value(store::get(note, dow::INDEKS))},
                               {"NAZWA", Value(name)},
                               {"JM", Value(store::get(note, dow::JM))},
                               {"CENA0", Value(store::get(note, dow::CENA0))},
                               {"CENA", Value(price)},
                               {"NB", Value(net ? "N" : "B")},
                               {"ILOSC", Value(qty)},
                               {"WARTOSC", Value(value)},
                               {"PODATEK0", Value(vat_code)},
                               {"PODATEK", Value(tax)},
                               {"BRUTTO", Value(gross)},
                               {"PKWIU", Value(store::get(note, dow::PKWIU))},
                               {"SWW", Value(store::get(note, dow::SWW))},
                               {"ILOSC_WZ", Value(qty)},
                               {"CENA_N", Value(store::get(note, dow::CENA_N))}});
}

// The item of a corrected line that is no longer in the stock register,
// made from the line: its name marked "#" unless the goods go to the
// warehouse the kind names.
rt::Status createItem(shell::Session& s, const WorkArea& line, const std::string& mag,
                      bool kind_warehouse) {
  const double vat = rate(store::get(line, dow::PODATEK0));
  const double price = store::get(line, dow::CENA);
  const bool gross = rt::trimAll(store::get(line, dow::NB)) == "B";
  // The line knows one price and the other is derived from it: at 23 % a gross 123.00 gives net
  // 100.00, and a net 10.00 gives gross 12.30.
  const double net = gross ? NEWROUND(price / (1 + vat / 100), 2) : price;
  const double brutto = gross ? price : NEWROUND(price * (1 + vat / 100), 2);
  std::string name = rt::padRight(store::get(line, dow::NAZWA), 30);
  if (!kind_warehouse) name[29] = '#';
  // ILOSC is not among the fields set, so the new item takes no quantity from the line. The
  // register is changed by write(), whose status tells the caller whether the item exists.
  store::Edit e(s);
  auto& p = e.append(s.areas().area(store::kAsArea))
                .set(as::MAG, Value(mag))
                .set(as::INDEKS, Value(store::get(line, dow::INDEKS)))
                .set(as::NAZWA, Value(name))
                .set(as::JM, Value(store::get(line, dow::JM)))
                .set(as::CENA0, Value(store::get(line, dow::CENA0)))
                .set(as::PODATEK0, Value(store::get(line, dow::PODATEK0)))
                .set(as::CENA, Value(net))
                .set(as::CENA2, Value(brutto))
                .set(as::SWW, Value(store::get(line, dow::SWW)))
                .set(as::PKWIU, Value(store::get(line, dow::PKWIU)));
  // CENA_PZ is filled only from a "Z" line with a positive quantity; from other lines the field is
  // not set.
  if (store::get(line, dow::S_Z) == "Z" && store::get(line, dow::ILOSC) > 0)
    p.set(as::CENA_PZ, Value(store::get(line, dow::CENA0)));
  return e.write();
}

// The document tables a correction reads: the open period's, or another
// period's opened in spare areas for the time of the fill (read in record
// order, as that period's indexes are not attached here).
class OtherPeriod {
 public:
  OtherPeriod(shell::Session& s, const std::string& period) : s_(s) {
    // Periods are compared by their first five characters, in the form "24\03". For the open
    // period both pointers stay null and the methods below use the shared tables.
    if (period.substr(0, 5) == std::string(s.vars()[shell::HH]).substr(0, 5)) return;
    // Each spare area is taken once the one before it is in use.
    const std::pair<WorkArea**, std::string> tables[] = {{&h_, "dowod"}, {&l_, "dow"}};
    for (const auto& [a, name] : tables) {
      // The selected area is put back after each pick, so code that works on the current area does
      // not notice the spare ones. The tables are reached through the pointers instead.
      const int before = s.areas().selected();
      ok_ = s.areas().select(0).ok();
      // The pointer is set before the open is tried, so the destructor may meet an area that was
      // never opened; its used() test covers that.
      if (ok_) *a = &s.areas().current();
      (void)s.areas().select(before);
      ok_ = ok_ && (*a)->open(s.path(period + "\\" + name + ".dbf"), name + "_x").ok();
      if (!ok_) break;
    }
    // The object still exists after a failure, so a caller must ask ok() before using the tables.
    if (!ok_) store::showMessage(s, "Plik " + period + "\\dowod niedostepny", 2);
  }
  ~OtherPeriod() {
    // Only areas this object took are closed. The open period's tables belong to the session and
    // stay open.
    for (WorkArea* a : {h_, l_})
      if (a && a->used()) store::closeLogged(s_, *a);
  }
  bool ok() const { return ok_; }
  // True when another period's tables were taken, false when the open period serves.
  bool used() const { return h_ != nullptr; }
  WorkArea& headers() { return h_ ? *h_ : s_.areas().area(store::kDowodArea); }
  WorkArea& lines() { return l_ ? *l_ : s_.areas().area(store::kDowArea); }
  // On success headers() is left standing on the document, and callers go on to read or mark that
  // record. The key is kind and number joined with their padding, so an unpadded number does not
  // match.
  bool findHeader(const std::string& key) {
    WorkArea& a = headers();
    if (!a.used()) return false;
    if (!h_) return a.setOrder(1).ok() && a.seek(Value(key)).ok() && a.found();
    for (rt::Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1))
      if (store::get(a, dowod::RD) + store::get(a, dowod::NRD) == key) return true;
    return false;
  }
  // The records of the document's lines, in line order.
  rt::Result<std::vector<uint32_t>> lineRecords(const std::string& key) {
    // Record numbers are returned instead of a cursor, so a caller can go to each line by number
    // whatever happened to the table's position while the previous line was being filled.
    WorkArea& a = lines();
    std::vector<std::pair<std::string, uint32_t>> found;
    if (!l_) {
      RT_TRY(a.setOrder(1));
      // Lines of one document stand together in this order, so the first record with another key
      // ends the read. The same test ends it at once if the seek stopped on a different document.
      for (rt::Status st = a.seek(Value(key)); !a.eof(); st = a.skip(1)) {
        RT_TRY(st);
        if (store::get(a, dow::RD) + store::get(a, dow::NRD) != key) break;
        found.push_back({store::get(a, dow::LP), a.recno()});
      }
    } else {
      for (rt::Status st = a.goTop(); !a.eof(); st = a.skip(1)) {
        RT_TRY(st);
        if (store::get(a, dow::RD) + store::get(a, dow::NRD) == key)
          found.push_back({store::get(a, dow::LP), a.recno()});
      }
      // LP is text aligned to the right in three places, so "  9" sorts before " 10" as the
      // numbers do. Lines with equal LP follow their record numbers.
      std::stable_sort(found.begin(), found.end());
    }
    std::vector<uint32_t> out;
    for (const auto& [lp, rec] : found) out.push_back(rec);
    return out;
  }

 private:
  shell::Session& s_;
  // Null while the open period's shared table serves; otherwise the table opened here, which the
  // destructor has to close. The same holds for l_.
  WorkArea* h_ = nullptr;
  WorkArea* l_ = nullptr;
  bool ok_ = true;
};

// The period "DNIA" followed (within 20 characters) by a date names when
// its directory holds the documents; else the open period.
std::string periodNamed(shell::Session& s, std::string_view text) {
  const std::string open = s.vars()[shell::HH];
  const size_t at = text.find("DNIA");
  if (at == std::string_view::npos) return open;
  const std::string after(text.substr(at + 4, 20));
  // A window of ten characters slides over the text until it holds only digits and dots with a dot
  // in third place. In " 15.03.2024" the first window starts with a space and fails, and the
  // second one fits.
  for (size_t i = 0; i + 10 <= after.size(); ++i) {
    const std::string date = after.substr(i, 10);
    if (date.find_first_not_of("0123456789.") != std::string::npos || date[2] != '.') continue;
    // The directory is the year's last two digits and the month: 15.03.2024 gives "24\03".
    const std::string dir = date.substr(8, 2) + "\\" + date.substr(3, 2);
    if (dir != open.substr(0, 5) && s.paths().exists(dir + "\\DOW.DBF")) return dir;
    // Only the first date found is tried. If its directory has no DOW.DBF, or it is the open
    // period itself, the open period is returned.
    break;
  }
  return open;
}

// Counts the lines by walking the working table, which leaves it at the end and, through its
// relation, can move the stock area. Call it before standing on an item, or once the needed fields
// have been read.
int nextLp(shell::Session& s) {
  WorkArea& dd = lines(s);
  int n = 0;
  for (rt::Status st = dd.goTop(); st.ok() && !dd.eof(); st = dd.skip(1)) ++n;
  return n + 1;
}

}  // namespace

// Splits at spaces and commas, dropping empty words: "WZ 12, 13" gives the numbers 12 and 13 in
// the form typedNumber makes. A number typed twice comes out twice, and loadStored skips the
// repeat through hasNote.
std::vector<std::string> noteNumbers(std::string_view remarks) {
  std::vector<std::string> out;
  if (!rt::beginsEq(remarks, "WZ ")) return out;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) out.push_back(typedNumber(word));
    word.clear();
  };
  for (char c : remarks.substr(3)) {
    if (c == ' ' || c == ',')
      flush();
    else
      word += c;
  }
  // The last word has no separator after it, so without this call its number would be lost.
  flush();
  return out;
}

namespace {

// The lines of each stored document of kind `rd` numbered in `numbers`,
// each once; the remarks then list what was loaded after `head`.
bool loadStored(shell::Session& s, Document& d, const std::string& rd,
                const std::vector<std::string>& numbers, const std::string& head) {
  // "DNIA dd.mm.yyyy" in the second remarks line names the notes' period.
  const std::string period = periodNamed(s, d.h.M_ODBIORC1);
  // The other period's tables stay open until this function returns, so the references taken below
  // must not outlive it.
  OtherPeriod other(s, period);
  if (!other.ok()) return false;
  WorkArea& headers = other.headers();
  WorkArea& stored = other.lines();
  if (!headers.used() || !stored.used()) return false;
  std::vector<std::string> loaded;
  rt::Date earliest;
  for (const std::string& nrd : numbers) {
    const LoadedNote note{rd, nrd, d.h.M_ODB, period};
    // Party and period are part of the note, so the same number from another period is not taken
    // for a repeat.
    if (d.hasNote(note)) continue;
    // A number that is not stored is passed over without a message. It shows only by its absence
    // from the remarks: "WZ 12 99" becomes "WZ 12" if 99 does not exist.
    if (!other.findHeader(rd + nrd)) continue;
    // The date of issue is preferred and the document's date stands in when it is blank. The
    // earliest over the notes found goes into the second remarks line.
    const rt::Date issued = store::get(headers, dowod::DATA_WYD).empty()
                                ? store::get(headers, dowod::DATA)
                                : store::get(headers, dowod::DATA_WYD);
    if (earliest.empty() || issued < earliest) earliest = issued;
    auto recnos = other.lineRecords(rd + nrd);
    if (!recnos.ok()) return false;
    rt::Status st;
    for (uint32_t rec : *recnos) {
      st = stored.goTo(rec);
      if (!st.ok()) break;
      const std::string mag = store::get(stored, dow::MAG);
      const std::string indeks = store::get(stored, dow::INDEKS);
      // Taken before standOnItem, because the count walks the working table and could pull the
      // stock area off the item.
      const int lp = nextLp(s);
      if (!standOnItem(s, mag, indeks).ok()) {
        const std::string text =
            "Brak " + mag + " " + indeks + " " + store::get(stored, dow::NAZWA);
        say(s, text, 2);
        say(s, text, 2);
        // A line whose item is gone from the register is shown and left out, and the rest of the
        // note still loads.
        continue;
      }
      // The line goes in unmarked, because a shortage is known only after holdMore has reserved
      // the quantity; markShort then marks the same line.
      if (const rt::Status st2 = appendNoteLine(s, d, stored, lp, false); !st2.ok()) {
        store::showEditFailure(s, st2, "pozycja nie wczytana");
        return false;
      }
      rt::Result<bool> short_of_stock = holdMore(s, d, store::get(stored, dow::ILOSC));
      rt::Status held_st = short_of_stock.status();
      if (held_st.ok() && *short_of_stock) held_st = markShort(s);
      if (!held_st.ok()) {
        store::showEditFailure(s, held_st, "rezerwacja nie zapisana");
        return false;
      }
    }
    if (!st.ok()) return false;
    // The note is recorded once its lines have been gone through, so one that broke off with an
    // error is not taken as loaded.
    d.addNote(note);
    loaded.push_back(rt::trimAll(nrd));
  }
  std::string remarks = head;
  for (const std::string& n : loaded) remarks += " " + n;
  d.h.M_ODBIORCA = remarks;
  // With no note found the second line keeps what was typed. The text written has the word DNIA
  // before the date, which is what periodNamed looks for.
  if (!earliest.empty()) d.h.M_ODBIORC1 = ".Z DNIA " + earliest.dtoc();
  return true;
}

// The numbers of the notes stored for the parties `parties`.
std::vector<std::string> notesOf(shell::Session& s, const std::vector<std::string>& parties) {
  std::vector<std::string> out;
  WorkArea& a = s.areas().area(store::kDowodArea);
  (void)a.setOrder(1);
  // The key is just the kind, so the seek lands on the first note and the loop ends at the first
  // header of another kind. The numbers come out in the order of the index, not party by party.
  for (rt::Status st = a.seek(Value("WZ ")); st.ok() && !a.eof(); st = a.skip(1)) {
    if (store::get(a, dowod::RD) != "WZ ") break;
    // Both sides are padded to 8, as the comparison is exact and a shorter code would never match.
    const std::string odb = rt::padRight(store::get(a, dowod::ODB), 8);
    for (const std::string& p : parties)
      if (p == odb) out.push_back(store::get(a, dowod::NRD));
  }
  return out;
}

// The customers with the tax number of `odb` (itself first).
std::vector<std::string> sameTaxNumber(shell::Session& s, const std::string& odb) {
  std::vector<std::string> out{rt::padRight(odb, 8)};
  WorkArea& zo = s.areas().area(store::kZoArea);
  // If the customer table is not in use or the code is not in it, the answer is the given customer
  // alone.
  if (!zo.used() || !zo.setOrder(1).ok() || !zo.seek(Value(rt::padRight(odb, 8))).ok() ||
      !zo.found())
    return out;
  const std::string nip = rt::trimAll(store::get(zo, store::zo::REGON));
  // A blank tax number must stop here, or the customer would be joined with others that have none.
  if (nip.empty()) return out;
  for (rt::Status st = zo.goTop(); st.ok() && !zo.eof(); st = zo.skip(1)) {
    const std::string code = rt::padRight(store::get(zo, store::zo::ODB), 8);
    // The customer itself is already first in the list. Leaving it out here keeps its notes from
    // being listed twice by notesOf.
    if (code != out[0] && rt::trimAll(store::get(zo, store::zo::REGON)) == nip) out.push_back(code);
  }
  return out;
}

}  // namespace

// When none of the typed numbers is stored this still succeeds: the table stays empty and the
// remarks shrink to "WZ".
bool fillFromNotes(shell::Session& s, Document& d) {
  return loadStored(s, d, "WZ ", noteNumbers(d.h.M_ODBIORCA), "WZ");
}

// The bonus of a "BONUS" kind: the loaded lines (taken back) issued once
// more `percent` cheaper, so the document is worth the bonus. 0 leaves
// the document as loaded; false when a line could not be written.
bool giveBonus(shell::Session& s, const Document& d, const std::vector<uint32_t>& loaded) {
  rt::term::Terminal& t = s.term();
  rt::term::Screen& sc = t.screen();
  const rt::term::Region saved = sc.save(11, 19, 13, 36);
  sc.clear(11, 19, 13, 36, t.colors().standard);
  sc.box(11, 19, 13, 36, rt::term::kBoxSingle, t.colors().standard);
  Value p(0.0);
  rt::ui::Form f(t);
  f.sayGet(12, 21, "Dac bonus", p, "99.9");
  f.read();
  sc.restore(saved);
  const double percent = p.num();
  // Leaving the form counts the same as entering 0: the correction stays a full one, and that is
  // not a failure.
  if (f.abandoned() || percent == 0) return true;
  WorkArea& dd = lines(s);
  const int fields = dd.fieldCount();
  // Each loaded line stays and gets a counterpart. With 10 %, a line of -10 at 5.00 is -50.00, its
  // counterpart +10 at 4.50 is 45.00, and the two leave -5.00, a tenth of the original value.
  for (uint32_t rec : loaded) {
    rt::Status st = dd.goTo(rec);
    if (!st.ok()) return false;
    std::vector<Value> copy;
    // The whole record is copied first, since nextLp and the append both move the table off it.
    // The copy carries over the fields that are not set anew below.
    for (int i = 0; i < fields; ++i) {
      rt::Result<Value> v = dd.get(i);
      if (!v.ok()) return false;
      copy.push_back(*v);
    }
    // The loaded quantity has the sign of a correction, so turning it round gives the quantity
    // issued again.
    const double qty = -rt::table::number(dd, "ILOSC");
    const double price = NEWROUND(rt::table::number(dd, "CENA") * (1 - percent / 100), 2);
    const double vat = rate(rt::table::text(dd, "PODATEK0"));
    const bool gross = rt::trimAll(rt::table::text(dd, "NB")) == "B";
    const int lp = nextLp(s);
    const double value = NEWROUND(qty * price, 2);
    const double tax =
        gross ? NEWROUND(value * vat / (100 + vat), 2) : NEWROUND(value * vat / 100, 2);
    st = dd.appendBlank();
    for (int i = 0; st.ok() && i < fields; ++i) st = dd.put(i, copy[static_cast<size_t>(i)]);
    if (st.ok())
      st = store::putFields(dd, {{"LP", Value(rt::strNum(lp, 3, 0))},
                                 {"ILOSC", Value(qty)},
                                 {"CENA", Value(price)},
                                 {"WARTOSC", Value(value)},
                                 {"PODATEK", Value(tax)},
                                 {"BRUTTO", Value(gross ? value : value + tax)}});
    if (!st.ok()) {
      store::showEditFailure(s, st, "pozycja nie wczytana");
      return false;
    }
  }
  publish(s, d);
  // Only whether the totals could be worked out matters here; the figures themselves are not used.
  const rt::Result<Totals> totals = JAKA_WARTOSC(s);
  return totals.ok();
}

// The corrections stored of document `rd` + `nrd` (its links in the year's
// table of the correction links): "kind + number z dnia date" each.
std::vector<std::string> earlierCorrections(shell::Session& s, const std::string& rd,
                                            const std::string& nrd, rt::Date date) {
  std::vector<std::string> out;
  if (date.empty()) return out;
  // The table is chosen by the year of the corrected document, not of the correction. The year is
  // kept at two digits, so 2007 gives KOREK_07.dbf and not KOREK_7.dbf.
  std::string yy = std::to_string(date.year() % 100);
  if (yy.size() < 2) yy = "0" + yy;
  const std::string name = "KOREKTY\\KOREK_" + yy + ".dbf";
  // A year without a table of links has no corrections, so the operator is not asked.
  if (!s.paths().exists(name)) return out;
  WorkArea links(s.fs());
  if (!links.open(s.path(name), "KOREK_L").ok()) return out;
  for (rt::Status st = links.goTop(); st.ok() && !links.eof(); st = links.skip(1)) {
    if (links.deleted()) continue;
    if (!rt::exactEq(rt::table::text(links, "RD"), rt::padRight(rd, 3)) ||
        !rt::exactEq(rt::table::text(links, "NRD"), nrd))
      continue;
    const rt::Value when = *links.get("DATA_");
    out.push_back(rt::table::text(links, "RD_") + rt::table::text(links, "NRD_") + " z dnia " +
                  when.date().dtoc());
  }
  (void)links.close();
  return out;
}

// Reads from the remarks which document to correct, finds it, takes over its party and header
// data, and appends its lines with quantities and amounts negated. Unlike the note loaders it
// holds no stock for the lines.
bool REP_FV_RU_WITH_DOW(shell::Session& s, Document& d) {
  say(s, "PROSZE CZEKAC ...", -1);
  Header& h = d.h;
  // A copy, because M_ODBIORCA is rewritten below while the text as typed is still searched for
  // ZWROT after that.
  const std::string remarks = h.M_ODBIORCA;
  // Blank remarks name no document. For an "S" kind that is accepted and the table stays empty;
  // for others the fill fails.
  if (rt::trimAll(remarks).empty()) return d.kind.is("S");
  const std::string_view digits = "0123456789/ABCDEF";
  std::string rd, number;
  const std::string body = rt::beginsEq(remarks, "FZ ") ? remarks.substr(3) : remarks;
  if (rt::beginsEq(remarks, "FZ ")) rd = "FZ ";
  if (!body.empty() && body[0] >= '0' && body[0] <= '9') {
    // A bare number takes its kind from the first two characters of the correction's own kind,
    // padded to three. After "FZ " the kind is already known and stays.
    if (rd.empty()) rd = rt::padRight(d.kind.RD.substr(0, 2), 3);
    for (char c : body) {
      // The number ends at the first character outside the list or after eight: "123/A Z DNIA"
      // gives "123/A".
      if (digits.find(c) == std::string_view::npos || number.size() == 8) break;
      number += c;
    }
  } else if (!body.empty() &&
             (body[0] == 'F' || body[0] == 'R' || body[0] == 'S' || body[0] == '\xB1')) {
    // A leading \xB1 is not part of the kind, so kind and number both start one place later. In
    // "FV  12 Z DNIA" the kind is "FV ", the blank before the number is skipped and the next one
    // ends it, giving "12".
    const size_t from = body[0] == '\xB1' ? 4 : 3;
    rd = rt::padRight(body.substr(body[0] == '\xB1' ? 1 : 0, 3), 3);
    for (size_t i = from; i < body.size() && i < 12; ++i) {
      if (body[i] == ' ' && number.empty()) continue;
      if (digits.find(body[i]) == std::string_view::npos) break;
      number += body[i];
    }
  }
  if (number.empty()) {
    // "1" tells that neither kind nor number could be read, "2" that there was a kind but no
    // number.
    say(s, rd.empty() ? "1" : "2", 2);
    return false;
  }
  // A number with a slash is used as typed, padded to 8. One without goes through formatNumber, so
  // that the operator need not type the padding of the stored form.
  const std::string nrd = number.find('/') != std::string::npos
                              ? rt::padRight(number, 8)
                              : formatNumber(std::atof(number.c_str()));
  // "DNIA dd.mm.yyyy" names a document of another period.
  const std::string period = periodNamed(s, remarks);
  OtherPeriod other(s, period);
  if (!other.ok()) return false;
  say(s, "Szukam " + rd + nrd + (other.used() ? " w " + period : std::string()), 1);
  WorkArea& headers = other.headers();
  WorkArea& stored = other.lines();
  if (!other.findHeader(rd + nrd)) return false;
  // A document corrected before is corrected again only when the operator
  // says so, having seen the corrections it has.
  if (const std::vector<std::string> before =
          earlierCorrections(s, rd, nrd, store::get(headers, dowod::DATA));
      !before.empty()) {
    std::string list;
    for (const std::string& b : before) list += (list.empty() ? "" : ", ") + b;
    say(s, rt::pl("BYŁA już KOREKTA !"), 2);
    say(s, "Sprawdz: " + list, 15);
    if (!shell::OKNO(s, "Chcesz dalej korygowac ?", "N")) return false;
  }
  // The remarks name the corrected document and its date.
  const size_t keep = remarks.size() >= 9 && digits.find(remarks[8]) != std::string::npos ? 9 : 8;
  std::string tail;
  if (remarks.find("ZWROT") != std::string::npos || s.paths().exists("ZWROT.TXT")) {
    tail = "  ZWROT TOWARU";
  } else {
    const std::string typed = rt::trimRight(remarks);
    const size_t last_digit = typed.find_last_of("0123456789");
    // What was typed after the last digit is put back behind the date: "FV 12345 CENA" becomes "FV
    // 12345 Z DNIA", the date, then " CENA". The whole is cut to 50 characters.
    if (last_digit != std::string::npos && last_digit + 1 < typed.size())
      tail = typed.substr(last_digit + 1);
  }
  h.M_ODBIORCA = (rt::padRight(remarks, keep).substr(0, keep) + " Z DNIA " +
                  store::get(headers, dowod::DATA).dtoc() + tail)
                     .substr(0, 50);
  // Warehouse, party, currency and rate replace what the header held, so the negated amounts stand
  // against the same party at the same rate.
  h.M_MAG = store::get(headers, dowod::MAG);
  h.M_ODB = rt::padRight(store::get(headers, dowod::ODB), 8);
  h.M_NODB = rt::trimRight(store::get(headers, dowod::NODB));
  h.M_NODB1 = rt::trimRight(store::get(headers, dowod::NODB1));
  h.M_UODB = rt::trimRight(store::get(headers, dowod::UODB));
  h.M_KODB = rt::trimRight(store::get(headers, dowod::KODB));
  h.M_MODB = rt::trimRight(store::get(headers, dowod::MODB));
  h.M_REGON = rt::trimRight(store::get(headers, dowod::REGON));
  h.M_NIP_KRAJ = rt::trimRight(store::get(headers, dowod::NIP_KRAJ));
  h.M_WALUTA = rt::trimRight(store::get(headers, dowod::WALUTA));
  h.M_KURS = store::get(headers, dowod::KURS);
  if (d.kind.has(store::Keyword::kRolnik)) {
    const std::string theirs = rt::trimRight(store::get(headers, dowod::ODBIORCA));
    if (!theirs.empty()) h.M_ODBIORCA = (rt::trimRight(h.M_ODBIORCA) + ", " + theirs).substr(0, 50);
  }
  // A sale correction leaves its mark on the corrected document.
  if (d.kind.group() == "KS" && rt::table::has(headers, "NR_ZAM")) {
    // The header table still stands on the record findHeader found. The mark is the date, a \x07
    // byte, then kind and number. It is written before the lines are loaded, and a failure here
    // ends the fill.
    store::Edit e(s);
    e.record(headers, headers.recno())
        .set(dowod::NR_ZAM, Value(h.M_DATA.dtoc() + '\x07' + d.kind.RD + h.M_NRD));
    if (const rt::Status st = e.write(); !st.ok()) {
      store::showEditFailure(s, st, "dowod korygowany nie oznaczony");
      return false;
    }
  }
  d.addNote({rd, nrd, h.M_ODB, period});
  std::string return_mag;
  if (d.kind.has(store::Keyword::kMag)) {
    const std::string m = d.kind.kw.after(store::Keyword::kMag).substr(0, 1);
    // A blank, "0" or nothing after the keyword names no warehouse, and each line then keeps its
    // own.
    if (m != " " && m != "0" && !m.empty()) return_mag = m;
  }
  WorkArea& dd = lines(s);
  // A purchase correction returning goods takes back only what is in stock.
  const bool returned = d.kind.group() == "KZ" && remarks.find("ZWROT") != std::string::npos;
  // Counts the lines kept. A return can drop lines and so numbers them afresh; other corrections
  // copy the stored LP, so each line keeps the number it has on the original.
  int lp = 0;
  std::vector<uint32_t> loaded;
  auto recnos = other.lineRecords(rd + nrd);
  if (!recnos.ok()) return false;
  rt::Status st;
  for (uint32_t rec : *recnos) {
    st = stored.goTo(rec);
    if (!st.ok()) break;
    const std::string mag = return_mag.empty() ? store::get(stored, dow::MAG) : return_mag;
    const std::string indeks = store::get(stored, dow::INDEKS);
    std::string name = rt::padRight(store::get(stored, dow::NAZWA), 30);
    std::string komu = " ";
    // The stored amounts are negated, not calculated again, so the correction cancels the original
    // exactly: 3 for 29.97 with VAT 6.89 becomes -3, -29.97 and -6.89.
    double qty = -store::get(stored, dow::ILOSC);
    double value = -store::get(stored, dow::WARTOSC);
    double tax = -store::get(stored, dow::PODATEK);
    const double vat = rate(store::get(stored, dow::PODATEK0));
    bool found = standOnItem(s, mag, indeks).ok();
    // An item missing from the register has no stock to give back. This must come before
    // createItem, which would otherwise make the item just for the return.
    if (!found && returned) continue;
    if (!found) {
      const rt::Status made = createItem(s, stored, mag, !return_mag.empty());
      found = made.ok() && standOnItem(s, mag, indeks).ok();
      // If the item could not be made, the line is still loaded, with "#" in the last place of its
      // name, and the operator is warned.
      if (!found) {
        say(s, "BRAK ASORTYMENTU W KATALOGU !", 2);
        say(s, rt::fromUtf8("BEDA MAŁE PROBLEMY !"), 2);
        say(s, name, 2);
        name[29] = '#';
      }
    } else if (rate(store::get(s.areas().area(store::kAsArea), as::PODATEK0)) != vat) {
      // Marks a line whose stored VAT rate is no longer the item's. The rates are compared as
      // numbers, so differences in spacing do not count.
      komu = "\xB1";
    }
    if (returned && found) {
      // Goods go back to the supplier only as far as they are in stock.
      const double stock = store::get(s.areas().area(store::kAsArea), as::ILOSC);
      // With 10 bought and 4 in stock the line becomes -4 and its value is worked out for 4. With
      // nothing in stock the line is dropped. The VAT is taken from the negative value and so
      // keeps its sign.
      const double back = std::min(store::get(stored, dow::ILOSC), stock);
      if (back <= 0) continue;
      qty = -back;
      value = -NEWROUND(back * store::get(stored, dow::CENA), 2);
      tax = NEWROUND(value * vat / 100, 2);
    }
    ++lp;
    std::string nb = rt::trimAll(store::get(stored, dow::NB));
    // On a sale a line without a price basis gets one from the correction's kind, since the basis
    // decides whether BRUTTO is the value itself or the value plus VAT.
    if (nb.empty() && d.kind.sale()) nb = d.kind.is("SD") ? "B" : "N";
    const bool gross_sale = d.kind.sale() && nb == "B";
    rt::Status w = dd.appendBlank();
    if (w.ok())
      w = store::putFields(
          dd, {{"R_P", Value(d.kind.R_P)},
               {"S_Z", Value(store::get(stored, dow::S_Z))},
               {"KTO", Value(store::get(stored, dow::KTO))},
               {"LP", Value(returned ? rt::strNum(lp, 3, 0) : store::get(stored, dow::LP))},
               {"RD", Value(d.kind.RD)},
               {"NRD", Value(h.M_NRD)},
               {"DATA", Value(h.M_DATA)},
               {"ODB", Value(h.M_ODB)},
               {"MAG", Value(mag)},
               {"INDEKS", Value(indeks)},
               {"NAZWA", Value(name)},
               {"JM", Value(store::get(stored, dow::JM))},
               {"CENA", Value(store::get(stored, dow::CENA))},
               {"NB", Value(nb)},
               {"CENA0", Value(store::get(stored, dow::CENA0))},
               {"PODATEK0", Value(store::get(stored, dow::PODATEK0))},
               {"ILOSC", Value(qty)},
               {"WARTOSC", Value(value)},
               {"PODATEK", Value(tax)},
               {"BRUTTO", Value(gross_sale ? value : value + tax)},
               {"KOMU", Value(komu)},
               {"CENA_N", Value(store::get(stored, dow::CENA_N))}});
    if (!w.ok()) {
      store::showEditFailure(s, w, "pozycja nie wczytana");
      return false;
    }
    // giveBonus needs the record numbers to tell the taken-back lines from those it appends
    // itself.
    loaded.push_back(dd.recno());
  }
  if (!st.ok()) return false;
  if (d.kind.has(store::Keyword::kBonus) && !loaded.empty()) return giveBonus(s, d, loaded);
  return true;
}

bool fillFromTemplate(shell::Session& s, Document& d) {
  // Declining is not a failure: the document goes on with an empty table.
  if (!shell::OKNO(s, "Wczytac wzor faktury ?", "T")) return true;
  WorkArea& dd = lines(s);
  if (const rt::Status st = dd.appendFrom(s.path(templateFor(s, d.h.M_ODB))); !st.ok()) {
    store::showEditFailure(s, st, "wzor nie wczytany");
    return false;
  }
  // The template's lines become this document's, holding their items.
  int lp = 0;
  std::vector<uint32_t> gone;
  std::vector<uint32_t> records;
  // The record numbers are gathered before anything is changed, so each line is reached by number
  // and not by the table's position after the calls in the loop.
  for (rt::Status st = dd.goTop(); st.ok() && !dd.eof(); st = dd.skip(1))
    records.push_back(dd.recno());
  for (uint32_t rec : records) {
    if (!dd.goTo(rec).ok()) return false;
    const std::string mag = rt::table::text(dd, "MAG"), indeks = rt::table::text(dd, "INDEKS");
    const double qty = rt::table::number(dd, "ILOSC");
    const std::string name = rt::table::text(dd, "NAZWA");
    // Only the document's identity, party and line number are replaced. Prices, quantities and
    // amounts stay as the template holds them, without the party's discount.
    rt::Status st = store::putFields(dd, {{"R_P", Value(d.kind.R_P)},
                                          {"S_Z", Value(d.kind.S_Z)},
                                          {"RD", Value(d.kind.RD)},
                                          {"NRD", Value(d.h.M_NRD)},
                                          {"DATA", Value(d.h.M_DATA)},
                                          {"KTO", Value(d.kind.KTO)},
                                          {"ODB", Value(d.h.M_ODB)},
                                          {"LP", Value(rt::strNum(++lp, 3, 0))}});
    if (!st.ok()) return false;
    if (!standOnItem(s, mag, indeks).ok()) {
      const std::string text = "Brak " + mag + " " + indeks + " " + name;
      say(s, text, 2);
      say(s, text, 2);
      gone.push_back(rec);
      // The number is given back, so the lines that stay are numbered without a gap: if the second
      // of three has no item, the third becomes 2.
      --lp;
      continue;
    }
    rt::Result<bool> short_of_stock = holdMore(s, d, qty);
    rt::Status held_st = short_of_stock.status();
    if (held_st.ok() && *short_of_stock) held_st = markShort(s);
    if (!held_st.ok()) {
      store::showEditFailure(s, held_st, "rezerwacja nie zapisana");
      return false;
    }
  }
  // Lines without an item were never held, so they can be deleted with no reservation to release.
  for (uint32_t rec : gone) {
    rt::Status st = dd.goTo(rec);
    if (st.ok()) st = dd.deleteRecord();
    if (st.ok()) st = dd.commit();
    if (!st.ok()) return false;
  }
  return true;
}

// An item of the register appended as a line at its sale price (gross or
// net as the document is priced), with the party's discount, holding its
// quantity; a line past the available stock is marked. The stock area
// stands on the item.
bool appendItemLine(shell::Session& s, Document& d, double qty, double price_given) {
  WorkArea& dd = lines(s);
  WorkArea& item = s.areas().area(store::kAsArea);
  const bool net = pricedNet(s, d.kind);
  const double vat = rate(store::get(item, as::PODATEK0));
  // A given price is used without the party's discount, but it is still lifted to the minimum. 0
  // means none was given.
  const double price = keptAboveMinimum(
      s, item, price_given != 0 ? price_given : lessPartyDiscount(d, itemSalePrice(item, net)));
  double value, tax, gross;
  lineTotals(qty, price, vat, net, value, tax, gross);
  // The item's fields are copied before nextLp and the append, since both move the working table
  // and its relation can take the stock area to another item.
  const std::string mag = store::get(item, as::MAG), indeks = store::get(item, as::INDEKS);
  std::string name = rt::padRight(store::get(item, as::NAZWA), 30);
  const std::string jm = store::get(item, as::JM), vat_code = store::get(item, as::PODATEK0);
  const double cena0 = store::get(item, as::CENA0);
  const int lp = nextLp(s);
  rt::Status st = dd.appendBlank();
  if (st.ok())
    st = store::putFields(dd, {{"R_P", Value(d.kind.R_P)},
                               {"S_Z", Value(d.kind.S_Z)},
                               {"RD", Value(d.kind.RD)},
                               {"NRD", Value(d.h.M_NRD)},
                               {"DATA", Value(d.h.M_DATA)},
                               {"MAG", Value(mag)},
                               {"LP", Value(rt::strNum(lp, 3, 0))},
                               {"KTO", Value(d.kind.KTO)},
                               {"ODB", Value(d.h.M_ODB)},
                               {"INDEKS", Value(indeks)},
                               {"NAZWA", Value(name)},
                               {"JM", Value(jm)},
                               {"CENA0", Value(cena0)},
                               {"CENA", Value(price)},
                               {"NB", Value(net ? "N" : "B")},
                               {"ILOSC", Value(qty)},
                               {"WARTOSC", Value(value)},
                               {"PODATEK0", Value(vat_code)},
                               {"PODATEK", Value(tax)},
                               {"BRUTTO", Value(gross)}});
  if (!st.ok()) {
    store::showEditFailure(s, st, "pozycja nie wczytana");
    return false;
  }
  rt::Result<bool> short_of_stock = holdMore(s, d, qty);
  st = short_of_stock.status();
  if (st.ok() && *short_of_stock) st = markShort(s);
  if (!st.ok()) {
    store::showEditFailure(s, st, "rezerwacja nie zapisana");
    return false;
  }
  return true;
}

// "OFERTA": one unit of the first item of every subgroup of the
// document's warehouse, for an offer that shows the range.
bool fillOffer(shell::Session& s, Document& d) {
  if (!shell::OKNO(s, "Wybrac po 1 szt z grupy ?", "T")) return true;
  WorkArea& item = s.areas().area(store::kAsArea);
  if (!item.used() || item.orderCount() == 0 || !item.setOrder(1).ok()) return false;
  // The warehouse is one character, and it serves both as the key to seek and as the test that
  // ends the walk.
  const std::string mag = rt::padRight(d.h.M_MAG, 1);
  std::vector<uint32_t> firsts;
  std::vector<std::string> groups;
  for (rt::Status st = item.seek(Value(mag)); st.ok() && !item.eof(); st = item.skip(1)) {
    if (!rt::exactEq(rt::padRight(store::get(item, as::MAG), 1), mag)) break;
    const std::string g = store::get(item, as::PODGRUPA);
    // The list of groups is searched because items of one subgroup need not stand together in this
    // order. The first item met represents its subgroup.
    if (std::find(groups.begin(), groups.end(), g) != groups.end()) continue;
    groups.push_back(g);
    firsts.push_back(item.recno());
  }
  for (uint32_t rec : firsts) {
    // The stock area is placed anew for each line, as adding the previous one can have moved it.
    // The price of 0 asks for the item's own price.
    if (!item.goTo(rec).ok() || !appendItemLine(s, d, 1, 0)) return false;
  }
  return true;
}

// "CCC": the party's recurring invoice, its lines in the price list
// table of the customers (hlp\rabat): each item once, in the quantity and
// at the price the list holds (1 and the item's price where it holds
// none).
bool fillRecurring(shell::Session& s, Document& d) {
  if (!shell::OKNO(s, "Wczytac cykliczna fakture ?", "T")) return true;
  WorkArea list(s.fs());
  if (const rt::Status st = list.open(s.path("hlp\\rabat.dbf"), "CCC"); !st.ok()) {
    store::showEditFailure(s, st, "cennik odbiorcy nie otwarty");
    return false;
  }
  const std::string odb = rt::padRight(d.h.M_ODB, 8);
  struct Wanted {
    std::string mag, indeks;
    double qty, price;
  };
  std::vector<Wanted> wanted;
  // Both columns are optional, and an absent one is treated like a value of 0 in the row.
  const bool has_qty = list.fieldIndex("ILOSC") >= 0, has_price = list.fieldIndex("CENA") >= 0;
  for (rt::Status st = list.goTop(); st.ok() && !list.eof(); st = list.skip(1)) {
    if (list.deleted() || !rt::exactEq(rt::padRight(rt::table::text(list, "ODB"), 8), odb))
      continue;
    const double qty = has_qty ? rt::table::number(list, "ILOSC") : 0;
    // A row with quantity 0 and price 12.50 is wanted as 1 at 12.50. A price of 0 is passed on and
    // makes appendItemLine use the item's price less the discount.
    wanted.push_back({rt::table::text(list, "MAG"), rt::table::text(list, "INDEKS"),
                      qty != 0 ? qty : 1, has_price ? rt::table::number(list, "CENA") : 0});
  }
  (void)list.close();
  // The rows are in memory and the price list is closed by now, so it is not kept open while lines
  // are written and stock is held.
  for (const Wanted& w : wanted) {
    if (!standOnItem(s, w.mag, w.indeks).ok()) {
      const std::string text = "Brak " + w.mag + " " + w.indeks;
      say(s, text, 2);
      say(s, text, 2);
      continue;
    }
    if (!appendItemLine(s, d, w.qty, w.price)) return false;
  }
  return true;
}

bool FILL_DD(shell::Session& s, Document& d) {
  // A recalled document's lines are its own: never emptied here.
  if (!d.parking_name.empty()) return true;
  WorkArea& dd = lines(s);
  // Zapping needs the table in exclusive use; otherwise NOWE_DD has to provide the working table.
  if (dd.used() && dd.exclusive()) {
    if (const rt::Status st = dd.zap(); !st.ok()) {
      store::showEditFailure(s, st, "tabela robocza nie oprozniona");
      return false;
    }
  } else if (!store::NOWE_DD(s)) {
    return false;
  }
  // A reference to the text the loaders rewrite. Each branch that loads returns at once, so no
  // later test sees the changed remarks.
  const std::string& r = d.h.M_ODBIORCA;
  const bool sale = d.kind.group() == "RS";
  if (d.kind.group() == "KS" || (d.kind.sale() && rt::beginsEq(r, "FZ ")))
    return REP_FV_RU_WITH_DOW(s, d);
  // The four WZ forms differ in their third or fourth character, so "WZ ", "WZOR", "WZ-" and "WZ="
  // cannot catch one another's remarks.
  if (sale && rt::beginsEq(r, "WZ ")) return fillFromNotes(s, d);
  if (sale && rt::beginsEq(r, "WZOR") && !rt::trimAll(d.h.M_ODB).empty() &&
      s.paths().exists(templateFor(s, d.h.M_ODB)))
    return fillFromTemplate(s, d);
  const bool party = !rt::trimAll(d.h.M_ODB).empty();
  // "WZ-" takes the notes of this party alone, "WZ=" also those of customers sharing its tax
  // number. Both need a party, as there is nothing to search by without one.
  if (sale && party && rt::beginsEq(r, "WZ-"))
    return loadStored(s, d, "WZ ", notesOf(s, {rt::padRight(d.h.M_ODB, 8)}), "WZ");
  if (sale && party && rt::beginsEq(r, "WZ="))
    return loadStored(s, d, "WZ ", notesOf(s, sameTaxNumber(s, d.h.M_ODB)), "WZ");
  if (d.kind.sale() && rt::beginsEq(r, "SD")) {
    // These documents go only onto one priced gross. On a net one the operator is told so and the
    // table stays empty, yet the fill counts as done.
    if (pricedNet(s, d.kind)) {
      store::showMessage(s, d.kind.RD + " musi byc od BRUTTO !!!", 2);
      return true;
    }
    const std::string sd = rt::padRight(s.vars()[shell::J_SD], 3);
    std::vector<std::string> numbers;
    std::string word;
    // The added space closes the last word, so "SD 4,5" gives both numbers. The min keeps substr
    // within the text.
    for (char c : r.substr(std::min<size_t>(r.size(), 2)) + " ") {
      if (c == ' ' || c == ',') {
        if (!word.empty()) numbers.push_back(typedNumber(word));
        word.clear();
      } else {
        word += c;
      }
    }
    return loadStored(s, d, sd, numbers, rt::trimRight(sd));
  }
  if (sale && rt::beginsEq(r, "OFERTA")) return fillOffer(s, d);
  if (sale && party && rt::beginsEq(r, "CCC") && s.paths().exists("hlp\\rabat.dbf"))
    return fillRecurring(s, d);
  struct Pending {
    const char* command;
    bool applies;
  };
  const Pending pending[] = {
      {"AUTO",
       d.kind.issue() && rt::beginsEq(r, "AUTO") && d.kind.OPIS.find("AUTO") != std::string::npos},
  };
  for (const Pending& p : pending)
    if (p.applies) shell::notAvailable(s, p.command);
  // Remarks that name no source are plain text, so the document starts with an empty table and
  // that is a success.
  return true;
}

}  // namespace documents
