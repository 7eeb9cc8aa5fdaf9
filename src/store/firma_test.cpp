// Creating tables from structure texts (what is accepted, replacing a
// table, refusing one another station holds, the DOWOD.LOG entries) and
// the company table's structure.
#include "store/firma.h"

#include <gtest/gtest.h>

#include <regex>

#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "rt/table/workarea.h"
#include "store/init_dbf.h"
#include "store/reindex_testing.h"
#include "store/store_testing.h"

namespace store {
namespace {

using rt::table::FieldDef;
using testing::slurp;
using testing::spit;
using testing::Station;
using testing::TempDir;

// Gives an empty list when the table cannot be opened, so a comparison with expected fields fails.
// The list is copied out before the close.
std::vector<FieldDef> fieldsOf(const std::string& path) {
  auto t = rt::table::DbfFile::open(rt::io::Fs::real(), path);
  if (!t.ok()) return {};
  auto f = (*t)->fields();
  (void)(*t)->close();
  return f;
}

TEST(Tworz, StructureTexts) {
  struct Case {
    const char* text;
    const char* file;  // empty: nothing may be created
    std::vector<FieldDef> fields;
  };
  using rt::Type;
  // The second case shows what is normalised: blanks around the parts go, field names and types
  // are read in upper case, and ROB\T01 lands in rob/t01.dbf. The refused ones are an unknown type
  // X, a field named twice (A and a are the same name), a directory that does not exist, and an
  // empty text.
  const std::vector<Case> cases = {
      {"wal,WALUTA    ,C,  3,  0,DATA      ,D,  8,  0,KURS      ,N, 12,  6",
       "wal.dbf",
       {{"WALUTA", Type::kChar, 3, 0}, {"DATA", Type::kDate, 8, 0}, {"KURS", Type::kNum, 12, 6}}},
      {"ROB\\T01 , kod , c , 4 , 0 ,ok,L,1,0",
       "rob/t01.dbf",
       {{"KOD", Type::kChar, 4, 0}, {"OK", Type::kLogic, 1, 0}}},
      {"t,A,X,1,0", "", {}},
      {"t,A,C,1,0,a,C,2,0", "", {}},
      {"brak\\t,A,C,1,0", "", {}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    ASSERT_TRUE(rt::io::Fs::real().makeDirs(dir.file("rob")).ok());
    Station st(dir.path());
    // An empty file name in the case means TWORZ must return false.
    EXPECT_EQ(TWORZ(st.session, c.text), *c.file != 0);
    if (*c.file) {
      EXPECT_EQ(fieldsOf(dir.file(c.file)), c.fields);
    } else {
      EXPECT_FALSE(rt::io::Fs::real().exists(dir.file("t.dbf")));
    }
  }
}

TEST(Tworz, ReplacesATableUnlessAnotherStationHoldsIt) {
  TempDir dir;
  Station st(dir.path());
  auto& s = st.session;
  ASSERT_TRUE(TWORZ(s, "t,KOD,C,4,0"));
  {
    // The one record appended here is what later tells a kept table from a recreated one, since a
    // new table starts with none.
    rt::table::WorkArea wa;
    ASSERT_TRUE(wa.open(dir.file("t.dbf"), {}, rt::table::Share::kExclusive).ok());
    ASSERT_TRUE(wa.appendBlank().ok());
    ASSERT_TRUE(wa.close().ok());
  }
  {
    // This open stays in force during the call, so TWORZ must refuse, and the record count of 1
    // seen through it shows the file was left alone.
    rt::table::WorkArea other;  // another station's open
    ASSERT_TRUE(other.open(dir.file("t.dbf")).ok());
    EXPECT_FALSE(TWORZ(s, "t,NAZWA,C,10,0"));
    EXPECT_EQ(other.lastRec(), 1u);
  }
  EXPECT_TRUE(TWORZ(s, "t,KOD,C,4,0", false));  // kept as it is
  EXPECT_EQ(fieldsOf(dir.file("t.dbf")).front().name, "KOD");

  // This copy's own area on the table is closed first.
  ASSERT_TRUE(s.areas().select(5).ok());
  // Area 5 belongs to the calling session, so unlike the foreign open above it must not block the
  // replacement. Afterwards the area is unused and the table holds the new field.
  ASSERT_TRUE(s.areas().use(dir.file("t.dbf"), "t").ok());
  EXPECT_TRUE(TWORZ(s, "t,NAZWA,C,10,0"));
  EXPECT_FALSE(s.areas().area(5).used());
  EXPECT_EQ(fieldsOf(dir.file("t.dbf")).front().name, "NAZWA");
  rt::table::WorkArea wa;
  ASSERT_TRUE(wa.open(dir.file("t.dbf")).ok());
  EXPECT_EQ(wa.lastRec(), 0u);
}

TEST(Tworz, DocumentHeaderTablesOfPeriodsAreLogged) {
  TempDir dir;
  for (const char* d : {"14/03", "rob", "zam"})
    ASSERT_TRUE(rt::io::Fs::real().makeDirs(dir.file(d)).ok());
  Station st(dir.path());
  auto& s = st.session;
  // A dowod table in rob leaves no log, while the ones in 14\03 and zam below do.
  ASSERT_TRUE(TWORZ(s, "rob\\dowod,NRD,C,8,0"));
  EXPECT_FALSE(rt::io::Fs::real().exists(dir.file("dowod.log")));
  ASSERT_TRUE(TWORZ(s, "14\\03\\dowod,NRD,C,8,0"));
  const std::string first = slurp(dir.file("dowod.log"));
  // TestBody is the function gtest generates for a TEST, so the entry names the caller of TWORZ.
  // The time is the station's test clock before any advance.
  EXPECT_TRUE(first.starts_with("17.03.2014,09:05:30, plik: 14\\03\\dowod, TestBody(")) << first;
  EXPECT_TRUE(first.ends_with(")\r\n\r\n")) << first;

  // Eleven more entries follow a minute apart, 09:06:30 to 09:16:30, twelve in all with the first.
  for (int i = 0; i < 11; ++i) {
    st.clock.advance(60);
    ASSERT_TRUE(TWORZ(s, "zam\\dowod,NRD,C,8,0"));
  }
  const std::string log = slurp(dir.file("dowod.log"));
  std::vector<std::string> lines;
  for (size_t p = 0; p < log.size();) {
    size_t e = log.find("\r\n", p);
    lines.push_back(log.substr(p, e - p));
    p = e + 2;
  }
  // The newest entry is 09:16:30, then comes the empty line, then 09:15:30 down to 09:06:30. The
  // 09:05:30 entry has dropped off the end, which shows the limit of ten older entries.
  ASSERT_EQ(lines.size(), 12u);  // the newest, an empty line, ten before it
  EXPECT_TRUE(lines[0].starts_with("17.03.2014,09:16:30, plik: zam\\dowod"));
  EXPECT_EQ(lines[1], "");
  EXPECT_TRUE(lines[2].starts_with("17.03.2014,09:15:30"));
  EXPECT_TRUE(lines[11].starts_with("17.03.2014,09:06:30"));
  // The second file starts with the entry before the newest, so it holds the older entries without
  // the one just added.
  EXPECT_TRUE(slurp(dir.file("dowod_.txt")).starts_with("17.03.2014,09:15:30"));
}

// The lines of DOWOD.LOG, newest first, without the empty one after it.
std::vector<std::string> logLines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string log = slurp(path);
  for (size_t p = 0; p < log.size();) {
    const size_t e = log.find("\r\n", p);
    // A tail without a line end is not counted as an entry and ends the loop.
    if (e == std::string::npos) break;
    if (e > p) lines.push_back(log.substr(p, e - p));
    p = e + 2;
  }
  return lines;
}

TEST(Tworz, TheLogNamesTheRoutineThatRecreatedTheHeadersAndItsCaller) {
  testing::Tree t;
  testing::Messages messages{t.session};
  ASSERT_TRUE(t.session.fs().makeDirs(t.dir.file("14/03")).ok());
  // A new installation's month is made by opening it.
  ASSERT_TRUE(INIT_DBF(t.session)) << ::testing::PrintToString(messages.shown);
  const std::string log = t.dir.file("dowod.log");
  // The clock is not advanced in this test, so all entries share this stamp. It is a regular
  // expression, hence the escaped dots and backslashes.
  const std::string stamp = R"(17\.03\.2014,09:05:30, plik: 14\\03\\dowod, )";
  auto matches = [](const std::string& line, const std::string& re) {
    return std::regex_match(line, std::regex(re));
  };
  ASSERT_EQ(logLines(log).size(), 1u);
  EXPECT_TRUE(matches(logLines(log)[0], stamp + R"(preparePeriod\(\d+\), INIT_DBF\(\d+\))"))
      << logLines(log)[0];

  // An empty header table is rebuilt by every re-indexing.
  t.session.areas().closeAll();
  t.holdCompany();
  // The log entry carries the line number of the calling statement, so the call to INIT_NTX must
  // stay on the very next line. Anything put between the two makes the expected number wrong.
  const int called = __LINE__ + 1;
  ASSERT_TRUE(INIT_NTX(t.session)) << ::testing::PrintToString(messages.shown);
  EXPECT_TRUE(matches(logLines(log)[0],
                      stamp + R"(INIT_NTX\(\d+\), TestBody\()" + std::to_string(called) + R"(\))"))
      << logLines(log)[0];

  ASSERT_TRUE(RATUNEK(t.session)) << ::testing::PrintToString(messages.shown);
  const auto lines = logLines(log);
  // One entry comes from INIT_DBF, one from the direct INIT_NTX and two from RATUNEK. Newest
  // first, RATUNEK's INIT_NTX entry stands above its ODSWIEZ entry, so ODSWIEZ recreated the
  // headers first.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(matches(lines[0], stamp + R"(INIT_NTX\(\d+\), RATUNEK\(\d+\))")) << lines[0];
  EXPECT_TRUE(matches(lines[1], stamp + R"(ODSWIEZ\(\d+\), RATUNEK\(\d+\))")) << lines[1];
  EXPECT_TRUE(lines[2].find("TestBody") != std::string::npos) << lines[2];
  EXPECT_TRUE(lines[3].find("preparePeriod") != std::string::npos) << lines[3];
  EXPECT_EQ(RoutineFrame::innermost(), nullptr) << "every routine took its name back";
}

TEST(TworzFirma, StructureAndStationWidth) {
  for (bool marker : {false, true}) {
    for (int width : {30, 99}) {
      SCOPED_TRACE(std::to_string(width) + (marker ? " with ST99.TXT" : ""));
      TempDir dir;
      // The marker file is empty and in mixed case: its presence alone counts, and the name must
      // be found whatever its case.
      if (marker) spit(dir.file("St99.txt"), "");
      Station st(dir.path());
      ASSERT_TRUE(TWORZ_FIRMA(st.session, width));
      const auto f = fieldsOf(dir.file("firma.dbf"));
      ASSERT_EQ(f.size(), 47u);
      EXPECT_EQ(f.front().name, "ODB");
      EXPECT_EQ(f.back().name, "DEKRET");
      auto field = [&](const char* name) {
        for (const auto& d : f)
          if (d.name == name) return d;
        // A missing field yields a default definition, so the check on it fails with a readable
        // difference.
        return FieldDef{};
      };
      // With the marker both widths give 99, so the pass with 30 is the one that proves the
      // override.
      EXPECT_EQ(field("ST").len, marker ? 99 : width);
      EXPECT_EQ(field("BODB4").len, 54);
      EXPECT_EQ(field("NRBO4").len, 40);
      EXPECT_EQ(field("KRS_SAD").len, 80);
      EXPECT_EQ(field("SOBOTA_DO"), (FieldDef{"SOBOTA_DO", rt::Type::kNum, 5, 2}));
      EXPECT_EQ(field("BMR").len, 5);
      rt::table::WorkArea wa;
      ASSERT_TRUE(wa.open(dir.file("firma.dbf")).ok());
      // A table just created must not count as outdated at either width, otherwise a rebuild would
      // be asked for with nothing to gain.
      EXPECT_FALSE(firmaOutdated(st.session, wa));
    }
  }
}

}  // namespace
}  // namespace store
