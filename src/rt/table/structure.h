// Table structures: the field list a table is created from, its checks, and
// the one-line structure text the system writes tables in ("wal,WALUTA ,C,
// 3, 0,DATA ,D, 8, 0"): the file name followed by groups of name, type,
// width and decimals.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rt/core/status.h"
#include "rt/core/value.h"

namespace rt::table {

struct FieldDef {
  std::string name;  // upper case, at most 10 characters
  Type type = Type::kChar;
  int len = 0;
  int dec = 0;

  Shape shape() const { return {type, len, dec}; }
  bool operator==(const FieldDef&) const = default;
};

struct Structure {
  std::string name;  // the file name as written, without extension
  std::vector<FieldDef> fields;
};

// Longest field name a descriptor holds.
constexpr int kMaxFieldName = 10;
// A C field's width spans the length and decimals bytes of its descriptor.
constexpr int kMaxCharLen = 65535;
constexpr int kMaxNumLen = 20;

// Checks a field list for creation: names (letters, digits, '_', starting
// with a letter or '_', unique without regard to case), types C N D L M,
// widths (D 8, L 1, M 10), decimals, and a record that fits 64 KB.
// Names are upper-cased in place.
Status checkFields(std::vector<FieldDef>& fields);

// Parses the structure text and checks its fields. Blanks around every part
// are insignificant; the last group may end without a comma.
Result<Structure> parseStructure(std::string_view text);

// The structure text back: "name,FIELD,C,  3,  0,…" with names padded to
// 10 and numbers right-aligned in 3 (wider when they need it).
std::string structureText(std::string_view name, const std::vector<FieldDef>& fields);

// The type of a type letter (either case), or kNil when it is none of C N D L M.
Type typeFromLetter(char c);

}  // namespace rt::table
