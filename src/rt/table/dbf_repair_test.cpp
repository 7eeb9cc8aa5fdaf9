/*
 * Damages copies of a small sound table and checks what repairDbf makes of them: the records kept,
 * the exact bytes of the new table, and the files left beside it. makeTable writes the table
 * through the engine, and the tests cut and patch it at offsets computed from kHl and kRl, so
 * those two must match its fields. A fresh directory per case keeps backup names unnumbered. The
 * engine's handles have to be closed before a repair, except where a locked table is the case
 * under test.
 */
#include "rt/table/dbf_repair.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "rt/table/dbf.h"
#include "rt/table/table_testing.h"

namespace rt::table {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempDir;

// Fields of 12 + 9 + 8 + 1 bytes: a 162-byte header (end mark at 160, then
// the 0x00) and 31-byte records.
constexpr size_t kHl = 32 * 4 + 34, kRl = 1 + 12 + 9 + 8 + 1;

// Six records, the fourth deleted, as the engine writes them.
void makeTable(const std::string& path) {
  auto st = parseStructure("d,NAZWA,C,12,0,ILOSC,N,9,2,DATA,D,8,0,OK,L,1,0");
  ASSERT_TRUE(st.ok());
  ASSERT_OK(DbfFile::create(io::Fs::real(), path, st->fields));
  auto t = DbfFile::open(io::Fs::real(), path, {Share::kExclusive});
  ASSERT_TRUE(t.ok()) << t.status().message();
  for (int i = 1; i <= 6; ++i) {
    ASSERT_OK((*t)->appendBlank());
    // Given as code page bytes, one per letter, since a literal in UTF-8 would take two.
    ASSERT_OK((*t)->put(0, Value("\xA5\x86\x88 " + std::to_string(i))));  // ąćł
    ASSERT_OK((*t)->put(1, Value(-12.5 * i)));
    ASSERT_OK((*t)->put(2, Value(Date::fromYmd(2024, 1, i))));
    ASSERT_OK((*t)->put(3, Value(i % 2 == 0)));
    (*t)->setDeleted(i == 4);
    ASSERT_OK((*t)->flush());
  }
  // Closed before the caller reads the file's bytes, so that nothing is still held back in the
  // engine.
  ASSERT_OK((*t)->close());
}

// `good` with `damage` done to it, as d.dbf in `dir`.
std::string damagedCopy(const TempDir& dir, const std::string& good,
                        const std::function<void(std::string&)>& damage) {
  const std::string path = dir.file("d.dbf");
  std::string damaged = good;
  damage(damaged);
  spit(path, damaged);
  return path;
}

// Every record as the engine reads it: deletion flag and field bytes.
std::vector<std::string> records(const std::string& path) {
  std::vector<std::string> out;
  auto t = DbfFile::open(io::Fs::real(), path, {Share::kShared, true});
  EXPECT_TRUE(t.ok()) << t.status().message();
  if (!t.ok()) return out;
  for (uint32_t r = 1; r <= (*t)->recCount(); ++r) {
    EXPECT_OK((*t)->read(r));
    out.emplace_back((*t)->buffer());
  }
  return out;
}

// memcpy takes offsets of any alignment; it stores in the machine's byte order, which has to be
// the file's little-endian one.
void put16(std::string& b, size_t off, uint16_t v) { std::memcpy(&b[off], &v, 2); }
void put32(std::string& b, size_t off, uint32_t v) { std::memcpy(&b[off], &v, 4); }

TEST(DbfRepair, EachKindOfDamageIsMendedAndEveryWholeRecordKept) {
  TempDir dir;
  const std::string good_path = dir.file("good.dbf");
  makeTable(good_path);
  const std::string good = slurp(good_path);
  // 162 + 6 * 31 + 1 = 349 bytes. If the engine's layout changed, this stops the test before the
  // offsets below hit the wrong bytes.
  ASSERT_EQ(good.size(), kHl + 6 * kRl + 1);
  const std::vector<std::string> before = records(good_path);
  ASSERT_EQ(before.size(), 6u);

  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* open_says;  // the engine's reason before the repair; null: it opens
    size_t kept;            // whole records
    size_t partial;         // bytes moved aside
  };
  // A count that is too small, or a cut record the count already leaves out, does not keep the
  // engine from opening the table; the repair must notice them all the same. A length of 161
  // points at the 0x00 after the end mark, one byte before the first record.
  const std::vector<Case> cases = {
      {"count too large", [](std::string& b) { put32(b, 4, 9); },
       "record count 9 in the header is more than the file holds (6 whole records)", 6, 0},
      {"count too small", [](std::string& b) { put32(b, 4, 4); }, nullptr, 6, 0},
      {"last record cut short", [](std::string& b) { b.resize(kHl + 5 * kRl + 17); },
       "last record cut short (17 of 31 bytes)", 5, 17},
      {"last record cut short, count already without it",
       [](std::string& b) {
         // With 5 in the header the count agrees with the whole records, so the 10 leftover bytes
         // are the sole fault.
         put32(b, 4, 5);
         b.resize(kHl + 5 * kRl + 10);
       },
       nullptr, 5, 10},
      {"header length into the first record", [](std::string& b) { put16(b, 8, kHl + 3); },
       "header length 165 does not match the field descriptors, which end at byte 160", 6, 0},
      {"header length inside the descriptors", [](std::string& b) { put16(b, 8, 100); },
       "header length 100 does not match the field descriptors", 6, 0},
      {"header length without the 0x00 after the end mark",
       [](std::string& b) { put16(b, 8, kHl - 1); }, "header length 161 does not match", 6, 0},
      {"header length past the end of the file", [](std::string& b) { put16(b, 8, 60000); },
       "header length 60000 does not match", 6, 0},
      {"all at once",
       [](std::string& b) {
         // Count, header length (162 + 40 = 202) and last record are all wrong; the header length
         // is the one the engine is expected to name, while the repair must sort out all three.
         put32(b, 4, 9);
         put16(b, 8, kHl + 40);
         b.resize(kHl + 5 * kRl + 17);
       },
       "header length 202", 5, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir here;
    const std::string path = damagedCopy(here, good, c.damage);
    const std::string damaged = slurp(path);

    auto t = DbfFile::open(io::Fs::real(), path, {Share::kShared, true});
    if (c.open_says) {
      ASSERT_FALSE(t.ok());
      EXPECT_EQ(t.status().code(), Code::kCorrupt);
      EXPECT_NE(t.status().message().find(path + ": "), std::string::npos) << t.status().message();
      EXPECT_NE(t.status().message().find(c.open_says), std::string::npos) << t.status().message();
    } else {
      EXPECT_TRUE(t.ok()) << t.status().message();
    }
    // Replacing the result destroys the open table and so releases it; the repair would otherwise
    // answer kLocked.
    t = Status::Invalid("closed");

    auto rep = repairDbf(io::Fs::real(), path);
    ASSERT_TRUE(rep.ok()) << rep.status().message();
    EXPECT_FALSE(rep->faults.empty());
    EXPECT_EQ(rep->records, c.kept);
    EXPECT_EQ(records(path), std::vector<std::string>(before.begin(), before.begin() + c.kept));
    // The header as the engine wrote it, with the count of what is left.
    std::string want = good.substr(0, kHl + c.kept * kRl) + "\x1A";
    // Same header as before but for the count. The repaired file must match byte for byte, so a
    // stray change elsewhere in the header, or a missing end mark, shows up.
    put32(want, 4, static_cast<uint32_t>(c.kept));
    EXPECT_TRUE(slurp(path) == want) << "repaired file differs from a sound one";

    EXPECT_EQ(rep->backup, path + ".bak");
    EXPECT_TRUE(slurp(rep->backup) == damaged) << "the backup is not the original";
    if (c.partial) {
      EXPECT_EQ(rep->partial, path + ".partial");
      // Starts right after the last whole record, here at 162 + 5 * 31 = 317, and runs to the end
      // of the damaged file.
      EXPECT_EQ(slurp(rep->partial), damaged.substr(kHl + c.kept * kRl));
      EXPECT_EQ(slurp(rep->partial).size(), c.partial);
    } else {
      EXPECT_EQ(rep->partial, "");
      EXPECT_FALSE(io::Fs::real().exists(path + ".partial"));
    }
    EXPECT_FALSE(io::Fs::real().exists(path + ".tmp"));
    EXPECT_FALSE(io::Fs::real().exists(path + ".bak.tmp"));

    // A second run finds nothing and touches nothing.
    auto again = repairDbf(io::Fs::real(), path);
    ASSERT_TRUE(again.ok()) << again.status().message();
    EXPECT_TRUE(again->faults.empty());
    EXPECT_EQ(again->records, c.kept);
    EXPECT_EQ(again->backup, "");
    EXPECT_FALSE(io::Fs::real().exists(path + ".bak.1"));
    EXPECT_TRUE(slurp(path) == want);
  }
}

// Damage it cannot mend, or a table in use, changes nothing and leaves no
// file behind.
TEST(DbfRepair, RefusesWhatItCannotMendAndTablesInUse) {
  TempDir dir;
  const std::string good_path = dir.file("good.dbf");
  makeTable(good_path);
  const std::string good = slurp(good_path);
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    bool hold_open;  // another program has the table open
    Code code;
    const char* says;
  };
  // Descriptors are 32 bytes and start at 32, so 64 + 11 is the type byte of the second field and
  // 32 the first letter of the first name. The table that is held open gets a count that is too
  // small, a fault that still lets the engine open it.
  const std::vector<Case> cases = {
      {"field of no type", [](std::string& b) { b[64 + 11] = '#'; }, false, Code::kCorrupt,
       "field ILOSC has no valid type; the header cannot be rebuilt"},
      {"field without a name", [](std::string& b) { b[32] = 0; }, false, Code::kCorrupt,
       "field 1 has no name"},
      {"record length disagrees", [](std::string& b) { put16(b, 10, 40); }, false, Code::kCorrupt,
       "record length 40 disagrees with the fields (31)"},
      {"header length and no record after the descriptors",
       [](std::string& b) {
         // The wrong length makes the repair look after the descriptors, where 'X' is neither a
         // blank nor '*' and so no deletion flag.
         put16(b, 8, 100);
         b[kHl] = 'X';
       },
       false, Code::kCorrupt, "no record begins after the descriptors"},
      {"not a table", [](std::string& b) { b[0] = 0x55; }, false, Code::kCorrupt,
       "not a table this repair knows (version 0x55)"},
      {"open in another program", [](std::string& b) { put32(b, 4, 4); }, true, Code::kLocked,
       "is open in another program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir here;
    const std::string path = damagedCopy(here, good, c.damage);
    const std::string damaged = slurp(path);
    // Declared outside the `if` so that the handle, and its hold on the table, lasts through the
    // repair. The starting error stands for no handle.
    Result<std::unique_ptr<DbfFile>> other = Status::Invalid("none");
    if (c.hold_open) {
      other = DbfFile::open(io::Fs::real(), path, {Share::kShared, true});
      ASSERT_TRUE(other.ok()) << other.status().message();
    }
    auto rep = repairDbf(io::Fs::real(), path);
    ASSERT_FALSE(rep.ok());
    EXPECT_EQ(rep.status().code(), c.code);
    EXPECT_NE(rep.status().message().find(path), std::string::npos) << rep.status().message();
    EXPECT_NE(rep.status().message().find(c.says), std::string::npos) << rep.status().message();
    EXPECT_TRUE(slurp(path) == damaged);
    auto left = io::Fs::real().list(here.path());
    ASSERT_TRUE(left.ok());
    // The one entry is d.dbf itself: these refusals come before a backup or temporary file is
    // made.
    EXPECT_EQ(left->size(), 1u) << "files left beside the table";
  }

  // A sound header is no success while the table still does not open.
  auto st = parseStructure("m,UWAGI,M,10,0");
  ASSERT_TRUE(st.ok());
  const std::string memo_table = dir.file("m.dbf");
  ASSERT_OK(DbfFile::create(io::Fs::real(), memo_table, st->fields));
  ASSERT_OK(io::Fs::real().remove(dir.file("m.dbt")));
  auto rep = repairDbf(io::Fs::real(), memo_table);
  ASSERT_FALSE(rep.ok());
  // The engine's own code is passed on, here for the missing memo file, instead of kCorrupt.
  EXPECT_EQ(rep.status().code(), Code::kNotFound);
  EXPECT_NE(rep.status().message().find("nothing this repair mends, yet the table does not open"),
            std::string::npos)
      << rep.status().message();
  EXPECT_FALSE(io::Fs::real().exists(memo_table + ".bak"));
}

// A write that fails at any point (full disk) leaves the table as it was
// and no temporary file; what was already written beside it is whole.
TEST(DbfRepair, FailedWriteLeavesTheTableAsItWas) {
  TempDir dir;
  const std::string good_path = dir.file("good.dbf");
  makeTable(good_path);
  std::string damaged = slurp(good_path);
  // Both a wrong count and a cut record, so that a repair has to write the backup, the partial
  // file and the table.
  put32(damaged, 4, 9);
  damaged.resize(kHl + 5 * kRl + 17);
  int fail_at = 1;
  // Turn n makes write n fail; the loop ends with the first repair that gets through all its
  // writes.
  for (;; ++fail_at) {
    SCOPED_TRACE(fail_at);
    ASSERT_LT(fail_at, 30) << "the repair never succeeded";
    TempDir here;
    const std::string path = here.file("d.dbf");
    spit(path, damaged);
    io::FaultFs faulty(io::Fs::real());
    faulty.on_write = [&](const std::string&, int n) {
      return n == fail_at ? Status::Io("disk full") : Status::Ok();
    };
    auto rep = repairDbf(faulty, path);
    if (rep.ok()) break;
    EXPECT_EQ(rep.status().code(), Code::kIo) << rep.status().message();
    EXPECT_TRUE(slurp(path) == damaged);
    auto left = io::Fs::real().list(here.path());
    ASSERT_TRUE(left.ok());
    for (const io::DirEntry& e : *left) {
      EXPECT_EQ(e.name.find(".tmp"), std::string::npos) << e.name;
      if (e.name == "d.dbf.bak") {
        EXPECT_TRUE(slurp(here.file(e.name)) == damaged);
      }
      if (e.name == "d.dbf.partial") {
        EXPECT_EQ(slurp(here.file(e.name)), damaged.substr(kHl + 5 * kRl));
      }
    }
  }
  // The backup, the cut record, and the new table's header, records and end mark take at least
  // five writes, so success can come at 6 at the earliest.
  EXPECT_GT(fail_at, 5) << "fewer writes than the backup, the cut record and the table need";
}

// A later repair keeps the files of an earlier one.
TEST(DbfRepair, EarlierBackupsAreNotOverwritten) {
  TempDir dir;
  const std::string path = dir.file("d.dbf");
  makeTable(path);
  const std::string good = slurp(path);
  std::string first = good;
  first.resize(kHl + 5 * kRl + 3);
  spit(path, first);
  auto rep = repairDbf(io::Fs::real(), path);
  ASSERT_TRUE(rep.ok()) << rep.status().message();
  std::string second = slurp(path);
  second.back() = 'x';  // the end mark replaced by one byte of a record cut short
  spit(path, second);
  // One leftover byte that is not 0x1A counts as a cut record, so this run needs both file names
  // again and finds them taken.
  rep = repairDbf(io::Fs::real(), path);
  ASSERT_TRUE(rep.ok()) << rep.status().message();
  EXPECT_EQ(rep->backup, path + ".bak.1");
  EXPECT_EQ(rep->partial, path + ".partial.1");
  EXPECT_TRUE(slurp(path + ".bak") == first);
  EXPECT_TRUE(slurp(path + ".bak.1") == second);
  EXPECT_EQ(slurp(path + ".partial"), first.substr(kHl + 5 * kRl));
  EXPECT_EQ(slurp(path + ".partial.1"), "x");
  EXPECT_EQ(rep->records, 5u);
}

}  // namespace
}  // namespace rt::table
