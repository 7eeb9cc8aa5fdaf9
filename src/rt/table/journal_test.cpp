#include "rt/table/journal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "rt/core/xtext.h"
#include "rt/table/table_testing.h"
#include "rt/table/workarea.h"

namespace rt::table {
namespace {

using testing::Child;
using testing::TempDir;

// Remembers what the engine reports.
class Recorder : public WriteJournal {
 public:
  Status begin(const void*, const WriteIntent& w) override {
    open.push_back(w);
    return Status::Ok();
  }
  void end(const void*) override { ++ended; }
  void report(const std::string& file, const Status& what) override {
    reports.push_back(file + ": " + what.message());
  }
  std::vector<WriteIntent> open;
  int ended = 0;
  std::vector<std::string> reports;
};

std::string name(int i) {
  return "TOWAR " + std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i);
}

// 60 items in two orders, so a key that moves crosses pages and may split
// one: a name order and a code order.
struct Items {
  TempDir dir;
  std::string table = dir.file("tw.dbf");
  std::string by_name = dir.file("tw_n.ntx"), by_code = dir.file("tw_k.ntx");
  std::string journal = dir.file("zapis.txt");
  Items() {
    auto st = parseStructure("tw,NAZWA,C,30,0,KOD,C,6,0");
    EXPECT_TRUE(st.ok());
    EXPECT_OK(DbfFile::create(io::Fs::real(), table, st->fields));
    WorkArea wa;
    EXPECT_OK(wa.open(table, {}, Share::kExclusive));
    for (int i = 0; i < 60; ++i) {
      EXPECT_OK(wa.appendBlank());
      EXPECT_OK(wa.put("NAZWA", Value(name(i))));
      EXPECT_OK(wa.put("KOD", Value(std::to_string(100 + i))));
    }
    EXPECT_OK(wa.orderCreate(by_name, "NAZWA"));
    EXPECT_OK(wa.orderCreate(by_code, "KOD"));
  }
  Status open(WorkArea& wa, Share share = Share::kShared) {
    RT_TRY(wa.open(table, {}, share));
    RT_TRY(wa.orderAdd(by_name));
    return wa.orderAdd(by_code);
  }
};

enum class Change { kEdit, kAppend };

// The change of one record as a save does it: a lock, new fields, unlock.
Status change(WorkArea& wa, Change c) {
  if (c == Change::kAppend) {
    RT_TRY(wa.appendBlank());
  } else {
    RT_TRY(wa.goTo(7));
    RT_TRY(wa.lockRecord());
  }
  RT_TRY(wa.put("NAZWA", Value(std::string("ZZ NOWA NAZWA"))));
  RT_TRY(wa.put("KOD", Value(std::string("999"))));
  return wa.unlock();
}

// A process killed before its K-th write leaves an entry that names the
// record and its orders; the repair in place, the table shared, gives
// orders that hold every record once, the changed one by its keys as the
// table has them, also when the kill cut a page split in half.
TEST(WriteJournal, KillAtEveryWriteIsRepairedFromTheEntry) {
  for (Change c : {Change::kEdit, Change::kAppend}) {
    SCOPED_TRACE(c == Change::kEdit ? "edit" : "append");
    bool finished = false;
    for (int k = 1; !finished && k < 40; ++k) {
      SCOPED_TRACE("killed before write " + std::to_string(k));
      Items items;
      Child child([&](Child&) {
        io::FaultFs fs(io::Fs::real());
        WorkArea wa(fs);
        FileJournal journal(io::Fs::real(), items.journal, items.dir.path());
        wa.setJournal(&journal);
        if (!items.open(wa).ok()) return 2;
        int n = 0;
        fs.on_write = [&](const std::string&, int) {
          if (++n == k) ::raise(SIGKILL);
          return Status::Ok();
        };
        if (!change(wa, c).ok()) return 3;
        return 0;
      });
      int rc = child.wait();
      ASSERT_TRUE(rc == 0 || rc == 128 + SIGKILL) << rc;
      finished = rc == 0;
      auto entries = FileJournal::read(io::Fs::real(), items.journal, items.dir.path());
      ASSERT_OK(entries.status());
      if (finished) {
        EXPECT_TRUE(entries->empty());
        break;
      }
      WorkArea wa;
      ASSERT_OK(items.open(wa));
      for (const WriteIntent& w : *entries) {
        EXPECT_EQ(w.table, items.table);
        ASSERT_EQ(w.orders.size(), 2u);
        EXPECT_EQ(w.append, c == Change::kAppend);
        // A record the kill kept from the file has no lock to take; its
        // keys, if any, go all the same.
        if (w.recno >= 1 && w.recno <= wa.lastRec()) {
          ASSERT_OK(wa.lockRecord(w.recno));
        }
        Status s = wa.repairKeys(w.recno);
        if (s.ok()) s = wa.checkOrders();
        if (!s.ok()) {
          ADD_FAILURE() << s.message();
          ASSERT_OK(wa.close());
          ASSERT_OK(items.open(wa, Share::kExclusive));
          ASSERT_OK(wa.reindex());
        }
        ASSERT_OK(wa.unlock());
      }
      ASSERT_OK(wa.checkOrders());
      uint32_t last = wa.lastRec();
      EXPECT_EQ(last, c == Change::kAppend && k > 1 ? 61u : 60u);
    }
    EXPECT_TRUE(finished);
  }
}

// Damage the engine worked around is told: the old key of a record that
// its order lost, and a page that fails its checks while the order is read.
TEST(WriteJournal, DamageMetIsReported) {
  Items items;
  Recorder rec;
  {
    WorkArea wa;
    ASSERT_OK(items.open(wa));
    wa.setJournal(&rec);
    NtxFile* code = wa.orderFile(2);
    ASSERT_OK(code->beginUpdate());
    ASSERT_OK(code->remove("107   ", 8));
    ASSERT_OK(code->endUpdate());
    ASSERT_OK(wa.goTo(8));
    ASSERT_OK(wa.lockRecord());
    ASSERT_OK(wa.put("KOD", Value(std::string("555"))));
    ASSERT_OK(wa.unlock());
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_NE(rec.reports[0].find("tw_k.ntx"), std::string::npos) << rec.reports[0];
    EXPECT_EQ(rec.ended, 1);
    ASSERT_OK(wa.checkOrders());
  }
  {
    // A leaf page of the name order overwritten with garbage.
    std::string bytes = testing::slurp(items.by_name);
    ASSERT_GT(bytes.size(), 3u * 1024);
    for (size_t i = 1024; i < 2048; ++i) bytes[i] = static_cast<char>(0xEE);
    testing::spit(items.by_name, bytes);
    rec.reports.clear();
    WorkArea wa;
    ASSERT_OK(items.open(wa));
    wa.setJournal(&rec);
    Status s = wa.goTop();
    while (s.ok() && !wa.eof()) s = wa.skip();
    EXPECT_EQ(s.code(), Code::kCorrupt);
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_NE(rec.reports[0].find("tw_n.ntx"), std::string::npos) << rec.reports[0];
  }
}

}  // namespace
}  // namespace rt::table
