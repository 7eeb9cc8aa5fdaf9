// The feature keywords of a document kind: read once from the kind's
// description (slow->OPIS) and asked by name, so that every test of a
// keyword matches it the same way and a misspelt one does not build.
// The keywords are listed in kind_keywords.def.
//
//   const store::KindKeywords kw(text(slow, "OPIS"));
//   if (kw.has(store::Keyword::kProforma)) ...
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace store {

enum class Keyword {
#define SKLAD_KEYWORD(name, text) name,
#include "store/kind_keywords.def"
#undef SKLAD_KEYWORD
};

inline constexpr std::string_view kKeywordTexts[] = {
#define SKLAD_KEYWORD(name, text) text,
#include "store/kind_keywords.def"
#undef SKLAD_KEYWORD
};

class KindKeywords {
 public:
  // A kind without a description holds no keyword.
  KindKeywords() : KindKeywords(std::string_view()) {}
  explicit KindKeywords(std::string_view description);

  bool has(Keyword k) const { return at_[index(k)] != std::string::npos; }
  // What follows the first occurrence of the keyword, up to the end of the
  // description ("SPZ=" in "... SPZ=P" gives "P" and the blanks after it);
  // empty when the kind does not hold it.
  std::string after(Keyword k) const;
  // The description as matched: padded with blanks to the field's width.
  const std::string& text() const { return text_; }

 private:
  static constexpr size_t index(Keyword k) { return static_cast<size_t>(k); }

  std::string text_;
  std::array<size_t, std::size(kKeywordTexts)> at_;
};

}  // namespace store
