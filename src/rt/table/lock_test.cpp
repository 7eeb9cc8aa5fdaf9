// Locks and visibility between real processes: a forked child works on the
// same files through its own opens and answers the parent through a pipe.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "rt/core/xtext.h"
#include "rt/table/table_testing.h"
#include "rt/table/workarea.h"

namespace rt::table {
namespace {

using testing::Child;
using testing::TempDir;

// One byte for a Status: 'K' ok, 'L' locked, 'E' anything else.
char code(const Status& s) { return s.ok() ? 'K' : s.code() == Code::kLocked ? 'L' : 'E'; }

std::string makeTable(const TempDir& dir, int records) {
  auto st = parseStructure("t,KOD,C,4,0,ILE,N,8,0");
  std::string path = dir.file("t.dbf");
  EXPECT_TRUE(DbfFile::create(io::Fs::real(), path, st->fields).ok());
  WorkArea wa;
  EXPECT_TRUE(wa.open(path, {}, Share::kExclusive).ok());
  for (int i = 1; i <= records; ++i) {
    EXPECT_TRUE(wa.appendBlank().ok());
    EXPECT_TRUE(wa.put("KOD", Value(std::string(1, static_cast<char>('a' + i - 1)))).ok());
    EXPECT_TRUE(wa.put("ILE", Value(i)).ok());
  }
  EXPECT_TRUE(wa.close().ok());
  return path;
}

TEST(LockProcesses, RecordLockAgainstRecordLock) {
  TempDir dir;
  std::string path = makeTable(dir, 4);
  Child child([&](Child& c) {
    WorkArea wa;
    if (!wa.open(path).ok() || !wa.lockRecord(2).ok()) return 1;
    c.send('R');
    c.receive();
    c.send(code(wa.lockRecord(3)));  // held by the parent
    c.receive();
    // Locking another record gives up record 2.
    c.send(code(wa.lockRecord(1)));
    c.receive();
    return 0;
  });
  ASSERT_EQ(child.receive(), 'R');
  WorkArea wa;
  ASSERT_OK(wa.open(path));
  ASSERT_EQ(wa.lockRecord(2).code(), Code::kLocked);
  ASSERT_OK(wa.lockRecord(3));
  child.send('.');
  EXPECT_EQ(child.receive(), 'L');
  child.send('.');
  EXPECT_EQ(child.receive(), 'K');
  ASSERT_OK(wa.lockRecord(2));  // and record 3 is given up here in turn
  EXPECT_EQ(wa.table()->lockedRecords(), std::vector<uint32_t>{2});
  EXPECT_EQ(wa.lockRecord(1).code(), Code::kLocked);
  child.send('.');
  EXPECT_EQ(child.wait(), 0);
  ASSERT_OK(wa.lockRecord(1)) << "the child's locks went with it";
}

TEST(LockProcesses, TableLockAgainstAppendAndRecordLocks) {
  TempDir dir;
  std::string path = makeTable(dir, 2);
  Child child([&](Child& c) {
    WorkArea wa;
    if (!wa.open(path).ok() || !wa.lockFile().ok()) return 1;
    c.send('F');
    c.receive();
    if (!wa.unlock().ok()) return 2;
    c.send('U');
    c.receive();
    // The parent holds record 1: the table lock cannot be had, an append can.
    c.send(code(wa.lockFile()));
    c.send(code(wa.appendBlank()));
    c.receive();
    return 0;
  });
  ASSERT_EQ(child.receive(), 'F');
  WorkArea wa;
  ASSERT_OK(wa.open(path));
  EXPECT_EQ(wa.appendBlank().code(), Code::kLocked);
  EXPECT_EQ(wa.lockRecord(1).code(), Code::kLocked);
  EXPECT_EQ(wa.lockFile().code(), Code::kLocked);
  EXPECT_EQ(wa.lastRec(), 2u) << "a refused append adds nothing";
  child.send('.');
  ASSERT_EQ(child.receive(), 'U');
  ASSERT_OK(wa.lockRecord(1));
  child.send('.');
  EXPECT_EQ(child.receive(), 'L');
  EXPECT_EQ(child.receive(), 'K');
  EXPECT_EQ(wa.lastRec(), 3u);
  ASSERT_OK(wa.appendBlank());
  EXPECT_EQ(wa.recno(), 4u);
  child.send('.');
  EXPECT_EQ(child.wait(), 0);
}

TEST(LockProcesses, ExclusiveOpenAgainstAnyOther) {
  TempDir dir;
  std::string path = makeTable(dir, 1);
  struct Case {
    Share first, second;
    Code code;
  };
  const Case cases[] = {
      {Share::kShared, Share::kShared, Code::kOk},
      {Share::kShared, Share::kExclusive, Code::kLocked},
      {Share::kExclusive, Share::kShared, Code::kLocked},
      {Share::kExclusive, Share::kExclusive, Code::kLocked},
  };
  for (const Case& c : cases) {
    Child child([&](Child& ch) {
      WorkArea wa;
      if (!wa.open(path, {}, c.first).ok()) return 1;
      ch.send('O');
      ch.receive();
      return 0;
    });
    ASSERT_EQ(child.receive(), 'O');
    WorkArea wa;
    EXPECT_EQ(wa.open(path, {}, c.second).code(), c.code)
        << (c.first == Share::kShared ? "shared" : "exclusive") << " then "
        << (c.second == Share::kShared ? "shared" : "exclusive");
    child.send('.');
    EXPECT_EQ(child.wait(), 0);
    ASSERT_OK(wa.open(path, {}, Share::kExclusive)) << "free once the other has gone";
  }
}

// Two work areas on one table in one process are two stations to each
// other, and closing one keeps the other's locks.
TEST(LockProcesses, ClosingOneAreaKeepsTheLocksOfAnother) {
  TempDir dir;
  std::string path = makeTable(dir, 3);
  WorkArea a, b;
  ASSERT_OK(a.open(path, "A"));
  ASSERT_OK(b.open(path, "B"));
  ASSERT_OK(a.lockRecord(1));
  EXPECT_EQ(b.lockRecord(1).code(), Code::kLocked);
  ASSERT_OK(b.lockRecord(2));
  ASSERT_OK(b.close());
  Child child([&](Child& c) {
    WorkArea wa;
    if (!wa.open(path).ok()) return 1;
    c.send(code(wa.lockRecord(1)));
    c.send(code(wa.lockRecord(2)));
    return 0;
  });
  EXPECT_EQ(child.receive(), 'L') << "record 1 still locked by the open area";
  EXPECT_EQ(child.receive(), 'K') << "record 2 released with its area";
  EXPECT_EQ(child.wait(), 0);
}

// What one process appends and changes, the other sees once it takes its
// locks or moves: the record after a record lock, the count after an
// append, the index after its change counter moved.
TEST(LockProcesses, ChangesOfAnotherProcessAreSeen) {
  TempDir dir;
  std::string path = makeTable(dir, 3);
  {
    WorkArea wa;
    ASSERT_OK(wa.open(path, {}, Share::kExclusive));
    ASSERT_OK(wa.orderCreate(dir.file("t_kod"), "KOD"));
  }
  WorkArea wa;
  ASSERT_OK(wa.open(path));
  ASSERT_OK(wa.orderAdd(dir.file("t_kod")));
  ASSERT_OK(wa.goTo(1));
  EXPECT_EQ(wa.get("KOD")->text(), "a   ");
  ASSERT_OK(wa.seek(Value("c")));  // pages of the order are cached now
  Child child([&](Child& c) {
    WorkArea w;
    if (!w.open(path).ok() || !w.orderAdd(dir.file("t_kod")).ok()) return 1;
    if (!w.appendBlank().ok() || !w.put("KOD", Value("zz")).ok() || !w.unlock().ok()) return 2;
    if (!w.goTo(1).ok() || !w.lockRecord().ok() || !w.put("KOD", Value("m")).ok()) return 3;
    if (!w.unlock().ok()) return 4;
    c.send('D');
    return 0;
  });
  ASSERT_EQ(child.receive(), 'D');
  EXPECT_EQ(child.wait(), 0);
  ASSERT_OK(wa.goTo(1));
  ASSERT_OK(wa.lockRecord());
  EXPECT_EQ(wa.get("KOD")->text(), "m   ") << "re-read under the lock";
  ASSERT_OK(wa.unlock());
  EXPECT_EQ(wa.lastRec(), 4u);
  ASSERT_OK(wa.seek(Value("m")));
  EXPECT_TRUE(wa.found());
  EXPECT_EQ(wa.recno(), 1u);
  ASSERT_OK(wa.seek(Value("a")));
  EXPECT_FALSE(wa.found());
  ASSERT_OK(wa.goBottom());
  EXPECT_EQ(wa.recno(), 4u);
  EXPECT_EQ(wa.get("KOD")->text(), "zz  ");
  ASSERT_OK(wa.checkOrders());
}

// A record appended by another station between the reads of an open: the
// count the open trusts is the one read before the file's size, never one
// the size it took does not hold yet.
TEST(SharedOpen, ARecordAppendedWhileATableOpensIsNotCountedAhead) {
  TempDir dir;
  std::string path = makeTable(dir, 1);
  io::FaultFs fs(io::Fs::real());
  bool appended = false;
  fs.on_read = [&](const std::string&, int no) {
    // The header is read twice; the other station appends between them.
    if (no != 2 || appended) return;
    appended = true;
    WorkArea other;
    EXPECT_TRUE(other.open(path).ok());
    EXPECT_TRUE(other.appendBlank().ok());
    EXPECT_TRUE(other.put("ILE", Value(2)).ok());
    EXPECT_TRUE(other.close().ok());
  };
  WorkArea wa(fs);
  const Status st = wa.open(path);
  ASSERT_TRUE(appended);
  ASSERT_TRUE(st.ok()) << st.message();
  EXPECT_EQ(wa.lastRec(), 2u) << "the record is seen once the count is read again";
}

// A process killed at any moment while appending with three orders open
// leaves files that open; the check tells whether the orders need a
// rebuild, and a rebuild makes them whole.
TEST(LockProcesses, KilledAppenderLeavesFilesThatOpenAndRebuild) {
  const char* keys[] = {"KOD", "STR(ILE,8)", "KOD+STR(RECNO(),6)"};
  std::random_device rd;
  std::mt19937 rng(rd());
  for (int round = 0; round < 3; ++round) {
    TempDir dir;
    std::string path = makeTable(dir, 0);
    {
      WorkArea wa;
      ASSERT_OK(wa.open(path, {}, Share::kExclusive));
      for (int k = 0; k < 3; ++k)
        ASSERT_OK(wa.orderCreate(dir.file("o" + std::to_string(k)), keys[k]));
    }
    Child child([&](Child& c) {
      WorkArea wa;
      if (!wa.open(path).ok()) return 1;
      for (int k = 0; k < 3; ++k)
        if (!wa.orderAdd(dir.file("o" + std::to_string(k))).ok()) return 2;
      c.send('G');
      for (long i = 0;; ++i) {
        if (!wa.appendBlank().ok()) return 3;
        if (!wa.put("KOD", Value(std::to_string(i % 9973))).ok()) return 4;
        if (!wa.put("ILE", Value(static_cast<double>(i * 7919 % 100003))).ok()) return 5;
        if (!wa.unlock().ok()) return 6;
      }
    });
    ASSERT_EQ(child.receive(), 'G');
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 300));
    child.kill(SIGKILL);
    ASSERT_EQ(child.wait(), 128 + SIGKILL);
    WorkArea wa;
    ASSERT_OK(wa.open(path, {}, Share::kExclusive));
    EXPECT_GT(wa.lastRec(), 0u);
    for (uint32_t r = 1; r <= wa.lastRec(); ++r) {
      ASSERT_OK(wa.goTo(r));
      ASSERT_TRUE(wa.get("ILE").ok());
    }
    bool attached = true;
    for (int k = 0; k < 3 && attached; ++k)
      attached = wa.orderAdd(dir.file("o" + std::to_string(k))).ok();
    Status check = attached ? wa.checkOrders() : Status::Corrupt("an order did not open");
    if (!check.ok()) {
      EXPECT_EQ(check.code(), Code::kCorrupt) << check.message();
      ASSERT_OK(wa.orderListClear());
      for (int k = 0; k < 3; ++k)
        ASSERT_OK(wa.orderCreate(dir.file("o" + std::to_string(k)), keys[k]));
    }
    ASSERT_OK(wa.checkOrders());
    ASSERT_OK(wa.setOrder(2));
    uint32_t n = 0;
    ASSERT_OK(wa.goTop());
    while (!wa.eof()) {
      ++n;
      ASSERT_OK(wa.skip(1));
    }
    EXPECT_EQ(n, wa.lastRec());
  }
}

}  // namespace
}  // namespace rt::table
