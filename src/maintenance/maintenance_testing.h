// A data tree for the backup tests: a session on a temporary directory
// with a headless terminal and a fixed clock (5 March 2014, 12:00), real
// tables in the working directory and in the period "14\03", hashes of
// every file, and `unzip -t` as the independent judge of an archive.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "rt/table/dbf.h"
#include "rt/table/table_testing.h"
#include "rt/table/workarea.h"
#include "shell/base/shell_testing.h"

namespace maintenance::testing {

namespace fs = std::filesystem;

struct Tree : shell::testing::TempSession {
  // A table of `records` records (NAZWA C 20, ILOSC N 12 3) at `name`
  // ("14/03/as.dbf").
  void table(const std::string& name, int records, const std::string& tag = "T") {
    const fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(rt::table::DbfFile::create(
                    rt::io::Fs::real(), p.string(),
                    {{"NAZWA", rt::Type::kChar, 20, 0}, {"ILOSC", rt::Type::kNum, 12, 3}})
                    .ok());
    rt::table::WorkArea a;
    ASSERT_TRUE(a.open(p.string(), "", rt::table::Share::kExclusive).ok());
    for (int i = 0; i < records; ++i) {
      ASSERT_TRUE(a.appendBlank().ok());
      ASSERT_TRUE(a.put("NAZWA", rt::Value(tag + std::to_string(i))).ok());
      ASSERT_TRUE(a.put("ILOSC", rt::Value(i * 1.5)).ok());
      ASSERT_TRUE(a.commit().ok());
    }
    ASSERT_TRUE(a.close().ok());
  }
  // The usual tree: the company table and a few others in the working
  // directory, the period 14\03 with a memo file beside one table.
  void standard() {
    table("firma.dbf", 1, "F");
    table("prawa.dbf", 3, "P");
    table("14/03/as.dbf", 50, "A");
    table("14/03/dow.dbf", 200, "D");
    table("14/03/uwagi.dbf", 2, "U");
    write("14/03/uwagi.dbt", std::string(1024, 'm'));
    write("14/03/as.ntx", "index");
  }
  std::string slurp(const std::string& name) const {
    return rt::table::testing::slurp((dir / name).string());
  }
  // Every regular file under `sub` with its bytes' hash; indexes, which
  // are built again rather than archived, left out.
  std::map<std::string, size_t> hashes(const std::string& sub) const {
    std::map<std::string, size_t> out;
    for (const auto& e : fs::recursive_directory_iterator(dir / sub))
      if (e.is_regular_file() && e.path().extension() != ".ntx")
        out[fs::relative(e.path(), dir).string()] =
            std::hash<std::string>{}(rt::table::testing::slurp(e.path().string()));
    return out;
  }
};

// `unzip -t` on an archive: true when every member tests good.
inline bool unzipTests(const fs::path& zip) {
  return std::system(("unzip -tqq '" + zip.string() + "' >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace maintenance::testing
