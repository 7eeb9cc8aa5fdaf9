/*
 * Drives the memo editor on a headless terminal: keys are queued first, then run() consumes them,
 * and the lines, cursor and screen are compared. Since run() reads until a key ends it, each
 * script closes with Ctrl+W or Esc. Actions queued between keys look at the screen while the
 * editor is still open.
 */
#include "rt/ui/memoedit.h"

#include <gtest/gtest.h>

#include "rt/term/headless.h"

namespace rt::ui {
namespace {

using namespace rt::term;

// The cast keeps bytes above 127 positive, as a plain char may be signed and would give negative
// key codes.
std::vector<int> typed(const char* s) {
  std::vector<int> k;
  for (const char* p = s; *p; ++p) k.push_back(static_cast<unsigned char>(*p));
  return k;
}

TEST(MemoEditor, LineOperations) {
  struct Case {
    const char* text;
    std::vector<int> keys;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"one\r\ntwo\r\nthree", {K_DOWN, K_CTRL_Y}, {"one", "three"}},
      {"one\r\ntwo", {K_DOWN, K_CTRL_N}, {"one", "", "two"}},
      {"one", {K_CTRL_Y}, {""}},
      {"onetwo", {K_RIGHT, K_RIGHT, K_RIGHT, K_ENTER}, {"one", "two"}},
      {"one\r\ntwo", {K_DOWN, K_BS}, {"onetwo"}},
      {"one\r\ntwo", {K_END, K_DEL}, {"onetwo"}},
      {"ab", {K_END, K_RIGHT, K_RIGHT, 'c'}, {"ab  c"}},  // typing beyond the end pads
      {"abc", {K_INS, 'X', 'Y'}, {"XYc"}},
      {"one two three", {K_CTRL_T}, {"two three"}},
      {"a\r\nb\x1a", {K_CTRL_PGDN, 'c'}, {"a", "bc"}},
      {"x", {K_TAB, 'y'}, {"    yx"}},
  };
  for (const Case& c : cases) {
    HeadlessTerminal t;
    // Only line_length is set, to 20; the other options keep their defaults, so the Tab case
    // expects four blanks from tab_size.
    MemoEditor m(t, 1, 1, 5, 30, MemoOptions{20});
    m.setText(c.text);
    t.pushKeys(c.keys);
    t.pushKeys({K_CTRL_W});
    EXPECT_TRUE(m.run());
    EXPECT_EQ(m.lines(), c.want) << testing::PrintToString(std::string(c.text));
  }
}

TEST(MemoEditor, WordWrapAtTheLineLength) {
  HeadlessTerminal t;
  MemoEditor m(t, 0, 0, 5, 39, MemoOptions{10});
  t.pushKeys(typed("alpha beta gamma"));
  t.pushKeys({K_CTRL_W});
  EXPECT_TRUE(m.run());
  EXPECT_EQ(m.lines(), (std::vector<std::string>{"alpha beta", "gamma"}));
  EXPECT_EQ(m.line(), 2);
  EXPECT_EQ(m.col(), 6);
  // A word longer than a line is cut; text loaded longer than a line wraps.
  m.setText("abcdefghijklmno pq");
  EXPECT_EQ(m.lines(), (std::vector<std::string>{"abcdefghij", "klmno pq"}));
  // Typing on at the end of a full line opens a line below it.
  t.pushKeys({K_END});
  t.pushKeys(typed(" rstu"));
  t.pushKeys({K_CTRL_W});
  m.run();
  // The blank typed at the full line does not open the new one, and "klmno pq" moves down whole
  // instead of being joined to it.
  EXPECT_EQ(m.lines(), (std::vector<std::string>{"abcdefghij", "rstu", "klmno pq"}));
  EXPECT_EQ(t.rowText(2).substr(0, 10), "klmno pq  ");
}

TEST(MemoEditor, EscAbandonsCtrlWSavesAndTheHandlerSeesKeysFirst) {
  HeadlessTerminal t;
  MemoEditor m(t, 1, 1, 22, 78, MemoOptions{160});
  m.setText("tekst");
  t.pushKeys({'X', K_ESC});
  EXPECT_FALSE(m.run());
  EXPECT_EQ(m.text(), "tekst");

  MemoOptions medit{160};
  medit.esc_saves = true;  // the text file editor keeps the text on Esc
  MemoEditor f(t, 1, 1, 22, 78, medit);
  f.setText("a\r\nb");
  std::vector<std::pair<int, int>> places;
  int printed = 0;
  f.setStatus([&](int line, int col) { places.push_back({line, col}); });
  f.setKeyHandler([&](int key, int, int) {
    if (key == K_F5) {
      ++printed;
      return MemoAction::kIgnore;
    }
    return MemoAction::kDefault;
  });
  t.pushKeys({K_DOWN, 'z', K_F5, K_ESC});
  EXPECT_TRUE(f.run());
  EXPECT_EQ(f.text(), "a\r\nzb");
  EXPECT_EQ(printed, 1);
  const std::vector<std::pair<int, int>> want = {{1, 1}, {2, 1}, {2, 2}, {2, 2}};
  EXPECT_EQ(places, want);
}

TEST(MemoEditor, LongLinesScrollSideways) {
  HeadlessTerminal t;
  MemoEditor m(t, 0, 0, 2, 9, MemoOptions{40});  // a 10-column window
  m.setText("0123456789abcdefghij\r\nline2\r\nline3\r\nline4");
  t.pushKeys({K_END});
  // End puts the cursor at offset 20, one past the text. To fit it into ten columns the window
  // begins at offset 11, the letter b, with the cursor in column 9.
  t.pushAction([&] {
    EXPECT_EQ(t.text(0, 0, 10), "bcdefghij ");
    EXPECT_EQ(t.screen().cursorCol(), 9);
  });
  t.pushKeys({K_HOME, K_CTRL_PGDN});
  t.pushAction([&] {
    EXPECT_EQ(t.text(0, 0, 5), "line2");
    EXPECT_EQ(t.text(2, 0, 5), "line4");
  });
  t.pushKeys({K_ESC});
  m.run();
}

}  // namespace
}  // namespace rt::ui
