// Two stations, each a process of its own, correct the same stored
// document: the second is refused while the first holds it, so the
// document is undone once; once the first has stored it again, the second
// may correct it in turn. An item another station holds stops the undoing
// before anything is written.
#include <gtest/gtest.h>

#include "documents/correction.h"
#include "documents/correction_journal.h"
#include "documents/correction_lock.h"
#include "documents/correction_testing.h"
#include "shell/base/vars.h"
#include "store/init_dbf.h"
#include "store/store_testing.h"

namespace documents {
namespace {

using rt::Value;
using store::testing::Child;
using testing::CorrectionStation;

// Station 2 tries to correct the invoice as the loop does (the number
// checked on the header screen while the document is undone, else the
// stored header taken, then the loading); `seen`: the header it read
// before the first station undid the document. 0 refused with the
// message, 1 loaded (and stored again at once), anything else a fault.
int secondStation(const std::string& root, const std::string& hh, const std::string& nrd,
                  const Document* seen, Child& ch) {
  store::testing::SleepingTerminal term;
  shell::Session s({.root = root, .term = &term});
  store::testing::Messages messages(s);
  s.vars().set(shell::STACJA, Value(2.0));
  s.vars().set(shell::HH, Value(hh));
  s.areas().setShowDeleted(false);
  if (!store::INIT_DBF(s)) return 10;
  ch.send('r');
  if (ch.receive() != 'g') return 11;
  auto k = findKind(s, "FV ");
  if (!k) return 12;
  Document d;
  d.mode = Mode::kCorrect;
  d.kind = *k;
  d.h.M_RD = "FV ";
  d.h.M_NRD = nrd;
  rt::table::WorkArea& a = s.areas().area(store::kDowodArea);
  if (seen) {
    d = *seen;
  } else if (!a.setOrder(1).ok() || !a.seek(Value("FV " + nrd)).ok() || !a.found()) {
    // The header screen's check of the number.
    return !SPR_NRD(s, d) && messages.has(kCorrectionBusy) ? 0 : 13;
  } else if (!PELNY_NAG(s, d)) {
    return 17;
  }
  auto r = REP_D_WITH_DOW(s, d);
  if (!r.ok()) return 14;
  if (!*r) return messages.has(kCorrectionBusy) ? 0 : 15;
  auto p = REP_DOW_WITH_D(s, d);
  return p.ok() && *p ? 1 : 16;
}

TEST(CorrectionStations, ASecondStationIsRefusedWhileTheFirstCorrects) {
  CorrectionStation st;
  shell::Session& s = *st.s;
  Document d = st.stored(Mode::kCorrect);
  const Document seen = d;
  auto r = REP_D_WITH_DOW(s, d);
  ASSERT_TRUE(r.ok() && *r);
  const std::string root = st.dir.string();
  const std::string hh = s.vars()[shell::HH];
  // From the header screen, and in the race where it read the header
  // before the first station deleted it.
  for (const Document* race : {static_cast<const Document*>(nullptr), &seen}) {
    Child other([&](Child& ch) { return secondStation(root, hh, st.nrd, race, ch); });
    ASSERT_EQ(other.receive(), 'r');
    other.send('g');
    EXPECT_EQ(other.wait(), 0) << "the second station was not refused" << (race ? " (race)" : "");
  }
  // Undone once: the stock is back once, the turnover taken off once.
  EXPECT_EQ(st.stock("A"), 50);
  EXPECT_EQ(st.stock("A", "REZERWA0"), 3);
  EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), 0);
  st.changeQuantity("A", 2, 25.00, 5.75);
  auto p = REP_DOW_WITH_D(s, d);
  ASSERT_TRUE(p.ok() && *p);
  {
    Child other([&](Child& ch) { return secondStation(root, hh, st.nrd, nullptr, ch); });
    ASSERT_EQ(other.receive(), 'r');
    other.send('g');
    EXPECT_EQ(other.wait(), 1) << "the lock outlived the correction";
  }
  // The second correction changed nothing: stored again as it was.
  EXPECT_EQ(st.stock("A"), 48);
  EXPECT_EQ(st.stock("A", "REZERWA0"), 0);
  EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), 296.18);
  EXPECT_EQ(st.live(store::kDowodArea), 1);
  EXPECT_EQ(st.live(store::kFaNArea), 1);
}

// An item of the document held by another station: the undoing waits,
// then writes nothing and says so; the document stays stored and whole.
TEST(CorrectionStations, AnItemHeldElsewhereUndoesNothing) {
  CorrectionStation st;
  shell::Session& s = *st.s;
  const std::string root = st.dir.string();
  const std::string hh = s.vars()[shell::HH];
  Child other([&](Child& ch) {
    store::testing::SleepingTerminal term;
    shell::Session s2({.root = root, .term = &term});
    s2.vars().set(shell::STACJA, Value(2.0));
    s2.vars().set(shell::HH, Value(hh));
    s2.areas().setShowDeleted(false);
    if (!store::INIT_DBF(s2)) return 10;
    rt::table::WorkArea& as = s2.areas().area(store::kAsArea);
    if (!as.setOrder(1).ok() || !as.seek(Value("1B       ")).ok() || !as.found()) return 11;
    if (!as.lockRecord(as.recno(), true).ok()) return 12;
    ch.send('r');
    (void)ch.receive();  // held until the first station is done
    return 0;
  });
  ASSERT_EQ(other.receive(), 'r');
  Document d = st.stored(Mode::kCorrect);
  auto r = REP_D_WITH_DOW(s, d, 0.5);
  other.send('q');
  EXPECT_EQ(other.wait(), 0);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_FALSE(st.messages.shown.empty());
  EXPECT_EQ(st.live(store::kDowodArea), 1);
  EXPECT_EQ(st.live(store::kDowArea), 2);
  EXPECT_EQ(st.live(store::kFaNArea), 1);
  EXPECT_EQ(st.stock("A"), 47);
  EXPECT_EQ(st.stock("B"), 93);
  EXPECT_EQ(st.stock("A", "REZERWA0"), 0);
  EXPECT_DOUBLE_EQ(st.num(store::kZoArea, "ODB1    ", "OBWN"), 311.56);
  EXPECT_EQ(st.ddLines(), 0);
  EXPECT_FALSE(correctionPending(s));
  EXPECT_FALSE(holdsCorrectionLock(s, "FV ", st.nrd));
}

}  // namespace
}  // namespace documents
