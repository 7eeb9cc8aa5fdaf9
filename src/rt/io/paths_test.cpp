/*
 * Checks the mapping of names to paths against a temporary data root, first empty and then holding
 * an upper-case file, and checks the date arithmetic of FixedClock.
 */
#include "rt/io/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "rt/io/clock.h"

namespace rt::io {
namespace {

TEST(IoPaths, SystemNamesOnTheDataRoot) {
  char tmpl[] = "/tmp/sklad_paths_XXXXXX";
  std::string root = mkdtemp(tmpl);
  Paths p(root);
  p.mapDrive('c', "/srv/c");
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"14\\03\\AS.DBF", root + "/14/03/as.dbf"},
      {" rob\\wydruk01.prn ", root + "/rob/wydruk01.prn"},
      {"C:\\VAT_ROB\\PROGRAM", "/srv/c/vat_rob/program"},
      {"d:\\pen.txt", root + "/drive_d/pen.txt"},
      {"\\firma.dbf", root + "/firma.dbf"},
  };
  // The root is still empty, so names below it come back in plain lower case.
  for (const auto& c : cases) EXPECT_EQ(p.map(c.name), c.path) << c.name;

  // A tree copied from another system keeps its upper-case names.
  ASSERT_EQ(std::system(("mkdir -p " + root + "/14/03 && touch " + root + "/14/03/DOWOD.DBF").c_str()), 0);
  // Directories 14 and 03 match directly; the last component is found by the case-blind search.
  EXPECT_EQ(p.map("14\\03\\dowod.dbf"), root + "/14/03/DOWOD.DBF");
  EXPECT_TRUE(p.exists("14\\03\\Dowod.Dbf"));
  EXPECT_EQ(p.lower("14\\03\\DOWOD.DBF"), root + "/14/03/dowod.dbf");
  std::system(("rm -rf " + root).c_str());
}

TEST(IoClock, FixedClockGivesDateAndTime) {
  FixedClock c(FixedClock::at(2026, 12, 15, 9, 5, 7));
  EXPECT_EQ(c.today(), Date::fromYmd(2026, 12, 15));
  EXPECT_EQ(c.time(), "09:05:07");
  // 86400 seconds are one day, from the 15th to the 16th.
  c.advance(86400);
  EXPECT_EQ(c.today().dtoc(), "16.12.2026");
}

}  // namespace
}  // namespace rt::io
