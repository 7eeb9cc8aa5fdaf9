/*
 * Checks the text conversion in modes "0", "1" and "2" and the rounding of numbers at the halves
 * and just below zero.
 */
#include "tax/xml_text.h"

#include <gtest/gtest.h>

#include "rt/text/codepage.h"

namespace tax {
namespace {

TEST(XmlText, TheWholeCodePageToUtf8WithTheFiveEntities) {
  // The first row also loses its three trailing blanks; the last shows a tab becoming a blank.
  struct Case {
    std::string in, mode, out;
  } cases[] = {
      {rt::pl("Łódź & Syn \"Ala\" <x> 'y'   "), "1",
       "Łódź &amp; Syn &quot;Ala&quot; &lt;x&gt; &apos;y&apos;"},
      {rt::pl("Gżegżółka ÄÖÜ ß"), "1", "Gżegżółka ÄÖÜ ß"},  // beyond the Polish letters
      {"\x9C\xA2"
       "d\xA6",
       "2", "Łódź"},            // Mazovia bytes
      {"A&B", "0", "A&amp;B"},  // unconverted text is still escaped
      {"tab\there", "1", "tab here"},
  };
  for (const Case& c : cases) EXPECT_EQ(KONWERTUTF(c.in, c.mode), c.out) << c.in;
  EXPECT_EQ(xmlText(rt::pl("Żółw & Co")), "Żółw &amp; Co");
}

TEST(XmlText, AmountsNeverShowANegativeZero) {
  // Rounds to zero from below, where a minus sign could otherwise remain.
  EXPECT_EQ(amount(-0.001), "0.00");
  EXPECT_EQ(amount(12.345), "12.35");
  EXPECT_EQ(amount(-12.345), "-12.35");
  EXPECT_EQ(whole(-0.4), "0");
  EXPECT_EQ(whole(1289.5), "1290");
}

}  // namespace
}  // namespace tax
