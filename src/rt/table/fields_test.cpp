/*
 * Checks one list of expected answers against a one-record table in three states: on the record,
 * past it and closed. Values go blank in the last two, while has() and width() change only on
 * closing.
 */
#include "rt/table/fields.h"

#include <gtest/gtest.h>

#include "rt/table/dbf.h"
#include "rt/table/structure.h"
#include "rt/table/table_testing.h"

namespace rt::table {
namespace {

using testing::TempDir;

// A field the table has reads as stored; one it lacks, any field past the
// last record and any field of a closed area read blank, 0, empty.
TEST(TableFields, ReadsThatTolerateAMissingField) {
  TempDir dir;
  auto st = parseStructure("f,KOD,C,6,0,ILE,N,7,2,D,D,8,0");
  ASSERT_TRUE(st.ok());
  const std::string path = dir.file("f.dbf");
  ASSERT_OK(DbfFile::create(io::Fs::real(), path, st->fields));
  WorkArea a;
  ASSERT_OK(a.open(path, {}, Share::kExclusive));
  ASSERT_OK(a.appendBlank());
  ASSERT_OK(a.put("KOD", Value("AB")));
  ASSERT_OK(a.put("ILE", Value(2.5)));
  ASSERT_OK(a.put("D", Value(Date::fromYmd(2014, 3, 17))));
  ASSERT_OK(a.goTop());

  struct Row {
    const char* field;
    bool has;
    const char* text;
    double number;
    const char* date;
    int width;
  };
  // KOD was put as "AB" and reads back padded to its 6 characters. ILE gives "" as text and D
  // gives 0 as a number, since a reader of another type answers blank.
  const Row rows[] = {
      {"KOD", true, "AB    ", 0, "", 6}, {"kod", true, "AB    ", 0, "", 6},
      {"ILE", true, "", 2.5, "", 7},     {"D", true, "", 0, "17.03.2014", 8},
      {"BRAK", false, "", 0, "", 0},
  };
  auto check = [&](const WorkArea& w, bool blank, const char* where) {
    for (const Row& r : rows) {
      EXPECT_EQ(has(w, r.field), r.has && w.used()) << where << r.field;
      EXPECT_EQ(text(w, r.field), blank ? "" : r.text) << where << r.field;
      EXPECT_EQ(number(w, r.field), blank ? 0 : r.number) << where << r.field;
      // A row's "" stands for whatever an empty Date prints.
      EXPECT_EQ(date(w, r.field).dtoc(), blank ? Date().dtoc() : (*r.date ? r.date : Date().dtoc()))
          << where << r.field;
      EXPECT_EQ(width(w, r.field), w.used() ? r.width : 0) << where << r.field;
    }
  };
  check(a, false, "on the record: ");
  // One skip from the only record reaches the end.
  ASSERT_OK(a.skip(1));
  ASSERT_TRUE(a.eof());
  check(a, true, "at the end: ");
  ASSERT_OK(a.close());
  check(a, true, "closed: ");
}

}  // namespace
}  // namespace rt::table
