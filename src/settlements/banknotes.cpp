/*
 * Counts cash by denomination on a browse screen, mirrors the count in a station table and prints
 * it. The counts in memory lead: the screen columns, the totals row and the printed lines are
 * worked out from them, and the table is updated after a count is typed. One index ties these
 * together: denomination i stands in counts[i], in table record i + 1 and in the browse row with
 * id i + 1. With an expected amount a running remainder is kept too, so that amount has to be
 * settled before the table is opened and its rows are written.
 */
#include "settlements/banknotes.h"

#include "documents/print/channel.h"
#include "documents/print/view.h"
#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "rt/text/picture.h"
#include "rt/ui/browse.h"
#include "rt/ui/form.h"
#include "shell/base/register.h"
#include "shell/base/vars.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace settlements {

using rt::Status;
using rt::Value;
namespace k = rt::term;

// The order is part of the table's layout: counts is sized from this list and the records follow
// it, so a value put in the middle shifts the index of those after it.
const std::vector<Grosze>& BanknoteCount::denominations() {
  static const std::vector<Grosze> d = {20000, 10000, 5000, 2000, 1000, 500, 200,
                                        100,   50,    20,   10,   5,    2,   1};
  return d;
}

// Right-aligned in five places: 20000 gives "  200", 50 gives "  0.5" and 5 gives " 0.05". The two
// fraction branches rely on d being under 100 there, as it is for the listed values.
std::string BanknoteCount::label(Grosze d) {
  std::string t;
  if (d % 100 == 0)
    t = std::to_string(d / 100);
  else if (d % 10 == 0)
    t = "0." + std::to_string(d / 10);
  else
    t = "0.0" + std::to_string(d);
  return rt::padLeft(t, 5);
}

Grosze BanknoteCount::total() const {
  Grosze t = 0;
  for (size_t i = 0; i < counts.size(); ++i) t += value(i);
  return t;
}

namespace {

// With @Z a zero amount prints as blanks, not as 0.00.
std::string money(Grosze g) { return rt::transform(Value(zl(g)), "@Z 999999999.99"); }

}  // namespace

std::string banknoteTable(Session& s) { return "kasjer\\bb" + print::stationDigits(s) + ".dbf"; }

BanknoteTable::BanknoteTable(Session& s) : s_(s), a_(s.fs()) {}

// A destructor has no status to return, so a failed close goes to the log.
BanknoteTable::~BanknoteTable() { store::logFailure(s_, close(), banknoteTable(s_)); }

namespace {

// SALDO of row i: what remains of the expected amount after the rows
// above it and this one; 0 outside the cashier settlement.
Grosze saldoOf(const BanknoteCount& c, size_t i) {
  if (!c.expected) return 0;
  // With 500.00 expected, two 200s and one 100 leave 100.00 on row 0 and 0.00 on row 1. A negative
  // figure means that more was counted than expected.
  Grosze running = 0;
  for (size_t j = 0; j <= i; ++j) running += c.value(j);
  return *c.expected - running;
}

}  // namespace

rt::Status BanknoteTable::open(const BanknoteCount& c) {
  using rt::Type;
  using rt::table::FieldDef;
  const std::string name = banknoteTable(s_);
  const std::string path = s_.paths().lower(name);
  // One message covers a failed directory, creation or exclusive open.
  auto fail = [&name] { return rt::Status::Locked("Plik " + name + " niedostepny"); };
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && !s_.fs().makeDirs(path.substr(0, slash)).ok()) return fail();
  if (!rt::table::DbfFile::create(
           s_.fs(), path,
           {FieldDef{"BANKNOTY", Type::kChar, 8, 0}, FieldDef{"ILOSC", Type::kNum, 5, 0},
            FieldDef{"WARTOSC", Type::kNum, 12, 2}, FieldDef{"SALDO", Type::kNum, 12, 2}})
           .ok() ||
      !a_.open(path, {}, rt::table::Share::kExclusive).ok())
    return fail();
  // Appending in index order gives denomination i the record i + 1, which write() goes to
  // directly.
  for (size_t i = 0; i < c.counts.size(); ++i) {
    RT_TRY(a_.appendBlank());
    RT_TRY(a_.put("BANKNOTY",
                  Value(rt::padRight(BanknoteCount::label(BanknoteCount::denominations()[i]), 8))));
    RT_TRY(a_.put("ILOSC", Value(static_cast<double>(c.counts[i]))));
    RT_TRY(a_.put("WARTOSC", Value(zl(c.value(i)))));
    RT_TRY(a_.put("SALDO", Value(zl(saldoOf(c, i)))));
    RT_TRY(a_.commit());
  }
  return rt::Status::Ok();
}

rt::Status BanknoteTable::write(const BanknoteCount& c, size_t i) {
  // Without an open table there is no row to keep in step, and that counts as success.
  if (!a_.used()) return rt::Status::Ok();
  RT_TRY(a_.goTo(static_cast<uint32_t>(i + 1)));
  RT_TRY(a_.put("ILOSC", Value(static_cast<double>(c.counts[i]))));
  RT_TRY(a_.put("WARTOSC", Value(zl(c.value(i)))));
  RT_TRY(a_.commit());
  if (!c.expected) return rt::Status::Ok();
  // SALDO accumulates from the top, so a change in row i alters it there and below: for i = 3
  // records 4 to 14 are rewritten, while 1 to 3 still hold.
  for (size_t j = i; j < c.counts.size(); ++j) {
    RT_TRY(a_.goTo(static_cast<uint32_t>(j + 1)));
    RT_TRY(a_.put("SALDO", Value(zl(saldoOf(c, j)))));
    RT_TRY(a_.commit());
  }
  return rt::Status::Ok();
}

rt::Status BanknoteTable::close() { return a_.used() ? a_.close() : rt::Status::Ok(); }

std::vector<std::string> banknoteLines(Session& s, const BanknoteCount& c) {
  std::vector<std::string> out;
  out.push_back("ZESTAWIENIE BANKNOTOW");
  if (!c.description.empty()) out.push_back(c.description);
  out.push_back("");
  // The widths 10, 7 and 16 are the fields of 8, 5 and 14 places with a blank on either side.
  const std::string rule =
      "|" + std::string(10, '-') + "|" + std::string(7, '-') + "|" + std::string(16, '-') + "|";
  out.push_back(rule);
  out.push_back("| BANKNOTY | ILOSC | WARTOSC        |");
  out.push_back(rule);
  for (size_t i = 0; i < c.counts.size(); ++i) {
    if (c.counts[i] == 0) continue;
    out.push_back("| " + rt::padRight(BanknoteCount::label(BanknoteCount::denominations()[i]), 8) +
                  " | " + rt::transform(Value(c.counts[i]), "@Z 99999") + " | " +
                  rt::padLeft(money(c.value(i)), 14) + " |");
  }
  out.push_back(rule);
  out.push_back("  RAZEM   " + std::string(9, ' ') + money(c.total()));
  out.push_back("");
  out.push_back("");
  out.push_back("                    ................................. ");
  out.push_back(rt::trimRight(s.vars()[shell::M_NAZWISKO]));
  out.push_back(s.today().dtoc() + ", godz. " + s.clock().time());
  return out;
}

Grosze DBU_BILON(Session& s, std::string_view description, std::optional<Grosze> expected) {
  BanknoteCount c;
  c.description = std::string(description);
  if (expected) c.expected = *expected;
  k::Terminal& t = s.term();
  const k::Region saved = t.screen().saveAll();
  const k::Attr std_ = t.colors().standard;
  t.screen().clear(0, 0, 24, 79, std_);
  if (expected) {
    // The cashier settlement: the amount due (asked when not given) less
    // the float the cashier keeps.
    Value due(zl(*expected)), zaliczka(0.0);
    rt::ui::Form f(t);
    // The amount due is asked only when the caller gave 0; the float is asked either way. 1000.00
    // due with a float of 200.00 makes 80000 grosze expected.
    if (*expected == 0) f.sayGet(1, 20, "ROZLICZENIE KASJERA   KWOTA:", due, "999999999.99");
    f.sayGet(2, 20, "ZALICZKA:", zaliczka, "999999999.99");
    f.read();
    if (f.abandoned()) {
      t.screen().restore(saved);
      return 0;
    }
    c.expected = grosze(due.num()) - grosze(zaliczka.num());
    // Both copies must agree: the SALDO column and the totals row read the local one, the table
    // reads c.expected.
    expected = c.expected;
    t.screen().clear(1, 0, 2, 79, std_);
    auto amount = [](Grosze g) { return rt::trimAll(money(g)); };
    t.say(1, 10,
          "ROZLICZENIE KASJERA   KWOTA:" + amount(grosze(due.num())) +
              "  ZALICZKA:" + amount(grosze(zaliczka.num())) + "   RAZEM:" + amount(*expected),
          std_);
  } else {
    t.say(1, 20, "PRZEKAZANIE KASY", std_);
  }
  if (!c.description.empty()) t.say(2, 20, c.description, std_);
  BanknoteTable table(s);
  if (Status st = table.open(c); !st.ok()) {
    store::showMessage(s, st.message(), 3);
    t.screen().restore(saved);
    return 0;
  }

  std::vector<rt::ui::MemorySource::Row> rows;
  for (size_t i = 0; i < c.counts.size(); ++i)
    rows.push_back({rt::padLeft(std::to_string(i), 3), {}, i + 1});
  rt::ui::MemorySource src(std::move(rows));
  rt::ui::BrowseOptions o;
  o.top = 4;
  o.bottom = 21;
  o.left = 18;
  o.right = expected ? 70 : 56;
  o.column_sep = "\xB3";
  rt::ui::Browser br(src, o);
  // Turns the highlighted row's id back into an index into counts; with no current row it falls
  // back to the first.
  auto at = [&src]() -> size_t { return src.current() ? src.current()->id - 1 : 0; };
  br.addColumn(rt::ui::BrowseColumn("BANKNOTY", [&]() -> rt::Result<Value> {
    return Value(rt::padRight(BanknoteCount::label(BanknoteCount::denominations()[at()]), 8));
  }));
  br.addColumn(rt::ui::BrowseColumn(
      "ILOSC", [&]() -> rt::Result<Value> { return Value(c.counts[at()]); }, "@Z 99999"));
  br.addColumn(rt::ui::BrowseColumn(
      "  WARTOSC", [&]() -> rt::Result<Value> { return Value(zl(c.value(at()))); },
      "@Z 999999999.99"));
  if (expected)
    br.addColumn(rt::ui::BrowseColumn(
        "    SALDO",
        [&]() -> rt::Result<Value> {
          // The same sum as saldoOf, taken from the counts in memory, so a redraw needs no table
          // read.
          Grosze running = 0;
          for (size_t i = 0; i <= at(); ++i) running += c.value(i);
          return Value(zl(*expected - running));
        },
        "@Z 999999999.99"));
  auto totals = [&] {
    t.screen().clear(23, 30, 23, 79, std_);
    t.say(23, 35, money(c.total()), std_);
    if (expected) t.say(23, 48, money(*expected - c.total()), std_);
  };
  br.setFrame([&](k::Screen&) { totals(); });
  bool printed = false;
  Grosze amount = 0;
  auto print = [&] {
    // The lines are built here and copied into the print callback, so it does not depend on c. The
    // amount returned by the screen is the total at this moment.
    const std::vector<std::string> lines = banknoteLines(s, c);
    (void)print::DRUKUJ(s, [lines](Session& x) {
      for (const std::string& l : lines) print::out(x).line(l);
    });
    printed = true;
    amount = c.total();
  };
  shell::KeyTable keys;
  shell::RegisterLoop loop(s, br, keys);
  keys.on(k::K_F5, print);
  keys.on(k::K_ESC, [&] {
    // A count not yet printed is printed on leaving, which also sets the amount. An empty count
    // skips this and the screen returns 0.
    if (!printed && c.total() != 0) print();
    loop.leave();
  });
  loop.typed = [&](int key) {
    if (key < '0' || key > '9' || !src.current()) return false;
    // The digit that opened the field is put back in the key queue, so the form receives it as the
    // first character typed.
    t.stuffKeys({key});
    Value n(static_cast<double>(c.counts[at()]));
    rt::ui::Form f(t);
    f.get(o.top + 2 + br.rowPos(), 29, n, "99999");
    f.read();
    if (!f.abandoned() && n.num() >= 0) {
      // The count has to change before the table is written, since write() takes ILOSC, WARTOSC
      // and SALDO from c. If the write fails, the typed count stays in memory.
      c.counts[at()] = static_cast<int>(n.num());
      if (Status st = table.write(c, at()); !st.ok())
        store::showEditFailure(s, st, banknoteTable(s) + " nie zapisany");
    }
    (void)br.refreshAll();
    totals();
    return true;
  };
  (void)br.goTop();
  (void)loop.run();
  t.screen().restore(saved);
  return amount;
}

}  // namespace settlements
