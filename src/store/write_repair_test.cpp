#include "store/write_repair.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "rt/core/xtext.h"
#include "rt/table/workarea.h"
#include "shell/base/globals.h"
#include "store/station.h"
#include "store/store_testing.h"

namespace store {
namespace {

using testing::Child;
using testing::Messages;
using testing::Station;
using testing::TempDir;

// An item register in the data tree: 40 items in a name and a code order.
struct Register {
  TempDir dir;
  Register() {
    auto st = rt::table::parseStructure("tw,NAZWA,C,30,0,KOD,C,6,0");
    EXPECT_TRUE(st.ok());
    EXPECT_TRUE(
        rt::table::DbfFile::create(rt::io::Fs::real(), dir.file("tw.dbf"), st->fields).ok());
    rt::table::WorkArea wa;
    EXPECT_TRUE(wa.open(dir.file("tw.dbf"), {}, rt::table::Share::kExclusive).ok());
    for (int i = 0; i < 40; ++i) {
      EXPECT_TRUE(wa.appendBlank().ok());
      EXPECT_TRUE(wa.put("NAZWA", rt::Value("POZYCJA " + std::to_string(1000 - i))).ok());
      EXPECT_TRUE(wa.put("KOD", rt::Value(std::to_string(100 + i))).ok());
    }
    EXPECT_TRUE(wa.orderCreate(dir.file("tw_n.ntx"), "NAZWA").ok());
    EXPECT_TRUE(wa.orderCreate(dir.file("tw_k.ntx"), "KOD").ok());
  }
  rt::Status open(shell::Session& s) {
    rt::table::WorkArea& a = s.areas().area(7);
    RT_TRY(a.open(dir.file("tw.dbf"), "TW"));
    RT_TRY(a.orderAdd(dir.file("tw_n.ntx")));
    return a.orderAdd(dir.file("tw_k.ntx"));
  }
};

// The last run's journal that cannot be moved aside (a full disk) is not
// dropped silently: the loss is logged and the period marked for the
// re-indexing that mends whatever the entries named.
TEST(RepairWrites, AJournalThatCannotBeMovedAsideMarksTheReindexing) {
  TempDir dir;
  rt::io::FaultFs fault{rt::io::Fs::real()};
  Station st(dir.path(), &fault);
  st.session.vars().set(shell::STACJA, rt::Value(1.0));
  std::filesystem::create_directories(dir.file("rob"));
  testing::spit(dir.file("rob/zapis01.txt"), "an entry of the last run\n");
  fault.on_write = [](const std::string& p, int) {
    return p.find("zapis01.txt.old") != std::string::npos
               ? rt::Status::Io("No space left on device")
               : rt::Status::Ok();
  };
  startWriteJournal(st.session);
  fault.on_write = nullptr;
  EXPECT_TRUE(std::filesystem::exists(dir.file(kReindexTrace)));
  EXPECT_NE(testing::slurp(dir.file("bledy.txt")).find("No space left on device"),
            std::string::npos);
}

// A page that fails its checks while the operator walks an order: said
// once, logged, and the period marked for re-indexing at the next start
// that has the data to itself.
TEST(RepairWrites, ADamagedPageMarksThePeriodForReindexing) {
  Register reg;
  Messages messages;
  {
    std::string bytes = testing::slurp(reg.dir.file("tw_n.ntx"));
    ASSERT_GT(bytes.size(), 2048u);
    for (size_t i = 1024; i < 2048; ++i) bytes[i] = static_cast<char>(0xEE);
    testing::spit(reg.dir.file("tw_n.ntx"), bytes);
  }
  Station st(reg.dir.path());
  messages.watch(st.session);
  st.session.vars().set(shell::STACJA, rt::Value(1.0));
  startWriteJournal(st.session);
  ASSERT_TRUE(reg.open(st.session).ok());
  rt::table::WorkArea& a = st.session.areas().area(7);
  for (int pass = 0; pass < 2; ++pass) {
    rt::Status s = a.goTop();
    while (s.ok() && !a.eof()) s = a.skip(1);
    EXPECT_EQ(s.code(), rt::Code::kCorrupt);
  }
  int told = 0;
  for (const auto& m : messages.shown) told += m.find("tw_n.ntx uszkodzony") != std::string::npos;
  EXPECT_EQ(told, 1) << ::testing::PrintToString(messages.shown);
  EXPECT_NE(testing::slurp(reg.dir.file("bledy.txt")).find("tw_n.ntx"), std::string::npos);
  EXPECT_TRUE(st.session.fs().exists(reg.dir.file(kReindexTrace)));
}

// A station killed before each write of an edit and of an add in turn:
// its next start, with another copy at work on the register, mends the
// entry it left, every order checks, no record is doubled or blank, and
// the operator and "bledy.txt" hear of it.
TEST(RepairWrites, StationKilledAtEveryWriteIsMendedAtItsNextStart) {
  for (bool add : {false, true}) {
    SCOPED_TRACE(add ? "add" : "edit");
    bool finished = false;
    int mended = 0;
    for (int k = 1; !finished && k < 30; ++k) {
      SCOPED_TRACE("killed before write " + std::to_string(k));
      Register reg;
      Child child([&](Child&) {
        rt::io::FaultFs fs(rt::io::Fs::real());
        Station st(reg.dir.path(), &fs);
        st.session.vars().set(shell::STACJA, rt::Value(2.0));
        startWriteJournal(st.session);
        if (!reg.open(st.session).ok()) return 2;
        rt::table::WorkArea& a = st.session.areas().area(7);
        int n = 0;
        fs.on_write = [&](const std::string&, int) {
          if (++n == k) ::raise(SIGKILL);
          return rt::Status::Ok();
        };
        rt::Status s = add ? a.appendBlank() : a.goTo(5);
        if (s.ok() && !add) s = a.lockRecord();
        if (s.ok()) s = a.put("NAZWA", rt::Value(std::string("AAA NOWA")));
        if (s.ok()) s = a.put("KOD", rt::Value(std::string("777")));
        if (s.ok()) s = a.unlock();
        return s.ok() ? 0 : 3;
      });
      int rc = child.wait();
      ASSERT_TRUE(rc == 0 || rc == 128 + SIGKILL) << rc;
      finished = rc == 0;
      // Another copy at work on the register meanwhile.
      Station other(reg.dir.path());
      other.session.vars().set(shell::STACJA, rt::Value(3.0));
      ASSERT_TRUE(reg.open(other.session).ok());

      Messages messages;
      Station again(reg.dir.path());
      messages.watch(again.session);
      again.session.vars().set(shell::STACJA, rt::Value(2.0));
      startWriteJournal(again.session);
      ASSERT_TRUE(reg.open(again.session).ok());
      EXPECT_TRUE(REPAIR_WRITES(again.session));
      rt::table::WorkArea& a = again.session.areas().area(7);
      ASSERT_TRUE(a.checkOrders().ok()) << a.checkOrders().message();
      const std::string log = testing::slurp(reg.dir.file("bledy.txt"));
      if (finished) {
        EXPECT_TRUE(messages.shown.empty());
        break;
      }
      // Told when anything was announced (a kill before the first write of
      // the save itself leaves nothing to mend).
      EXPECT_EQ(messages.shown.empty(), log.empty());
      if (log.find("Naprawiono przerwany zapis") != std::string::npos) ++mended;
      uint32_t blank = 0, live = 0;
      for (uint32_t r = 1; r <= a.lastRec(); ++r) {
        ASSERT_TRUE(a.goTo(r).ok());
        if (a.deleted()) continue;
        ++live;
        if (rt::trimAll(a.get("NAZWA")->text()).empty()) ++blank;
      }
      EXPECT_EQ(blank, 0u);
      EXPECT_GE(live, 40u);
      EXPECT_LE(live, 41u);
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(mended, 2);
  }
}

}  // namespace
}  // namespace store
