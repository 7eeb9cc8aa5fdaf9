/*
 * Pins the CP852 and Mazovia conversions to fixed byte values in both directions, then covers the
 * named glyph bytes and input that cannot be converted.
 */
#include "rt/text/codepage.h"

#include <gtest/gtest.h>

#include "rt/text/glyphs.h"

namespace rt {
namespace {

// The Polish letters in both pages, from the letter table of the formats note.
TEST(TextCodepage, PolishLettersBothPages) {
  struct Case {
    const char* utf8;
    unsigned char cp852, mazovia;
  };
  const Case cases[] = {
      {"Ą", 0xA4, 0x8F}, {"ą", 0xA5, 0x86}, {"Ć", 0x8F, 0x95}, {"ć", 0x86, 0x8D}, {"Ę", 0xA8, 0x90},
      {"ę", 0xA9, 0x91}, {"Ł", 0x9D, 0x9C}, {"ł", 0x88, 0x92}, {"Ń", 0xE3, 0xA5}, {"ń", 0xE4, 0xA4},
      {"Ó", 0xE0, 0xA3}, {"ó", 0xA2, 0xA2}, {"Ś", 0x97, 0x98}, {"ś", 0x98, 0x9E}, {"Ź", 0x8D, 0xA0},
      {"ź", 0xAB, 0xA6}, {"Ż", 0xBD, 0xA1}, {"ż", 0xBE, 0xA7},
  };
  for (const auto& c : cases) {
    std::string b852(1, static_cast<char>(c.cp852)), bmaz(1, static_cast<char>(c.mazovia));
    EXPECT_EQ(fromUtf8(c.utf8), b852) << c.utf8;
    EXPECT_EQ(pl(c.utf8), b852) << c.utf8;
    EXPECT_EQ(fromUtf8(c.utf8, CodePage::kMazovia), bmaz) << c.utf8;
    EXPECT_EQ(toUtf8(b852), c.utf8);
    EXPECT_EQ(toUtf8(bmaz, CodePage::kMazovia), c.utf8);
    // The pages reuse the same bytes for different letters: 0x8F is Ą in Mazovia but Ć in CP852,
    // so a mixed-up page yields a wrong letter, not an error.
    EXPECT_EQ(mazoviaToCp852(bmaz), b852);
  }
}

TEST(TextCodepage, NamedGlyphs) {
  const std::string bytes{kLightShade, kMediumShade, kFullBlock,
                          kLineSingle, kLineDouble,  kBarSingle};
  EXPECT_EQ(toUtf8(bytes), "░▒█─═│");
}

TEST(TextCodepage, BoxesMissingAndMalformed) {
  EXPECT_EQ(toUtf8("\xC9\xCD\xBB\xB3\xB1"), "╔═╗│▒");
  EXPECT_EQ(fromUtf8("┌─┐"), "\xDA\xC4\xBF");
  EXPECT_EQ(fromUtf8("€"), "?");
  EXPECT_EQ(fromUtf8("a\xC3"), "a?");  // cut sequence
  // The literal is split because a hex escape would take the following b as another digit.
  EXPECT_EQ(fromUtf8("\xFF"
                     "b"),
            "?b");  // not UTF-8 at all
  std::string all;
  for (int b = 0x20; b < 256; ++b) all += static_cast<char>(b);
  // Equality needs all 224 bytes to map to distinct code points; two sharing one would come back
  // as the same byte.
  EXPECT_EQ(fromUtf8(toUtf8(all)), all);  // every byte round-trips
}

}  // namespace
}  // namespace rt
