/*
 * Holds the parts of Value that depend on its type tag: text access, the emptiness test, type
 * names and strict comparison.
 */
#include "rt/core/value.h"

namespace rt {

const std::string& Value::text() const {
  // Static because a reference is returned, and a value that is not text has no string to refer
  // to.
  static const std::string kEmpty;
  return isText() ? std::get<std::string>(v_) : kEmpty;
}

bool Value::empty() const {
  switch (type_) {
    case Type::kNil: return true;
    case Type::kChar:
    case Type::kMemo:
      // Tabs and line ends count as blank too, so a memo of nothing but empty lines is empty.
      for (char c : std::get<std::string>(v_))
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
      return true;
    case Type::kNum: return std::get<double>(v_) == 0.0;
    case Type::kDate: return std::get<Date>(v_).empty();
    case Type::kLogic: return !std::get<bool>(v_);
  }
  return true;
}

const char* typeName(Type t) {
  switch (t) {
    case Type::kChar: return "C";
    case Type::kNum: return "N";
    case Type::kDate: return "D";
    case Type::kLogic: return "L";
    case Type::kMemo: return "M";
    default: return "NIL";
  }
}

bool identical(const Value& a, const Value& b) {
  // Once the types are equal, the default branch below compares only char with char or memo with
  // memo.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Type::kNum: return a.num() == b.num();
    case Type::kDate: return a.date() == b.date();
    case Type::kLogic: return a.logic() == b.logic();
    case Type::kNil: return true;
    default: return a.text() == b.text();
  }
}

}  // namespace rt
