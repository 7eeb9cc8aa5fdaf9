// A data tree for the re-indexing tests: the company record of a period,
// the period's tables created from the catalogue, records put in by field
// name, and the check that every index file of a table holds exactly its
// records' keys (the check `sklad db check` makes).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "rt/table/dbf.h"
#include "rt/table/workarea.h"
#include "shell/base/globals.h"
#include "store/catalogue.h"
#include "store/firma.h"
#include "store/net.h"
#include "store/reindex.h"
#include "store/store_testing.h"

namespace store::testing {

using Row = std::map<std::string, rt::Value>;

inline const std::vector<std::string>& periodTables() {
  static const std::vector<std::string> names = {"as",    "zo",   "zd",    "zp",   "zf", "dow",
                                                 "dowod", "fa_n", "fa_nx", "slow", "pk"};
  return names;
}

struct Tree {
  explicit Tree(int day = 17, const std::string& bmr = "03.14", rt::io::Fs* fs = nullptr)
      : clock(rt::io::FixedClock::at(2014, 3, day, 9, 5, 30)),
        session({.root = dir.path(), .term = &term, .fs = fs, .clock = &clock}) {
    EXPECT_TRUE(TWORZ_FIRMA(session));
    rt::table::WorkArea firma;
    EXPECT_TRUE(firma.open(dir.file("firma.dbf"), {}, rt::table::Share::kExclusive).ok());
    EXPECT_TRUE(firma.appendBlank().ok());
    EXPECT_TRUE(firma.put("BMR", rt::Value(bmr)).ok());
    EXPECT_TRUE(firma.put("ST", rt::Value(std::string(30, '0'))).ok());
    EXPECT_TRUE(firma.close().ok());
  }
  ~Tree() { session.areas().closeAll(); }

  // The period directory with every period table of the catalogue, empty,
  // and the working directory's address book.
  void period(const std::string& hh = "14\\03") {
    session.vars().set(shell::HH, hh);
    (void)session.fs().makeDirs(session.paths().lower(hh));
    for (const auto& t : periodTables()) EXPECT_TRUE(createTable(session, t)) << t;
    if (!session.paths().exists("zn.dbf")) {
      EXPECT_TRUE(createTable(session, "zn"));
    }
  }
  // This copy holds the company table as the first station does.
  void holdCompany() {
    (void)session.areas().select(1);
    EXPECT_TRUE(NET_USE(session, "firma", "firma", true, 0.5));
  }
  std::string file(const std::string& system_name) { return session.path(system_name); }
  // The table open exclusively in its catalogue area with its indexes built.
  void openIndexed(const std::string& table) {
    const TableEntry* e = findTable(table);
    ASSERT_NE(e, nullptr) << table;
    (void)session.areas().select(e->area);
    ASSERT_TRUE(NET_USE(session, tablePath(session, table), e->alias, true, 0.5)) << table;
    ASSERT_TRUE(buildIndexes(session, table).ok()) << table;
  }

  void put(const std::string& table, const std::vector<Row>& rows) {
    rt::table::WorkArea a;
    ASSERT_TRUE(
        a.open(file(tablePath(session, table) + ".dbf"), {}, rt::table::Share::kExclusive).ok())
        << table;
    for (const auto& row : rows) {
      ASSERT_TRUE(a.appendBlank().ok());
      for (const auto& [f, v] : row) ASSERT_TRUE(a.put(f, v).ok()) << table << "." << f;
    }
    ASSERT_TRUE(a.close().ok());
  }
  // Records of a table (deleted ones left out) as their field values.
  std::vector<Row> rows(const std::string& table, const std::vector<std::string>& fields) {
    std::vector<Row> out;
    rt::table::WorkArea a;
    if (!a.open(file(tablePath(session, table) + ".dbf")).ok()) return out;
    for ((void)a.goTop(); !a.eof(); (void)a.skip(1)) {
      Row r;
      for (const auto& f : fields) r[f] = *a.get(f);
      out.push_back(r);
    }
    return out;
  }

  TempDir dir;
  rt::term::HeadlessTerminal term;
  rt::io::FixedClock clock;
  shell::Session session;
};

// Another copy of the program, in a child process, holding the company
// table shared (as every running station does) until it is destroyed.
class OtherStation {
 public:
  explicit OtherStation(const TempDir& dir)
      : child_([path = dir.file("firma.dbf")](Child& c) {
          rt::table::WorkArea firma;
          if (!firma.open(path).ok()) return 1;
          c.send('r');
          c.receive();
          return 0;
        }) {
    EXPECT_EQ(child_.receive(), 'r');
  }
  ~OtherStation() {
    child_.send('q');
    EXPECT_EQ(child_.wait(), 0);
  }

 private:
  Child child_;
};

// Every index file of the catalogue for `table`, checked against the table
// as `sklad db check` does: the structure of each file, then every key.
inline ::testing::AssertionResult indexesConsistent(Tree& t, const std::string& table) {
  shell::Session& s = t.session;
  const std::string path = t.file(tablePath(s, table) + ".dbf");
  rt::table::WorkArea a;
  if (rt::Status st = a.open(path); !st.ok())
    return ::testing::AssertionFailure() << table << ": " << st.message();
  const auto files = catalogueIndexes(s, table, a);
  if (files.empty()) return ::testing::AssertionFailure() << table << ": no index in catalogue";
  for (const auto& ix : files) {
    const std::string ntx = t.file(ix.file + ".ntx");
    auto f = rt::table::NtxFile::open(rt::io::Fs::real(), ntx, false);
    rt::Status st = f.ok() ? (*f)->check() : f.status();
    if (st.ok()) st = a.orderAdd(ntx);
    if (!st.ok()) return ::testing::AssertionFailure() << ix.file << ": " << st.message();
  }
  if (rt::Status st = a.checkOrders(); !st.ok())
    return ::testing::AssertionFailure() << table << ": " << st.message();
  return ::testing::AssertionSuccess();
}

}  // namespace store::testing
