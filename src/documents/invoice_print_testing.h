// A data tree for the print-out tests: the company, the kinds, a party,
// items and stored documents written straight into the tables as posting
// leaves them, and the golden print files the output is compared with.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "documents/invoice_print.h"
#include "documents/print/channel.h"
#include "rt/table/fields.h"
#include "rt/table/workarea.h"
#include "shell/base/shell_testing.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"

namespace documents::testing {

using Fields = std::map<std::string, rt::Value>;

struct Tree : shell::testing::TempSession {
  Tree() {
    s->vars().set(shell::STACJA, 1);
    s->vars().set(shell::HH, "14\\03");
    for (const char* t : {"firma", "slow", "dowod", "dow", "zo", "as", "dd"})
      EXPECT_TRUE(store::createTable(*s, t)) << t;
    add("firma", {{"NODB", "HURTOWNIA SKLAD SP. Z O.O."},
                  {"UODB", "Polna 7"},
                  {"KODB", "00-950"},
                  {"MODB", "Warszawa"},
                  {"TEL", "22 123 45 67"},
                  {"REGON", "525-000-00-01"},
                  {"NIP_KRAJ", "PL"},
                  {"BODB", "PKO BP S.A."},
                  {"NRBO", "10 1020 1026 0000 1102 0000 0001"},
                  {"ST", std::string(30, '0')}});
    add("zo", {{"ODB", "KOWAL"},
               {"NODB", "Jan Kowalski Handel"},
               {"UODB", "Lipowa 3"},
               {"KODB", "30-001"},
               {"MODB", "Krakow"},
               {"REGON", "676-000-00-02"}});
    s->vars().set(shell::M_NAZWISKO, "Anna Nowak");
  }

  void add(const std::string& table, const Fields& f) {
    rt::table::WorkArea a;
    ASSERT_TRUE(a.open(store::tableFile(*s, table)).ok()) << table;
    ASSERT_TRUE(a.appendBlank().ok());
    for (const auto& [k, v] : f) ASSERT_TRUE(a.put(k, v).ok()) << table << "." << k;
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.close().ok());
  }

  void kind(const std::string& rd, const std::string& opis, const std::string& s_z = "S",
            const std::string& nb = "N", const std::string& r_p = "R") {
    add("slow", {{"RD", rd}, {"OPIS", opis}, {"R_P", r_p}, {"S_Z", s_z}, {"KTO", "O"}, {"NB", nb}});
  }

  struct Line {
    std::string indeks, nazwa, jm;
    double ilosc, cena;
    std::string rate = "23";
    double cena_n = 0;
    std::string pkwiu = "";
    std::string t_w_o_k = "";
    double op = 0;  // the item's package size
  };

  // A document and its lines as posting stores them; VAT per line from its
  // net (or gross) value.
  void document(const std::string& rd, const std::string& nrd, rt::Date data,
                const std::vector<Line>& lines, Fields header = {}, bool gross = false,
                bool working = false) {
    Fields h = {{"R_P", "R"}, {"S_Z", "S"},     {"RD", rd},   {"NRD", nrd}, {"DATA", data},
                {"KTO", "O"}, {"ODB", "KOWAL"}, {"SPZ", "P"}, {"TEZ", 14},  {"MAG", "1"}};
    for (auto& [k, v] : header) h[k] = v;
    add("dowod", h);
    int lp = 0;
    for (const Line& l : lines) {
      const double value = std::round(l.ilosc * l.cena * 100) / 100;
      const double p = std::atof(l.rate.c_str());
      const double vat = std::round((gross ? value * p / (100 + p) : value * p / 100) * 100) / 100;
      std::string lps = std::to_string(++lp);
      lps.insert(0, 3 - std::min<size_t>(3, lps.size()), ' ');
      Fields line = {
          {"R_P", "R"},         {"S_Z", "S"},     {"RD", rd},         {"NRD", nrd},
          {"DATA", data},       {"MAG", "1"},     {"LP", lps},        {"INDEKS", l.indeks},
          {"NAZWA", l.nazwa},   {"JM", l.jm},     {"ILOSC", l.ilosc}, {"CENA", l.cena},
          {"PODATEK0", l.rate}, {"PODATEK", vat}, {"WARTOSC", value}, {"NB", gross ? "B" : "N"}};
      // Only the working table carries the list price.
      if (working) line["CENA_N"] = l.cena_n;
      add(working ? "dd" : "dow", line);
      add("as", {{"MAG", "1"},
                 {"INDEKS", l.indeks},
                 {"NAZWA", l.nazwa},
                 {"JM", l.jm},
                 {"PKWIU", l.pkwiu},
                 {"PODATEK0", l.rate},
                 {"T_W_O_K", l.t_w_o_k},
                 {"OP", l.op}});
    }
  }

  // The catalogue's index files of a table, built from its records.
  void index(const std::string& table) {
    rt::table::WorkArea a;
    ASSERT_TRUE(a.open(store::tableFile(*s, table)).ok()) << table;
    for (const store::IndexEntry& e : store::catalogueIndexes(*s, table, a))
      ASSERT_TRUE(a.orderCreate(s->path(e.file + ".ntx"), e.key).ok()) << e.file;
    ASSERT_TRUE(a.close().ok());
  }

  // The document printed by FV_FAKTURA into a print file; its bytes.
  std::string print(const std::string& rd, const std::string& nrd, PrintRequest req = {},
                    const std::string& layout = "FV", bool working = false) {
    PrintContext c;
    auto st = working ? loadWorking(*s, rd, nrd, {}, &c) : loadStored(*s, rd, nrd, {}, &c);
    EXPECT_TRUE(st.ok()) << st.message();
    c.request = req;
    c.layout = layout;
    EXPECT_TRUE(print::INITDRUK(*s, "rob\\wydruk01.prn").ok());
    FV_FAKTURA(c);
    EXPECT_TRUE(print::CLOSEDRUK(*s).ok());
    return slurp("rob/wydruk01.prn");
  }

  std::string slurp(const std::string& rel) const {
    std::ifstream in(dir / rel, std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
  }
};

// The golden file's bytes; SKLAD_UPDATE_GOLDEN=1 writes it from `got`
// instead (then review it by eye).
inline std::string golden(const std::string& name, const std::string& got) {
  const std::filesystem::path p =
      std::filesystem::path(SKLAD_SOURCE_DIR) / "tests/golden/invoice" / name;
  if (const char* u = std::getenv("SKLAD_UPDATE_GOLDEN"); u && *u == '1') {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << got;
  }
  std::ifstream in(p, std::ios::binary);
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

// The lines of a print file, without their line ends.
inline std::vector<std::string> printLines(const std::string& bytes) {
  std::vector<std::string> out;
  std::string l;
  for (char ch : bytes) {
    if (ch == '\n') {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      out.push_back(l);
      l.clear();
    } else {
      l += ch;
    }
  }
  out.push_back(l);
  return out;
}

inline bool hasLine(const std::string& bytes, const std::string& line) {
  for (const std::string& l : printLines(bytes))
    if (l == line) return true;
  return false;
}

// A print file made readable for a failing comparison: ESC as "<ESC>",
// backspace as "<".
inline std::string readable(std::string t) {
  std::string out;
  for (char ch : t) {
    if (ch == '\x1b')
      out += "<ESC>";
    else if (ch == '\x08')
      out += "<";
    else if (ch != '\r')
      out += ch;
  }
  return out;
}

}  // namespace documents::testing
