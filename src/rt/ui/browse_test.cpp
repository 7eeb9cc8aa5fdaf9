/*
 * Drives Browser, a scrolling table view, against rows held in memory and against an indexed DBF
 * table, and checks the drawn text, the current record and the highlighted row. Some tests call
 * handleKey() and the movement methods directly after a first refreshAll(); others queue keys,
 * waits and checks on a HeadlessTerminal and let run() consume them in order. The column lambdas
 * read the source's current record, so source and Browser share one record position, which the
 * tests compare with rowPos(). Changes by other stations are made on the source or through a
 * second WorkArea, and are expected on the page after a refresh.
 */
#include "rt/ui/browse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rt/core/xtext.h"
#include "rt/table/table_testing.h"
#include "rt/table/workarea.h"
#include "rt/term/headless.h"
#include "rt/term/keys.h"

namespace rt::ui {
namespace {

using namespace rt::term;

// The zero padding makes text order agree with number order up to 999999: 7 gives K000007, which
// sorts before K000010. Tests that insert or search between two records rely on this.
std::string keyOf(uint64_t id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "K%06llu", static_cast<unsigned long long>(id));
  return buf;
}

// A row is its key, the values behind value(0) to value(2), and the record number that recno()
// reports. Key and number are separate, so a test can place record 77 between 7 and 8.
MemorySource::Row makeRow(uint64_t id, double amount) {
  return {keyOf(id),
          {Value(static_cast<long long>(id)), Value("Towar " + std::to_string(id)), amount},
          id};
}

// Amounts are the number times 10.5, so record 2 shows 21.00 and record 10 shows 105.00.
std::vector<MemorySource::Row> makeRows(uint64_t n) {
  std::vector<MemorySource::Row> rows;
  for (uint64_t i = 1; i <= n; ++i) rows.push_back(makeRow(i, static_cast<double>(i) * 10.5));
  return rows;
}

// A register screen: rows 0..11 give one heading line, the rule and ten
// data rows.
struct BrowseFixture {
  // The lambdas capture this and read whatever record src is on, so the fixture has to stay at one
  // address and must not be copied or moved. The pictures make the columns 6, 12 and 12 wide.
  explicit BrowseFixture(uint64_t n, BrowseOptions opt = defaults())
      : src(makeRows(n)), b(src, opt) {
    b.addColumn({"Nr", [this] { return src.value(0); }, "999999"});
    b.addColumn({"Nazwa", [this] { return src.value(1); }, "@S12"});
    b.addColumn({"Kwota", [this] { return src.value(2); }, "9 999 999.99"});
  }
  static BrowseOptions defaults() {
    BrowseOptions o;
    o.top = 0;
    o.bottom = 11;
    return o;
  }
  // Record numbers shown on the data rows, 0 for an empty row.
  std::vector<long> shown() const {
    // Goes through cellText() rather than the source, so it tells what the page holds. stol skips
    // the blanks that right-align the number.
    std::vector<long> ids;
    for (int r = 0; r < b.dataRows(); ++r) {
      std::string t = b.cellText(r, 0);
      ids.push_back(t.empty() ? 0 : std::stol(t));
    }
    return ids;
  }
  long current() const { return static_cast<long>(src.recno()); }

  // src comes before b because members are built in declaration order and b is constructed from
  // src.
  MemorySource src;
  Browser b;
};

// The padding matches shown() on a ten-row page: range(1, 3) is 1, 2, 3 and seven zeros, and
// range(1, 0) is ten zeros, an empty page.
std::vector<long> range(long from, long to) {  // to inclusive; pads with 0 to ten rows
  std::vector<long> v;
  for (long i = from; i <= to; ++i) v.push_back(i);
  v.resize(10, 0);
  return v;
}

// Each step starts from the state the step before it left, so their order matters. With 25 records
// the third PgDn finds no further page: the view slides back to 16..25 and the current record
// becomes 25.
TEST(Browse, PagesAtBothEndsOfATable) {
  struct Step {
    int key;
    long first, last;  // records on screen
    long current;
    int row;
  };
  const std::vector<Step> steps = {
      {K_PGDN, 11, 20, 11, 0},
      {K_PGDN, 21, 25, 21, 0},  // a short last page keeps the highlight
                                // row
      {K_PGDN, 16, 25, 25, 9},  // at the end the last record sits at the bottom
      {K_PGDN, 16, 25, 25, 9},
      {K_DOWN, 16, 25, 25, 9},
      {K_CTRL_PGUP, 1, 10, 1, 0},
      {K_PGUP, 1, 10, 1, 0},
      {K_UP, 1, 10, 1, 0},
      {K_CTRL_PGDN, 16, 25, 25, 9},
      {K_UP, 16, 25, 24, 8},
      {K_DOWN, 16, 25, 25, 9},
  };
  BrowseFixture f(25);
  // Keys go straight to handleKey() here, without run(), so the first page is loaded by hand.
  ASSERT_TRUE(f.b.refreshAll().ok());
  EXPECT_EQ(f.shown(), range(1, 10));
  for (const Step& s : steps) {
    ASSERT_TRUE(f.b.handleKey(s.key).ok());
    EXPECT_EQ(f.shown(), range(s.first, s.last)) << keyName(s.key);
    EXPECT_EQ(f.current(), s.current) << keyName(s.key);
    EXPECT_EQ(f.b.rowPos(), s.row) << keyName(s.key);
  }
  // Up past the top row scrolls one record at a time, then PgUp pages.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(f.b.up().ok());
  // Nine moves take the highlight from row 9 to row 0, on record 16; the tenth scrolls the page by
  // one, to 15..24.
  EXPECT_EQ(f.shown(), range(15, 24));
  EXPECT_EQ(f.current(), 15);
  // A page is ten records, so PgUp goes from 15 to 5. The next one finds only four records above
  // and stops at 1.
  ASSERT_TRUE(f.b.pageUp().ok());
  EXPECT_EQ(f.shown(), range(5, 14));
  EXPECT_EQ(f.current(), 5);
  ASSERT_TRUE(f.b.pageUp().ok());  // short of a page: the first record on top
  EXPECT_EQ(f.shown(), range(1, 10));
  EXPECT_EQ(f.current(), 1);
  EXPECT_EQ(f.b.rowPos(), 0);
}

// After paging and moving down, the highlight must rest on the last record, row 2, with the list
// still starting on the top row; PgUp then takes it back to the first.
TEST(Browse, FewerRecordsThanRows) {
  BrowseFixture f(3);
  ASSERT_TRUE(f.b.refreshAll().ok());
  EXPECT_EQ(f.shown(), range(1, 3));
  for (int key : {K_PGDN, K_CTRL_PGDN, K_DOWN, K_DOWN}) ASSERT_TRUE(f.b.handleKey(key).ok());
  EXPECT_EQ(f.shown(), range(1, 3));
  EXPECT_EQ(f.current(), 3);
  EXPECT_EQ(f.b.rowPos(), 2);
  ASSERT_TRUE(f.b.handleKey(K_PGUP).ok());
  EXPECT_EQ(f.current(), 1);
  EXPECT_EQ(f.b.rowPos(), 0);
}

// The line character takes three bytes in UTF-8, so the result is n columns on screen but 3 * n
// bytes long.
std::string rule(int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += "─";
  return r;
}

// With one blank between columns, Nr lies at 0..5, Nazwa at 7..18 and Kwota at 20..31. That is why
// column 19 is checked as a separator, and why 34 characters reach two blanks past the last
// column.
TEST(Browse, DrawsHeadingsRuleAndHighlightedCell) {
  BrowseFixture f(25);
  HeadlessTerminal t;
  // run() loads the first page itself, so no refreshAll() comes before it. One Down and two Rights
  // lead to record 2, on screen row 3, and to column 2.
  t.pushKeys({K_DOWN, K_RIGHT, K_RIGHT, K_ESC});
  Result<int> r = f.b.run(t);
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(*r, K_ESC);
  // Numeric columns are right-aligned, their headings too.
  EXPECT_EQ(t.text(0, 0, 34), "    Nr Nazwa               Kwota  ") << t.screenText();
  EXPECT_EQ(t.rowText(1), rule(80));
  EXPECT_EQ(t.text(2, 0, 34), "     1 Towar 1             10.50  ");
  EXPECT_EQ(t.text(3, 0, 34), "     2 Towar 2             21.00  ");
  EXPECT_EQ(t.text(11, 0, 34), "    10 Towar 10           105.00  ");
  // Only the current cell (row of record 2, column Kwota) is highlighted.
  BrowseOptions o = BrowseFixture::defaults();
  EXPECT_EQ(t.attrAt(3, 20), o.highlight);
  EXPECT_EQ(t.attrAt(3, 31), o.highlight);
  EXPECT_EQ(t.attrAt(3, 19), o.normal);
  EXPECT_EQ(t.attrAt(3, 0), o.normal);
  EXPECT_EQ(t.attrAt(2, 20), o.normal);
  EXPECT_EQ(t.screen().cursorRow(), 3);
  EXPECT_EQ(t.screen().cursorCol(), 20);
}

TEST(Browse, RowBarAndCellColours) {
  BrowseOptions o = BrowseFixture::defaults();
  o.row_bar = true;
  BrowseFixture f(5, o);
  const Attr red{4, 0}, red_lit{15, 4};
  // Inserted before the first load, record 6 is simply the last one: screen row 7, below the
  // heading, the rule and five records.
  f.src.insert(makeRow(6, -3));
  // The 0 leaves the width to the picture, six places, so this column covers 33..38. The colour
  // function gets the value and whether the cell is lit; it captures locals by reference, so the
  // column is usable only within this test.
  f.b.addColumn({"Saldo", [&f] { return f.src.value(2); }, "@Z 999.99", 0,
                 [&](const Value& v, bool lit) {
                   return v.num() < 0 ? (lit ? red_lit : red) : (lit ? o.highlight : o.normal);
                 }});
  HeadlessTerminal t;
  t.pushKeys({K_CTRL_PGDN, K_ESC});
  ASSERT_TRUE(f.b.run(t).ok());
  // Record 6 (negative) is current on row 5: the bar covers every column,
  // and its own colour wins in the coloured column.
  EXPECT_EQ(t.text(7, 33, 6), " -3.00");
  EXPECT_EQ(t.attrAt(7, 0), o.highlight);
  EXPECT_EQ(t.attrAt(7, 6), o.highlight);  // the separator too
  EXPECT_EQ(t.attrAt(7, 34), red_lit);
  EXPECT_EQ(t.attrAt(6, 34), o.normal);
  EXPECT_EQ(t.attrAt(6, 0), o.normal);
}

// The handler sees each key before the Browser acts on it, movement keys and unknown ones alike,
// and also the one it exits on, so seen must equal the full list. None of the moves may fail
// although there is no record to stand on.
TEST(Browse, EmptySourceShowsAnEmptyListAndStillTakesKeys) {
  MemorySource src;
  BrowseOptions o = BrowseFixture::defaults();
  Browser b(src, o);
  b.addColumn({"Nr", [&] { return src.value(0); }, "999999"});
  b.addColumn({"Nazwa", [&] { return src.value(1); }, ""});
  std::vector<int> seen;
  b.setHandler([&](Browser&, int key) {
    seen.push_back(key);
    return key == K_ENTER ? BrowseAction::kExit : BrowseAction::kDefault;
  });
  HeadlessTerminal t;
  const std::vector<int> keys = {K_DOWN,  K_UP,  K_PGDN, K_PGUP, K_CTRL_PGDN, K_CTRL_PGUP,
                                 K_RIGHT, K_END, K_HOME, 'x',    K_F2,        K_ENTER};
  t.pushKeys(keys);
  Result<int> r = b.run(t);
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(*r, K_ENTER);
  EXPECT_EQ(seen, keys);
  EXPECT_EQ(b.filledRows(), 0);
  // With no number to show, the Nr heading starts at the left of its six places instead of the
  // right; Nazwa still begins at column 7.
  EXPECT_EQ(t.text(0, 0, 12), "Nr     Nazwa");
  for (int row = 2; row <= 11; ++row) EXPECT_EQ(t.text(row, 0, 80), std::string(80, ' ')) << row;
  EXPECT_FALSE(t.contains("Towar"));
}

TEST(Browse, RefreshShowsWhatOtherStationsChanged) {
  BrowseFixture f(20);
  ASSERT_TRUE(f.b.refreshAll().ok());
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(f.b.down().ok());
  ASSERT_EQ(f.current(), 5);
  ASSERT_EQ(f.b.rowPos(), 4);

  // Another station deletes the current record and one above it, adds one
  // in between and changes an amount.
  f.src.erase(5);
  f.src.erase(2);
  // The key K000007a sorts after K000007 and before K000008, which puts record 77 between them.
  f.src.insert({keyOf(7) + "a", {Value(77), Value("Nowy"), Value(1.0)}, 77});
  f.src.update(8, {Value(8), Value("Towar 8"), Value(999.99)});

  ASSERT_TRUE(f.b.refreshAll().ok());
  // The current record is the one that followed the deleted one; with one
  // record fewer above it, it moved up a row.
  EXPECT_EQ(f.current(), 6);
  EXPECT_EQ(f.b.rowPos(), 3);
  EXPECT_EQ(f.shown(), (std::vector<long>{1, 3, 4, 6, 7, 77, 8, 9, 10, 11}));
  // Record 8 is on row 6 now: 1, 3, 4, 6, 7 and 77 stand above it.
  EXPECT_EQ(f.b.cellText(6, 2), "      999.99");

  // A change of the current row alone: refreshing it is enough.
  f.src.update(6, {Value(6), Value("Zmieniony"), Value(-1.0)});
  // Record 6 is still current on row 3, so the one row read again is the one that changed.
  ASSERT_TRUE(f.b.refreshCurrent().ok());
  EXPECT_EQ(f.b.cellText(3, 1), "Zmieniony   ");

  // Everything goes, then a record comes back.
  for (uint64_t id : {1, 3, 4, 6, 7, 77, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})
    f.src.erase(id);
  ASSERT_EQ(f.src.size(), 0u);
  ASSERT_TRUE(f.b.refreshAll().ok());
  // Ten zeros: no row has a record. The moves that follow must succeed on the empty page and still
  // let the next refresh find record 42.
  EXPECT_EQ(f.shown(), range(1, 0));
  ASSERT_TRUE(f.b.down().ok());
  ASSERT_TRUE(f.b.pageDown().ok());
  f.src.insert(makeRow(42, 1));
  ASSERT_TRUE(f.b.refreshAll().ok());
  EXPECT_EQ(f.shown(), range(42, 42));
  EXPECT_EQ(f.current(), 42);
}

// goBottom() shows 3..12. With record 12 gone there is no following record to move to, so the
// refresh falls back to 11 and brings record 2 in at the top to keep the page full.
TEST(Browse, DeletedLastRecordLeavesTheHighlightOnTheNewLast) {
  BrowseFixture f(12);
  ASSERT_TRUE(f.b.goBottom().ok());
  ASSERT_EQ(f.current(), 12);
  f.src.erase(12);
  ASSERT_TRUE(f.b.refreshAll().ok());
  EXPECT_EQ(f.current(), 11);
  EXPECT_EQ(f.shown(), range(2, 11));
  EXPECT_EQ(f.b.rowPos(), 9);
}

TEST(Browse, IdleRefreshPicksUpChangesWithoutAKey) {
  BrowseOptions o = BrowseFixture::defaults();
  o.idle_refresh = 5;
  BrowseFixture f(3, o);
  HeadlessTerminal t;
  // The script inserts a record and then waits for 6, longer than the idle_refresh of 5, so the
  // refresh comes due before Esc ends the run.
  t.pushAction([&] { f.src.insert(makeRow(4, 4)); });
  t.pushWait(6);
  t.pushKey(K_ESC);
  ASSERT_TRUE(f.b.run(t).ok());
  EXPECT_EQ(f.shown(), range(1, 4));
  EXPECT_TRUE(t.contains("Towar 4"));
}

// Seven columns 12 wide beside a frozen number column, on a region that
// takes three of them.
struct WideFixture {
  // The region 0..42 is 43 columns, which the number column and three others fill exactly: 4 + 1 +
  // 12 + 1 + 12 + 1 + 12.
  WideFixture() : src(makeRows(3)), b(src, options()) {
    b.addColumn({"Nr", [this] { return src.value(0); }, "9999"});
    for (int i = 1; i <= 7; ++i) {
      // i is captured by value so that each column keeps its own number; a reference would point
      // to a loop variable that is gone when the cells are read. Column 5 on record 1 gives
      // c5-Towar 1.
      b.addColumn({"Kol" + std::to_string(i),
                   [this, i] { return Value("c" + std::to_string(i) + "-" + src.value(1).text()); },
                   "", 12});
    }
    b.setFreeze(1);
  }
  static BrowseOptions options() {
    BrowseOptions o;
    o.top = 0;
    o.bottom = 5;
    o.left = 0;
    o.right = 42;
    return o;
  }
  // Draws on a new screen at each call, so nothing from an earlier draw can end up in the text.
  std::string headings() {
    term::Screen s;
    b.draw(s);
    return trimRight(s.rowText(0));
  }
  MemorySource src;
  Browser b;
};

// Column 0 is Nr, so a column's index equals its Kol number. The view moves as little as it can:
// to the right once the target lies past the third scrolling column, to the left once it lies
// before the first. From Kol3..Kol5, Left to 4 and 3 changes nothing, and Left to 2 brings
// Kol2..Kol4.
TEST(Browse, FrozenColumnsStayWhileOthersScroll) {
  WideFixture w;
  ASSERT_TRUE(w.b.refreshAll().ok());
  struct Step {
    int key;
    int column;
    const char* headings;
  };
  const std::vector<Step> steps = {
      {0, 0, "  Nr Kol1         Kol2         Kol3"},
      {K_RIGHT, 1, "  Nr Kol1         Kol2         Kol3"},
      {K_RIGHT, 2, "  Nr Kol1         Kol2         Kol3"},
      {K_RIGHT, 3, "  Nr Kol1         Kol2         Kol3"},
      {K_RIGHT, 4, "  Nr Kol2         Kol3         Kol4"},
      {K_RIGHT, 5, "  Nr Kol3         Kol4         Kol5"},
      {K_LEFT, 4, "  Nr Kol3         Kol4         Kol5"},
      {K_LEFT, 3, "  Nr Kol3         Kol4         Kol5"},
      {K_LEFT, 2, "  Nr Kol2         Kol3         Kol4"},
      {K_END, 7, "  Nr Kol5         Kol6         Kol7"},
      {K_RIGHT, 7, "  Nr Kol5         Kol6         Kol7"},
      {K_LEFT, 6, "  Nr Kol5         Kol6         Kol7"},
      {K_LEFT, 5, "  Nr Kol5         Kol6         Kol7"},
      {K_LEFT, 4, "  Nr Kol4         Kol5         Kol6"},
      {K_LEFT, 3, "  Nr Kol3         Kol4         Kol5"},
      {K_LEFT, 2, "  Nr Kol2         Kol3         Kol4"},
      {K_LEFT, 1, "  Nr Kol1         Kol2         Kol3"},
      {K_LEFT, 0, "  Nr Kol1         Kol2         Kol3"},  // onto the frozen column
      {K_LEFT, 0, "  Nr Kol1         Kol2         Kol3"},
      {K_END, 7, "  Nr Kol5         Kol6         Kol7"},
      {K_HOME, 0, "  Nr Kol1         Kol2         Kol3"},
  };
  for (const Step& s : steps) {
    // Key 0 stands for no key: the first step checks the state right after loading.
    if (s.key) {
      ASSERT_TRUE(w.b.handleKey(s.key).ok());
    }
    EXPECT_EQ(w.b.column(), s.column) << keyName(s.key);
    EXPECT_EQ(w.headings(), s.headings) << keyName(s.key) << " to column " << s.column;
  }
  // The cells follow their headings.
  term::Screen s;
  ASSERT_TRUE(w.b.handleKey(K_END).ok());
  w.b.draw(s);
  // c5-Towar 1 has ten characters; two of padding and the separator make the three blanks.
  EXPECT_EQ(trimRight(s.rowText(2)), "   1 c5-Towar 1   c6-Towar 1   c7-Towar 1");
}

// With right at 39 the region has 40 columns. Nr and its separator take 5, which leaves 35 of the
// 60 characters. The second check makes sure nothing is drawn beyond the region.
TEST(Browse, AColumnWiderThanTheRegionShowsCut) {
  MemorySource src(makeRows(2));
  BrowseOptions o = WideFixture::options();
  o.right = 39;
  Browser b(src, o);
  b.addColumn({"Nr", [&] { return src.value(0); }, "9999"});
  b.addColumn({"Opis", [&] { return Value(std::string(60, 'x')); }, ""});
  b.setFreeze(1);
  ASSERT_TRUE(b.refreshAll().ok());
  b.end();
  term::Screen s;
  b.draw(s);
  EXPECT_EQ(s.rowText(2).substr(0, 40), "   1 " + std::string(35, 'x'));
  EXPECT_EQ(s.rowText(2).substr(40, 5), "     ");
}

TEST(Browse, HandlerActionsSeekAndJump) {
  BrowseFixture f(50);
  HeadlessTerminal t;
  // saved carries one bookmark from F5 to both F6 presses, and results collects the outcome of
  // each search and jump in the order of the keys.
  Bookmark saved;
  std::vector<std::string> results;
  f.b.setHandler([&](Browser& b, int key) {
    switch (key) {
      case K_F2: {  // a typed search
        Result<bool> r = b.seek(keyOf(30), false);
        results.push_back(r.ok() && *r ? "found" : "missing");
        return BrowseAction::kContinue;
      }
      case K_F3: {
        // K0000305 falls between K000030 and K000031, so an exact search misses and must leave
        // record 30 current.
        Result<bool> r = b.seek("K0000305", false);  // no such key
        results.push_back(r.ok() && *r ? "found" : "missing");
        return BrowseAction::kContinue;
      }
      case K_F4: {
        // The position moves to 31, yet the result is false, since no key matched. A caller tells
        // a hit from a near miss by the result, not by the movement.
        Result<bool> r = b.seek("K0000305", true);  // soft: the next key
        results.push_back(r.ok() && *r ? "found" : "next");
        return BrowseAction::kContinue;
      }
      case K_F5:
        saved = b.source().bookmark();
        return BrowseAction::kContinue;
      case K_F6: {
        Result<bool> r = b.jump(saved);
        results.push_back(r.ok() && *r ? "back" : "lost");
        return BrowseAction::kContinue;
      }
      case K_DOWN:  // the screen takes the key over: no move
        return BrowseAction::kContinue;
      case 'z':  // changes the current record, then asks for its row again
        // The record erased is the bookmarked one, 30, so the second F6 has no record to return
        // to. The refresh asked for here moves on to 31.
        f.src.erase(f.src.recno());
        return BrowseAction::kRefreshAll;
      case K_ENTER:
        return BrowseAction::kExit;
      default:
        return BrowseAction::kDefault;
    }
  });
  // PgDn puts record 11 on row 0, and the search then shows 30 on that same row. Each pushed
  // action runs after the keys queued before it.
  t.pushKeys({K_PGDN, K_F2});
  t.pushAction([&] {
    EXPECT_EQ(f.current(), 30);
    EXPECT_EQ(f.b.rowPos(), 0);  // the highlight keeps its row
    EXPECT_EQ(f.shown(), range(30, 39));
  });
  t.pushKeys({K_F5, K_F3});
  t.pushAction([&] { EXPECT_EQ(f.current(), 30); });
  t.pushKeys({K_F4});
  t.pushAction([&] { EXPECT_EQ(f.current(), 31); });
  // Ctrl-PgUp leaves for record 1 first, so that F6 really has to move to get back to 30.
  t.pushKeys({K_DOWN, K_CTRL_PGUP, K_F6});
  t.pushAction([&] {
    EXPECT_EQ(f.current(), 30);
    EXPECT_EQ(f.b.rowPos(), 0);
  });
  t.pushKeys({'z'});
  t.pushAction([&] { EXPECT_EQ(f.current(), 31); });
  t.pushKeys({K_CTRL_PGUP, K_F6, K_ENTER});
  Result<int> r = f.b.run(t);
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(*r, K_ENTER);
  EXPECT_EQ(results, (std::vector<std::string>{"found", "missing", "next", "back", "lost"}));
  EXPECT_EQ(f.current(), 31);  // the jump to a deleted record lands on the next one
}

// A source whose file goes bad after a number of moves.
class FailingSource : public MemorySource {
 public:
  FailingSource(std::vector<Row> rows, int moves_left)
      : MemorySource(std::move(rows)), left_(moves_left) {}
  Result<long> skip(long n) override {
    // Each call uses up one move whatever n is, and once the count is spent every further call
    // fails too: with 0 the first skip fails, with 5 the sixth.
    if (--left_ < 0) return Status::Corrupt("towary.dbf: record 7 is damaged");
    return MemorySource::skip(n);
  }

 private:
  int left_;
};

// The script ends with Esc, so a run that overlooked the failure would return success. The three
// counts make the source break at different depths of the same script.
TEST(Browse, ASourceFailureEndsTheBrowseWithTheReason) {
  for (int moves : {0, 5, 12}) {
    FailingSource src(makeRows(30), moves);
    Browser b(src, BrowseFixture::defaults());
    b.addColumn({"Nr", [&] { return src.value(0); }, "999999"});
    HeadlessTerminal t;
    t.pushKeys({K_PGDN, K_PGDN, K_DOWN, K_UP, K_ESC});
    Result<int> r = b.run(t);
    ASSERT_FALSE(r.ok()) << moves;
    EXPECT_EQ(r.status().code(), Code::kCorrupt);
    EXPECT_NE(r.status().message().find("towary.dbf"), std::string::npos);
  }
}

// A source that cannot seek must give an error, not a miss, and the current record has to stay
// where it was.
TEST(Browse, SearchOnAListWithoutOrderIsRefused) {
  class Unordered : public MemorySource {
   public:
    using MemorySource::MemorySource;
    bool canSeek() const override { return false; }
  };
  Unordered src(makeRows(5));
  Browser b(src, BrowseFixture::defaults());
  b.addColumn({"Nr", [&] { return src.value(0); }, "999999"});
  ASSERT_TRUE(b.refreshAll().ok());
  Result<bool> r = b.seek("K", true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().code(), Code::kUnsupported);
  EXPECT_EQ(src.recno(), 1u);
}

// Rows 3 and 4 go to the heading and the rule, so dataRows() must come out as 0, not negative, and
// the movement keys must work with no row to highlight.
TEST(Browse, RegionTooSmallForDataRows) {
  MemorySource src(makeRows(5));
  BrowseOptions o;
  o.top = 3;
  o.bottom = 4;  // heading and rule only
  Browser b(src, o);
  b.addColumn({"Nr", [&] { return src.value(0); }, "999999"});
  HeadlessTerminal t;
  t.pushKeys({K_DOWN, K_PGDN, K_CTRL_PGDN, K_ESC});
  Result<int> r = b.run(t);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(b.dataRows(), 0);
  EXPECT_EQ(b.filledRows(), 0);
}

// The semicolon breaks a heading into lines, and the tallest heading sets the height for all
// columns: two lines and the rule leave 9 of the 12 rows. The one-line Nazwa stays on the first.
TEST(Browse, MultiLineHeadings) {
  MemorySource src(makeRows(2));
  BrowseOptions o = BrowseFixture::defaults();
  Browser b(src, o);
  b.addColumn({"Cena;brutto", [&] { return src.value(2); }, "99 999.99"});
  b.addColumn({"Nazwa", [&] { return src.value(1); }, "@S10"});
  ASSERT_TRUE(b.refreshAll().ok());
  EXPECT_EQ(b.dataRows(), 9);
  term::Screen s;
  b.draw(s);
  EXPECT_EQ(trimRight(s.rowText(0)), "     Cena Nazwa");
  EXPECT_EQ(trimRight(s.rowText(1)), "   brutto");
  // rowText() returns bytes, so the first six columns of the rule are 18 bytes.
  EXPECT_EQ(s.rowText(2).substr(0, 6 * 3), rule(6));
  EXPECT_EQ(trimRight(s.rowText(3)), "    10.50 Towar 1");
}

// --- over the table engine ---------------------------------------------------

#ifndef ASSERT_OK
#define ASSERT_OK(expr)                                 \
  do {                                                  \
    ::rt::Status s_ = (expr);                           \
    ASSERT_TRUE(s_.ok()) << #expr ": " << s_.message(); \
  } while (0)
#endif

// T and five digits take 6 of the 8 places of KOD, which leaves room for the extra 5 that makes a
// key between two neighbours.
std::string kod(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "T%05d", i);
  return buf;
}

// Records appended in reverse, so that the order on KOD differs from the
// record order: record n holds T(31 - n).
class BrowseTable : public ::testing::Test {
 protected:
  // Writes the records first, then builds the index over them and makes it the controlling order,
  // so each test finds T00001, record 30, first in order. ASSERT_OK leaves SetUp at the first
  // failing step, and gtest then skips the test body.
  void SetUp() override {
    auto st = table::parseStructure("towary,KOD,C,8,0,NAZWA,C,20,0,CENA,N,10,2");
    ASSERT_TRUE(st.ok());
    path_ = dir_.file("towary.dbf");
    ASSERT_OK(table::DbfFile::create(io::Fs::real(), path_, st->fields));
    ASSERT_OK(wa_.open(path_));
    for (int i = 30; i >= 1; --i) {
      ASSERT_OK(wa_.appendBlank());
      ASSERT_OK(wa_.put("KOD", kod(i)));
      ASSERT_OK(wa_.put("NAZWA", "Towar " + std::to_string(i)));
      ASSERT_OK(wa_.put("CENA", i * 1.25));
    }
    ASSERT_OK(wa_.commit());
    ASSERT_OK(wa_.unlock());
    ASSERT_OK(wa_.orderCreate(dir_.file("towary.ntx"), "KOD"));
    ASSERT_OK(wa_.setOrder(1));
  }
  // Walks filledRows(), not dataRows(), so a short page gives a short list. trimRight drops the
  // blanks that pad KOD to its field width.
  std::vector<std::string> shown(const Browser& b) const {
    std::vector<std::string> out;
    for (int r = 0; r < b.filledRows(); ++r) out.push_back(trimRight(b.cellText(r, 0)));
    return out;
  }
  // A negative number stands for the key added behind that number: T000255 sorts after T00025 and
  // before T00026.
  static std::vector<std::string> kods(std::vector<int> ids) {
    std::vector<std::string> out;
    for (int i : ids) out.push_back(i < 0 ? kod(-i) + "5" : kod(i));  // -25: "T000255"
    return out;
  }
  void addColumns(Browser& b) {
    for (const char* f : {"KOD", "NAZWA", "CENA"}) {
      Result<BrowseColumn> c = fieldColumn(wa_, f);
      ASSERT_TRUE(c.ok()) << c.status().message();
      b.addColumn(std::move(*c));
    }
  }

  // Members are destroyed in reverse order of declaration, so wa_ goes before the directory its
  // files are in.
  table::testing::TempDir dir_;
  std::string path_;
  table::WorkArea wa_;
};

TEST_F(BrowseTable, PagesInIndexOrderAndSeesOtherStations) {
  WorkAreaSource src(wa_);
  Browser b(src, BrowseFixture::defaults());
  addColumns(b);
  HeadlessTerminal t;
  t.pushKeys({K_CTRL_PGDN, K_ESC});
  ASSERT_TRUE(b.run(t).ok());
  EXPECT_EQ(shown(b), kods({21, 22, 23, 24, 25, 26, 27, 28, 29, 30}));
  // The last key, T00030, was written first and so is record 1.
  EXPECT_EQ(src.recno(), 1u);
  EXPECT_EQ(b.rowPos(), 9);
  // The widths come from the fields: 8, 20 and 10 with two separators make 40.
  EXPECT_EQ(t.text(0, 0, 40), "KOD      NAZWA                      CENA");
  EXPECT_EQ(t.text(11, 0, 40), "T00030   Towar 30                  37.50");

  ASSERT_TRUE(b.handleKey(K_PGUP).ok());
  EXPECT_EQ(shown(b), kods({11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  ASSERT_TRUE(b.handleKey(K_PGUP).ok());
  // The page before this key is already the first one, so it must change nothing.
  ASSERT_TRUE(b.handleKey(K_PGUP).ok());
  EXPECT_EQ(shown(b), kods({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(src.recno(), 30u);
  ASSERT_TRUE(b.handleKey(K_CTRL_PGDN).ok());

  // Another station deletes the current (last) record and adds one.
  table::WorkArea other;
  ASSERT_OK(other.open(path_));
  // The second work area attaches the same index, so its changes reach the order the Browser pages
  // in.
  ASSERT_OK(other.orderAdd(dir_.file("towary.ntx")));
  ASSERT_OK(other.goTo(1));
  ASSERT_OK(other.lockRecord());
  ASSERT_OK(other.deleteRecord());
  ASSERT_OK(other.commit());
  ASSERT_OK(other.unlock());
  ASSERT_OK(other.appendBlank());
  ASSERT_OK(other.put("KOD", kod(25) + "5"));
  ASSERT_OK(other.put("NAZWA", "Nowy"));
  ASSERT_OK(other.commit());
  ASSERT_OK(other.unlock());

  ASSERT_OK(b.refreshAll());
  EXPECT_EQ(shown(b), kods({21, 22, 23, 24, 25, -25, 26, 27, 28, 29}));
  EXPECT_EQ(trimRight(b.cellText(9, 0)), kod(29));
  // Record 2 holds T00029, now the last key. T000255 was appended later, but its key puts it in
  // the middle of the page.
  EXPECT_EQ(src.recno(), 2u);
  EXPECT_EQ(b.rowPos(), 9);

  // The record above the highlight goes too: the page closes up on refresh.
  ASSERT_OK(other.goTo(3));  // T00028
  ASSERT_OK(other.lockRecord());
  ASSERT_OK(other.deleteRecord());
  ASSERT_OK(other.commit());
  ASSERT_OK(other.unlock());
  ASSERT_OK(b.refreshAll());
  // With T00028 gone from above the highlight, T00020 comes in at the top, so the page keeps its
  // ten rows.
  EXPECT_EQ(shown(b), kods({20, 21, 22, 23, 24, 25, -25, 26, 27, 29}));
}

TEST_F(BrowseTable, SeeksOnTheControllingOrder) {
  WorkAreaSource src(wa_);
  Browser b(src, BrowseFixture::defaults());
  addColumns(b);
  ASSERT_OK(b.refreshAll());
  struct Seek {
    const char* key;
    bool soft;
    bool found;
    const char* current;
  };
  // Each search starts where the one before it ended. The third stays on T00020 only because the
  // second went there.
  const std::vector<Seek> seeks = {
      {"T00015", false, true, "T00015"},
      {"T0002", false, true, "T00020"},     // a shorter text matches the beginning
      {"T00015X", false, false, "T00020"},  // a miss stays where it was
      {"T00015X", true, false, "T00016"},   // soft: the next key
      {"X", true, false, "T00030"},         // past every key: the last record
      {"A", true, false, "T00001"},
  };
  for (const Seek& s : seeks) {
    Result<bool> r = b.seek(s.key, s.soft);
    ASSERT_TRUE(r.ok()) << s.key << ": " << r.status().message();
    EXPECT_EQ(*r, s.found) << s.key;
    // The first check reads the highlighted row, the second the work area itself; both have to
    // name the same record.
    EXPECT_EQ(trimRight(b.cellText(b.rowPos(), 0)), s.current) << s.key;
    Result<Value> k = wa_.get("KOD");
    ASSERT_TRUE(k.ok());
    EXPECT_EQ(trimRight(k->text()), s.current) << s.key;
  }
  // Order 0 leaves no key to search by. canSeek() has to follow the work area as it is now, not as
  // it was when src was made.
  ASSERT_OK(wa_.setOrder(0));
  EXPECT_FALSE(src.canSeek());
  EXPECT_EQ(b.seek("T", true).status().code(), Code::kUnsupported);
}

TEST_F(BrowseTable, FieldColumnsFollowTheFields) {
  EXPECT_EQ(fieldColumn(wa_, "BRAK").status().code(), Code::kNotFound);
  Result<BrowseColumn> cena = fieldColumn(wa_, "CENA", "Cena;netto", "@Z 9 999.99");
  ASSERT_TRUE(cena.ok());
  WorkAreaSource src(wa_);
  Browser b(src, BrowseFixture::defaults());
  b.addColumn(std::move(*cena));
  ASSERT_OK(b.refreshAll());
  // The picture given sets the width, 8 places instead of the field's 10, and the amount is that
  // of T00001, first in index order.
  EXPECT_EQ(b.cellText(0, 0), "    1.25");
}

// Uses a table of its own, without an index, beside the filled one from SetUp. The movement keys
// must leave the source at end of file and raise no error.
TEST_F(BrowseTable, EmptyTable) {
  table::WorkArea empty;
  auto st = table::parseStructure("pusta,KOD,C,8,0");
  ASSERT_TRUE(st.ok());
  ASSERT_OK(table::DbfFile::create(io::Fs::real(), dir_.file("pusta.dbf"), st->fields));
  ASSERT_OK(empty.open(dir_.file("pusta.dbf")));
  WorkAreaSource src(empty);
  Browser b(src, BrowseFixture::defaults());
  Result<BrowseColumn> c = fieldColumn(empty, "KOD");
  ASSERT_TRUE(c.ok());
  b.addColumn(std::move(*c));
  HeadlessTerminal t;
  t.pushKeys({K_DOWN, K_PGDN, K_PGUP, K_CTRL_PGDN, K_UP, K_ESC});
  Result<int> r = b.run(t);
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(b.filledRows(), 0);
  EXPECT_TRUE(src.eof());
}

}  // namespace
}  // namespace rt::ui
