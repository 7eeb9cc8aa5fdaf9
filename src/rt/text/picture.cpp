/*
 * Turns values into masked text and edited text back into values. A picture string is first split
 * into function flags and a mask; transform() then picks a layout by the value's type and cuts or
 * pads the result to the shown width. EditMask keeps a mask with one slot kind per buffer
 * position, which the cursor, key and parsing methods consult. Both paths share the layout
 * functions for numbers, text and logicals, with a flag that drops display-only effects from
 * numbers being edited. Text is handled as CP852 bytes, so one byte is one position.
 */
#include "rt/text/picture.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "rt/core/xtext.h"
#include "rt/text/codepage.h"

namespace rt {
namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isNumSlot(char c) { return c == '9' || c == '#' || c == '$' || c == '*'; }
bool isNumSeparator(char c) { return c == ',' || c == ' '; }

// Template letters are upper case only: masks carry Polish literals such as
// "@R 99 lat" whose lower-case letters must print as written.
bool isTextTemplate(char c) {
  switch (c) {
    case 'A':
    case 'N':
    case 'X':
    case 'L':
    case 'Y':
    case '9':
    case '#':
    case '!':
      return true;
    default:
      return false;
  }
}

// Gives the capital of a code point, or the code point itself when no rule here applies.
// Subtracting 0x20 works for the Latin-1 letters, as é 0xE9 becomes 0xC9; 0xF7 is the division
// sign inside that range and must stay.
char32_t upperCodePoint(char32_t u) {
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return u - 0x20;
  if (u == 0xFF) return 0x178;
  // Latin Extended-A pairs its letters upper/lower, but the parity flips in
  // 0x139..0x148 and 0x179..0x17E; 0x131 (dotless i) and 0x138 have no pair.
  if ((u >= 0x100 && u <= 0x137) || (u >= 0x14A && u <= 0x177)) {
    if (u == 0x131) return u;
    // In these ranges capitals are even: ą 0x105 is odd and gives Ą 0x104.
    return (u & 1) ? u - 1 : u;
  }
  // Here capitals are odd: ł 0x142 gives Ł 0x141, and ż 0x17C gives Ż 0x17B.
  if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) return (u & 1) ? u : u - 1;
  return u;
}

const std::array<unsigned char, 256>& upperTable() {
  // Built on the first call and kept, so folding a byte later costs one lookup rather than two
  // page conversions.
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b) {
      t[b] = static_cast<unsigned char>(b);
      if (b >= 'a' && b <= 'z') t[b] = static_cast<unsigned char>(b - 32);
      if (b >= 0x80) {
        char32_t up = upperCodePoint(toUnicode(static_cast<unsigned char>(b)));
        unsigned char ub = fromUnicode(up);
        // When fromUnicode() gives 0 the byte keeps its own value, so folding turns no other byte
        // into a zero.
        if (ub != 0) t[b] = ub;
      }
    }
    return t;
  }();
  return table;
}

std::string upperAll(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(upperPicture(static_cast<unsigned char>(c)));
  return r;
}

std::string fitWidth(std::string s, int width) {
  // resize both cuts and pads, on the right and without regard to content: a 3 laid into four
  // places and cut to two columns shows two blanks, not stars.
  if (width > 0) s.resize(static_cast<size_t>(width), ' ');
  return s;
}

// A mask for a number that came without one: the field's width when known,
// else ten integer positions as STR() gives a number of unknown width.
std::string defaultNumberMask(double x, Shape shape) {
  int len = shape.len, dec = shape.dec;
  if (shape.type != Type::kNum || len <= 0) {
    dec = (std::isfinite(x) && x == std::trunc(x)) ? 0 : 2;
    len = 10 + (dec > 0 ? dec + 1 : 0);
    if (std::isfinite(x) && std::fabs(x) >= 1e9) {
      // log10 rounded down is one less than the digit count, so adding 2 covers the digits and a
      // sign: 1234567890123 gives 12 + 2 = 14 places.
      int digits = static_cast<int>(std::log10(std::fabs(x))) + 2;  // and the sign
      len = std::max(len, digits + (dec > 0 ? dec + 1 : 0));
    }
  }
  int int_len = len - (dec > 0 ? dec + 1 : 0);
  std::string m(static_cast<size_t>(std::max(int_len, 0)), '9');
  if (dec > 0) m += "." + std::string(static_cast<size_t>(dec), '9');
  return m;
}

bool hasNumSlot(std::string_view mask) {
  for (char c : mask)
    if (isNumSlot(c)) return true;
  return false;
}

// Lays a number into a numeric mask. Digits fill the slots from the right
// of the integer part; a group separator shows only when a digit stands to
// its left; the sign floats to the position just left of the first digit.
// `edit` leaves out what only display does (@B, @(, @C, @X).
std::string formatNumber(double x, const Picture& p, std::string_view mask, bool edit) {
  const size_t n = mask.size();
  const size_t point = mask.find('.');
  const size_t int_end = point == std::string_view::npos ? n : point;

  std::string suffix;
  // The suffix columns are reserved whatever the sign, so positive and negative amounts have the
  // same width and line up.
  if (!edit && p.parens) suffix = " ";
  if (!edit && (p.credit || p.debit)) suffix += "   ";

  // Tested on the value before rounding: 0.001 at two decimals still prints 0.00, while -0.0
  // equals 0 and is blanked.
  if (p.zero_blank && x == 0) return std::string(n + suffix.size(), ' ');

  int dec = 0;
  size_t int_slots = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!isNumSlot(mask[i])) continue;
    if (point != std::string_view::npos && i > point)
      ++dec;
    else
      ++int_slots;
  }

  double r = std::isfinite(x) ? roundHalfAway(std::fabs(x), dec) : x;
  // The sign is decided after rounding, so -0.004 at two decimals prints 0.00 without a minus.
  const bool neg = x < 0 && r != 0;
  char sign = 0;
  if (neg) {
    if (!edit && p.parens) {
      sign = '(';
      suffix[0] = ')';
    } else if (edit || !p.debit) {
      // With @X the DB mark carries the sign, so no minus is set on display; parentheses take
      // precedence over the minus as well.
      sign = '-';
    }
  }
  if (!edit && (p.credit || p.debit)) {
    if (p.credit && x > 0 && r != 0) suffix.replace(suffix.size() - 3, 3, " CR");
    if (p.debit && neg) suffix.replace(suffix.size() - 3, 3, " DB");
  }

  std::string out(n, ' ');
  bool overflow = !std::isfinite(r) || r >= 1e300;
  std::string ip, fp;
  if (!overflow) {
    // Finite values below 1e300 have at most 300 integer digits, so 320 extra bytes also leave
    // room for the point.
    std::string digits(static_cast<size_t>(dec) + 320, '\0');
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), r,
                                   std::chars_format::fixed, dec);
    digits.resize(ec == std::errc() ? static_cast<size_t>(end - digits.data()) : 0);
    size_t dot = digits.find('.');
    ip = digits.substr(0, dot);
    if (dot != std::string::npos) fp = digits.substr(dot + 1);
    // A lone zero before the point gives way when the slots are too few for
    // it (".50", "-.50"), as STR() does.
    if (ip == "0" && (int_slots == 0 || (sign && int_slots == 1))) ip.clear();
  }

  if (!overflow && point != std::string_view::npos) {
    out[point] = '.';
    size_t k = 0;
    for (size_t i = point + 1; i < n; ++i)
      out[i] = isNumSlot(mask[i]) ? (k < fp.size() ? fp[k++] : '0') : mask[i];
  }

  if (!overflow) {
    int di = static_cast<int>(ip.size()) - 1;
    bool sign_placed = sign == 0;
    char fill = ' ';
    // Walks leftward from the point. -123 in "9 999" puts 3, 2, 1 in the last three places, the
    // minus on the separator and a blank in front.
    for (size_t j = int_end; j-- > 0;) {
      char c = mask[j];
      if (isNumSlot(c)) {
        // Remembered so that a separator left of the number takes the fill of the slot to its
        // right: 12.5 in "**,***.99" prints ****12.50 with no stray comma.
        fill = (c == '*' || c == '$') ? c : ' ';
        if (di >= 0) {
          out[j] = ip[static_cast<size_t>(di--)];
        } else if (!sign_placed) {
          out[j] = sign;
          sign_placed = true;
        } else {
          out[j] = fill;
        }
      } else if (isNumSeparator(c)) {
        if (di >= 0) {
          out[j] = c;
        } else if (!sign_placed) {
          out[j] = sign;
          sign_placed = true;
        } else {
          out[j] = fill;
        }
      } else {
        out[j] = c;
      }
    }
    // Digits left over or a sign without a place mean the number does not fit: -1234 in "9 999"
    // uses all five places before the minus.
    overflow = di >= 0 || !sign_placed;
  }

  if (overflow) {
    // Stars keep the point and the literals, so a column of totals stays
    // readable around the one amount that did not fit.
    for (size_t i = 0; i < n; ++i) {
      // Separators turn to stars only before the point; after it they are literals, so 12.34 in
      // "9.9 %" gives "*.* %".
      bool digit_place = isNumSlot(mask[i]) || (i < int_end && isNumSeparator(mask[i]));
      out[i] = digit_place ? '*' : mask[i];
    }
    for (char& c : suffix) c = ' ';
  }

  if (!edit && p.left_justify) {
    size_t lead = out.find_first_not_of(' ');
    if (lead != std::string::npos && lead > 0) out = out.substr(lead) + std::string(lead, ' ');
  }
  return out + suffix;
}

// Lays text into a mask. Without @R a literal takes the place of the data
// byte under it (the data then holds the literals, as a GET buffer does);
// with @R literals are inserted and the data goes on to the next template.
std::string formatText(std::string_view s, const Picture& p, std::string_view mask) {
  if (mask.empty()) return p.upper ? upperAll(s) : std::string(s);
  std::string out;
  out.reserve(mask.size());
  size_t k = 0;
  for (char m : mask) {
    if (isTextTemplate(m)) {
      unsigned char c = k < s.size() ? static_cast<unsigned char>(s[k]) : ' ';
      ++k;
      if (m == '!' || p.upper) c = upperPicture(c);
      out += static_cast<char>(c);
    } else {
      out += m;
      // Skipping a data byte under the literal makes "abcdef" in "XX-XX" come out as ab-de; with
      // @R it is ab-cd.
      if (!p.insert_literals) ++k;
    }
  }
  return out;
}

std::string formatLogic(bool b, std::string_view mask) {
  if (mask.empty()) return b ? "T" : "F";
  std::string out;
  bool placed = false;
  for (char m : mask) {
    if (!isTextTemplate(m)) {
      out += m;
    } else if (placed) {
      out += ' ';
    } else {
      out += m == 'Y' ? (b ? 'Y' : 'N') : (b ? 'T' : 'F');
      placed = true;
    }
  }
  return out;
}

}  // namespace

unsigned char upperPicture(unsigned char c) { return upperTable()[c]; }

std::string upperPolish(std::string_view s) { return upperAll(s); }

bool isLetterCp852(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (c < 0x80) return false;
  char32_t u = toUnicode(c);
  return u >= 0xC0 && u <= 0x24F && u != 0xD7 && u != 0xF7;
}

Picture Picture::parse(std::string_view s) {
  Picture p;
  if (s.empty() || s[0] != '@') {
    p.mask = std::string(s);
    return p;
  }
  size_t i = 1;
  // The function part runs to the first blank, so "@S5!!!" has no mask: its marks are read as the
  // upper-case function.
  while (i < s.size() && s[i] != ' ') {
    char c = static_cast<char>(upperPicture(static_cast<unsigned char>(s[i])));
    ++i;
    switch (c) {
      case '!':
        p.upper = true;
        break;
      case 'Z':
        p.zero_blank = true;
        break;
      case 'R':
        p.insert_literals = true;
        break;
      case 'B':
        p.left_justify = true;
        break;
      case 'K':
        p.clear_first = true;
        break;
      case 'A':
        p.alpha_only = true;
        break;
      case '(':
        p.parens = true;
        break;
      case 'C':
        p.credit = true;
        break;
      case 'X':
        p.debit = true;
        break;
      case 'S': {
        int w = 0;
        while (i < s.size() && isDigit(static_cast<unsigned char>(s[i]))) {
          // Accumulation stops once w reaches 10000, which caps it at 99999 and keeps int from
          // overflowing, while the remaining digits are still consumed.
          if (w < 10000) w = w * 10 + (s[i] - '0');
          ++i;
        }
        p.width = w;
        break;
      }
      default:  // D, E and the rest change nothing here
        break;
    }
  }
  if (i < s.size()) ++i;  // the blank that ends the functions
  p.mask = std::string(s.substr(i));
  return p;
}

std::string transform(const Value& v, std::string_view picture, Shape shape) {
  return transform(v, Picture::parse(picture), shape);
}

std::string transform(const Value& v, const Picture& p, Shape shape) {
  std::string out;
  switch (v.type()) {
    case Type::kNil:
      return {};
    case Type::kChar:
    case Type::kMemo:
      out = formatText(v.text(), p, p.mask);
      break;
    case Type::kNum: {
      double x = v.num();
      // A mask without a digit place, such as "XX", cannot hold a number and counts as no mask.
      out = hasNumSlot(p.mask) ? formatNumber(x, p, p.mask, false)
                               : formatNumber(x, p, defaultNumberMask(x, shape), false);
      break;
    }
    case Type::kDate:
      if (p.zero_blank && v.date().empty()) {
        out = std::string(10, ' ');
      } else {
        out = v.date().dtoc();
        if (!p.mask.empty()) out = formatText(out, p, p.mask);
      }
      break;
    case Type::kLogic:
      out = formatLogic(v.logic(), p.mask);
      break;
  }
  return fitWidth(std::move(out), p.width);
}

// Parses the picture, settles the mask that applies to the field type, then classifies each mask
// position. The other methods rely on mask_ and slots_ having equal length.
EditMask EditMask::make(std::string_view picture, Shape shape) {
  EditMask m;
  m.pic_ = Picture::parse(picture);
  m.shape_ = shape;
  const std::string& given = m.pic_.mask;
  switch (shape.type) {
    case Type::kNum:
      m.mask_ = hasNumSlot(given) ? given : defaultNumberMask(0, shape);
      break;
    case Type::kDate:
      // The date layout is fixed; a mask in the picture is ignored for editing, though transform()
      // uses it.
      m.mask_ = "99.99.9999";
      break;
    case Type::kLogic: {
      // The buffer is one position long whatever the mask holds; the first template letter decides
      // between T/F and Y/N.
      char t = 'L';
      for (char c : given)
        if (isTextTemplate(c)) {
          t = c == 'Y' ? 'Y' : 'L';
          break;
        }
      m.mask_ = std::string(1, t);
      break;
    }
    default:
      m.mask_ =
          given.empty() ? std::string(static_cast<size_t>(std::max(shape.len, 0)), 'X') : given;
      break;
  }

  const bool num = shape.type == Type::kNum;
  m.slots_.reserve(m.mask_.size());
  for (size_t i = 0; i < m.mask_.size(); ++i) {
    char c = m.mask_[i];
    Slot s = Slot::kLiteral;
    if (num || shape.type == Type::kDate) {
      // In numbers and dates other characters stay literals, among them the group separators and
      // the point, so the cursor skips them.
      if (c == '9' || c == '$' || c == '*') s = Slot::kDigit;
      if (c == '#') s = Slot::kDigitSign;
      if (num && c == '.' && m.decimal_pos_ < 0) m.decimal_pos_ = static_cast<int>(i);
    } else {
      switch (c) {
        case '9':
          s = Slot::kDigit;
          break;
        case '#':
          s = Slot::kDigitSign;
          break;
        case 'X':
          s = Slot::kAny;
          break;
        case '!':
          s = Slot::kUpper;
          break;
        case 'A':
          s = Slot::kAlpha;
          break;
        case 'N':
          s = Slot::kAlnum;
          break;
        case 'L':
          s = Slot::kLogicTF;
          break;
        case 'Y':
          s = Slot::kLogicYN;
          break;
        default:
          break;
      }
    }
    m.slots_.push_back(s);
  }
  return m;
}

bool EditMask::editable(int pos) const {
  return pos >= 0 && pos < width() && slots_[static_cast<size_t>(pos)] != Slot::kLiteral;
}

int EditMask::firstEditable() const { return nextEditable(-1); }

int EditMask::lastEditable() const { return prevEditable(width()); }

int EditMask::nextEditable(int pos) const {
  for (int i = std::max(pos + 1, 0); i < width(); ++i)
    if (editable(i)) return i;
  return -1;
}

int EditMask::prevEditable(int pos) const {
  for (int i = std::min(pos, width()) - 1; i >= 0; --i)
    if (editable(i)) return i;
  return -1;
}

bool EditMask::accepts(int pos, unsigned char b) const {
  if (!editable(pos)) return false;
  if (b < 0x20 || b == 0x7F) return false;
  const bool text = shape_.type == Type::kChar || shape_.type == Type::kMemo;
  // @A narrows what the slot allows and does not replace it: a 9 under @A takes no key at all.
  if (text && pic_.alpha_only && !isLetterCp852(b)) return false;
  switch (slots_[static_cast<size_t>(pos)]) {
    case Slot::kDigit:
      return isDigit(b) || (shape_.type == Type::kNum && b == '-');
    case Slot::kDigitSign:
      return isDigit(b) || b == '+' || b == '-' || b == ' ';
    case Slot::kAlpha:
      return isLetterCp852(b);
    case Slot::kAlnum:
      return isLetterCp852(b) || isDigit(b);
    case Slot::kLogicTF:
    case Slot::kLogicYN: {
      unsigned char u = upperPicture(b);
      // Either pair of answers is taken in either kind of slot; convert() maps it to the letters
      // of the mask.
      return u == 'T' || u == 'F' || u == 'Y' || u == 'N';
    }
    case Slot::kAny:
    case Slot::kUpper:
      return true;
    case Slot::kLiteral:
      break;
  }
  return false;
}

char EditMask::convert(int pos, unsigned char b) const {
  if (!editable(pos)) return static_cast<char>(b);
  switch (slots_[static_cast<size_t>(pos)]) {
    case Slot::kUpper:
      return static_cast<char>(upperPicture(b));
    case Slot::kLogicTF:
    case Slot::kLogicYN: {
      unsigned char u = upperPicture(b);
      // T (tak) and Y are both yes: the operator answers in Polish.
      bool yes = u == 'T' || u == 'Y';
      if (slots_[static_cast<size_t>(pos)] == Slot::kLogicTF) return yes ? 'T' : 'F';
      return yes ? 'Y' : 'N';
    }
    default:
      break;
  }
  return static_cast<char>(pic_.upper ? upperPicture(b) : b);
}

std::string EditMask::format(const Value& v) const {
  std::string out;
  switch (shape_.type) {
    case Type::kNum:
      // The edit flag drops the suffix and left-justification, so buffer positions match mask
      // positions, which parse() depends on.
      out = formatNumber(v.num(), pic_, mask_, true);
      break;
    case Type::kDate:
      out = v.date().dtoc();
      break;
    case Type::kLogic:
      out = formatLogic(v.logic(), mask_);
      break;
    default:
      out = formatText(v.text(), pic_, mask_);
      break;
  }
  out.resize(mask_.size(), ' ');
  return out;
}

Result<Value> EditMask::parse(std::string_view buf) const {
  // Bounded by both lengths, so a short buffer is read as far as it goes and extra bytes are
  // ignored.
  const size_t n = std::min(buf.size(), mask_.size());
  switch (shape_.type) {
    case Type::kNum: {
      std::string digits;
      bool neg = false;
      int dec = 0;
      for (int i = decimal_pos_ + 1; decimal_pos_ >= 0 && i < width(); ++i)
        if (slots_[static_cast<size_t>(i)] != Slot::kLiteral) ++dec;
      for (size_t i = 0; i < n; ++i) {
        char c = buf[i];
        if (static_cast<int>(i) == decimal_pos_) {
          digits += '.';
          continue;
        }
        // The sign floats onto a separator when that is the place left of
        // the first digit, so it is looked for in every position.
        if (c == '-') {
          neg = true;
          continue;
        }
        if (slots_[i] == Slot::kLiteral) continue;
        // Leading fill of "$" and "*" places, as format() wrote it.
        if (c == mask_[i] && (c == '$' || c == '*')) continue;
        // Blanks drop out wherever they stand, so "1 2  .5 " reads as 12.5.
        if (isDigit(static_cast<unsigned char>(c)))
          digits += c;
        else if (c != ' ' && c != '+')
          return Status::Invalid("not a number: \"" + std::string(buf) + "\"");
      }
      // A buffer without digits counts as zero, which is how a blanked @Z field reads back.
      double x = digits.empty() || digits == "." ? 0.0 : std::strtod(digits.c_str(), nullptr);
      x = roundHalfAway(neg ? -x : x, dec);
      return Value(x);
    }
    case Type::kDate: {
      std::string s(buf.substr(0, n));
      if (trimAll(s) == "" || s == "  .  .    ") return Value(Date());
      Date d = Date::fromDtoc(s);
      if (d.empty()) return Status::Invalid("not a date: \"" + s + "\"");
      return Value(d);
    }
    case Type::kLogic: {
      for (size_t i = 0; i < n; ++i) {
        if (slots_[i] == Slot::kLiteral) continue;
        unsigned char u = upperPicture(static_cast<unsigned char>(buf[i]));
        // The first editable position decides; anything but T or Y there, a blank included, is
        // false.
        return Value(u == 'T' || u == 'Y');
      }
      return Value(false);
    }
    default: {
      std::string s;
      // Under @R the literals exist just in the buffer, so "12-34" is stored as 1234; otherwise
      // they are part of the data.
      if (pic_.insert_literals) {
        for (size_t i = 0; i < n; ++i)
          if (slots_[i] != Slot::kLiteral) s += buf[i];
      } else {
        s = std::string(buf.substr(0, n));
      }
      if (shape_.len > static_cast<int>(s.size())) s.resize(static_cast<size_t>(shape_.len), ' ');
      if (shape_.type == Type::kMemo) return Value::memo(std::move(s));
      return Value(std::move(s));
    }
  }
}

}  // namespace rt
