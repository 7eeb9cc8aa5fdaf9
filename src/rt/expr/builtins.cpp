// The built-in functions of the language. Each checks its own arguments:
// a wrong type is a clear error naming the function and the argument.
#include <cmath>
#include <cstring>

#include "rt/core/xtext.h"
#include "rt/expr/node.h"

namespace rt::expr {

namespace {

using Args = std::span<const Value>;

// DESCEND of a date is a number that falls as the date rises; the base
// keeps it positive through the year 9611, far past any business date.
constexpr double kDescendDateBase = 5231808;
// STR() without a length, as the classic runtime prints an integer.
constexpr int kStrDefaultLen = 10;
// Beyond this a STR() width is a mistake, not a format.
constexpr int kMaxNumWidth = 255;

// An optional argument passed as NIL counts as left out, so a caller can skip one and still give
// those after it.
bool present(Args a, size_t i) { return i < a.size() && !a[i].isNil(); }

// 'C' accepts memo text as well as plain text, so the text functions work on memo fields without a
// case of their own. A letter not listed here matches nothing.
bool typeIs(const Value& v, char want) {
  switch (want) {
    case 'C':
      return v.isText();
    case 'N':
      return v.isNum();
    case 'D':
      return v.isDate();
    case 'L':
      return v.isLogic();
  }
  return false;
}

// The index counts from 0 but the message from 1. An argument that is not there at all is reported
// as 'U', the letter of NIL: expect("SUBSTR", a, 1, 'N') on a single argument gives "SUBSTR:
// argument 2 must be N, not U".
Status expect(const char* fn, Args a, size_t i, char want) {
  if (i < a.size() && typeIs(a[i], want)) return {};
  char got = i < a.size() ? typeLetter(a[i]) : 'U';
  return Status::Invalid(std::string(fn) + ": argument " + std::to_string(i + 1) + " must be " +
                         want + ", not " + got);
}

// Only builds the error; the callers compare with kMaxText themselves, where they can before the
// memory is taken.
Result<Value> tooLong(const char* fn) {
  return Status::Overflow(std::string(fn) + ": text longer than 1 MB");
}

// strNumInto fills exactly len bytes in place, so len has to be within its 1..255; formatNum
// checks that before calling.
std::string fastStrNum(double x, int len, int dec) {
  std::string out(static_cast<size_t>(len), ' ');
  strNumInto(x, len, dec, out.data());
  return out;
}

// Date::dtos without snprintf: DTOS is in most keys of the catalogue.
std::string fastDtos(Date d) {
  int y, m, day;
  d.ymd(y, m, day);
  // The empty date has to come out as eight blanks, and a year that does not fit four digits can't
  // be written by the loop below, so both go to the general routine.
  if (d.empty() || y < 0 || y > 9999) return d.dtos();
  std::string s(8, '0');
  // Year digits are filled from the right: 2024 puts 4 in s[3], then 2, 0 and 2.
  for (int i = 3; i >= 0; --i, y /= 10) s[i] = static_cast<char>('0' + y % 10);
  s[4] = static_cast<char>('0' + m / 10);
  s[5] = static_cast<char>('0' + m % 10);
  s[6] = static_cast<char>('0' + day / 10);
  s[7] = static_cast<char>('0' + day % 10);
  return s;
}

// Number formatting shared by STR and STRZERO.
Result<std::string> formatNum(const char* fn, Args a) {
  RT_TRY(expect(fn, a, 0, 'N'));
  // The defaults hold when an argument is missing or NIL: STR(5) is ten wide without decimals,
  // nine blanks and "5".
  int len = kStrDefaultLen;
  int dec = 0;
  if (present(a, 1)) {
    RT_TRY(expect(fn, a, 1, 'N'));
    len = toInt(a[1].num());
  }
  if (present(a, 2)) {
    RT_TRY(expect(fn, a, 2, 'N'));
    dec = toInt(a[2].num());
  }
  // This check has to come before the formatting, which sizes its text by len and relies on the
  // range. It is an error rather than a clamp, so that a wrong width does not silently change a
  // key.
  if (len < 1 || len > kMaxNumWidth)
    return Status::Invalid(std::string(fn) + ": width out of range");
  if (dec < 0) dec = 0;
  // More decimals than the width cannot print anyway (strNum gives stars).
  if (dec > len) dec = len;
  return fastStrNum(a[0].num(), len, dec);
}

// Each byte b becomes 256 - b, which reverses byte order: 'A' (65) gives 191 and 'B' (66) gives
// 190. Byte 0 stays 0 through the modulo, so it sorts lowest both ways. Applying the function
// twice restores the text.
std::string descendText(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>((256 - static_cast<unsigned char>(c)) % 256);
  return r;
}

// Works on whatever type it is given, so there is no expect call; a[0] is read directly and at
// least one argument must be present. descendInfo has to be kept in step with the result types
// here.
Result<Value> fnDescend(Args a) {
  const Value& v = a[0];
  switch (v.type()) {
    case Type::kChar:
    case Type::kMemo:
      return Value(descendText(v.text()));
    case Type::kNum:
      // Zero is handled apart because negating it would give -0.0, a different bit pattern for an
      // equal number.
      return Value(v.num() == 0 ? 0.0 : -v.num());
    case Type::kDate:
      // 01.01.2000 is day 2451545 and gives 2780263; the next day gives one less. The empty date,
      // day 0, gives the base itself and so comes after all real dates in descending order.
      return Value(kDescendDateBase - v.date().julian());
    case Type::kLogic:
      return Value(!v.logic());
    case Type::kNil:
      return Value();
  }
  return Value();
}

// The bytes SUBSTR takes from a text of `size` bytes: a negative start
// counts from the end and 0 acts as 1. Shared with the shape rule so that a
// static length is exactly what evaluation gives.
std::pair<long, long> substrRange(long size, long start, std::optional<long> n) {
  // With size 5, start -2 becomes offset 3 and start 2 becomes offset 1. A negative start reaching
  // past the front is held at 0, so -9 takes the text from its beginning.
  if (start < 0)
    start = std::max(0L, size + start);
  else if (start > 0)
    start -= 1;
  // A start behind the end and a count of zero or less both give the pair {0, 0}, so the offset
  // returned is always valid for substr, which throws on one past the end.
  if (start >= size) return {0, 0};
  long count = size - start;
  if (n) count = std::min(count, *n);
  if (count <= 0) return {0, 0};
  return {start, count};
}

Result<Value> fnSubstr(Args a) {
  RT_TRY(expect("SUBSTR", a, 0, 'C'));
  RT_TRY(expect("SUBSTR", a, 1, 'N'));
  std::optional<long> n;
  // Without a third argument n stays unset, which means up to the end of the text; it is not the
  // same as 0, which takes nothing.
  if (present(a, 2)) {
    RT_TRY(expect("SUBSTR", a, 2, 'N'));
    n = toInt(a[2].num());
  }
  std::string_view s = a[0].text();
  auto [from, count] = substrRange(static_cast<long>(s.size()), toInt(a[1].num()), n);
  return Value(s.substr(from, count));
}

Result<Value> fnLeftRight(Args a, bool left) {
  const char* fn = left ? "LEFT" : "RIGHT";
  RT_TRY(expect(fn, a, 0, 'C'));
  RT_TRY(expect(fn, a, 1, 'N'));
  std::string_view s = a[0].text();
  long n = toInt(a[1].num());
  // Zero and negative counts are dealt with first, because the cast to an unsigned size would turn
  // a negative one into a huge length. A count beyond the text gives the whole text.
  if (n <= 0) return Value("");
  size_t k = std::min(s.size(), static_cast<size_t>(n));
  return Value(left ? s.substr(0, k) : s.substr(s.size() - k));
}

// VAL(): the leading number of a text; what does not belong to it is ignored.
Result<Value> fnVal(Args a) {
  RT_TRY(expect("VAL", a, 0, 'C'));
  std::string_view s = a[0].text();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  // The accepted characters are copied so that strtod sees nothing else: on its own it would also
  // read exponents, hexadecimal and "inf". Here "1E5" gives 1, "-12.5kg" gives -12.5 and "1.2.3"
  // gives 1.2.
  std::string num;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) num += s[i++];
  bool digits = false;
  bool point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      num += c;
      digits = true;
    } else if (c == '.' && !point) {
      num += c;
      point = true;
    } else {
      break;
    }
  }
  // A lone sign or point is not a number, and neither is an empty text; all give 0 without an
  // error.
  if (!digits) return Value(0.0);
  return Value(std::strtod(num.c_str(), nullptr));
}

Result<Value> fnPad(Args a, char how) {
  const char* fn = how == 'R' ? "PADR" : how == 'L' ? "PADL" : "PADC";
  RT_TRY(expect(fn, a, 1, 'N'));
  std::string s;
  const Value& v = a[0];
  // Values other than text are printed first: a date as dd.mm.yyyy, a whole number without
  // decimals, another number with two (7.5 gives "7.50"). NIL matches no branch and leaves s
  // empty, so the result is all fill.
  if (v.isText())
    s = v.text();
  else if (v.isDate())
    s = v.date().dtoc();
  else if (v.isNum())
    s = trimAll(strNum(v.num(), 20, std::floor(v.num()) == v.num() ? 0 : 2));
  else if (v.isLogic())
    s = v.logic() ? "T" : "F";
  char fill = ' ';
  if (present(a, 2)) {
    RT_TRY(expect(fn, a, 2, 'C'));
    // Only the first byte of the fill text is used; an empty one leaves the blank.
    if (!a[2].text().empty()) fill = a[2].text()[0];
  }
  long n = toInt(a[1].num());
  if (n <= 0) return Value("");
  // Tested before the padding is built, so an absurd width costs no memory.
  if (static_cast<size_t>(n) > kMaxText) return tooLong(fn);
  size_t len = static_cast<size_t>(n);
  // PADL keeps the end of a text that is too long and the other two keep its start: "abcdef" cut
  // to 3 is "def" for PADL and "abc" for PADR. padLeft in the core cuts differently, so it can't
  // stand in here.
  if (s.size() >= len) return Value(how == 'L' ? s.substr(s.size() - len) : s.substr(0, len));
  size_t gap = len - s.size();
  // An odd gap in PADC leaves the extra fill on the right: "ab" to width 5 has a gap of 3, one
  // before and two after.
  size_t before = how == 'L' ? gap : how == 'C' ? gap / 2 : 0;
  return Value(std::string(before, fill) + s + std::string(gap - before, fill));
}

// The text looked for comes first and the text searched second. Positions count from 1, and 0
// means not found.
Result<Value> fnAt(Args a, bool last) {
  const char* fn = last ? "RAT" : "AT";
  RT_TRY(expect(fn, a, 0, 'C'));
  RT_TRY(expect(fn, a, 1, 'C'));
  std::string_view needle = a[0].text();
  std::string_view hay = a[1].text();
  // memmem would report an empty needle as found at the front; here it counts as not found.
  if (needle.empty() || needle.size() > hay.size()) return Value(0);
  if (!last) {
    const void* p = memmem(hay.data(), hay.size(), needle.data(), needle.size());
    return Value(p ? static_cast<const char*>(p) - hay.data() + 1 : 0L);
  }
  // Searched forwards from each hit: linear in practice and never quadratic
  // in the hay alone, unlike a naive backwards scan.
  long found = 0;
  size_t from = 0;
  while (from + needle.size() <= hay.size()) {
    const void* p = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
    if (!p) break;
    size_t pos = static_cast<const char*>(p) - hay.data();
    found = static_cast<long>(pos) + 1;
    // Moves on by one byte, not by the needle's length, so overlapping hits count: RAT("aa",
    // "aaa") gives 2.
    from = pos + 1;
  }
  return Value(found);
}

Result<Value> fnStrtran(Args a) {
  RT_TRY(expect("STRTRAN", a, 0, 'C'));
  RT_TRY(expect("STRTRAN", a, 1, 'C'));
  std::string_view s = a[0].text();
  std::string_view from = a[1].text();
  // Left empty when the third argument is missing or NIL, which makes the call delete the hits.
  std::string_view to;
  if (present(a, 2)) {
    RT_TRY(expect("STRTRAN", a, 2, 'C'));
    to = a[2].text();
  }
  // By default replacing begins at the first hit, and a negative count means no limit.
  long first = 1;
  long count = -1;
  if (present(a, 3)) {
    RT_TRY(expect("STRTRAN", a, 3, 'N'));
    first = toInt(a[3].num());
  }
  if (present(a, 4)) {
    RT_TRY(expect("STRTRAN", a, 4, 'N'));
    count = toInt(a[4].num());
  }
  // An empty search text would be found at each position without moving forward, so the loop must
  // not start with one. Neither case is an error: the text comes back unchanged.
  if (from.empty() || count == 0) return Value(s);
  std::string r;
  long seen = 0;
  long done = 0;
  size_t pos = 0;
  while (pos < s.size()) {
    const void* p = memmem(s.data() + pos, s.size() - pos, from.data(), from.size());
    if (!p) break;
    size_t hit = static_cast<const char*>(p) - s.data();
    r.append(s.substr(pos, hit - pos));
    // seen counts the hits met and done those replaced, since skipped hits must not use up the
    // count. STRTRAN("a-b-c-d", "-", "+", 2, 1) passes the first hit, replaces the second and
    // keeps the third: "a-b+c-d".
    ++seen;
    if (seen >= first && (count < 0 || done < count)) {
      r.append(to);
      ++done;
    } else {
      r.append(from);
    }
    // Checked at each hit, so that a short search text with a long replacement stops soon after
    // the limit rather than growing to its full size.
    if (r.size() > kMaxText) return tooLong("STRTRAN");
    // Continues behind the hit in the source text: hits do not overlap, and the inserted text is
    // never searched itself.
    pos = hit + from.size();
  }
  r.append(s.substr(std::min(pos, s.size())));
  // The tail just added may be what takes the result over the limit.
  if (r.size() > kMaxText) return tooLong("STRTRAN");
  return Value(std::move(r));
}

Result<Value> fnMaxMin(Args a, bool max) {
  const char* fn = max ? "MAX" : "MIN";
  if (a[0].isNum() && a[1].isNum())
    return Value(max ? std::max(a[0].num(), a[1].num()) : std::min(a[0].num(), a[1].num()));
  // Dates compare by day number, and the empty date is 0: MAX of it and a real date gives the real
  // one, MIN gives the empty one.
  if (a[0].isDate() && a[1].isDate())
    return Value(max ? std::max(a[0].date(), a[1].date()) : std::min(a[0].date(), a[1].date()));
  return Status::Invalid(std::string(fn) + ": arguments must be both N or both D, not " +
                         typeLetter(a[0]) + " and " + typeLetter(a[1]));
}

// Shape rules ---------------------------------------------------------------

StaticInfo fixed(Type t, int len) {
  // What is not set here keeps the StaticInfo defaults; the decimals matter only to descendInfo,
  // which fills them in afterwards.
  StaticInfo r;
  r.type = t;
  r.len = len;
  return r;
}

// For functions whose result shape does not depend on their arguments. A length of -1 says that it
// is not known before evaluation.
ShapeRule fixedRule(Type t, int len = -1) {
  return [t, len](std::span<const StaticInfo>) { return fixed(t, len); };
}

// A constant non-negative count among the arguments, or -1.
int constCount(std::span<const StaticInfo> s, size_t i) {
  if (i >= s.size() || !s[i].constant || !s[i].constant->isNum()) return -1;
  double n = s[i].constant->num();
  // Written as a negated range so that NaN fails it as well. A count above kMaxText is treated as
  // unknown, because the functions that use it refuse to build such a text.
  if (!(n >= 0 && n <= static_cast<double>(kMaxText))) return -1;
  return static_cast<int>(n);
}

// A text function that keeps its argument's length (UPPER, LOWER).
StaticInfo keepText(std::span<const StaticInfo> s) {
  // Folding replaces byte for byte, so the length holds. A memo argument has no declared length to
  // pass on and gives -1.
  StaticInfo r = fixed(Type::kChar, -1);
  if (!s.empty() && s[0].type == Type::kChar) r.len = s[0].len;
  return r;
}

StaticInfo numWidthInfo(std::span<const StaticInfo> s) {
  // Only a constant width is known here; a one-argument call was given its
  // width at compile time when the argument's shape was known.
  int len = s.size() >= 2 ? constCount(s, 1) : kStrDefaultLen;
  return fixed(Type::kChar, len > 0 ? len : -1);
}

// A constant number among the arguments (any sign), when there is one.
std::optional<long> constNum(std::span<const StaticInfo> s, size_t i) {
  // The sign is kept, unlike in constCount, because a negative start has a meaning for SUBSTR and
  // a negative count for LEFT is simply 0. A constant NIL is not a number and gives nothing.
  if (i >= s.size() || !s[i].constant || !s[i].constant->isNum()) return std::nullopt;
  return toInt(s[i].constant->num());
}

// Known only for a text of known length cut at constant places: the
// length of a cut of a trimmed text depends on the record.
StaticInfo cutInfo(std::span<const StaticInfo> s) {
  auto n = constNum(s, 1);
  if (!n || s[0].type != Type::kChar || s[0].len < 0) return fixed(Type::kChar, -1);
  // Mirrors fnLeftRight: on a field of 20, a count of 30 gives 20 and a count of -1 gives 0.
  return fixed(Type::kChar, static_cast<int>(std::clamp<long>(*n, 0, s[0].len)));
}

StaticInfo substrInfo(std::span<const StaticInfo> s) {
  auto start = constNum(s, 1);
  std::optional<long> n;
  // A constant NIL as length is the same as none, just as present() has it during evaluation. A
  // length given but not constant makes the result's length unknown, so the rule must not go on as
  // if it were missing.
  if (s.size() >= 3 && !(s[2].constant && s[2].constant->isNil())) {
    n = constNum(s, 2);
    if (!n) return fixed(Type::kChar, -1);
  }
  if (!start || s[0].type != Type::kChar || s[0].len < 0) return fixed(Type::kChar, -1);
  // For a field of 20, SUBSTR(f, 5, 30) gives offset 4 and 16 bytes, so the length is 16 and not
  // 30.
  return fixed(Type::kChar, static_cast<int>(substrRange(s[0].len, *start, n).second));
}

// Follows fnDescend type by type: text keeps its length because each byte maps to one byte, and a
// date turns into a number. NIL or an unknown type gives no shape.
StaticInfo descendInfo(std::span<const StaticInfo> s) {
  StaticInfo r;
  if (s.empty()) return r;
  switch (s[0].type) {
    case Type::kChar:
      return fixed(Type::kChar, s[0].len);
    case Type::kMemo:
      return fixed(Type::kChar, -1);
    case Type::kNum: {
      StaticInfo n = fixed(Type::kNum, s[0].len);
      n.dec = s[0].dec;
      return n;
    }
    case Type::kDate:
      return fixed(Type::kNum, -1);
    case Type::kLogic:
      return fixed(Type::kLogic, 1);
    default:
      return r;
  }
}

StaticInfo replicateInfo(std::span<const StaticInfo> s) {
  // The length is known only when both the count is constant and the text's own length is
  // declared: 3 bytes repeated 4 times give 12.
  int n = constCount(s, 1);
  if (n >= 0 && s[0].type == Type::kChar && s[0].len >= 0)
    return fixed(Type::kChar, s[0].len * n > static_cast<int>(kMaxText) ? -1 : s[0].len * n);
  return fixed(Type::kChar, -1);
}

StaticInfo maxMinInfo(std::span<const StaticInfo> s) {
  // Mixed types get no shape at all, as fnMaxMin refuses them. Two dates give a date of width 8;
  // for numbers the width depends on which one wins.
  if (s[0].type == s[1].type && (s[0].type == Type::kNum || s[0].type == Type::kDate))
    return fixed(s[0].type, s[0].type == Type::kDate ? 8 : -1);
  return {};
}

FunctionDef def(Function fn, ShapeRule shape, int min_args, int max_args) {
  FunctionDef d;
  d.fn = std::move(fn);
  d.shape = std::move(shape);
  d.min_args = min_args;
  d.max_args = max_args;
  // Pure is the default because these functions depend on their arguments alone; one that does not
  // has to clear the flag after calling this, as DATE does.
  d.pure = true;
  return d;
}

// Adapts a plain text helper to the calling convention. The result is ordinary text even when the
// argument was a memo.
Result<Value> textFn(Args a, const char* fn, std::string (*f)(std::string_view)) {
  RT_TRY(expect(fn, a, 0, 'C'));
  return Value(f(a[0].text()));
}

// The part is chosen by a member pointer, so YEAR, MONTH, DAY and DOW share one type check. For
// the empty date all four give 0.
Result<Value> dateNum(Args a, const char* fn, int (Date::*part)() const) {
  RT_TRY(expect(fn, a, 0, 'D'));
  return Value((a[0].date().*part)());
}

}  // namespace

// Ties each name to its evaluation, its shape rule and its least and greatest argument count. The
// shape rule must promise only what evaluation delivers, so a change to one needs the other looked
// at. The least count matters too: functions such as DESCEND and EMPTY read a[0] without testing
// that it exists.
void addBuiltins(Registry& reg) {
  const Type C = Type::kChar, N = Type::kNum, D = Type::kDate, L = Type::kLogic;

  reg.registerFunction("DESCEND", def(fnDescend, descendInfo, 1, 1));
  // The width of 8 holds for the empty date as well, which gives eight blanks; blanks sort before
  // digits, so empty dates come first in a key.
  reg.registerFunction("DTOS", def(
                                   [](Args a) -> Result<Value> {
                                     RT_TRY(expect("DTOS", a, 0, 'D'));
                                     return Value(fastDtos(a[0].date()));
                                   },
                                   fixedRule(C, 8), 1, 1));
  reg.registerFunction("DTOC", def(
                                   [](Args a) -> Result<Value> {
                                     RT_TRY(expect("DTOC", a, 0, 'D'));
                                     return Value(a[0].date().dtoc());
                                   },
                                   fixedRule(C, 10), 1, 1));
  // A text that is no date gives the empty date, not an error; only an argument of the wrong type
  // fails. STOD behaves alike.
  reg.registerFunction("CTOD", def(
                                   [](Args a) -> Result<Value> {
                                     RT_TRY(expect("CTOD", a, 0, 'C'));
                                     return Value(Date::fromDtoc(a[0].text()));
                                   },
                                   fixedRule(D, 8), 1, 1));
  reg.registerFunction("STOD", def(
                                   [](Args a) -> Result<Value> {
                                     RT_TRY(expect("STOD", a, 0, 'C'));
                                     return Value(Date::fromDtos(a[0].text()));
                                   },
                                   fixedRule(D, 8), 1, 1));
  reg.registerFunction("STR", def(
                                  [](Args a) -> Result<Value> {
                                    auto s = formatNum("STR", a);
                                    if (!s.ok()) return s.status();
                                    return Value(std::move(*s));
                                  },
                                  numWidthInfo, 1, 3));
  reg.registerFunction("STRZERO", def(
                                      [](Args a) -> Result<Value> {
                                        auto s = formatNum("STRZERO", a);
                                        if (!s.ok()) return s.status();
                                        std::string& t = *s;
                                        // Stars mean that the number did not fit, and they are
                                        // returned as they are.
                                        if (t[0] == '*') return Value(std::move(t));
                                        bool neg = false;
                                        // Blanks become zeros and the sign is taken out to be put
                                        // in front: -5 at width 4 goes from "  -5" to "0005" to
                                        // "-005".
                                        for (char& c : t) {
                                          if (c == ' ')
                                            c = '0';
                                          else if (c == '-') {
                                            c = '0';
                                            neg = true;
                                          }
                                        }
                                        // No digit is lost here: with a minus in the text, the
                                        // first byte was a blank or the minus itself.
                                        if (neg) t[0] = '-';
                                        return Value(std::move(t));
                                      },
                                      numWidthInfo, 1, 3));
  reg.registerFunction("SUBSTR", def(fnSubstr, substrInfo, 2, 3));
  reg.registerFunction("LEFT", def([](Args a) { return fnLeftRight(a, true); }, cutInfo, 2, 2));
  reg.registerFunction("RIGHT", def([](Args a) { return fnLeftRight(a, false); }, cutInfo, 2, 2));
  reg.registerFunction("UPPER",
                       def([](Args a) { return textFn(a, "UPPER", upperAscii); }, keepText, 1, 1));
  reg.registerFunction("LOWER",
                       def([](Args a) { return textFn(a, "LOWER", lowerAscii); }, keepText, 1, 1));
  // How much is trimmed depends on the contents, so TRIM and its relatives declare no length even
  // for a field of fixed width.
  reg.registerFunction(
      "TRIM", def([](Args a) { return textFn(a, "TRIM", trimRight); }, fixedRule(C), 1, 1));
  reg.registerFunction(
      "RTRIM", def([](Args a) { return textFn(a, "RTRIM", trimRight); }, fixedRule(C), 1, 1));
  reg.registerFunction(
      "LTRIM", def([](Args a) { return textFn(a, "LTRIM", trimLeft); }, fixedRule(C), 1, 1));
  reg.registerFunction(
      "ALLTRIM", def([](Args a) { return textFn(a, "ALLTRIM", trimAll); }, fixedRule(C), 1, 1));
  reg.registerFunction("VAL", def(fnVal, fixedRule(N), 1, 1));
  FunctionDef date =
      def([](Args) -> Result<Value> { return Value(today()); }, fixedRule(D, 8), 0, 0);
  // The result changes with the day although there are no arguments, so the flag set by def() must
  // be cleared before registering.
  date.pure = false;
  reg.registerFunction("DATE", date);
  reg.registerFunction(
      "YEAR", def([](Args a) { return dateNum(a, "YEAR", &Date::year); }, fixedRule(N), 1, 1));
  reg.registerFunction(
      "MONTH", def([](Args a) { return dateNum(a, "MONTH", &Date::month); }, fixedRule(N), 1, 1));
  reg.registerFunction(
      "DAY", def([](Args a) { return dateNum(a, "DAY", &Date::day); }, fixedRule(N), 1, 1));
  reg.registerFunction(
      "DOW", def([](Args a) { return dateNum(a, "DOW", &Date::dow); }, fixedRule(N), 1, 1));
  reg.registerFunction("LEN", def(
                                  [](Args a) -> Result<Value> {
                                    RT_TRY(expect("LEN", a, 0, 'C'));
                                    // Counts bytes, trailing blanks included. The cast picks a
                                    // constructor, as an unsigned size would be ambiguous among
                                    // Value's number types.
                                    return Value(static_cast<double>(a[0].text().size()));
                                  },
                                  fixedRule(N), 1, 1));
  reg.registerFunction("SPACE", def(
                                    [](Args a) -> Result<Value> {
                                      RT_TRY(expect("SPACE", a, 0, 'N'));
                                      long n = toInt(a[0].num());
                                      if (n <= 0) return Value("");
                                      if (static_cast<size_t>(n) > kMaxText)
                                        return tooLong("SPACE");
                                      return Value(std::string(n, ' '));
                                    },
                                    [](std::span<const StaticInfo> s) {
                                      return fixed(Type::kChar, constCount(s, 0));
                                    },
                                    1, 1));
  reg.registerFunction("REPLICATE", def(
                                        [](Args a) -> Result<Value> {
                                          RT_TRY(expect("REPLICATE", a, 0, 'C'));
                                          RT_TRY(expect("REPLICATE", a, 1, 'N'));
                                          long n = toInt(a[1].num());
                                          const std::string& s = a[0].text();
                                          // Answered early, so a negative count never reaches the
                                          // unsigned product below.
                                          if (n <= 0 || s.empty()) return Value("");
                                          if (s.size() * static_cast<size_t>(n) > kMaxText)
                                            return tooLong("REPLICATE");
                                          std::string r;
                                          r.reserve(s.size() * n);
                                          for (long i = 0; i < n; ++i) r += s;
                                          return Value(std::move(r));
                                        },
                                        replicateInfo, 2, 2));
  reg.registerFunction("ABS", def(
                                  [](Args a) -> Result<Value> {
                                    RT_TRY(expect("ABS", a, 0, 'N'));
                                    return Value(std::fabs(a[0].num()));
                                  },
                                  fixedRule(N), 1, 1));
  reg.registerFunction("INT", def(
                                  [](Args a) -> Result<Value> {
                                    RT_TRY(expect("INT", a, 0, 'N'));
                                    double r = std::trunc(a[0].num());
                                    // Truncation goes toward zero, so -3.7 gives -3, and -0.4
                                    // would give -0.0; that is turned into a plain zero.
                                    return Value(r == 0 ? 0.0 : r);
                                  },
                                  fixedRule(N), 1, 1));
  reg.registerFunction("ROUND", def(
                                    [](Args a) -> Result<Value> {
                                      RT_TRY(expect("ROUND", a, 0, 'N'));
                                      RT_TRY(expect("ROUND", a, 1, 'N'));
                                      // Limits the power of ten that roundHalfAway works with.
                                      // Negative places round to the left of the point, to tens or
                                      // hundreds.
                                      int dec = std::clamp(toInt(a[1].num()), -15, 15);
                                      return Value(roundHalfAway(a[0].num(), dec));
                                    },
                                    fixedRule(N), 2, 2));
  reg.registerFunction("EMPTY", def([](Args a) -> Result<Value> { return Value(a[0].empty()); },
                                    fixedRule(L, 1), 1, 1));
  // The result is padded or cut to exactly the width asked for, so a constant width is the length
  // whatever the first argument is. PADL and PADC use the same rule.
  reg.registerFunction("PADR", def([](Args a) { return fnPad(a, 'R'); },
                                   [](std::span<const StaticInfo> s) {
                                     return fixed(Type::kChar, constCount(s, 1));
                                   },
                                   2, 3));
  reg.registerFunction("PADL", def([](Args a) { return fnPad(a, 'L'); },
                                   [](std::span<const StaticInfo> s) {
                                     return fixed(Type::kChar, constCount(s, 1));
                                   },
                                   2, 3));
  reg.registerFunction("PADC", def([](Args a) { return fnPad(a, 'C'); },
                                   [](std::span<const StaticInfo> s) {
                                     return fixed(Type::kChar, constCount(s, 1));
                                   },
                                   2, 3));
  reg.registerFunction("AT", def([](Args a) { return fnAt(a, false); }, fixedRule(N), 2, 2));
  reg.registerFunction("RAT", def([](Args a) { return fnAt(a, true); }, fixedRule(N), 2, 2));
  reg.registerFunction("CHR", def(
                                  [](Args a) -> Result<Value> {
                                    RT_TRY(expect("CHR", a, 0, 'N'));
                                    int n = toInt(a[0].num()) % 256;
                                    // The remainder keeps the sign of the number in C++, so -1
                                    // stays -1 and becomes 255 here, while 321 has already become
                                    // 65.
                                    if (n < 0) n += 256;
                                    return Value(std::string(1, static_cast<char>(n)));
                                  },
                                  fixedRule(C, 1), 1, 1));
  reg.registerFunction("ASC", def(
                                  [](Args a) -> Result<Value> {
                                    RT_TRY(expect("ASC", a, 0, 'C'));
                                    const std::string& s = a[0].text();
                                    // Read as unsigned, so the Polish letters above 127 give 128
                                    // to 255 and not negative numbers. An empty text gives 0, the
                                    // same as a text beginning with byte 0.
                                    return Value(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
                                  },
                                  fixedRule(N), 1, 1));
  reg.registerFunction("MAX", def([](Args a) { return fnMaxMin(a, true); }, maxMinInfo, 2, 2));
  reg.registerFunction("MIN", def([](Args a) { return fnMaxMin(a, false); }, maxMinInfo, 2, 2));
  // Accepts a value of whatever type, NIL included, so it can test an argument before a stricter
  // function sees it.
  reg.registerFunction(
      "VALTYPE",
      def([](Args a) -> Result<Value> { return Value(std::string(1, typeLetter(a[0]))); },
          fixedRule(C, 1), 1, 1));
  reg.registerFunction("STRTRAN", def(fnStrtran, fixedRule(C), 2, 5));
}

}  // namespace rt::expr
