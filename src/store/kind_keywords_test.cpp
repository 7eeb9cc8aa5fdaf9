// Keywords of a kind's description: plain substrings, case as written,
// blanks included, on the description as it is stored.
#include "store/kind_keywords.h"

#include <gtest/gtest.h>

namespace store {
namespace {

using K = Keyword;

TEST(KindKeywords, MatchedAsSubstringsOfTheStoredDescription) {
  struct Case {
    std::string_view description;
    Keyword keyword;
    bool found;
  };
  const Case cases[] = {
      {"FAKTURA W EUR NETTO", K::kEur, true},
      {"FAKTURA VAT EUROPA", K::kEur, false},  // "EURO" is not the word
      {"EUR FAKTURA", K::kEur, false},         // no blank before it
      {"FAKTURA W EUR", K::kEur, true},        // the field's padding follows it
      {"FAKTURA W eur NETTO", K::kEur, false},
      {"FAKTURA EKSPORTOWA [EUR]", K::kEurBracket, true},
      {"FAKTURA EKSPORTOWA [EUR]", K::kEur, false},
      {"[EUR]", K::kEurBracket, true},
      {"ZAKUP OD ROLNIKA", K::kRolnik, true},  // inside a longer word too
      {"zakup od rolnika", K::kRolnik, false},
      {"PROFORMA", K::kProforma, true},
      {"FAKTURA ZALICZKOWA", K::kFakturaZaliczkowa, true},
      {"FAKTURA ZALICZKOWA", K::kZaliczkowa, true},
      {"FAKTURA ZALICZKOWAX", K::kZaliczkowa, false},
      {"KOREKTA VAT MARZA", K::kVatMarza, true},
      {"KOREKTA VAT  MARZA", K::kVatMarza, false},
      {"SPRZEDAZ ~SORT", K::kNoSort, true},
      {"SPRZEDAZ SORT", K::kNoSort, false},
      {"", K::kRob0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.description) + " / " +
                 std::string(kKeywordTexts[static_cast<size_t>(c.keyword)]));
    EXPECT_EQ(KindKeywords(c.description).has(c.keyword), c.found);
  }
}

TEST(KindKeywords, StoredWidthFilledToTheEdgeIsNotPadded) {
  std::string full(59, 'X');
  full += " EUR";  // 63 characters: nothing follows the last word
  EXPECT_FALSE(KindKeywords(full).has(K::kEur));
  EXPECT_TRUE(KindKeywords(full.substr(1)).has(K::kEur));
}

TEST(KindKeywords, WhatFollowsAKeyword) {
  struct Case {
    std::string_view description;
    Keyword keyword;
    std::string_view begins;
  };
  const Case cases[] = {
      {"FAKTURA SPZ=P TEZ=14", K::kSpz, "P TEZ=14"},
      {"FAKTURA SPZ=P TEZ=14", K::kTez, "14 "},
      {"KOREKTA MAG=3", K::kMag, "3 "},
      {"KOREKTA MAG=3 MAG=5", K::kMag, "3 MAG=5"},  // the first one counts
      {"FAKTURA", K::kSpz, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    const std::string got = KindKeywords(c.description).after(c.keyword);
    EXPECT_TRUE(got.starts_with(c.begins)) << "'" << got << "'";
    EXPECT_EQ(got.empty(), c.begins.empty());
  }
}

TEST(KindKeywords, AnEmptyKindHoldsNone) {
  const KindKeywords none;
  for (size_t i = 0; i < std::size(kKeywordTexts); ++i)
    EXPECT_FALSE(none.has(static_cast<Keyword>(i))) << kKeywordTexts[i];
}

}  // namespace
}  // namespace store
