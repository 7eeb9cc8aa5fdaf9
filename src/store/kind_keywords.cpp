#include "store/kind_keywords.h"

namespace store {

namespace {

// The stored description is blank-padded to its width, and the system's
// keywords count on it: "FAKTURA ZALICZKOWA " ends a description written
// "FAKTURA ZALICZKOWA". A description handed over trimmed is padded back.
constexpr size_t kOpisWidth = 63;

constexpr bool textsDistinct() {
  for (size_t i = 0; i < std::size(kKeywordTexts); ++i)
    for (size_t j = i + 1; j < std::size(kKeywordTexts); ++j)
      if (kKeywordTexts[i] == kKeywordTexts[j]) return false;
  return true;
}
static_assert(textsDistinct(), "a keyword is listed twice in kind_keywords.def");

}  // namespace

KindKeywords::KindKeywords(std::string_view description) : text_(description) {
  if (text_.size() < kOpisWidth) text_.resize(kOpisWidth, ' ');
  for (size_t i = 0; i < at_.size(); ++i) at_[i] = text_.find(kKeywordTexts[i]);
}

std::string KindKeywords::after(Keyword k) const {
  const size_t at = at_[index(k)];
  if (at == std::string::npos) return {};
  return text_.substr(at + kKeywordTexts[index(k)].size());
}

}  // namespace store
