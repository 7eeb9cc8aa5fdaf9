// Feeds arbitrary bytes to the DBF reader as a table (with a small sound
// memo file beside it): opening, reading every record and field, moving
// through it and writing to it must give errors, never a crash or a hang.
// The repair gets the same bytes: a table it says it mended must open with
// the records it says it kept.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "rt/table/dbf.h"
#include "rt/table/dbf_repair.h"
#include "rt/table/workarea.h"

namespace {

void writeFile(const std::string& path, const void* data, size_t size) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return;
  std::fwrite(data, 1, size, fp);
  std::fclose(fp);
}

// Memo texts at blocks 1 and 2, the next free block 3.
std::string memoFile() {
  std::string m(3 * 512, '\0');
  m[0] = 3;
  m.replace(512, 7, "memo\x1a\x1a");
  m.replace(1024, 6, std::string(500, 'x') + "\x1a\x1a");
  m.resize(3 * 512);
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static const std::string base = "/tmp/dbf_fuzz_" + std::to_string(::getpid());
  static const std::string memo = memoFile();
  writeFile(base + ".dbf", data, size);
  writeFile(base + ".dbt", memo.data(), memo.size());

  {
    const std::string r = base + "_r.dbf";
    writeFile(r, data, size);
    writeFile(base + "_r.dbt", memo.data(), memo.size());
    auto rep = rt::table::repairDbf(rt::io::Fs::real(), r);
    if (rep.ok()) {
      auto t = rt::table::DbfFile::open(rt::io::Fs::real(), r, {rt::table::Share::kShared});
      if (!t.ok() || (*t)->recCount() != rep->records) __builtin_trap();
    }
    ::unlink((r + ".bak").c_str());
    ::unlink((r + ".partial").c_str());
  }

  {
    auto t =
        rt::table::DbfFile::open(rt::io::Fs::real(), base + ".dbf", {rt::table::Share::kShared});
    if (!t.ok()) return 0;
    rt::table::DbfFile& dbf = **t;
    for (uint32_t r = 1; r <= dbf.recCount() && r <= 5000; ++r) {
      if (!dbf.read(r).ok()) break;
      for (int f = 0; f < dbf.fieldCount(); ++f) (void)dbf.get(f);
      (void)dbf.deleted();
    }
  }
  // The same through a work area: navigation both ways, a change, an
  // append and a pack.
  rt::table::WorkArea wa;
  if (!wa.open(base + ".dbf", {}, rt::table::Share::kExclusive).ok()) return 0;
  wa.setShowDeleted(false);
  int steps = 0;
  if (wa.goTop().ok())
    while (!wa.eof() && steps++ < 5000 && wa.skip(1).ok()) {
    }
  if (wa.goBottom().ok())
    while (!wa.bof() && steps++ < 10000 && wa.skip(-1).ok()) {
    }
  // Deleted records shown: records are read only when a field is asked for.
  wa.setShowDeleted(true);
  if (wa.goTop().ok())
    while (!wa.eof() && steps++ < 15000 && wa.skip(1).ok())
      if (steps % 3 == 0 && wa.fieldCount() > 0) (void)wa.get(steps % wa.fieldCount());
  wa.setShowDeleted(false);
  if (wa.goTop().ok() && !wa.eof()) {
    for (int f = 0; f < wa.fieldCount(); ++f) {
      auto v = wa.get(f);
      if (v.ok()) (void)wa.put(f, *v);
    }
    (void)wa.deleteRecord();
  }
  if (wa.appendBlank().ok() && wa.fieldCount() > 0) (void)wa.put(0, rt::Value("x"));
  (void)wa.pack();
  (void)wa.close();
  return 0;
}
