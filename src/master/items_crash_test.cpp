// A station killed before each write of an item's save in turn (edit and
// add, through the register's form): its next start, with another copy at
// work on the items, mends what it left. Every order checks, the item is
// there once and whole, no blank record stays, and the operator is told
// whenever "bledy.txt" is.
#include <gtest/gtest.h>
#include <signal.h>

#include "master/items.h"
#include "master/items_testing.h"
#include "rt/term/keys.h"
#include "store/write_repair.h"

namespace master {
namespace {

namespace k = rt::term;
using rt::Value;
using store::testing::Child;
using testing::enters;

struct Outcome {
  bool finished = false;
  bool mended = false;
};

// The save's keys: an edit of the butter's name, or a new item "B".
void saveKeys(testing::ItemStation& st, bool add, int kill_at) {
  if (add) {
    st.term.pushKey(k::K_F5);
    st.term.pushText("1");
    st.term.pushKey(k::K_ENTER);
    st.term.pushText("B");
    st.term.pushKey(k::K_ENTER);
    st.term.pushText("Chleb");
    st.term.pushKey(k::K_ENTER);
    st.term.pushText("szt");
    enters(st, 5);
    st.term.pushText("8");
    enters(st, 4);
    st.term.pushText("10");
    st.term.pushKey(k::K_ENTER);
  } else {
    st.term.pushKeys({k::K_F4, k::K_PGDN});
    st.term.pushText("Maslo ekstra");
    st.term.pushKey(k::K_ENTER);
  }
  // Counted from the save on: the screen's own reads write nothing.
  st.term.pushAction([&st, kill_at] {
    st.fault.on_write = [kill_at, n = 0](const std::string&, int) mutable {
      if (++n == kill_at) ::raise(SIGKILL);
      return rt::Status::Ok();
    };
  });
  st.term.pushKeys({k::K_PGDN, k::K_ESC});
}

Outcome killedAt(bool add, int kill_at) {
  testing::ItemStation st;
  st.item({{"MAG", Value("1")},
           {"INDEKS", Value("A")},
           {"NAZWA", Value("MASLO")},
           {"JM", Value("SZT")},
           {"PODATEK0", Value("23")},
           {"CENA", Value(10.0)},
           {"CENA2", Value(12.3)}});
  for (int i = 0; i < 30; ++i)
    st.item({{"MAG", Value("1")},
             {"INDEKS", Value("X" + std::to_string(100 + i))},
             {"NAZWA", Value("TOWAR " + std::to_string(900 - i))}});
  st.s->vars().set(shell::STACJA, Value(2.0));
  Child child([&](Child&) {
    store::startWriteJournal(*st.s);
    saveKeys(st, add, kill_at);
    return DBU_AS(*st.s) ? 0 : 3;
  });
  const int rc = child.wait();
  EXPECT_TRUE(rc == 0 || rc == 128 + SIGKILL) << rc;
  Outcome out;
  out.finished = rc == 0;

  // Another copy works on the items meanwhile.
  store::testing::Station other(st.dir.string());
  (void)other.session.areas().select(2);
  EXPECT_TRUE(store::NET_USE(other.session, "14\\03\\as", "as", false, 1));

  // The killed station starts again.
  st.messages.shown.clear();
  st.restartItems();
  st.s->vars().set(shell::STACJA, Value(2.0));
  store::startWriteJournal(*st.s);
  EXPECT_TRUE(store::REPAIR_WRITES(*st.s));
  rt::table::WorkArea& a = st.as();
  const rt::Status orders = a.checkOrders();
  EXPECT_TRUE(orders.ok()) << orders.message();

  const std::string log = store::testing::slurp((st.dir / "bledy.txt").string());
  out.mended = log.find("Naprawiono przerwany zapis") != std::string::npos;
  EXPECT_EQ(st.messages.shown.empty(), log.empty()) << log;
  int butter = 0, bread = 0, blank = 0, live = 0;
  for (uint32_t r = 1; r <= a.lastRec(); ++r) {
    EXPECT_TRUE(a.goTo(r).ok());
    if (a.deleted()) continue;
    ++live;
    const std::string indeks = rt::trimRight(a.get("INDEKS")->text());
    butter += indeks == "A";
    bread += indeks == "B";
    blank += rt::trimAll(a.get("NAZWA")->text()).empty();
  }
  EXPECT_EQ(butter, 1);
  EXPECT_LE(bread, 1);
  EXPECT_EQ(blank, 0);
  EXPECT_EQ(live, 31 + bread);
  if (out.finished && add) {
    EXPECT_EQ(bread, 1) << "the add went through";
  }
  return out;
}

TEST(ItemCrash, KilledAtEveryWriteOfASaveIsMendedAtTheNextStart) {
  for (bool add : {false, true}) {
    SCOPED_TRACE(add ? "add" : "edit");
    Outcome o;
    int mended = 0, k = 1;
    for (; k < 40 && !o.finished; ++k) {
      SCOPED_TRACE("killed at write " + std::to_string(k));
      o = killedAt(add, k);
      mended += o.mended;
    }
    EXPECT_TRUE(o.finished) << "the save ends within " << k << " writes";
    EXPECT_GT(mended, 0) << "some kill left an entry to mend";
  }
}

}  // namespace
}  // namespace master
