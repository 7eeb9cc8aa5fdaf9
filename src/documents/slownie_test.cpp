#include "documents/slownie.h"

#include <gtest/gtest.h>

#include <optional>

namespace documents {
namespace {

// Overstrike triples shown readably in a failure: "e\b," as "e<,".
std::string shown(std::string t) {
  for (char& c : t)
    if (c == '\x08') c = '<';
  return t;
}

TEST(AmountInWords, TheTableOfAmounts) {
  struct Case {
    double amount;
    std::string slownie;                  // SLOWNIE(amount)
    std::optional<std::string> pln = {};  // _SLOWNIE(amount, "") when it differs
  } cases[] = {
      {1234.56, "jeden tysia\x08,c dwies\x08'cie trzydzies\x08'ci cztery  56/100",
       "jeden tysia\x08,c dwies\x08'cie trzydzies\x08'ci cztery zl\x08/. i "
       "pie\x08,c\x08'dziesia\x08,t szes\x08'c\x08' gr."},
      {2000000, "dwa miliony "},
      {5000000, "pie\x08,c\x08' miliono\x08'w "},
      {12000, "dwanas\x08'cie tysie\x08,cy "},
      {22000, "dwadzies\x08'cia dwa tysia\x08,ce "},
      {101000, "sto jeden tysie\x08,cy "},
      // A lone "jeden" is singular; "sto jeden" is plural like "dwadziescia jeden".
      {101000000, "sto jeden miliono\x08'w "},
      {1000000, "jeden milion "},
      {21000000, "dwadzies\x08'cia jeden miliono\x08'w "},
      {304000, "trzysta cztery tysia\x08,ce "},
      {1001, "jeden tysia\x08,c jeden "},
      {-15.00, "KWOTA DO ZWROTU pie\x08,tnas\x08'cie "},
      // The prefix once, however the amount is split into units and cents.
      {-15.50, "KWOTA DO ZWROTU pie\x08,tnas\x08'cie  50/100",
       "KWOTA DO ZWROTU pie\x08,tnas\x08'cie zl\x08/. i pie\x08,c\x08'dziesia\x08,t gr."},
      {-0.46, "KWOTA DO ZWROTU  46/100", "KWOTA DO ZWROTU czterdzies\x08'ci szes\x08'c\x08' gr."},
      {1000000000.50, "1000000000  50/100",
       "1000000000 zl\x08/. i pie\x08,c\x08'dziesia\x08,t gr."},
      {0.46, " 46/100", "czterdzies\x08'ci szes\x08'c\x08' gr."},
      // Rounded to the grosz before it is split: never "100/100".
      {0.999, "jeden "},
      {19.995, "dwadzies\x08'cia "},
      {0, ""},
      {36.90, "trzydzies\x08'ci szes\x08'c\x08'  90/100",
       "trzydzies\x08'ci szes\x08'c\x08' zl\x08/. i dziewie\x08,c\x08'dziesia\x08,t gr."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(shown(SLOWNIE(c.amount)), shown(c.slownie));
    EXPECT_EQ(shown(u_SLOWNIE(c.amount, "")), shown(c.pln.value_or(c.slownie)));
  }
}

TEST(AmountInWords, ACurrencyOrNoneLeavesTheCentsInDigits) {
  EXPECT_EQ(u_SLOWNIE(12.5, "EUR"), SLOWNIE(12.5));
  EXPECT_EQ(u_SLOWNIE(12.5), SLOWNIE(12.5));
  // A blank currency field is PLN.
  EXPECT_EQ(u_SLOWNIE(12.5, "   "), u_SLOWNIE(12.5, ""));
}

}  // namespace
}  // namespace documents
