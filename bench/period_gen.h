// Generates one accounting period of a realistic size for the benchmarks:
// the company record and the address book, and in "14\03" the stock, the
// party registers, the document headers and lines, the settlement items,
// the kinds and the accounts, created from the table catalogue and filled
// without indexes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "rt/table/workarea.h"
#include "shell/base/globals.h"
#include "shell/base/session.h"
#include "store/catalogue.h"
#include "store/firma.h"

namespace bench_period {

struct Size {
  int stock = 100'000;
  int headers = 200'000;
  int lines_per_header = 5;
  int settlements = 200'000;
  int parties = 10'000;
  // Every line on a stock record of its warehouse; otherwise two lines in
  // three name a warehouse the item has no record in, which the
  // reconciliation appends.
  bool lines_on_stock = false;
};

inline void check(const rt::Status& s, const char* what) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, s.message().c_str());
    std::abort();
  }
}

// Zero-padded to eight digits: 4000 gives "00004000".
inline std::string code(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%08d", n);
  return b;
}
// Right-aligned with blanks to eight places, unlike code(): 42 gives six blanks and "42".
inline std::string number(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%8d", n);
  return b;
}

// Fills a catalogue table by calling `row(i)` for records 0..n-1 with the
// table open exclusively in a scratch area.
template <class Row>
void fill(shell::Session& s, const char* table, int n, Row row) {
  // The table must already exist and be open nowhere else, as it is opened exclusively.
  rt::table::WorkArea a;
  check(a.open(s.path(store::tablePath(s, table) + ".dbf"), {}, rt::table::Share::kExclusive),
        table);
  for (int i = 0; i < n; ++i) {
    check(a.appendBlank(), table);
    // The appended blank is the current record, so the callback only has to put its fields.
    row(a, i);
  }
  check(a.close(), table);
}

// The field name doubles as the label of the error message.
inline void put(rt::table::WorkArea& a, const char* f, rt::Value v) { check(a.put(f, v), f); }

// The period of BMR "03.14" under the session's root.
inline void generate(shell::Session& s, const Size& z = {}) {
  if (!store::TWORZ_FIRMA(s)) check(rt::Status::Invalid("firma"), "firma");
  {
    rt::table::WorkArea f;
    check(f.open(s.path("firma.dbf"), {}, rt::table::Share::kExclusive), "firma");
    check(f.appendBlank(), "firma");
    put(f, "BMR", rt::Value("03.14"));
    put(f, "ST", rt::Value(std::string(30, '0')));
    check(f.close(), "firma");
  }
  s.vars().set(shell::HH, "14\\03");
  check(s.fs().makeDirs(s.paths().lower("14\\03")), "period");
  for (const char* t :
       {"as", "zo", "zd", "zp", "zf", "dow", "dowod", "fa_n", "fa_nx", "slow", "pk"})
    if (!store::createTable(s, t)) check(rt::Status::Invalid(t), "create");
  if (!store::createTable(s, "zn")) check(rt::Status::Invalid("zn"), "create");

  const rt::Date first = rt::Date::fromYmd(2014, 3, 1);
  const char* kinds[] = {"FV ", "PZ ", "WZ ", "SD ", "KP "};
  fill(s, "as", z.stock, [&](rt::table::WorkArea& a, int i) {
    put(a, "MAG", rt::Value(std::string(1, char('1' + i % 3))));
    put(a, "INDEKS", rt::Value(code(i * 7919 % 10'000'000)));
    put(a, "NAZWA", rt::Value("TOWAR " + std::to_string(i * 31 % z.stock)));
    put(a, "B_BO_I", rt::Value(i % 50));
    put(a, "CENA_01", rt::Value(1 + i % 97 * 0.25));
    put(a, "ILOSC", rt::Value(i % 50));
  });
  for (const char* reg : {"zo", "zd"})
    fill(s, reg, z.parties, [&](rt::table::WorkArea& a, int i) {
      put(a, "ODB", rt::Value(code(i * 13 % 100'000)));
      put(a, "NODB", rt::Value("KONTRAHENT " + std::to_string(i)));
      put(a, "REGON", rt::Value(code(i * 17)));
    });
  fill(s, "dowod", z.headers, [&](rt::table::WorkArea& a, int i) {
    put(a, "RD", rt::Value(kinds[i % 5]));
    put(a, "NRD", rt::Value(number(i / 5 + 1)));
    put(a, "DATA", rt::Value(first + i % 31));
    put(a, "R_P", rt::Value(i % 5 == 1 ? "P" : "R"));
    put(a, "S_Z", rt::Value(i % 5 == 1 ? "Z" : "S"));
    put(a, "KTO", rt::Value("O"));
    put(a, "ODB", rt::Value(code(i % z.parties * 13 % 100'000)));
  });
  fill(s, "dow", z.headers * z.lines_per_header, [&](rt::table::WorkArea& a, int i) {
    const int h = i / z.lines_per_header;
    put(a, "RD", rt::Value(kinds[h % 5]));
    put(a, "NRD", rt::Value(number(h / 5 + 1)));
    put(a, "LP", rt::Value(number(i % z.lines_per_header + 1).substr(5)));
    put(a, "DATA", rt::Value(first + h % 31));
    put(a, "R_P", rt::Value(h % 5 == 1 ? "P" : "R"));
    put(a, "S_Z", rt::Value(h % 5 == 1 ? "Z" : "S"));
    const int item = i * 7919 % z.stock;
    put(a, "MAG", rt::Value(std::string(1, char('1' + (z.lines_on_stock ? item : i) % 3))));
    put(a, "INDEKS", rt::Value(code(item * 7919 % 10'000'000)));
    put(a, "ILOSC", rt::Value(1 + i % 10));
  });
  fill(s, "fa_n", z.settlements, [&](rt::table::WorkArea& a, int i) {
    put(a, "RD", rt::Value(kinds[i % 5]));
    put(a, "NRD", rt::Value(number(i + 1)));
    put(a, "DATA", rt::Value(first + i % 31));
    put(a, "MAG", rt::Value("1"));
    put(a, "KTO", rt::Value(i % 2 ? "O" : "D"));
    put(a, "ODB", rt::Value(code(i % z.parties * 13 % 100'000)));
    put(a, i % 2 ? "OBWN" : "OBMA", rt::Value(10 + i % 1000 * 0.37));
  });
  fill(s, "slow", 5, [&](rt::table::WorkArea& a, int i) { put(a, "RD", rt::Value(kinds[i])); });
  fill(s, "pk", 50,
       [&](rt::table::WorkArea& a, int i) { put(a, "NRKON", rt::Value("200-" + code(i))); });
}

}  // namespace bench_period
