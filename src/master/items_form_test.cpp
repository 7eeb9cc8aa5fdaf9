// The checks of the item form's unit and group, and the classification code
// some operators enter beside the unit.
#include <gtest/gtest.h>

#include "master/items.h"
#include "master/items_testing.h"
#include "rt/term/keys.h"

namespace master {
namespace {

namespace k = rt::term;
using rt::Value;
using testing::ItemStation;

int count(const ItemStation& st, std::string_view utf8) {
  int n = 0;
  for (const std::string& m : st.messages.shown) n += m == rt::fromUtf8(utf8);
  return n;
}

// F5 and the key of a new item in warehouse 1.
void newItem(ItemStation& st, const char* indeks, const char* name) {
  st.term.pushKey(k::K_F5);
  st.term.pushText("1");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText(indeks);
  st.term.pushKey(k::K_ENTER);
  st.term.pushText(name);
}

TEST(ItemForm, NewItemNeedsAUnitAnOldOneWithoutIsNotHeldUp) {
  ItemStation st;
  shell::Session& s = *st.s;
  st.item({{"MAG", Value("1")}, {"INDEKS", Value("OLD")}, {"NAZWA", Value("STARY")}});
  // The old item, stored without a unit, takes a new name.
  st.term.pushKeys({k::K_CTRL_PGUP, k::K_F4, k::K_PGDN, k::K_CTRL_Y});
  st.term.pushText("NOWA NAZWA");
  st.term.pushKey(k::K_PGDN);
  std::string held;
  // A new item: Enter on the empty unit keeps the cursor there.
  newItem(st, "U1", "SOL");
  st.term.pushKeys({k::K_ENTER, k::K_ENTER});
  st.term.pushAction([&] { held = st.term.screenText(); });
  st.term.pushText("kg");
  st.term.pushKeys({k::K_ENTER, k::K_PGDN});
  // PgDn from the name passes the unit: the form comes back for it.
  newItem(st, "U2", "PIEPRZ");
  st.term.pushKey(k::K_PGDN);
  std::map<std::string, std::string> while_back;
  st.term.pushAction([&] { while_back = st.read("1", "U2"); });
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("op");
  st.term.pushKeys({k::K_PGDN, k::K_ESC});
  EXPECT_TRUE(DBU_AS(s));

  EXPECT_EQ(st.read("1", "OLD")["NAZWA"], "NOWA NAZWA");
  EXPECT_EQ(st.read("1", "OLD")["JM"], "");
  EXPECT_EQ(count(st, "Podaj jednostkę miary"), 2);
  EXPECT_NE(held.find("Jednostka miary "), std::string::npos) << held;
  EXPECT_EQ(st.read("1", "U1")["JM"], "KG");
  EXPECT_TRUE(while_back.empty()) << "nothing is written before the unit";
  EXPECT_EQ(st.read("1", "U2")["JM"], "OP");
  EXPECT_EQ(st.read("1", "U2")["NAZWA"], "PIEPRZ");
}

TEST(ItemForm, WhereItemsAreListedByGroupTheGroupIsRequired) {
  ItemStation st({"KOD13.TXT", "AS_GRUPA.TXT"});
  shell::Session& s = *st.s;
  ASSERT_NE(st.as().orderCount(), 0);
  // New item: the name, the unit, then Enter past PKWiU, VAT and the
  // average price to the empty group, which is refused.
  newItem(st, "G1", "CUKIER");
  st.term.pushKey(k::K_ENTER);
  st.term.pushText("kg");
  for (int i = 0; i < 5; ++i) st.term.pushKey(k::K_ENTER);
  st.term.pushText("spoz");
  st.term.pushKey(k::K_PGDN);
  // Editing it, the group cannot be emptied: after the refusal Esc leaves.
  st.term.pushKeys({k::K_CTRL_PGUP, k::K_F4, k::K_PGDN});
  for (int i = 0; i < 5; ++i) st.term.pushKey(k::K_ENTER);
  st.term.pushKeys({k::K_CTRL_Y, k::K_PGDN, k::K_ESC, k::K_ESC});
  EXPECT_TRUE(DBU_AS(s));

  EXPECT_EQ(count(st, "Podaj grupę towaru"), 2);
  auto item = st.read("1", "G1");
  EXPECT_EQ(item["T_W_O_K"], "SPOZ");
  EXPECT_EQ(item["JM"], "KG");
}

TEST(ItemForm, OperatorWithSwwEntersItBesideTheUnit) {
  ItemStation st;
  shell::Session& s = *st.s;
  s.vars().set(shell::M_DRUKARKA, Value("EPSON SWW"));
  st.item({{"MAG", Value("1")},
           {"INDEKS", Value("A")},
           {"NAZWA", Value("MASLO")},
           {"JM", Value("SZT")}});
  std::string row3;
  st.term.pushKeys({k::K_F4, k::K_PGDN, k::K_ENTER, k::K_ENTER});
  st.term.pushAction([&] { row3 = st.term.rowText(3); });
  st.term.pushText("1234");
  st.term.pushKeys({k::K_PGDN, k::K_ESC});
  EXPECT_TRUE(DBU_AS(s));
  EXPECT_EQ(row3.substr(0, 19), "JM SZT sww         ") << row3;
  EXPECT_EQ(st.read("1", "A")["SWW"], "1234");
}

}  // namespace
}  // namespace master
