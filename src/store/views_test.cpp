// Typed reads and writes of the views on a table older than the catalogue:
// a field it lacks must read blank, never as a field whose name it begins.
#include "store/views.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "rt/table/structure.h"
#include "rt/table/table_testing.h"

namespace store {
namespace {

using rt::table::testing::TempDir;

static_assert(std::is_same_v<decltype(as::CENA), const FieldName<'N'>>);
static_assert(std::is_same_v<decltype(fa_n::TERMIN), const FieldName<'D'>>);
static_assert(std::is_same_v<decltype(dowod::NRD), const FieldName<'C'>>);
static_assert(std::string_view(dow::KOD13) == "KOD13");

// An item table from before NAZWA1, DATA and the second prices: each field it
// lacks shares the beginning of one it has.
struct OldAs : ::testing::Test {
  TempDir dir;
  rt::table::WorkArea a;
  void SetUp() override {
    const std::string path = dir.file("as.dbf");
    auto st = rt::table::parseStructure(
        "as,MAG,C,1,0,INDEKS,C,8,0,NAZWA,C,30,0,CENA,N,14,2,DATA_INI,D,8,0,KOD13,C,13,0");
    ASSERT_TRUE(st.ok());
    ASSERT_TRUE(rt::table::DbfFile::create(rt::io::Fs::real(), path, st->fields).ok());
    ASSERT_TRUE(a.open(path, "as", rt::table::Share::kExclusive).ok());
    ASSERT_TRUE(a.appendBlank().ok());
    ASSERT_TRUE(put(a, as::NAZWA, "MLEKO").ok());
    ASSERT_TRUE(put(a, as::CENA, 2.35).ok());
    ASSERT_TRUE(put(a, as::DATA_INI, rt::Date::fromYmd(2014, 3, 1)).ok());
    ASSERT_TRUE(put(a, as::KOD13, "5901234123457").ok());
    ASSERT_TRUE(a.commit().ok());
  }
};

TEST_F(OldAs, AFieldTheTableLacksReadsBlank) {
  EXPECT_EQ(get(a, as::NAZWA1), "");
  EXPECT_EQ(get(a, as::KOD13DISP), "");
  EXPECT_EQ(get(a, as::CENA2), 0.0);
  EXPECT_EQ(get(a, as::CENA_01), 0.0);
  EXPECT_TRUE(get(a, as::DATA).empty());
}

TEST_F(OldAs, FieldsItHasReadWithTheirTypeAsStored) {
  EXPECT_EQ(get(a, as::NAZWA), "MLEKO" + std::string(25, ' '));
  EXPECT_EQ(get(a, as::CENA), 2.35);
  EXPECT_EQ(get(a, as::DATA_INI), rt::Date::fromYmd(2014, 3, 1));
  EXPECT_EQ(get(a, as::KOD13), "5901234123457");
}

TEST_F(OldAs, AtTheEndEveryFieldReadsBlank) {
  ASSERT_TRUE(a.skip(1).ok());
  ASSERT_TRUE(a.eof());
  EXPECT_EQ(get(a, as::NAZWA), "");
  EXPECT_EQ(get(a, as::CENA), 0.0);
  EXPECT_TRUE(get(a, as::DATA_INI).empty());
}

TEST_F(OldAs, WritingAFieldTheTableLacksFailsAndChangesNoOther) {
  EXPECT_FALSE(put(a, as::NAZWA1, "MLEKO UHT").ok());
  EXPECT_FALSE(put(a, as::CENA2, 9.99).ok());
  EXPECT_FALSE(put(a, as::DATA, rt::Date::fromYmd(2014, 3, 17)).ok());
  ASSERT_TRUE(a.commit().ok());
  EXPECT_EQ(rt::trimRight(get(a, as::NAZWA)), "MLEKO");
  EXPECT_EQ(get(a, as::CENA), 2.35);
  EXPECT_EQ(get(a, as::DATA_INI), rt::Date::fromYmd(2014, 3, 1));
}

}  // namespace
}  // namespace store
