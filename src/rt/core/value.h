// Value: one xBase value. Text is a byte string in the data code page
// (CP852); numbers are doubles; dates are day numbers with an empty date;
// memo is text that came from (or goes to) a memo field.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "rt/core/date.h"

namespace rt {

enum class Type : char {
  kNil = 'U',
  kChar = 'C',
  kNum = 'N',
  kDate = 'D',
  kLogic = 'L',
  kMemo = 'M',
};

class Value {
 public:
  Value() = default;  // NIL
  Value(std::string s) : type_(Type::kChar), v_(std::move(s)) {}
  Value(std::string_view s) : type_(Type::kChar), v_(std::string(s)) {}
  Value(const char* s) : type_(Type::kChar), v_(std::string(s)) {}
  Value(double n) : type_(Type::kNum), v_(n) {}
  Value(int n) : type_(Type::kNum), v_(static_cast<double>(n)) {}
  Value(long n) : type_(Type::kNum), v_(static_cast<double>(n)) {}
  Value(long long n) : type_(Type::kNum), v_(static_cast<double>(n)) {}
  Value(Date d) : type_(Type::kDate), v_(d) {}
  Value(bool b) : type_(Type::kLogic), v_(b) {}
  static Value memo(std::string s) { Value v(std::move(s)); v.type_ = Type::kMemo; return v; }

  Type type() const { return type_; }
  bool isNil() const { return type_ == Type::kNil; }
  bool isText() const { return type_ == Type::kChar || type_ == Type::kMemo; }
  bool isNum() const { return type_ == Type::kNum; }
  bool isDate() const { return type_ == Type::kDate; }
  bool isLogic() const { return type_ == Type::kLogic; }

  // Accessors give the type's empty value when the type differs.
  const std::string& text() const;
  std::string& textRef() { return std::get<std::string>(v_); }  // precondition: isText()
  double num() const { return type_ == Type::kNum ? std::get<double>(v_) : 0.0; }
  Date date() const { return type_ == Type::kDate ? std::get<Date>(v_) : Date(); }
  bool logic() const { return type_ == Type::kLogic && std::get<bool>(v_); }

  // EMPTY(): blank text, zero, empty date, false, NIL.
  bool empty() const;

 private:
  Type type_ = Type::kNil;
  std::variant<std::monostate, std::string, double, Date, bool> v_;
};

// "C", "N", "D", "L", "M" or "NIL", for messages.
const char* typeName(Type t);

// Same type and same value, texts compared byte for byte (memo and text
// being different types).
bool identical(const Value& a, const Value& b);

// A field's or a key's declared shape: type, width, decimals.
struct Shape {
  Type type = Type::kNil;
  int len = 0;
  int dec = 0;
};

}  // namespace rt
