// The waiting rule of the shared-access routines: how many attempts each
// makes for a wait, that 0 waits until it succeeds, that a key cuts a pause
// short and is consumed, that only a lock held elsewhere is waited for, and
// the same against a real second process.
#include "store/net.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <tuple>

#include "rt/table/dbf.h"
#include "rt/table/structure.h"
#include "rt/table/workarea.h"
#include "store/routines.h"
#include "store/store_testing.h"

namespace store {
namespace {

using testing::Child;
using testing::LockCountingFs;
using testing::Messages;
using testing::SleepingTerminal;
using testing::Station;
using testing::TempDir;

// Creates a table of three records with ILE 1, 2 and 3 and KOD left blank, then closes it so that
// no lock outlives the call. `name` may hold a subdirectory, which must already exist. An ASSERT
// failing here leaves this helper but not the test that called it.
void makeTable(const TempDir& dir, const std::string& name = "t") {
  auto st = rt::table::parseStructure(name + ",KOD,C,4,0,ILE,N,8,0");
  ASSERT_TRUE(st.ok());
  const std::string path = dir.file(name + ".dbf");
  ASSERT_TRUE(rt::table::DbfFile::create(rt::io::Fs::real(), path, st->fields).ok());
  rt::table::WorkArea wa;
  ASSERT_TRUE(wa.open(path, {}, rt::table::Share::kExclusive).ok());
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(wa.appendBlank().ok());
    ASSERT_TRUE(wa.put("ILE", rt::Value(i)).ok());
  }
  ASSERT_TRUE(wa.close().ok());
}

using Routine = std::function<bool(shell::Session&)>;

// One routine with one wait, and what it must cost when each attempt is refused: the number of
// attempts and the seconds on the scripted clock.
struct RetryCase {
  const char* what;
  Routine run;
  bool counts_opens;  // NET_USE attempts are opens, the others locks
  int attempts;
  double seconds;
};

TEST(NetRetry, AttemptsAndTimeFollowTheWait) {
  // The lock routines try once outside the loop and then once per half second: a wait of 10 gives
  // 1 + 10 / 0.5 = 21 attempts. NET_USE has no such extra attempt, so 20 seconds give 20 opens.
  // Its pause is never shortened to the time left: with a wait of 0.5 it opens once, pauses a full
  // second and stops with -0.5 left.
  const std::vector<RetryCase> cases = {
      {"REC_LOCK(10)", [](auto& s) { return REC_LOCK(s, 10); }, false, 21, 10},
      {"REC_LOCK(1)", [](auto& s) { return REC_LOCK(s, 1); }, false, 3, 1},
      {"REC_LOCK(0.5)", [](auto& s) { return REC_LOCK(s, 0.5); }, false, 2, 0.5},
      {"FIL_LOCK(1)", [](auto& s) { return FIL_LOCK(s, 1); }, false, 3, 1},
      {"ADD_REC(1)", [](auto& s) { return ADD_REC(s, 1); }, false, 3, 1},
      {"NET_USE(20)", [](auto& s) { return NET_USE(s, "t", "t", false, 20); }, true, 20, 20},
      {"NET_USE(0.5)", [](auto& s) { return NET_USE(s, "t", "t", false, 0.5); }, true, 1, 1},
  };
  TempDir dir;
  makeTable(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LockCountingFs fs;
    Station st(dir.path(), &fs);
    auto& s = st.session;
    // The table is opened while locks are still granted, and the counters are cleared afterwards,
    // so that this open is not counted among the attempts.
    ASSERT_TRUE(s.areas().use(dir.file("t.dbf"), "t").ok());
    fs.open_locks = fs.other_locks = 0;
    fs.refuse = true;
    const double start = st.term.now();
    EXPECT_FALSE(c.run(s));
    // Opens and other locks are counted apart, so each case is judged by the kind of lock its
    // routine asks for.
    EXPECT_EQ(c.counts_opens ? fs.open_locks : fs.other_locks, c.attempts);
    EXPECT_DOUBLE_EQ(st.term.now() - start, c.seconds);
  }
}

TEST(NetRetry, WaitZeroKeepsTryingUntilTheHolderLetsGo) {
  const std::vector<std::pair<const char*, Routine>> cases = {
      {"REC_LOCK", [](auto& s) { return REC_LOCK(s, 0); }},
      {"FIL_LOCK", [](auto& s) { return FIL_LOCK(s, 0); }},
      {"ADD_REC", [](auto& s) { return ADD_REC(s, 0); }},
      {"NET_USE", [](auto& s) { return NET_USE(s, "t", "t", true, 0); }},
  };
  TempDir dir;
  makeTable(dir);
  Messages messages;
  for (const auto& [what, run] : cases) {
    SCOPED_TRACE(what);
    LockCountingFs fs;
    Station st(dir.path(), &fs);
    messages.watch(st.session);
    ASSERT_TRUE(st.session.areas().use(dir.file("t.dbf"), "t").ok());
    fs.refuse = true;
    // The holder lets go after 100 scripted seconds. A wait of 0 that was taken for "no time left"
    // would have returned false long before that.
    st.term.pushWait(100);
    st.term.pushAction([&] { fs.refuse = false; });
    EXPECT_TRUE(run(st.session));
    // The clock may stand past 100, because success is noticed at the next attempt and not at the
    // moment of release.
    EXPECT_GE(st.term.now(), 100);
  }
}

// A lock held elsewhere for longer than a moment: the operator reads what
// the station waits for instead of a frozen screen, and gets the screen
// back once the lock is had.
TEST(NetRetry, ALongWaitSaysWhatItWaitsFor) {
  // REC_LOCK names the record, the other two just the table. The name is in small letters because
  // the notice lowers the alias, which the work area keeps in capitals. The wait of 30 is far
  // longer than the 5 seconds the lock is held, so each routine must succeed.
  const std::vector<std::tuple<const char*, Routine, const char*>> cases = {
      {"REC_LOCK", [](auto& s) { return REC_LOCK(s, 30); }, "Czekam - rekord 2 pliku t zajety"},
      {"FIL_LOCK", [](auto& s) { return FIL_LOCK(s, 30); }, "Czekam - plik t zajety"},
      {"ADD_REC", [](auto& s) { return ADD_REC(s, 30); }, "Czekam - plik t zajety"},
  };
  TempDir dir;
  makeTable(dir);
  for (const auto& [what, run, notice] : cases) {
    SCOPED_TRACE(what);
    LockCountingFs fs;
    Station st(dir.path(), &fs);
    ASSERT_TRUE(st.session.areas().use(dir.file("t.dbf"), "t").ok());
    // Puts the area on the record that the REC_LOCK notice has to name.
    ASSERT_TRUE(st.session.areas().current().goTo(2).ok());
    const std::string before = st.term.screenText();
    fs.refuse = true;
    std::string during;
    st.term.pushWait(5);
    st.term.pushAction([&] {
      // The screen is read before the lock is released, since the notice is taken down as soon as
      // the routine returns.
      during = st.term.screenText();
      fs.refuse = false;
    });
    const int draws = st.term.draws();
    EXPECT_TRUE(run(st.session));
    EXPECT_NE(during.find(notice), std::string::npos) << during;
    EXPECT_GT(st.term.draws(), draws) << "drawn before the wait, not at the next key";
    EXPECT_EQ(st.term.screenText(), before);
  }
}

// A table that does not open is named with what keeps it shut and, when
// it is damaged, with the command that repairs it.
TEST(NetUse, ATableThatWillNotOpenIsNamedWithTheReasonAndTheRemedy) {
  TempDir dir;
  makeTable(dir);
  makeTable(dir, "held");
  makeTable(dir, "cut");
  {
    // A record count in the header past what the file holds.
    std::string bytes = testing::slurp(dir.file("cut.dbf"));
    // Offset 4 is the low byte of the record count in a DBF header, so the count goes from 3 to 9
    // while the file still holds three records.
    bytes[4] = 9;
    testing::spit(dir.file("cut.dbf"), bytes);
  }
  // Must stay open until the loop is done: its exclusive hold is what makes the shared probe of
  // "held" report a lock.
  rt::table::WorkArea holder;
  ASSERT_TRUE(holder.open(dir.file("held.dbf"), {}, rt::table::Share::kExclusive).ok());
  Station st(dir.path());
  struct Case {
    const char* table;
    std::vector<std::string> wanted;
  };
  // The texts are given in pieces because the full path, and so the whole message, depends on the
  // temporary directory.
  const Case cases[] = {
      {"brak", {"Plik brak niedostepny - brak pliku "}},
      {"held", {"Plik held niedostepny - zajety na innym stanowisku"}},
      {"cut", {"Plik cut niedostepny: ", "record count", " - napraw: sklad db repair ", "cut.dbf"}},
  };
  for (const Case& c : cases) {
    const std::string text = unavailableMessage(st.session, c.table);
    for (const std::string& w : c.wanted) EXPECT_NE(text.find(w), std::string::npos) << text;
  }
}

TEST(NetRetry, AKeyEndsAPauseEarlyAndIsConsumed) {
  TempDir dir;
  makeTable(dir);
  LockCountingFs fs;
  Station st(dir.path(), &fs);
  ASSERT_TRUE(st.session.areas().use(dir.file("t.dbf"), "t").ok());
  fs.other_locks = 0;
  fs.refuse = true;
  // The key is waiting before the call, so the first pause ends at once. That pause still takes
  // its 0.5 off the time left: the attempts are two at 0 s, one more after the cut pause, then a
  // full pause ends the wait.
  st.term.pushKeys({'a'});
  EXPECT_FALSE(REC_LOCK(st.session, 1));
  EXPECT_EQ(fs.other_locks, 3);          // the time is counted down all the same
  EXPECT_DOUBLE_EQ(st.term.now(), 0.5);  // of two pauses only the second ran out
  // Nothing is left in the keyboard buffer, so the key cannot reach whatever reads input next.
  EXPECT_EQ(st.term.inkey(), 0);
}

TEST(NetRetry, FailuresThatWaitingCannotMendEndAtOnce) {
  TempDir dir;
  makeTable(dir);
  testing::spit(dir.file("bad.dbf"), "not a table at all, just some bytes of text");
  struct Case {
    const char* what;
    Routine run;
  };
  rt::Status why;
  // Each case waits with 0, so treating one of these failures as a lock held elsewhere would loop
  // for ever instead of failing the test. The last two cases run in a session where no table has
  // been opened.
  const std::vector<Case> cases = {
      {"missing table", [&](auto& s) { return NET_USE(s, "brak", "brak", false, 0, &why); }},
      {"damaged table", [&](auto& s) { return NET_USE(s, "bad", "bad", true, 0, &why); }},
      {"no table to lock", [](auto& s) { return REC_LOCK(s, 0); }},
      {"no table to append to", [](auto& s) { return ADD_REC(s, 0); }},
  };
  Messages messages;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Station st(dir.path());
    messages.watch(st.session);
    why = rt::Status::Ok();
    EXPECT_FALSE(c.run(st.session));
    // The clock has not moved, so not even one pause was made.
    EXPECT_DOUBLE_EQ(st.term.now(), 0);
  }
  Station st(dir.path());
  EXPECT_FALSE(NET_USE(st.session, "brak", "brak", false, 0, &why));
  EXPECT_EQ(why.code(), rt::Code::kNotFound);
}

TEST(NetUse, ExclusiveOpenOfASharedTableIsAnnouncedAndTheScreenPutBack) {
  TempDir dir;
  makeTable(dir);
  ASSERT_TRUE(rt::io::Fs::real().makeDirs(dir.file("rob")).ok());
  makeTable(dir, "rob/d01");
  makeTable(dir, "strukt01");
  struct Case {
    const char* file;
    bool exclusive;
    bool announced;
  };
  // The announcement depends on an exclusive open and on the name. The prefixes are compared in
  // capitals, so "rob\\d01" is as quiet as "ROB\\D01", and both find the file made above as
  // rob/d01.
  const std::vector<Case> cases = {
      {"t", true, true},         {"t", false, false},       {"ROB\\D01", true, false},
      {"rob\\d01", true, false}, {"strukt01", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Station st(dir.path());
    Messages messages{st.session};
    // This text lies inside the area NET_USE saves, rows 15 to 20 and columns 30 to 72, so it
    // survives only if the screen is put back.
    st.term.say(17, 35, "pod oknem");
    ASSERT_TRUE(NET_USE(st.session, c.file, "x", c.exclusive, 1));
    EXPECT_EQ(messages.standing.size(), c.announced ? 1u : 0u);
    if (c.announced) {
      EXPECT_EQ(messages.standing[0], std::string("Otwieram plik ") + c.file + ".dbf");
    }
    EXPECT_EQ(st.term.text(17, 35, 9), "pod oknem");
    EXPECT_EQ(st.session.areas().current().alias(), "X");
    EXPECT_EQ(st.session.areas().current().exclusive(), c.exclusive);
  }
}

TEST(NetRoutines, CalledByNameWithTheSystemsDefaults) {
  TempDir dir;
  makeTable(dir);
  LockCountingFs fs;
  Station st(dir.path(), &fs);
  auto& s = st.session;
  registerStore(s.routines());
  // The wait is left out, so the registered routine has to supply it.
  const std::vector<rt::Value> open = {rt::Value("t"), rt::Value("t"), rt::Value(false)};
  auto r = s.routines().call(s, "net_use", open);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->logic());
  fs.refuse = true;
  fs.other_locks = 0;
  // Two attempts mean that the default wait is above 0 and at most half a second: a 0 would wait
  // for ever here, as locks are being refused.
  r = s.routines().call(s, "REC_LOCK");  // no wait: two quick attempts
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->logic());
  EXPECT_EQ(fs.other_locks, 2);
  fs.refuse = false;
  const std::vector<rt::Value> ten = {rt::Value(10)};
  EXPECT_TRUE(s.routines().call(s, "ADD_REC", ten)->logic());
  // The table was made with three records, so the appended one is the fourth.
  EXPECT_EQ(s.areas().current().recno(), 4u);
}

// Returns real elapsed seconds and hands the outcome of `fn` back through `result`. The steady
// clock is used so that a change of the system time cannot spoil the measurement.
double secondsOf(const std::function<bool()>& fn, bool* result) {
  const auto start = std::chrono::steady_clock::now();
  *result = fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(NetProcesses, RecordLockedByAnotherProcessIsTriedForAboutASecond) {
  TempDir dir;
  makeTable(dir);
  const std::string path = dir.file("t.dbf");
  // The two processes take turns by single letters: L for locked, u to ask for the unlock, U when
  // it is done, q to quit. Each failing step returns its own number, which the parent sees from
  // wait().
  Child child([&](Child& c) {
    rt::table::WorkArea wa;
    if (!wa.open(path).ok() || !wa.lockRecord(1).ok()) return 1;
    c.send('L');
    if (c.receive() != 'u') return 2;
    if (!wa.unlock().ok()) return 3;
    c.send('U');
    // The child keeps the table open until q, so the second REC_LOCK succeeds because of the
    // unlock and not because the child has closed the file.
    return c.receive() == 'q' ? 0 : 4;
  });
  ASSERT_EQ(child.receive(), 'L');
  SleepingTerminal term;
  shell::Session s({.root = dir.path(), .term = &term});
  ASSERT_TRUE(s.areas().use(path, "t").ok());
  ASSERT_TRUE(s.areas().current().goTo(1).ok());
  // Starts as true, so the check for false below cannot pass by the initial value.
  bool locked = true;
  const double took = secondsOf([&] { return REC_LOCK(s, 1); }, &locked);
  EXPECT_FALSE(locked);
  // The wait is one second of real pauses. The bounds are wide so that a slow machine does not
  // fail the test.
  EXPECT_GT(took, 0.8);
  EXPECT_LT(took, 3.0);
  child.send('u');
  ASSERT_EQ(child.receive(), 'U');
  EXPECT_TRUE(REC_LOCK(s, 1));
  child.send('q');
  EXPECT_EQ(child.wait(), 0);
}

TEST(NetProcesses, WaitZeroOpensOnceTheOtherCopyClosesTheTable) {
  TempDir dir;
  makeTable(dir);
  const std::string path = dir.file("t.dbf");
  Child child([&](Child& c) {
    rt::table::WorkArea wa;
    if (!wa.open(path, {}, rt::table::Share::kExclusive).ok()) return 1;
    c.send('X');
    ::usleep(1'500'000);
    return wa.close().ok() ? 0 : 2;
  });
  // The parent goes on once the child has the table, otherwise its open could come first and
  // succeed without any waiting.
  ASSERT_EQ(child.receive(), 'X');
  SleepingTerminal term;
  shell::Session s({.root = dir.path(), .term = &term});
  Messages messages{s};
  bool opened = false;
  const double took = secondsOf([&] { return NET_USE(s, "t", "t", false, 0); }, &opened);
  EXPECT_TRUE(opened);
  // The child holds the table for 1.5 seconds and NET_USE tries again about once a second, so the
  // first attempt should fail. The low bound leaves room for a late start of the parent.
  EXPECT_GT(took, 0.5);
  EXPECT_EQ(child.wait(), 0);
}

}  // namespace
}  // namespace store
