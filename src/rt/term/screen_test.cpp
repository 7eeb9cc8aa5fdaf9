/*
 * Checks colour-string parsing and the Screen operations on grids small enough to compare whole
 * rows. rowBytes() shows the stored bytes and rowText() the glyphs they stand for. Steps within a
 * test often share one screen, so their order matters.
 */
#include "rt/term/screen.h"

#include <gtest/gtest.h>

#include "rt/term/color.h"
#include "rt/text/codepage.h"

namespace rt::term {
namespace {

TEST(Color, StringsParseToAttributes) {
  struct Case {
    const char* text;
    Attr attr;
  };
  // The foreground comes first in Attr. A plus adds 8, as in W = 7 and W+ = 15; letter order and
  // case do not matter, and a star on either side sets the third field.
  const Case cases[] = {
      {"W+/N", {15, 0}},     {"N/W", {0, 7}},        {"GR+/B", {14, 1}},     {"W+/R", {15, 4}},
      {"RG+/N", {14, 0}},    {"R+/N", {12, 0}},      {"BG/B", {3, 1}},       {"RB/GR", {5, 6}},
      {"0/7", {0, 7}},       {"15/1", {15, 1}},      {"w+/n", {15, 0}},      {"W", {7, 0}},
      {"W+", {15, 0}},       {"N/W*", {0, 7, true}}, {"W*/B", {7, 1, true}}, {"W/B+", {7, 9}},
      {"U", {1, 0}},         {"U+", {9, 0}},         {"I", {0, 7}},          {"X", {0, 0}},
      {" W+ / N ", {15, 0}},
  };
  for (const Case& c : cases) {
    auto a = parseAttr(c.text);
    ASSERT_TRUE(a.ok()) << c.text << ": " << a.status().message();
    EXPECT_EQ(*a, c.attr) << c.text << " gave " << attrText(*a);
  }
  // An unknown letter, a number above 15, a letter mixed with a digit and a repeated letter are
  // refused, and the message must quote the string.
  for (const char* bad : {"Q/N", "W/16", "W1/N", "WW/N"}) {
    auto a = parseAttr(bad);
    EXPECT_FALSE(a.ok()) << bad;
    EXPECT_NE(a.status().message().find(bad), std::string::npos);
  }
}

TEST(Color, ListsFillSlotsAndKeepEmptyOnes) {
  auto c = parseColors("W+/N,N/W");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->standard, (Attr{15, 0}));
  EXPECT_EQ(c->enhanced, (Attr{0, 7}));
  Colors base;
  base.standard = {14, 1};
  // The empty first slot keeps the standard colour of base.
  auto only_enhanced = parseColors(",GR+/R", base);
  ASSERT_TRUE(only_enhanced.ok());
  EXPECT_EQ(only_enhanced->standard, (Attr{14, 1}));
  EXPECT_EQ(only_enhanced->enhanced, (Attr{14, 4}));
  auto five = parseColors("W/N,N/W,N,N,W+/B");
  ASSERT_TRUE(five.ok());
  EXPECT_EQ(five->unselected, (Attr{15, 1}));
  EXPECT_FALSE(parseColors("W/N,ZZ").ok());
  // One bad entry rejects the whole list, so the valid W/N is not taken either.
  EXPECT_EQ(colorsOr("W/N,ZZ", base), base);
  EXPECT_EQ(attrText(Attr{14, 1}), "GR+/B");
  EXPECT_EQ(attrText(Attr{0, 7, true}), "N/W*");
}

TEST(Screen, TextIsClippedAtTheEdges) {
  Screen s;
  const Attr a{15, 1};
  // Columns 76 to 79 take four letters, but the result counts all seven: 76 + 7 = 83.
  EXPECT_EQ(s.put(0, 76, "ABCDEFG", a), 83);
  EXPECT_EQ(s.rowBytes(0).substr(76), "ABCD");
  s.put(1, -2, "xyZW", a);
  EXPECT_EQ(s.rowBytes(1).substr(0, 3), "ZW ");
  s.put(-1, 0, "hidden", a);
  s.put(25, 0, "hidden", a);
  EXPECT_EQ(s.at(1, 0).attr, a);
  EXPECT_EQ(s.at(30, 90).ch, ' ');  // outside: a blank
  s.put(2, 0, fromUtf8("Zażółć"), a);
  // substr() counts UTF-8 bytes: two plain letters and four of two bytes each make 10.
  EXPECT_EQ(s.rowText(2).substr(0, 10), "Zażółć");
}

TEST(Screen, BoxesUseCp852FrameBytes) {
  Screen s(6, 10);
  s.box(0, 0, 3, 5, kBoxSingle, {});
  // The ninth byte fills rows 3 and 4, columns 7 and 8.
  s.box(2, 6, 5, 9, std::string(kBoxDouble) + ".", {});
  EXPECT_EQ(s.rowText(0), "┌────┐    ");
  EXPECT_EQ(s.rowText(1), "│    │    ");
  EXPECT_EQ(s.rowText(2), "│    │╔══╗");
  EXPECT_EQ(s.rowText(3), "└────┘║..║");
  EXPECT_EQ(s.rowText(5), "      ╚══╝");
  // A frame half outside the screen is drawn as far as it shows.
  Screen t(3, 4);
  t.box(1, 2, 4, 6, kBoxDouble, {});
  // Only the top-left corner, one cell of the top and one of the left side fall on this 3 by 4
  // grid.
  EXPECT_EQ(t.rowText(1), "  ╔═");
  EXPECT_EQ(t.rowText(2), "  ║ ");
}

TEST(Screen, SaveRestoreAndScroll) {
  Screen s(5, 6);
  // Letter and foreground both encode the row, so a moved cell shows where it came from.
  for (int r = 0; r < 5; ++r)
    s.put(r, 0, std::string(6, static_cast<char>('a' + r)), Attr{static_cast<uint8_t>(r), 0});
  const Region whole = s.saveAll();
  const Region part = s.save(1, 1, 2, 3);
  EXPECT_EQ(part.rows(), 2);
  EXPECT_EQ(part.cols(), 3);
  s.clear(0, 0, 4, 5, {});
  s.restore(part);
  EXPECT_EQ(s.rowBytes(1), " bbb  ");
  EXPECT_EQ(s.at(2, 2).attr.fg, 2);
  s.restore(part, 3, 4);  // elsewhere, clipped
  EXPECT_EQ(s.rowBytes(3), "    bb");
  s.restore(whole);
  EXPECT_EQ(s.rowBytes(3), "dddddd");

  s.scroll(1, 0, 3, 5, 1, Attr{7, 1});
  EXPECT_EQ(s.rowBytes(0), "aaaaaa");
  EXPECT_EQ(s.rowBytes(1), "cccccc");
  EXPECT_EQ(s.rowBytes(2), "dddddd");
  EXPECT_EQ(s.rowBytes(3), "      ");
  EXPECT_EQ(s.at(3, 0).attr, (Attr{7, 1}));
  // Only columns 2 and 3 move: row 2 goes to 4, row 1 to 3, row 0 to 2, and rows 0 and 1 open
  // blank.
  s.scroll(0, 2, 4, 3, -2, {});
  EXPECT_EQ(s.rowBytes(0), "aa  aa");
  EXPECT_EQ(s.rowBytes(2), "ddaadd");
  EXPECT_EQ(s.rowBytes(4), "eeddee");
  s.scroll(0, 0, 4, 5, 0, {});
  for (int r = 0; r < 5; ++r) EXPECT_EQ(s.rowBytes(r), "      ");
}

TEST(Screen, ControlBytesShowAsDosGlyphs) {
  Screen s(1, 8);
  // The first four bytes use the low glyph table, 0x7F its own case, and the other three the CP852
  // table.
  s.put(0, 0, "\x18\x19\x10\x11\xFE\xB0\xDB\x7F", {});
  EXPECT_EQ(s.rowText(0), "↑↓►◄■░█⌂");
}

}  // namespace
}  // namespace rt::term
