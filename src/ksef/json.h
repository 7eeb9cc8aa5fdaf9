// The little JSON the KSeF API speaks: a parser into a value tree for the
// answers and the quoting of strings for the requests.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt/core/status.h"

namespace ksef {

struct Json {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject } type = Type::kNull;
  bool b = false;
  double n = 0;
  std::string s{};
  std::vector<Json> items{};
  std::map<std::string, Json> fields{};

  // The member at a dotted path ("status.code"), or a null value.
  const Json& at(std::string_view path) const;
  std::string str(std::string_view path) const { return at(path).s; }
  long num(std::string_view path) const { return static_cast<long>(at(path).n); }
};

rt::Result<Json> parseJson(std::string_view text);

// A JSON string literal with its quotes.
std::string jsonQuote(std::string_view text);

}  // namespace ksef
