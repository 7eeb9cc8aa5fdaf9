/*
 * Plays scripted keys into a headless terminal and checks what menus and pick lists return and
 * paint. One fixture holds four prompts with the third disabled, the other six names in a window
 * of three rows, and both are built anew for each test. Actions queued among the keys run while
 * the chooser is still open, so they see the highlight and the scrolling midway.
 */
#include "rt/ui/menu.h"

#include <gtest/gtest.h>

#include "rt/term/headless.h"

namespace rt::ui {
namespace {

using namespace rt::term;

struct MenuFixture : testing::Test {
  // Has to be declared before the menu, which keeps a reference to it and reads its colours when
  // built.
  HeadlessTerminal t;
  Menu menu{t};
  void SetUp() override {
    ASSERT_TRUE(t.setColor("W/N,N/W").ok());
    t.settings().message_row = 24;
    menu.prompt(5, 10, " Dowody     ", "Edycja dokumentow");
    menu.prompt(6, 10, " Kartoteki  ", "Towary");
    menu.prompt(7, 10, " Rozrachunki", "Naleznosci", false);
    menu.prompt(8, 10, " Koniec     ", "Wyjscie");
  }
};

TEST_F(MenuFixture, ChoosingByKeys) {
  struct Case {
    bool wrap;
    int initial;
    std::vector<int> keys;
    int chosen;
  };
  // In the long letter case R and x choose nothing, End and Home go to prompt 4 and back to 1, and
  // D, searched from prompt 2 on, comes round to 1.
  const Case cases[] = {
      {true, 1, {K_ENTER}, 1},
      {true, 1, {K_DOWN, K_ENTER}, 2},
      {true, 1, {K_UP, K_ENTER}, 4},    // wraps to the last
      {true, 4, {K_DOWN, K_ENTER}, 1},  // and back to the first
      {false, 1, {K_UP, K_ENTER}, 1},   // without wrap it stays
      {false, 4, {K_DOWN, K_ENTER}, 4},
      {true, 2, {K_DOWN, K_ENTER}, 4},               // the disabled one is passed over
      {true, 3, {K_ENTER}, 4},                       // and cannot be the start
      {true, 1, {'k'}, 2},                           // first letter chooses at once
      {true, 1, {'R', 'x', K_END, K_HOME, 'D'}, 1},  // no letter of a disabled prompt
      {true, 2, {K_ESC}, 0},
      {true, 1, {K_PGDN, K_ENTER}, 4},
  };
  for (const Case& c : cases) {
    t.settings().wrap = c.wrap;
    t.pushKeys(c.keys);
    EXPECT_EQ(menu.run(c.initial), c.chosen)
        << "start " << c.initial << " keys " << testing::PrintToString(c.keys);
    // A key left over would mean run() ended too early, and it would also spill into the next
    // case.
    EXPECT_EQ(t.scriptLeft(), 0u);
  }
}

TEST_F(MenuFixture, HighlightMessageAndBlankDisabledPrompt) {
  t.pushKeys({K_DOWN});
  t.pushAction([&] {
    EXPECT_EQ(t.attrAt(6, 10), (Attr{0, 7}));
    EXPECT_EQ(t.attrAt(5, 10), (Attr{7, 0}));
    EXPECT_EQ(t.rowText(24).substr(0, 6), "Towary");
  });
  t.pushKeys({K_ESC});
  EXPECT_EQ(menu.run(), 0);
  EXPECT_EQ(menu.lastKey(), K_ESC);
  EXPECT_EQ(t.text(7, 10, 12), std::string(12, ' '));
  EXPECT_TRUE(t.contains(" Kartoteki"));
}

struct PickFixture : testing::Test {
  HeadlessTerminal t;
  // Columns 5 to 14 make ten, hence the expected texts padded to ten characters.
  PickList list{t, 2, 5, 4, 14};  // three rows
  void SetUp() override { list.setItems({"Alfa", "Beta", "Gamma", "Delta", "Epsilon", "Eta"}); }
};

TEST_F(PickFixture, NavigationWithoutAHandler) {
  struct Case {
    std::vector<int> keys;
    int chosen;
  };
  // From Alfa the first e stops at Epsilon, number 5, and the second at Eta, number 6; one PgDn
  // moves three rows, from 1 to 4.
  const Case cases[] = {
      {{K_ENTER}, 1},
      {{K_DOWN, K_DOWN, K_DOWN, K_ENTER}, 4},
      {{K_CTRL_PGDN, K_DOWN, K_ENTER}, 6},  // stays on the last
      {{K_PGDN, K_ENTER}, 4},
      {{'e', 'e', K_ENTER}, 6},  // letters go to the next match
      {{K_ESC}, 0},
      {{K_LEFT}, 0},
  };
  for (const Case& c : cases) {
    t.pushKeys(c.keys);
    EXPECT_EQ(list.run(), c.chosen) << testing::PrintToString(c.keys);
  }
  list.setSelectable({true, false, true, true, true, true});
  // The first Enter falls on Beta and does nothing, so the second Down reaches Gamma, number 3.
  t.pushKeys({K_DOWN, K_ENTER, K_DOWN, K_ENTER});  // Beta cannot be chosen
  EXPECT_EQ(list.run(), 3);
}

TEST_F(PickFixture, WindowScrollsWithTheHighlight) {
  t.pushKeys({K_DOWN, K_DOWN, K_DOWN});
  t.pushAction([&] {
    EXPECT_EQ(t.text(2, 5, 10), "Beta      ");
    EXPECT_EQ(t.text(4, 5, 10), "Delta     ");
    EXPECT_EQ(t.attrAt(4, 5), t.colors().enhanced);
  });
  t.pushKeys({K_ESC});
  list.run();
}

TEST_F(PickFixture, HandlerDecidesOnOtherKeys) {
  std::vector<PickMode> modes;
  int deleted = 0;
  list.setHandler([&](PickMode mode, int current, int) {
    modes.push_back(mode);
    if (mode != PickMode::kException) return PickAction::kContinue;
    switch (t.lastKey()) {
      case K_ENTER:
        return PickAction::kSelect;
      case K_ESC:
        return PickAction::kAbort;
      case K_DEL:
        // `current` is 1-based, hence the - 1 for the iterator.
        list.items().erase(list.items().begin() + current - 1);
        ++deleted;
        return PickAction::kRedraw;
      default:
        return PickAction::kGoto;
    }
  });
  t.pushKeys({K_UP, K_DEL, 'g', K_ENTER});
  EXPECT_EQ(list.run(), 2);  // Alfa deleted, then G finds Gamma at 2
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(t.text(2, 5, 4), "Beta");
  ASSERT_GE(modes.size(), 2u);
  EXPECT_EQ(modes[0], PickMode::kIdle);
  EXPECT_EQ(modes[1], PickMode::kHitTop);
  t.pushKeys({K_CTRL_PGDN, K_DOWN, K_ESC});
  modes.clear();
  EXPECT_EQ(list.run(), 0);
  // Entry 0 is the call before any key and entry 1 follows Ctrl+PgDn; Down on the last item makes
  // entry 2.
  EXPECT_EQ(modes[2], PickMode::kHitBottom);
}

}  // namespace
}  // namespace rt::ui
