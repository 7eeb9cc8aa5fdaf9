// The key table and loop of the register screens, on a list in memory: the
// screen the operator sees and what each key did.
#include "shell/base/register.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/term/headless.h"
#include "rt/term/keys.h"
#include "shell/base/shell_testing.h"

namespace shell {
namespace {

namespace k = rt::term;

// A browser over three rows in memory, whose frame prints the current record number. The source is
// declared before the browser because members are built in that order and the browser is built
// from it. The column and frame callbacks capture `this`, so a List has to stay where it was made.
struct List {
  testing::TempSession st;
  rt::ui::MemorySource src{{{"A", {rt::Value("Alfa")}, 1},
                            {"B", {rt::Value("Beta")}, 2},
                            {"C", {rt::Value("Gamma")}, 3}}};
  rt::ui::Browser br{src, [] {
                       rt::ui::BrowseOptions o;
                       o.top = 2;
                       o.bottom = 10;
                       return o;
                     }()};
  List() {
    br.addColumn({"Nazwa", [this] { return rt::Result<rt::Value>(src.value(0)); }});
    br.setFrame(
        [this](k::Screen&) { st.term.say(0, 0, "REJESTR " + std::to_string(src.recno())); });
    EXPECT_TRUE(br.refreshAll().ok());
  }
};

// Sends F5 and F6 twice, first with the right missing and the condition false, then with both
// true. In the first round Down moves to record 2, F4 notes it, F5 is swallowed and F6 falls to
// its second entry; in the second round F5 runs and F6 takes its first entry. F9 then calls a
// routine nobody registered, and the after-routine action still runs.
TEST(RegisterKeys, EachKeyOnceWithItsRightItsConditionOrItsRoutine) {
  List l;
  Session& s = *l.st.s;
  std::vector<std::string> done;
  bool open = false;
  bool held = false;
  // The right number is tested as well, so an entry that asked for anything but 7 would stay
  // refused even once `held` is true.
  KeyTable keys([&](int right) { return held && right == 7; });
  keys.on(k::K_F4, [&] { done.push_back("F4 " + std::to_string(l.src.recno())); });
  keys.on(k::K_F5, [&] { done.push_back("F5"); }).right(7);
  // One key, two meanings: the first whose condition holds.
  keys.on(k::K_F6, [&] { done.push_back("F6 open"); }).when([&] { return open; });
  keys.on(k::K_F6, [&] { done.push_back("F6 closed"); });
  keys.routine(k::K_F9, "DRUK_REJESTR").afterRoutine([&] { done.push_back("after"); });
  std::string during;
  l.st.term.pushKeys({k::K_DOWN, k::K_F4, k::K_F5, k::K_F6});
  // Queued between the keys, so the switch happens in the middle of the loop and the same table is
  // seen in both states.
  l.st.term.pushAction([&] {
    held = true;
    open = true;
  });
  l.st.term.pushKeys({k::K_F5, k::K_F6, k::K_F9});
  // Keeps the screen as it stands after F9, because the notice about the routine has to be looked
  // for before the loop goes on.
  l.st.term.pushAction([&] { during = l.st.term.screenText(); });
  l.st.term.pushKeys({k::K_ESC});
  RegisterLoop loop(s, l.br, keys);
  auto ended = loop.run();
  ASSERT_TRUE(ended.ok());
  EXPECT_EQ(*ended, k::K_ESC);
  EXPECT_EQ(done, (std::vector<std::string>{"F4 2", "F6 closed", "F5", "F6 open", "after"}));
  EXPECT_NE(during.find("DRUK_REJESTR - funkcja jeszcze niedostepna"), std::string::npos) << during;
  const std::string screen = l.st.term.screenText();
  EXPECT_NE(screen.find("REJESTR 2"), std::string::npos) << "the frame follows the row\n" << screen;
}

// The first Esc only raises the counter, and since the table took it the loop goes on: Down
// reaches record 2 and 'y' is still typed. The second Esc calls leave(), so the loop returns
// before the last Down is read and the record stays at 2.
TEST(RegisterKeys, EscOfTheTableAndKeysTypedOrEndingTheLoop) {
  List l;
  Session& s = *l.st.s;
  KeyTable keys;
  int escapes = 0;
  std::string typed;
  // The loop holds the table by reference, so the Esc entry can be added afterwards; it has to be,
  // as its action names the loop.
  RegisterLoop loop(s, l.br, keys);
  // Esc with a meaning of its own leaves only when its entry says so.
  keys.on(k::K_ESC, [&] {
    if (++escapes == 2) loop.leave();
  });
  loop.typed = [&](int key) {
    // Only the letters a to z are taken; false passes Esc and the arrows on to the table and the
    // browser.
    if (key < 'a' || key > 'z') return false;
    typed += static_cast<char>(key);
    return true;
  };
  l.st.term.pushKeys({'x', k::K_ESC, k::K_DOWN, 'y', k::K_ESC, k::K_DOWN});
  auto ended = loop.run();
  ASSERT_TRUE(ended.ok());
  EXPECT_EQ(*ended, k::K_ESC);
  EXPECT_EQ(escapes, 2);
  EXPECT_EQ(typed, "xy");
  EXPECT_EQ(l.src.recno(), 2u) << "the move between the two Esc reached the list";

  KeyTable none;
  RegisterLoop chooser(s, l.br, none);
  // The table is empty, so it is this list alone that makes Enter end the loop, and Enter is what
  // run() returns.
  chooser.exits = {k::K_ENTER};
  l.st.term.pushKeys({k::K_DOWN, k::K_ENTER});
  ended = chooser.run();
  ASSERT_TRUE(ended.ok());
  EXPECT_EQ(*ended, k::K_ENTER);
  EXPECT_EQ(l.src.recno(), 3u);
}

}  // namespace
}  // namespace shell
