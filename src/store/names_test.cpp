// The catalogue's names are checked while compiling; these hold the
// reading of the catalogue itself (areas, fields, fields taken with "like").
#include "store/names.h"

#include <gtest/gtest.h>

#include "store/catalogue.h"

namespace store {
namespace {

static_assert(areaOf("firma") == 1 && areaOf("fa_N") == 7 && areaOf("fa_n") == 7);
static_assert(field("slow_old", "NRD") == "NRD", "a field taken over with like");
static_assert(field("fv_zal\\dowod", "DATA_FA") == "DATA_FA");

// Every table's area agrees with what the program reads from the same
// text at run time.
TEST(CatalogueNames, AreasAgreeWithTheCatalogue) {
  for (const char* t : {"firma", "as", "zo", "dd", "dow", "dowod", "fa_n", "slow", "prawa"}) {
    const TableEntry* e = findTable(t);
    ASSERT_NE(e, nullptr) << t;
    EXPECT_EQ(e->area, names_detail::toInt(names_detail::tableLine(t).w[5])) << t;
  }
}

}  // namespace
}  // namespace store
