/*
 * Puts foreign item names on the lines of a print and records the items that still need one.
 * printLanguage picks the language, openNames opens as_ex with its index, and lookUp seeks each
 * line and counts what stays untranslated. readForeignNames stops there, while REP_NAZWA_EX also
 * appends the missing entries and can report them on screen.
 */
#include "documents/invoice_names.h"

#include <cctype>
#include <set>

#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/table/workarea.h"
#include "store/catalogue.h"
#include "store/edit.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace documents {

using rt::trimAll;
using rt::table::WorkArea;

namespace {

// Language, warehouse and code at fixed widths of 1, 1 and 8, so that the seek compares like with
// like; TOW1 in warehouse 1 for E gives "E1TOW1" and four blanks.
std::string key(std::string_view lang, const InvoiceLine& l) {
  return rt::padRight(lang, 1) + rt::padRight(l.mag, 1) + rt::padRight(l.indeks, 8);
}

// as_ex with its index in control; false when either is missing, which
// leaves the names as the lines hold them.
bool openNames(Session& s, WorkArea& a) {
  const std::string file = store::tableFile(s, "as_ex");
  if (!s.fs().exists(file) || !a.open(file).ok()) return false;
  const auto indexes = store::catalogueIndexes(s, "as_ex", a);
  for (const store::IndexEntry& e : indexes) {
    const std::string path = s.path(e.file + ".ntx");
    if (!s.fs().exists(path) || !a.orderAdd(path).ok()) {
      store::closeLogged(s, a);
      return false;
    }
  }
  if (indexes.empty() || !a.setOrder(1).ok()) {
    store::closeLogged(s, a);
    return false;
  }
  return true;
}

// Only the first character decides, so a value such as "1E" also counts as no language.
bool isNone(const std::string& k) {
  return k.empty() || std::isdigit(static_cast<unsigned char>(k[0]));
}

// The names of the lines; the lines that have no entry at all.
int lookUp(WorkArea& a, PrintContext* c, const std::string& lang,
           std::vector<const InvoiceLine*>* without_entry) {
  int untranslated = 0;
  for (InvoiceLine& l : c->lines) l.nazwa_ex.clear();
  if (lang.empty()) return 0;
  for (InvoiceLine& l : c->lines) {
    const bool found = a.seek(rt::Value(key(lang, l))).ok() && a.found();
    if (found) l.nazwa_ex = rt::table::text(a, "NAZWA_EX");
    // An entry with an empty NAZWA_EX is found and so not listed here, yet the line still counts
    // as untranslated below.
    if (!found && without_entry) without_entry->push_back(&l);
    if (l.ilosc != 0 && trimAll(l.nazwa_ex).empty()) ++untranslated;
  }
  return untranslated;
}

}  // namespace

std::string printLanguage(const PrintContext& c) {
  const std::string own = trimAll(c.doc.jezyk);
  if (!isNone(own)) return own;
  // Either the kind or the document may mark the party as a customer; without that the party's
  // language is ignored.
  if (!rt::beginsEq(c.kind.kto, "O") && !rt::beginsEq(c.doc.kto, "O")) return "";
  const std::string k = trimAll(c.party.k_e);
  if (!isNone(k)) return k;
  if (trimAll(c.party.nip_kraj) == "SK" && c.party.regon.find('-') == std::string::npos &&
      !trimAll(c.party.regon).empty())
    return "S";
  return "";
}

int readForeignNames(Session& s, PrintContext* c) {
  WorkArea a(s.fs());
  if (!openNames(s, a)) return 0;
  const int n = lookUp(a, c, printLanguage(*c), nullptr);
  store::closeLogged(s, a);
  return n;
}

int REP_NAZWA_EX(Session& s, PrintContext* c, bool messages) {
  WorkArea a(s.fs());
  if (!openNames(s, a)) return 0;
  const std::string lang = printLanguage(*c);
  std::vector<const InvoiceLine*> without;
  const int untranslated = lookUp(a, c, lang, &without);
  // Only a language someone translates into collects the items it lacks.
  const bool known = !lang.empty() && a.seek(rt::Value(rt::padRight(lang, 1))).ok() && a.found();
  if (known && !without.empty()) {
    store::Edit e(s);
    std::set<std::string> added;
    for (const InvoiceLine* l : without) {
      // The same item on two lines has one key and gets one entry.
      if (!added.insert(key(lang, *l)).second) continue;
      e.append(a)
          .set("JEZYK", rt::Value(rt::padRight(lang, 1)))
          .set("MAG", rt::Value(l->mag))
          .set("INDEKS", rt::Value(l->indeks))
          .set("NAZWA", rt::Value(l->nazwa));
    }
    // A failed write is shown but does not stop the print; the names already looked up stay on the
    // lines.
    if (rt::Status st = e.write(); !st.ok()) store::showEditFailure(s, st);
  }
  store::closeLogged(s, a);
  if (messages) {
    int told = 0;
    for (const InvoiceLine& l : c->lines) {
      if (l.ilosc == 0 || !trimAll(l.nazwa_ex).empty()) continue;
      // With three untranslated lines the first two are named, and the count of 3 follows below.
      if (++told > 2) break;
      store::showMessage(s, "Brak def.ex. dla " + trimAll(l.indeks), 1);
    }
    if (untranslated > 2)
      store::showMessage(s, "Brak def.ex. dla " + rt::strNum(untranslated, 3, 0) + " nazw", 1);
  }
  return untranslated;
}

}  // namespace documents
