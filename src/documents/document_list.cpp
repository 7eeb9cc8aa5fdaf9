/*
 * Lets the operator pick stored documents by day or by field values and work on them from a
 * full-screen list. OTB_DOWODY gathers a ListFilter through the menu, chooseDay and filterForm,
 * then listDocuments turns it into a vector read once from the documents table. That vector backs
 * the whole browse: columns and key handlers reach an entry through the current row's id, and
 * marks live in it, not in the table. The filter must be complete before listDocuments runs, since
 * the browse itself does no filtering by it.
 */
#include "documents/document_list.h"

#include "documents/header.h"
#include "documents/loop.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "rt/term/screen.h"
#include "rt/ui/browse.h"
#include "rt/ui/form.h"
#include "rt/ui/menu.h"
#include "shell/base/byname.h"
#include "shell/base/register.h"
#include "store/names.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

namespace {

using rt::Value;
using rt::table::WorkArea;
namespace k = rt::term;
namespace dowod = store::dowod;

// Indexed by the date's dow(), with Sunday at 1 and Saturday at 7; slot 0 is blank.
const char* const kDays[] = {"",      "niedziela", "poniedzialek", "wtorek",
                             "sroda", "czwartek",  "piatek",       "sobota"};

// A blank filter passes everything. Form fields come padded to full width, so the trim is what
// makes an untouched field count as blank; otherwise the stored value is compared by its
// beginning, so "FV" passes "FV ".
bool passes(std::string_view given, std::string_view stored) {
  const std::string g = rt::trimRight(given);
  return g.empty() || rt::beginsEq(stored, g);
}

// The day chosen from the period's days, the cursor on today; empty on Esc.
rt::Date chooseDay(shell::Session& s) {
  const PeriodDays p = periodDays(s);
  std::vector<rt::ui::MemorySource::Row> rows;
  // The row's key is the date as yyyymmdd text, which sorts by time and lets the list be searched
  // for today. Its id is the Julian day number, from which the Enter handler rebuilds the date
  // without parsing the prompt.
  for (rt::Date d = p.first; !d.empty() && d <= p.last; d = d + 1)
    rows.push_back({d.dtos(), {Value(dayPrompt(d))}, static_cast<uint64_t>(d.julian())});
  rt::ui::MemorySource src(rows);
  rt::ui::BrowseOptions o;
  o.top = 2;
  o.left = 30;
  o.bottom = 22;
  o.right = 55;
  o.headings = false;
  o.row_bar = true;
  rt::ui::Browser br(src, o);
  br.addColumn({"", [&src]() -> rt::Result<Value> { return src.value(0); }});
  rt::Date chosen;
  br.setHandler([&](rt::ui::Browser&, int key) {
    if (key != k::K_ENTER) return rt::ui::BrowseAction::kDefault;
    // With no current row the date stays empty, which the caller takes the same way as Esc.
    if (const auto* r = src.current()) chosen = rt::Date::fromJulian(static_cast<int32_t>(r->id));
    return rt::ui::BrowseAction::kExit;
  });
  (void)src.seek(s.today().dtos(), true);
  (void)br.follow();
  k::Screen& sc = s.term().screen();
  const k::Region saved = sc.saveAll();
  (void)br.run(s.term());
  sc.restore(saved);
  return chosen;
}

// Writes to f only after the form is confirmed, so an abandoned form leaves it as it was. The day
// is not asked here: one picked earlier by chooseDay stays in f and combines with these fields.
bool filterForm(shell::Session& s, ListFilter& f) {
  k::Screen& sc = s.term().screen();
  const k::Region saved = sc.saveAll();
  sc.clear(4, 20, 13, 60, s.term().colors().standard);
  sc.box(4, 20, 13, 60, k::kBoxSingle, s.term().colors().standard);
  Value rd(std::string(3, ' ')), odb(std::string(8, ' ')), op(std::string(1, ' ')),
      komu(std::string(8, ' ')), au(std::string(8, ' ')), spz(std::string(1, ' ')),
      kier(std::string(3, ' '));
  rt::ui::Form form(s.term());
  form.sayGet(5, 22, "Rodzaj dowodu :", rd, "!!!");
  form.sayGet(6, 22, "Kod kontrah.  :", odb, std::string(8, '!'));
  form.sayGet(7, 22, "Operator      :", op, "X");
  form.sayGet(8, 22, "Kod opiekuna  :", komu, std::string(8, '!'));
  form.sayGet(9, 22, "Samochod      :", au, std::string(8, '!'));
  form.sayGet(10, 22, "Spz           :", spz, "!");
  form.sayGet(11, 22, "Trasa         :", kier, "!!!");
  form.read();
  sc.restore(saved);
  if (form.abandoned()) return false;
  f.rd = rt::trimRight(rd.text());
  f.odb = rt::trimRight(odb.text());
  f.op = rt::trimRight(op.text());
  f.komu = rt::trimRight(komu.text());
  f.auto_ = rt::trimRight(au.text());
  f.spz = rt::trimRight(spz.text());
  f.kier = rt::trimRight(kier.text());
  return true;
}

}  // namespace

// The padding of 12 fits the longest name, "poniedzialek", so the prompts line up.
std::string dayPrompt(rt::Date d) { return d.dtoc() + " " + rt::padRight(kDays[d.dow()], 12); }

// A document must match the day exactly, when one is given, and pass all the field filters too. An
// unopened table gives an empty list, and a failed move ends the walk with what was gathered so
// far. The area's record is put back at the end, while order 1 stays selected.
std::vector<ListedDocument> listDocuments(shell::Session& s, const ListFilter& f) {
  std::vector<ListedDocument> out;
  WorkArea& a = s.areas().area(store::kDowodArea);
  if (!a.used()) return out;
  const uint32_t here = a.recno();
  (void)a.setOrder(1);
  for (rt::Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1)) {
    if (!f.day.empty() && store::get(a, dowod::DATA) != f.day) continue;
    if (!passes(f.rd, store::get(a, dowod::RD)) || !passes(f.odb, store::get(a, dowod::ODB)) ||
        !passes(f.op, store::get(a, dowod::OPERATOR)) ||
        !passes(f.komu, store::get(a, dowod::KOMU)) ||
        !passes(f.auto_, store::get(a, dowod::AUTO)) || !passes(f.spz, store::get(a, dowod::SPZ)) ||
        !passes(f.kier, store::get(a, dowod::KIER)))
      continue;
    // The record number is kept so that marking by '+' can return to the record for fields the
    // list does not carry, such as DATA, KOMU and AUTO.
    out.push_back({a.recno(), store::get(a, dowod::RD), store::get(a, dowod::NRD),
                   store::get(a, dowod::ODB), store::get(a, dowod::NODB), store::get(a, dowod::SPZ),
                   store::get(a, dowod::OPERATOR), store::get(a, dowod::NETTO), false});
  }
  if (here) (void)a.goTo(here);
  return out;
}

// False means the operator left before a list was built; once the browse has run the result is
// true, even for an empty list.
bool OTB_DOWODY(shell::Session& s) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  const k::Region saved = sc.saveAll();
  ListFilter filter;
  {
    const k::Region m = sc.save(9, 50, 12, 62);
    sc.clear(9, 50, 12, 62, t.colors().standard);
    sc.box(9, 50, 12, 62, k::kBoxSingle, t.colors().standard);
    rt::ui::Menu menu(t);
    menu.prompt(10, 51, " wg. dat   ");
    menu.prompt(11, 51, " wg. rd    ");
    const int c = menu.run(1);
    sc.restore(m);
    // These early returns can skip restoring the full screen because the menu, the day list and
    // the form each put back what they covered.
    if (c == 0) return false;
    // Choice 2 leaves filter.day empty, so documents of all days in the table are considered.
    if (c == 1) {
      filter.day = chooseDay(s);
      if (filter.day.empty()) return false;
    }
  }
  if (!filterForm(s, filter)) return false;
  std::vector<ListedDocument> docs = listDocuments(s, filter);
  std::vector<rt::ui::MemorySource::Row> rows;
  // The position in the key keeps rows distinct when two records share rd and nrd. The id is the
  // position plus one, so the first document has id 1 and current() subtracts one to find it.
  for (size_t i = 0; i < docs.size(); ++i)
    rows.push_back({docs[i].rd + docs[i].nrd + rt::strNum(static_cast<double>(i), 6, 0),
                    {},
                    static_cast<uint64_t>(i + 1)});
  rt::ui::MemorySource src(rows);
  // Hands out pointers into docs, so docs must not grow or shrink while the browse is in use. Null
  // on an empty list, which the columns and handlers check for.
  auto current = [&]() -> ListedDocument* {
    const auto* r = src.current();
    return r ? &docs[r->id - 1] : nullptr;
  };
  rt::ui::BrowseOptions o;
  o.top = 1;
  o.bottom = 23;
  o.row_bar = true;
  rt::ui::Browser br(src, o);
  auto col = [&](std::string head, std::function<std::string(const ListedDocument&)> fn) {
    // fn is captured by copy because the column outlives this call of col; current may be a
    // reference, as it lives as long as the browser.
    br.addColumn({head, [&current, fn]() -> rt::Result<Value> {
                    const ListedDocument* d = current();
                    return Value(d ? fn(*d) : std::string());
                  }});
  };
  col("Rd ", [](const ListedDocument& d) { return d.rd; });
  col("     Nrd", [](const ListedDocument& d) { return d.nrd; });
  col("Odb     ", [](const ListedDocument& d) { return d.odb; });
  col("Kontrahent", [](const ListedDocument& d) { return rt::padRight(d.name, 30); });
  col("S", [](const ListedDocument& d) { return rt::padRight(d.spz, 1); });
  col("   Wartosc", [](const ListedDocument& d) { return rt::strNum(d.netto, 10, 2); });
  col("O", [](const ListedDocument& d) { return rt::padRight(d.op, 1); });
  col(" ", [](const ListedDocument& d) { return std::string(d.marked ? "\xFB" : " "); });
  sc.clearAll(t.colors().standard);
  br.setFrame([&](k::Screen& scr) {
    scr.put(0, 0, rt::padRight("  Zestawienie dowodow", 80), t.colors().standard);
    scr.put(24, 0,
            rt::padRight("F3-Podglad  Enter-Wydruk  Spacja-Zaznacz  +/- Wszystkie  "
                         "F8 - Kasowanie dowodow KP,KW,PP,BDW,NOU,NOO",
                         80),
            t.colors().standard);
  });
  (void)src.goTop();
  (void)br.refreshAll();
  shell::KeyTable keys;
  keys.on(k::K_F3, [&] {
    if (ListedDocument* d = current()) (void)DBU_DOW(s, Mode::kView, d->rd, d->nrd);
    // The viewed document may have drawn over the whole screen, so it is cleared before the rows
    // are painted again.
    sc.clearAll(t.colors().standard);
    (void)br.refreshAll();
  });
  keys.on(k::K_ENTER, [&] {
    if (ListedDocument* d = current()) {
      const Value args[] = {Value(d->rd), Value(d->nrd)};
      (void)shell::callByName(s, "RAP_FAK", args);
    }
    (void)br.refreshAll();
  });
  keys.on(k::K_SPACE, [&] {
    if (ListedDocument* d = current()) d->marked = !d->marked;
    (void)br.refreshCurrent();
  });
  // Adds marks and takes none away, so several passes with different conditions build up one
  // selection. A form confirmed with all fields blank marks each listed document whose record can
  // be reached.
  keys.on('+', [&] {
    // Marks every listed document that passes a second, smaller form.
    Value day{rt::Date()}, au(std::string(8, ' ')), komu(std::string(8, ' ')),
        spz(std::string(1, ' ')), op(std::string(1, ' '));
    const k::Region back = sc.save(8, 20, 15, 60);
    sc.clear(8, 20, 15, 60, t.colors().standard);
    sc.box(8, 20, 15, 60, k::kBoxSingle, t.colors().standard);
    rt::ui::Form f(t);
    f.sayGet(9, 22, "DATA:", day);
    f.sayGet(10, 22, "AUTO:", au, std::string(8, '!'));
    f.sayGet(11, 22, "Kod opiekuna:", komu, std::string(8, '!'));
    f.sayGet(12, 22, "Spz:", spz, "!");
    f.sayGet(13, 22, "O:", op, "X");
    f.read();
    sc.restore(back);
    // The form is already off the screen here; abandoning it leaves the marks unchanged.
    if (f.abandoned()) return;
    WorkArea& a = s.areas().area(store::kDowodArea);
    int n = 0;
    for (ListedDocument& d : docs) {
      // Moves the documents area itself, which afterwards stands wherever the last move left it.
      if (!a.goTo(d.recno).ok()) continue;
      if ((!day.date().empty() && store::get(a, dowod::DATA) != day.date()) ||
          !passes(au.text(), store::get(a, dowod::AUTO)) ||
          !passes(komu.text(), store::get(a, dowod::KOMU)) ||
          !passes(spz.text(), store::get(a, dowod::SPZ)) ||
          !passes(op.text(), store::get(a, dowod::OPERATOR)))
        continue;
      d.marked = true;
      // Counts matches, not new marks: if two documents match and one was already marked, the
      // message still says 2.
      ++n;
    }
    store::showMessage(s, rt::strNum(n, 5, 0) + " pozycji", 2);
    (void)br.refreshAll();
  });
  keys.on('-', [&] {
    for (ListedDocument& d : docs) d.marked = false;
    (void)br.refreshAll();
  });
  // These two keys are bound to routines by name instead of to a handler here.
  keys.routine(k::K_F8, "KASUJ_DOWODY");
  keys.routine(k::altF(9), "DRUK_ANULOWANA");
  // The handlers hold references to locals of this function, so the loop has to finish before it
  // returns.
  shell::RegisterLoop loop(s, br, keys);
  (void)loop.run();
  sc.restore(saved);
  return true;
}

}  // namespace documents
