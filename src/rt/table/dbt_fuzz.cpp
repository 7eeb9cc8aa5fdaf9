// Feeds arbitrary bytes to the DBT reader as the memo file of a small
// table whose records point at blocks 0..9: reading every memo and
// rewriting some must give errors, never a crash or a hang.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "rt/table/dbf.h"

namespace {

void writeFile(const std::string& path, const void* data, size_t size) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return;
  std::fwrite(data, 1, size, fp);
  std::fclose(fp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static const std::string base = "/tmp/dbt_fuzz_" + std::to_string(::getpid());
  static bool made = false;
  rt::io::Fs& fs = rt::io::Fs::real();
  if (!made) {
    std::vector<rt::table::FieldDef> fields = {{"M", rt::Type::kMemo, 10, 0}};
    if (!rt::table::DbfFile::create(fs, base + ".dbf", fields).ok()) return 0;
    auto t = rt::table::DbfFile::open(fs, base + ".dbf", {rt::table::Share::kExclusive});
    if (!t.ok()) return 0;
    // Block numbers written straight into the records: 0 (empty) to 9.
    for (uint32_t b = 0; b < 10; ++b) {
      if (!(*t)->appendBlank().ok()) return 0;
      std::string field = rt::table::DbtFile::blockField(b);
      std::string image = " " + field;
      (*t)->setBuffer(image);
      if (!(*t)->flush().ok()) return 0;
    }
    made = true;
  }
  writeFile(base + ".dbt", data, size);
  auto t = rt::table::DbfFile::open(fs, base + ".dbf", {rt::table::Share::kShared});
  if (!t.ok()) return 0;
  rt::table::DbfFile& dbf = **t;
  for (uint32_t r = 1; r <= dbf.recCount(); ++r) {
    if (!dbf.read(r).ok()) break;
    auto v = dbf.get(0);
    // Writing back in place or at the end; the file grows at most by a few
    // blocks per run, and the table itself is never changed (no flush).
    if (r % 3 == 0 && dbf.lockRecord(r).ok()) {
      (void)dbf.put(0, rt::Value::memo(v.ok() ? v->text() + "+" : std::string(600, 'y')));
      dbf.loadPhantom();
    }
  }
  return 0;
}
