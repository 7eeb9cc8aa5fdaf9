// A data tree for the tax tests: a temporary directory with the company
// record and the period tables the catalogue creates, and documents
// written into them as posting leaves them (headers in dowod, lines in
// dow, kinds in slow, parties in zo and zd).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "rt/io/clock.h"
#include "rt/table/workarea.h"
#include "rt/term/headless.h"
#include "rt/text/codepage.h"
#include "shell/base/session.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"
#include "store/views.h"

namespace tax::testing {

using rt::table::WorkArea;

// Defaults describe one piece of item T0001 on a net line. With nb "B" wartosc is the gross amount
// and already contains podatek; docs() relies on that when it sums the header.
struct FixLine {
  std::string rate{};  // PODATEK0
  double wartosc = 0, podatek = 0;
  std::string nb = "N";
  std::string indeks = "T0001";
  // Must not be zero, since docs() divides wartosc by it to get the unit price.
  double ilosc = 1;
};

// The document's identity, date, kto and odb are copied to its lines as well as its header; the
// buyer's name, address and tax number, ksef, waluta and kurs reach the header alone. rd keeps its
// trailing blank, as in "FV ".
struct FixDoc {
  std::string r_p = "R", s_z = "S", rd = "FV ", nrd{};
  rt::Date date{};
  std::string kto = "O", odb{}, regon{}, nip_kraj{}, nodb{}, modb{}, uodb{}, kodb{}, odbiorca{},
              ksef{}, waluta{};
  double kurs = 0;
  std::vector<FixLine> lines{};
};

// Call period() first: the other filling methods open tables it creates. The helpers use ASSERT,
// which in a void method leaves that method alone, so after a failure the test is marked failed
// but its body runs on.
class Tree {
 public:
  explicit Tree(std::time_t now = rt::io::FixedClock::at(2027, 1, 3, 9, 0, 0)) : clock_(now) {
    char tmpl[] = "/tmp/sklad-tax-XXXXXX";
    // mkdtemp writes the final name over the X's, so the template has to be a writable array.
    dir = mkdtemp(tmpl);
    // Built in the body and not in the initializer list because the session takes pointers to
    // clock_ and term_, which are declared after s.
    s = std::make_unique<shell::Session>(
        shell::SessionOptions{.root = dir.string(), .term = &term_, .clock = &clock_});
  }
  ~Tree() {
    // The session goes first: clock_ and term_ are declared later than s and would otherwise be
    // destroyed while it still pointed at them. The directory is removed once the session is gone.
    s.reset();
    std::filesystem::remove_all(dir);
  }

  // Creates the company table with one record and the tables of period
  // "rr\mm", which becomes the current one.
  void period(const std::string& hh) {
    // Set before the tables are created, because createTable is given no period and can learn it
    // only through the session.
    s->vars().set(shell::HH, rt::Value(hh));
    for (const char* t : {"dow", "dowod", "slow", "zo", "zd", "zp", "zf", "as"})
      ASSERT_TRUE(store::createTable(*s, t)) << t;
    // A further period() call keeps the existing company record, including the BMR of the first
    // period.
    if (!std::filesystem::exists(dir / "firma.dbf")) {
      ASSERT_TRUE(store::createTable(*s, "firma"));
      append("firma", [&](WorkArea& a) {
        namespace f = store::firma;
        put(a, f::NODB, "Hurt \"Ala & Ola\" Sp. z o.o.");
        put(a, f::MODB, "Kraków");
        put(a, f::KODB, "30-001");
        put(a, f::UODB, "Długa 5");
        put(a, f::REGON, "526-000-12-46");
        put(a, f::E_MAIL, "biuro@example.pl");
        // Turns "rr\mm" into "mm.rr": "27\01" is stored as "01.27".
        put(a, f::BMR, hh.substr(3, 2) + "." + hh.substr(0, 2));
      });
    }
  }

  // rd is what readDocuments matches against the rd of a document, padding included, and opis is
  // the text it takes the kind's keywords from.
  void kind(const std::string& rd, const std::string& r_p, const std::string& s_z,
            const std::string& opis, const std::string& kto = "O") {
    append("slow", [&](WorkArea& a) {
      namespace k = store::slow;
      put(a, k::RD, rd);
      put(a, k::R_P, r_p);
      put(a, k::S_Z, s_z);
      put(a, k::OPIS, opis);
      put(a, k::KTO, kto);
    });
  }

  // Fills whichever register is named through the field names of zo. The tax number goes to REGON
  // and the country prefix to NIP_KRAJ.
  void party(const std::string& table, const std::string& odb, const std::string& name,
             const std::string& nip, const std::string& kraj = "") {
    append(table, [&](WorkArea& a) {
      namespace z = store::zo;
      put(a, z::ODB, odb);
      put(a, z::NODB, name);
      put(a, z::MODB, "Warszawa");
      put(a, z::KODB, "00-950");
      put(a, z::UODB, "Polna 1");
      put(a, z::REGON, nip);
      put(a, z::NIP_KRAJ, kraj);
    });
  }

  // Warehouse "1" is the one docs() writes on its lines, so warehouse and index together match. A
  // group containing "HURT" serves the hurt_only option, and a sub such as "GTU_01" becomes an
  // item mark.
  void item(const std::string& indeks, const std::string& group, const std::string& sub = "") {
    append("as", [&](WorkArea& a) {
      namespace i = store::as;
      put(a, i::MAG, "1");
      put(a, i::INDEKS, indeks);
      put(a, i::NAZWA, "TOWAR " + indeks);
      put(a, i::T_W_O_K, group);
      put(a, i::PODGRUPA, sub);
    });
  }

  // Headers and lines as posting writes them; the header's NETTO and VAT
  // are the sums of the lines.
  void docs(const std::vector<FixDoc>& ds) {
    WorkArea h, l;
    open(h, "dowod");
    open(l, "dow");
    for (const FixDoc& d : ds) {
      double net = 0, vat = 0;
      int lp = 0;
      for (const FixLine& x : d.lines) {
        ASSERT_TRUE(l.appendBlank().ok());
        namespace w = store::dow;
        put(l, w::R_P, d.r_p);
        put(l, w::S_Z, d.s_z);
        put(l, w::RD, d.rd);
        put(l, w::NRD, d.nrd);
        put(l, w::DATA, d.date);
        put(l, w::MAG, "1");
        put(l, w::LP, std::to_string(++lp));
        put(l, w::KTO, d.kto);
        put(l, w::ODB, d.odb);
        put(l, w::INDEKS, x.indeks);
        put(l, w::NAZWA, "TOWAR " + x.indeks);
        put(l, w::ILOSC, x.ilosc);
        // Price follows from value and quantity: 200 for 4 pieces gives 50.
        put(l, w::CENA, x.wartosc / x.ilosc);
        put(l, w::NB, x.nb);
        put(l, w::WARTOSC, x.wartosc);
        put(l, w::PODATEK0, x.rate);
        put(l, w::PODATEK, x.podatek);
        // A gross line gives up its tax first: 123 with tax 23 adds 100 to net and 23 to vat, the
        // same as a net line of 100 with tax 23.
        net += x.nb == "B" ? x.wartosc - x.podatek : x.wartosc;
        vat += x.podatek;
      }
      ASSERT_TRUE(h.appendBlank().ok());
      namespace v = store::dowod;
      put(h, v::R_P, d.r_p);
      put(h, v::S_Z, d.s_z);
      put(h, v::RD, d.rd);
      put(h, v::NRD, d.nrd);
      put(h, v::DATA, d.date);
      put(h, v::DATA_FA, d.date);
      put(h, v::DATA_WYD, d.date);
      put(h, v::MAG, "1");
      put(h, v::KTO, d.kto);
      put(h, v::ODB, d.odb);
      put(h, v::REGON, d.regon);
      put(h, v::NIP_KRAJ, d.nip_kraj);
      put(h, v::NODB, d.nodb);
      put(h, v::MODB, d.modb);
      put(h, v::UODB, d.uodb);
      put(h, v::KODB, d.kodb);
      put(h, v::ODBIORCA, d.odbiorca);
      put(h, v::NETTO, net);
      put(h, v::VAT, vat);
      put(h, v::SPZ, "P");
      put(h, v::TEZ, 14.0);
      put(h, v::NR_KSEF, d.ksef);
      put(h, v::WALUTA, d.waluta);
      put(h, v::KURS, d.kurs);
    }
    ASSERT_TRUE(h.commit().ok());
    ASSERT_TRUE(l.commit().ok());
    // Both tables were opened exclusively, so they are closed before the tested code opens them.
    ASSERT_TRUE(h.close().ok());
    ASSERT_TRUE(l.close().ok());
  }

  // Name is relative to the tree; its directories are made as needed, and an existing file is
  // replaced. Binary mode keeps the bytes as given.
  void write(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }

  // A file that can't be opened reads as an empty string; use exists() to tell it from an empty
  // file.
  std::string read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::filesystem::path dir;
  std::unique_ptr<shell::Session> s;

 private:
  // Text fields the table lacks are skipped, which lets party() fill registers with differing
  // columns. The number and date versions make no such check.
  void put(WorkArea& a, store::FieldName<'C'> f, const std::string& v) {
    if (rt::table::has(a, f)) {
      ASSERT_TRUE(store::put(a, f, rt::pl(v)).ok()) << f.name;
    }
  }
  void put(WorkArea& a, store::FieldName<'N'> f, double v) {
    ASSERT_TRUE(store::put(a, f, v).ok()) << f.name;
  }
  void put(WorkArea& a, store::FieldName<'D'> f, rt::Date v) {
    ASSERT_TRUE(store::put(a, f, v).ok()) << f.name;
  }
  void open(WorkArea& a, const std::string& table) {
    ASSERT_TRUE(
        a.open(s->path(store::tablePath(*s, table) + ".dbf"), {}, rt::table::Share::kExclusive)
            .ok())
        << table;
  }
  // The callback runs on the new blank record, before the commit.
  void append(const std::string& table, const std::function<void(WorkArea&)>& fill) {
    WorkArea a;
    open(a, table);
    ASSERT_TRUE(a.appendBlank().ok());
    fill(a);
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.close().ok());
  }

  rt::io::FixedClock clock_;
  rt::term::HeadlessTerminal term_;
};

inline rt::Date day(int y, int m, int d) { return rt::Date::fromYmd(y, m, d); }

}  // namespace tax::testing
