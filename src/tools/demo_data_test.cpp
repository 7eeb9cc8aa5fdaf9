/*
 * Generates demo directories in temporary sessions and reads the tables back from disk, so the
 * checks see what was stored rather than what the generator meant to store. Each test that needs
 * data makes a session of its own, and makeDemo must succeed before anything is read. The small
 * set is checked for structure, indexes and sums that agree across tables, the large one for key
 * collisions. The check-digit functions are tested apart, without a session.
 */
#include "tools/demo_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/table/workarea.h"
#include "rt/text/codepage.h"
#include "rt/text/picture.h"
#include "shell/base/globals.h"
#include "shell/base/shell_testing.h"
#include "store/catalogue.h"
#include "store/net.h"
#include "tools/db_command.h"

namespace tools {
namespace {

std::string slurpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using rt::table::WorkArea;

// Every record of a table, through a reader of its own.
template <class Fn>
void each(shell::Session& s, std::string_view table, Fn fn) {
  // A failed open ends just this helper, not the calling test: the failure is recorded, fn never
  // runs, and the caller carries on with whatever it had gathered.
  WorkArea a;
  ASSERT_TRUE(a.open(s.path(store::tablePath(s, table) + ".dbf")).ok()) << table;
  for (auto st = a.goTop(); st.ok() && !a.eof(); st = a.skip(1)) fn(a);
}

const char* const kTables[] = {"firma", "prawa", "as",    "zo",   "zd",    "zp",   "zf",
                               "zn",    "dow",   "dowod", "fa_n", "fa_nx", "slow", "pk"};

TEST(DemoData, EveryTableAndIndexOfTheCatalogueIsThereAndSound) {
  shell::testing::TempSession t;
  shell::Session& s = *t.s;
  ASSERT_TRUE(makeDemo(s, demoSize(1)).ok());
  // HH is year then month with a backslash, while BMR in the company record is month then year:
  // "14\03" and "03.14" name the same period.
  EXPECT_EQ(s.vars()[shell::HH], "14\\03");
  EXPECT_TRUE(t.exists("14/03/as.dbf"));

  for (const char* table : {"as", "zo", "zd", "zp", "zf", "zn", "dow", "dowod", "fa_n", "slow"}) {
    WorkArea a;
    ASSERT_TRUE(a.open(s.path(store::tablePath(s, table) + ".dbf")).ok()) << table;
    // Both sides are rendered under the same dummy name "x", so a difference can come from the
    // fields alone.
    EXPECT_EQ(a.structureText("x"),
              rt::table::structureText(
                  "x", rt::table::parseStructure("x," + store::catalogueFields(s, table))->fields))
        << table;
    const auto indexes = store::catalogueIndexes(s, table, a);
    ASSERT_FALSE(indexes.empty()) << table;
    std::vector<std::string> args = {"check", a.path()};
    for (const auto& i : indexes) args.push_back(s.path(i.file + ".ntx"));
    // The pointers are taken once args is complete; a later push_back could move the strings and
    // leave argv dangling.
    std::vector<char*> argv;
    for (auto& x : args) argv.push_back(x.data());
    EXPECT_EQ(dbCommand(static_cast<int>(argv.size()), argv.data()), 0) << table;
  }

  // What the program's start opens: each table shared with its indexes.
  for (const char* table : {"as", "zo", "dowod", "dow", "fa_n", "slow"}) {
    const store::TableEntry* e = store::findTable(table);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(s.areas().select(e->area).ok());
    ASSERT_TRUE(store::NET_USE(s, store::tablePath(s, table), e->alias, false, 1)) << table;
    EXPECT_TRUE(store::attachIndexes(s, table).ok()) << table;
  }
  s.areas().closeAll();
}

TEST(DemoData, ContentsHangTogether) {
  shell::testing::TempSession t;
  shell::Session& s = *t.s;
  ASSERT_TRUE(makeDemo(s, demoSize(1)).ok());

  each(s, "firma", [&](WorkArea& a) {
    EXPECT_EQ(text(a, "BMR"), "03.14");
    // A second name line would leave the main screen's company bar blank.
    EXPECT_EQ(rt::trimAll(text(a, "NODB1")), "");
    // The field REGON holds the tax number, here and in the party registers, hence the NIP check.
    EXPECT_TRUE(nipValid(text(a, "REGON")));
  });
  int operators = 0;
  each(s, "prawa", [&](WorkArea& a) {
    ++operators;
    EXPECT_EQ(text(a, "NR"), "0");
    EXPECT_TRUE(master::passwordBlank({text(a, "HASLO"), rt::trimAll(text(a, "HASLO_HASH"))}));
    EXPECT_EQ(text(a, "PRAWA"), std::string(20, 'T'));
  });
  EXPECT_EQ(operators, 1);
  // The tables it created are logged under the generator's name and its caller's.
  const std::string log = slurpFile(s.path("DOWOD.LOG"));
  EXPECT_NE(log.find("DEMO("), std::string::npos) << log;
  EXPECT_EQ(log.find(", (0)"), std::string::npos) << log;

  std::set<std::string> keys, mags;
  bool polish = false;
  // Fields come back at full width, so one-digit rates carry a leading blank; atof below skips it.
  const std::set<std::string> rates = {"23", " 8", " 5", " 0"};
  each(s, "as", [&](WorkArea& a) {
    // The key is warehouse and index together: the same INDEKS may occur once in each warehouse.
    EXPECT_TRUE(keys.insert(text(a, "MAG") + text(a, "INDEKS")).second);
    mags.insert(text(a, "MAG"));
    // Stored as the item form stores it: upper case, Polish letters too,
    // or the searches by name find nothing.
    polish |=
        text(a, "NAZWA").find_first_of("\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD") != std::string::npos;
    EXPECT_EQ(text(a, "NAZWA"), rt::upperPolish(text(a, "NAZWA")));
    EXPECT_EQ(text(a, "JM"), rt::upperPolish(text(a, "JM")));
    EXPECT_TRUE(rates.count(text(a, "PODATEK0"))) << text(a, "PODATEK0");
    const double vat = std::atof(text(a, "PODATEK0").c_str());
    // The tolerance leaves room for rounding to hundredths: 10.03 at 23% gives 12.3369, and 12.34
    // is 0.0031 away.
    EXPECT_NEAR(number(a, "CENA2"), number(a, "CENA") * (1 + vat / 100), 0.006);
    EXPECT_GT(number(a, "CENA"), number(a, "CENA0"));
    EXPECT_DOUBLE_EQ(number(a, "ILOSC"),
                     number(a, "B_BO_I") + number(a, "B_P_I") - number(a, "B_R_I"));
    EXPECT_GE(number(a, "ILOSC"), 0);
  });
  EXPECT_GE(keys.size(), 300u);
  EXPECT_EQ(mags, (std::set<std::string>{"1", "2"}));
  EXPECT_TRUE(polish) << "names in CP852";

  // The parties' turnover is what their open items add up to.
  std::map<std::string, double> owed;
  // Sums the net balance per party, keyed by the KTO letter and the code, so a customer and a
  // supplier sharing a code stay apart. Items of 100 in OBWN and 40 in OBMA leave 60. RD is three
  // characters wide, so "BO " needs its blank to match.
  each(s, "fa_n", [&](WorkArea& a) {
    if (text(a, "RD") != "BO ")
      owed[text(a, "KTO") + text(a, "ODB")] += number(a, "OBWN") - number(a, "OBMA");
  });
  std::set<std::string> codes;
  int customers = 0, with_turnover = 0;
  each(s, "zo", [&](WorkArea& a) {
    ++customers;
    EXPECT_TRUE(codes.insert(text(a, "ODB")).second) << text(a, "ODB");
    EXPECT_TRUE(nipValid(text(a, "REGON"))) << text(a, "REGON");
    EXPECT_TRUE(accountValid(text(a, "NRBO"))) << text(a, "NRBO");
    // A party without items gets 0 from the map, so its turnover must balance out too.
    EXPECT_NEAR(number(a, "OBWN") - number(a, "OBMA"), owed["O" + text(a, "ODB")], 0.001);
    with_turnover += number(a, "OBWN") > 0;
  });
  EXPECT_GE(customers, 30);
  // Without this the balance check could pass on registers where nobody has any turnover.
  EXPECT_GT(with_turnover, 3);
  each(s, "zd", [&](WorkArea& a) {
    EXPECT_NEAR(number(a, "OBWN") - number(a, "OBMA"), owed["D" + text(a, "ODB")], 0.001);
  });

  // Counters of the kinds continue after the documents there are.
  std::map<std::string, int> highest;
  // Keeps the highest number of each kind, whatever the record order: FV documents 1, 3 and 2 give
  // 3.
  each(s, "dowod", [&](WorkArea& a) {
    int& h = highest[text(a, "RD")];
    h = std::max(h, std::atoi(text(a, "NRD").c_str()));
  });
  std::set<std::string> kinds;
  each(s, "slow", [&](WorkArea& a) {
    kinds.insert(text(a, "RD"));
    // A kind with no documents reads 0 from the map, so its counter must still be at 0.
    EXPECT_EQ(number(a, "NRD"), highest[text(a, "RD")]) << text(a, "RD");
  });
  for (const char* k : {"FV ", "SD ", "PZ ", "WZ ", "MM ", "KF ", "BO "})
    EXPECT_TRUE(kinds.count(k)) << k;
  EXPECT_GT(highest["FV "], 0);
}

TEST(DemoData, LargeSizesKeepKeysUnique) {
  shell::testing::TempSession t;
  shell::Session& s = *t.s;
  DemoSize z = demoSize(5000);
  // Only keys are read here, so the indexes of 5000 items need not be built.
  z.indexes = false;
  ASSERT_TRUE(makeDemo(s, z).ok());
  std::set<std::string> items, parties;
  each(s, "as", [&](WorkArea& a) { items.insert(text(a, "MAG") + text(a, "INDEKS")); });
  each(s, "zo", [&](WorkArea& a) { parties.insert(text(a, "ODB")); });
  // Duplicates collapse in the set, so a single repeated key makes the size fall short.
  EXPECT_EQ(items.size(), 5000u);
  EXPECT_EQ(parties.size(), static_cast<size_t>(z.customers));
  EXPECT_FALSE(makeDemo(s, z).ok()) << "a directory with a company is left alone";
}

TEST(DemoData, TaxAndAccountNumbersCarryValidCheckDigits) {
  for (unsigned seed = 1; seed < 200; ++seed) {
    EXPECT_TRUE(nipValid(demoNip(seed))) << demoNip(seed);
    // Ten digits and three hyphens.
    EXPECT_EQ(demoNip(seed).size(), 13u);
    EXPECT_TRUE(accountValid(demoAccount(seed))) << demoAccount(seed);
  }
  // The weighted sum of 526000124 is 127, which leaves 6 modulo 11: a last digit of 6 passes and 7
  // fails. Hyphens do not matter, but eight digits are too few.
  const std::pair<const char*, bool> nips[] = {
      {"526-000-12-46", true}, {"5260001246", true}, {"526-000-12-47", false}, {"52600012", false}};
  for (const auto& [n, ok] : nips) EXPECT_EQ(nipValid(n), ok) << n;
  EXPECT_TRUE(accountValid("61 1090 1014 0000 0712 1981 2874"));
  // Raising the leading check digits by one shifts the remainder modulo 97, so the same account no
  // longer passes.
  EXPECT_FALSE(accountValid("62 1090 1014 0000 0712 1981 2874"));
}

}  // namespace
}  // namespace tools
