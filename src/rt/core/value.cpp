#include "rt/core/value.h"

namespace rt {

const std::string& Value::text() const {
  static const std::string kEmpty;
  return isText() ? std::get<std::string>(v_) : kEmpty;
}

bool Value::empty() const {
  switch (type_) {
    case Type::kNil: return true;
    case Type::kChar:
    case Type::kMemo:
      for (char c : std::get<std::string>(v_))
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
      return true;
    case Type::kNum: return std::get<double>(v_) == 0.0;
    case Type::kDate: return std::get<Date>(v_).empty();
    case Type::kLogic: return !std::get<bool>(v_);
  }
  return true;
}

}  // namespace rt
