// Two processes on one item: the edit that cannot lock the record says so
// and keeps the form; written once the other lets go, it loses neither
// its own change nor the other's.
#include <gtest/gtest.h>

#include "master/items.h"
#include "master/items_testing.h"
#include "rt/term/headless.h"
#include "rt/term/keys.h"

namespace master {
namespace {

namespace k = rt::term;
using rt::Value;
using store::testing::Child;
using testing::enters;
using testing::kToNet;

// Butter at net 10.00, 23 %, gross 12.30.
void butter(testing::ItemStation& st) {
  st.item({{"MAG", Value("1")},
           {"INDEKS", Value("A")},
           {"NAZWA", Value("MASLO")},
           {"JM", Value("SZT")},
           {"PODATEK0", Value("23")},
           {"CENA", Value(10.0)},
           {"CENA2", Value(12.3)}});
}

TEST(ItemProcesses, BusyRecordKeepsTheFormAndNoUpdateIsLost) {
  testing::ItemStation st;
  shell::Session& s = *st.s;
  butter(st);
  const std::string path = (st.dir / "14/03/as.dbf").string();
  // The other station holds the record locked; while this one waits, it
  // changes the unit and lets go.
  Child other([&](Child& c) {
    rt::table::WorkArea wa;
    if (!wa.open(path).ok() || !wa.goTo(1).ok() || !wa.lockRecord().ok()) return 1;
    c.send('L');
    if (c.receive() != 'r') return 2;
    if (!wa.put("JM", Value("KG ")).ok() || !wa.commit().ok()) return 3;
    if (!wa.unlock().ok()) return 4;
    c.send('U');
    return 0;
  });
  ASSERT_EQ(other.receive(), 'L');

  // F4, the net price 20.00, PgDn: the lock is tried for 30 seconds.
  st.term.pushKeys({k::K_F4, k::K_PGDN});
  enters(st, kToNet);
  st.term.pushText("20");
  st.term.pushKeys({k::K_ENTER, k::K_PGDN});
  st.term.pushWait(31);
  std::string busy_screen;
  st.term.pushAction([&] {
    busy_screen = st.term.screenText();
    other.send('r');
    EXPECT_EQ(other.receive(), 'U');
  });
  // The form is still there with the typed price: PgDn writes it now.
  st.term.pushKeys({k::K_PGDN, k::K_ESC});
  EXPECT_TRUE(DBU_AS(s));
  EXPECT_EQ(other.wait(), 0);

  EXPECT_TRUE(
      st.messages.has(rt::fromUtf8("Kartoteka zajęta na innym stanowisku - zapis nie wykonany")));
  EXPECT_NE(busy_screen.find("    20.00"), std::string::npos) << busy_screen;
  auto item = st.read("1", "A");
  EXPECT_EQ(item["CENA"], "20.00");
  EXPECT_EQ(item["CENA2"], "24.60");
  EXPECT_EQ(item["JM"], "KG") << "the other station's change stays";
  EXPECT_EQ(item["NAZWA"], "MASLO");
}

// The net price changed here on a screen that still shows the old VAT rate,
// which another station changed meanwhile: the gross price follows the
// stored rate, the other station's rate stays, and this operator is told.
TEST(ItemProcesses, NetPriceHereAndRateElsewhereAgreeWhenStored) {
  testing::ItemStation st;
  shell::Session& s = *st.s;
  butter(st);
  const std::string path = (st.dir / "14/03/as.dbf").string();
  Child other([&](Child& c) {
    if (c.receive() != 'g') return 1;
    rt::table::WorkArea wa;
    if (!wa.open(path).ok() || !wa.goTo(1).ok() || !wa.lockRecord().ok()) return 2;
    if (!wa.put("PODATEK0", Value(" 8")).ok() || !wa.put("CENA2", Value(10.8)).ok()) return 3;
    if (!wa.commit().ok() || !wa.unlock().ok()) return 4;
    c.send('d');
    return 0;
  });
  st.term.pushKeys({k::K_F4, k::K_PGDN});
  enters(st, kToNet);
  st.term.pushText("20");
  st.term.pushKey(k::K_ENTER);
  st.term.pushAction([&] {
    other.send('g');
    EXPECT_EQ(other.receive(), 'd');
  });
  st.term.pushKeys({k::K_PGDN, k::K_ESC});
  EXPECT_TRUE(DBU_AS(s));
  EXPECT_EQ(other.wait(), 0);
  auto item = st.read("1", "A");
  EXPECT_EQ(item["CENA"], "20.00");
  EXPECT_EQ(rt::trimAll(item["PODATEK0"]), "8");
  EXPECT_EQ(item["CENA2"], "21.60") << "gross from the stored net and rate";
  bool told = false;
  for (const std::string& m : st.messages.shown) told |= m.find("PODATEK0") != std::string::npos;
  EXPECT_TRUE(told);
}

// Two stations in one process on one tree: while the other holds the item
// in the middle of its own save, this one is told the record is busy and
// keeps its form; its save goes through once the other lets go.
TEST(ItemSessions, TheOtherStationInOneProcessHoldsTheItemAndThisOneIsToldItIsBusy) {
  testing::ItemStation st;
  butter(st);
  rt::term::HeadlessTerminal other_term;
  shell::Session other({.root = st.dir.string(), .term = &other_term, .clock = &st.clock});
  other.vars().set(shell::HH, Value(std::string("14\\03")));
  (void)other.areas().select(2);
  ASSERT_TRUE(store::NET_USE(other, store::tablePath(other, "as"), "as", false, 1));
  rt::table::WorkArea& held = other.areas().area(2);
  ASSERT_TRUE(held.goTo(1).ok());
  ASSERT_TRUE(held.lockRecord().ok());

  st.term.pushKeys({k::K_F4, k::K_PGDN});
  enters(st, kToNet);
  st.term.pushText("20");
  st.term.pushKeys({k::K_ENTER, k::K_PGDN});
  st.term.pushWait(31);
  std::string busy_screen;
  std::string cena_at_busy;
  st.term.pushAction([&] {
    busy_screen = st.term.screenText();
    cena_at_busy = st.read("1", "A")["CENA"];
    EXPECT_TRUE(held.unlock().ok());
  });
  st.term.pushKeys({k::K_PGDN, k::K_ESC});
  EXPECT_TRUE(DBU_AS(*st.s));

  EXPECT_TRUE(
      st.messages.has(rt::fromUtf8("Kartoteka zajęta na innym stanowisku - zapis nie wykonany")));
  EXPECT_NE(busy_screen.find("    20.00"), std::string::npos) << "the form stays: " << busy_screen;
  EXPECT_EQ(cena_at_busy, "10.00") << "nothing written while the other station held it";
  EXPECT_EQ(st.read("1", "A")["CENA"], "20.00");
}

// A write refused by the disk in the middle of an edit leaves the item as
// it was and names the reason; the form stays for another try.
TEST(ItemEdit, AFailedWriteLeavesTheItemAsItWas) {
  testing::ItemStation st;
  shell::Session& s = *st.s;
  butter(st);
  st.term.pushKeys({k::K_F4, k::K_PGDN});
  enters(st, kToNet);
  st.term.pushText("20");
  st.term.pushKey(k::K_ENTER);
  st.term.pushAction([&] {
    st.fault.short_write_bytes = 20;
    st.fault.on_write = [](const std::string& p, int) {
      return p.ends_with("as.dbf") ? rt::Status::Io("No space left on device") : rt::Status::Ok();
    };
  });
  st.term.pushKey(k::K_PGDN);
  st.term.pushAction([&] {
    st.fault.on_write = nullptr;
    st.fault.short_write_bytes = 0;
  });
  st.term.pushKeys({k::K_ESC, k::K_ESC});
  EXPECT_TRUE(DBU_AS(s));
  auto item = st.read("1", "A");
  EXPECT_EQ(item["CENA"], "10.00");
  EXPECT_EQ(item["CENA2"], "12.30");
  EXPECT_EQ(item["NAZWA"], "MASLO");
  ASSERT_FALSE(st.messages.shown.empty());
  EXPECT_EQ(st.messages.shown.back().rfind("Zapis nie wykonany: ", 0), 0u)
      << st.messages.shown.back();
  EXPECT_NE(st.messages.shown.back().find("No space left on device"), std::string::npos);
}

}  // namespace
}  // namespace master
