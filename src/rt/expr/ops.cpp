/*
 * Applies an operator to two values at run time and works out the type and length of its result
 * beforehand. applyBinary tries arithmetic and text joining first, then containment, and leaves
 * the rest to compare. It and applyBinaryInPlace call each other: the in-place form hands on what
 * it cannot append, while applyBinary copies a left text and lets the in-place form extend the
 * copy. binaryInfo mirrors the same type rules without values, so a new operand pairing has to go
 * into both.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "rt/core/xtext.h"
#include "rt/expr/node.h"

namespace rt::expr {

namespace {

// Days 0001-01-01 … 9999-12-31: beyond them a date has no "yyyymmdd" form.
constexpr int32_t kMinJulian = 1721426;
constexpr int32_t kMaxJulian = 5373484;

Status mismatch(Op op, const Value& a, const Value& b) {
  return Status::Invalid(std::string("type mismatch: ") + typeLetter(a) + " " + opName(op) + " " +
                         typeLetter(b));
}

Status tooLong() { return Status::Overflow("text longer than 1 MB"); }

Status shiftDate(Date d, double days, Value& out) {
  if (d.empty()) {
    out = Value(d);  // the empty date stays empty whatever is added
    return {};
  }
  // Fractions of a day are dropped toward zero, so 1.9 adds one day and -1.9 takes one off.
  double jd = static_cast<double>(d.julian()) + std::trunc(days);
  // Tested as a double, before the cast could overflow; written as a negation so that NaN, which
  // fails both comparisons, is refused too.
  if (!(jd >= kMinJulian && jd <= kMaxJulian)) return Status::Invalid("date out of range");
  out = Value(Date::fromJulian(static_cast<int32_t>(jd)));
  return {};
}

// Texts compare by the rules of exact comparison off; the rest by value.
Status compare(Op op, const Value& a, const Value& b, Value& out) {
  if (a.isNil() || b.isNil()) {
    // NIL equals only NIL; ordering against NIL is meaningless.
    if (op == Op::kEq || op == Op::kExact) {
      out = Value(a.isNil() && b.isNil());
      return {};
    }
    if (op == Op::kNe) {
      out = Value(!(a.isNil() && b.isNil()));
      return {};
    }
    return mismatch(op, a, b);
  }
  int c;
  // Three operators get their answer directly, and `<>` negates begins-with, not exact equality,
  // so it stays the opposite of `=`. Only the ordering operators go on with a sign in c.
  if (a.isText() && b.isText()) {
    const std::string& x = a.text();
    const std::string& y = b.text();
    switch (op) {
      case Op::kEq:
        out = Value(beginsEq(x, y));
        return {};
      case Op::kNe:
        out = Value(!beginsEq(x, y));
        return {};
      case Op::kExact:
        out = Value(exactEq(x, y));
        return {};
      default:
        c = compareText(x, y);
    }
  } else if (a.isNum() && b.isNum()) {
    c = a.num() < b.num() ? -1 : (a.num() > b.num() ? 1 : 0);
  } else if (a.isDate() && b.isDate()) {
    c = a.date() < b.date() ? -1 : (a.date() > b.date() ? 1 : 0);
  } else if (a.isLogic() && b.isLogic()) {
    // False counts as 0 and true as 1, so false sorts before true.
    c = static_cast<int>(a.logic()) - static_cast<int>(b.logic());
  } else {
    return mismatch(op, a, b);
  }
  bool r = false;
  switch (op) {
    case Op::kEq:
    case Op::kExact:
      r = c == 0;
      break;
    case Op::kNe:
      r = c != 0;
      break;
    case Op::kLt:
      r = c < 0;
      break;
    case Op::kLe:
      r = c <= 0;
      break;
    case Op::kGt:
      r = c > 0;
      break;
    case Op::kGe:
      r = c >= 0;
      break;
    default:
      break;
  }
  out = Value(r);
  return {};
}

Status arith(Op op, double x, double y, Value& out) {
  double r = 0;
  switch (op) {
    case Op::kAdd:
      r = x + y;
      break;
    case Op::kSub:
      r = x - y;
      break;
    case Op::kMul:
      r = x * y;
      break;
    case Op::kDiv:
      if (y == 0) return Status::Invalid("division by zero");
      r = x / y;
      break;
    case Op::kMod:
      if (y == 0) return Status::Invalid("division by zero");
      // fmod keeps the sign of the left operand: -7 % 3 gives -1.
      r = std::fmod(x, y);
      break;
    case Op::kPow:
      r = std::pow(x, y);
      break;
    default:
      break;
  }
  out = Value(r);
  return {};
}

// Rests on the declaration order of Op: an arithmetic operator must stand no later than kPow and
// the others after it, or applyBinary and binaryInfo take the wrong branch.
bool isArith(Op op) { return op <= Op::kPow; }

}  // namespace

const char* opName(Op op) {
  switch (op) {
    case Op::kAdd:
      return "+";
    case Op::kSub:
      return "-";
    case Op::kMul:
      return "*";
    case Op::kDiv:
      return "/";
    case Op::kMod:
      return "%";
    case Op::kPow:
      return "**";
    case Op::kEq:
      return "=";
    case Op::kExact:
      return "==";
    case Op::kNe:
      return "<>";
    case Op::kLt:
      return "<";
    case Op::kLe:
      return "<=";
    case Op::kGt:
      return ">";
    case Op::kGe:
      return ">=";
    case Op::kIn:
      return "$";
  }
  return "?";
}

// The enumerators of Type have their letters as values, so a cast is enough.
char typeLetter(Type t) { return static_cast<char>(t); }
char typeLetter(const Value& v) { return typeLetter(v.type()); }

// Cuts toward zero and stays within ±2147483646, so a caller can still step one up or down without
// overflow. Casting NaN or a double outside int's range would be undefined, hence the tests first.
int toInt(double x) {
  if (std::isnan(x)) return 0;
  constexpr double kLim = std::numeric_limits<int>::max() - 1;
  if (x > kLim) return static_cast<int>(kLim);
  if (x < -kLim) return static_cast<int>(-kLim);
  return static_cast<int>(x);
}

Status applyBinaryInPlace(Op op, Value& a, const Value& b) {
  // Only a plain text on the left is extended here; a memo goes through applyBinary, which comes
  // back with a plain copy.
  if ((op == Op::kAdd || op == Op::kSub) && a.type() == Type::kChar && b.isText()) {
    std::string& s = a.textRef();
    const std::string& t = b.text();
    // Checked before s is touched, so a refused join leaves the left operand as it was.
    if (s.size() + t.size() > kMaxText) return tooLong();
    if (op == Op::kAdd) {
      s += t;
    } else {
      // "-" moves the left text's trailing blanks behind the right text.
      size_t keep = s.size();
      while (keep > 0 && s[keep - 1] == ' ') --keep;
      // "ab  " - "cd" keeps 2 characters, counts 2 blanks and ends as "abcd  ": the length is the
      // plain sum, as for "+".
      size_t blanks = s.size() - keep;
      s.resize(keep);
      s += t;
      s.append(blanks, ' ');
    }
    return {};
  }
  // The result is built apart from a, which is still being read as an operand and keeps its value
  // on an error.
  Value r;
  RT_TRY(applyBinary(op, a, b, r));
  a = std::move(r);
  return {};
}

Status applyBinary(Op op, const Value& a, const Value& b, Value& out) {
  if (isArith(op)) {
    if (a.isNum() && b.isNum()) return arith(op, a.num(), b.num(), out);
    if (a.isText() && b.isText() && (op == Op::kAdd || op == Op::kSub)) {
      Value r(a.text());  // a memo operand gives plain text
      RT_TRY(applyBinaryInPlace(op, r, b));
      out = std::move(r);
      return {};
    }
    if (op == Op::kAdd) {
      if (a.isDate() && b.isNum()) return shiftDate(a.date(), b.num(), out);
      if (a.isNum() && b.isDate()) return shiftDate(b.date(), a.num(), out);
    }
    // Subtraction is not symmetric as addition is: a number minus a date falls through to the
    // mismatch.
    if (op == Op::kSub) {
      if (a.isDate() && b.isNum()) return shiftDate(a.date(), -b.num(), out);
      if (a.isDate() && b.isDate()) {
        out = Value(static_cast<double>(a.date() - b.date()));
        return {};
      }
    }
    return mismatch(op, a, b);
  }
  // Handled before compare, so NIL on either side is a mismatch here, not a false result.
  if (op == Op::kIn) {
    if (!a.isText() || !b.isText()) return mismatch(op, a, b);
    const std::string& needle = a.text();
    const std::string& hay = b.text();
    // An empty text is contained in nothing, as in the classic runtime.
    out = Value(!needle.empty() &&
                memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr);
    return {};
  }
  return compare(op, a, b, out);
}

StaticInfo binaryInfo(Op op, const StaticInfo& a, const StaticInfo& b) {
  StaticInfo r;
  auto text = [](Type t) { return t == Type::kChar || t == Type::kMemo; };
  if (!isArith(op)) {
    r.type = Type::kLogic;
    r.len = 1;
    return r;
  }
  if (a.type == Type::kNum && b.type == Type::kNum) {
    r.type = Type::kNum;
  } else if (text(a.type) && text(b.type) && (op == Op::kAdd || op == Op::kSub)) {
    r.type = Type::kChar;
    // The length is known only if both sides are plain texts of known length; otherwise it keeps
    // its default. The sum holds for "-" too, since the blanks are moved, not dropped.
    if (a.type == Type::kChar && b.type == Type::kChar && a.len >= 0 && b.len >= 0)
      r.len = a.len + b.len;
  } else if (op == Op::kAdd && ((a.type == Type::kDate && b.type == Type::kNum) ||
                                (a.type == Type::kNum && b.type == Type::kDate))) {
    r.type = Type::kDate;
    r.len = 8;
  } else if (op == Op::kSub && a.type == Type::kDate && b.type == Type::kNum) {
    r.type = Type::kDate;
    r.len = 8;
  } else if (op == Op::kSub && a.type == Type::kDate && b.type == Type::kDate) {
    r.type = Type::kNum;
  }
  // A pairing that applyBinary would refuse comes back as the default StaticInfo, not as an error.
  return r;
}

}  // namespace rt::expr
