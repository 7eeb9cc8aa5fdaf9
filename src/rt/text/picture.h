// PICTURE masks: TRANSFORM() for screens and print-outs alike, and the edit
// mask that forms use to know which positions of a field take which keys and
// how the edited text turns back into a value. One parser serves both, so a
// column on a screen, its print-out and its entry field agree to the byte.
//
// A picture is an optional function part ("@" + letters up to the first
// blank) and a mask. Functions: ! (upper case), Z (zero shows blank),
// R (mask literals are inserted, not laid over the data), S<n> (shown width),
// B (numbers left-justified), K (clear on first key; edit only), A (letters
// only; edit only), ( (negatives in parentheses), C / X (" CR" after
// positive, " DB" after negative numbers). Mask characters: 9 # digits,
// $ * digits with a leading fill, . decimal point, , and blank as group
// separators in numbers, ! upper case, X any, A letters, N letters and
// digits, L T/F, Y Y/N; anything else is a literal.
//
// Upper case ("!" and "@!") folds ASCII and the Polish letters of CP852
// (ą -> Ą …), since operators type Polish names into upper-case fields; the
// index key folding of UPPER() stays ASCII-only (rt/core/xtext.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rt/core/status.h"
#include "rt/core/value.h"

namespace rt {

struct Picture {
  bool upper = false;            // @!
  bool zero_blank = false;       // @Z
  bool insert_literals = false;  // @R
  bool left_justify = false;     // @B
  bool clear_first = false;      // @K
  bool alpha_only = false;       // @A
  bool parens = false;           // @(
  bool credit = false;           // @C
  bool debit = false;            // @X
  int width = 0;                 // @S<n>; 0 when not given
  std::string mask;

  static Picture parse(std::string_view picture);
};

// TRANSFORM(v, picture). `shape` gives a number without a mask its field
// width and decimals, as a field shown with "@Z" alone is; without it an
// integer shows in 10 positions and a fraction with 2 decimals.
std::string transform(const Value& v, std::string_view picture, Shape shape = {});
std::string transform(const Value& v, const Picture& picture, Shape shape = {});

// The case folding of "!" and the letter test of "A" / "N" on CP852 bytes.
unsigned char upperPicture(unsigned char c);
// A whole CP852 text in upper case with the Polish letters folded too: the
// one fold the system applies where it upper-cases names itself (stored
// names, searches). UPPER() in expressions stays ASCII-only.
std::string upperPolish(std::string_view s);
bool isLetterCp852(unsigned char c);

// Edit rules of one entry field. The buffer is the text the form edits: as
// long as the mask (the field width when there is no mask), literals
// included; the form keeps the cursor on editable positions.
class EditMask {
 public:
  // `shape`: the field's type; for text and numbers without a mask also its
  // width (and decimals).
  static EditMask make(std::string_view picture, Shape shape);

  const Picture& picture() const { return pic_; }
  Type type() const { return shape_.type; }
  int width() const { return static_cast<int>(slots_.size()); }
  // The columns the field takes on screen: @S when given, else the width.
  int displayWidth() const { return pic_.width > 0 ? pic_.width : width(); }
  bool clearOnFirstKey() const { return pic_.clear_first; }
  // Buffer position of the decimal point, -1 when the field has none.
  int decimalPos() const { return decimal_pos_; }

  bool editable(int pos) const;
  int firstEditable() const;  // -1 when nothing is editable
  int lastEditable() const;
  int nextEditable(int pos) const;  // first editable after pos, -1 when none
  int prevEditable(int pos) const;  // last editable before pos, -1 when none

  // Whether the key byte may be typed at pos, and the byte stored for it.
  bool accepts(int pos, unsigned char byte) const;
  char convert(int pos, unsigned char byte) const;

  // The buffer showing v, and the value an edited buffer holds. Numbers
  // ignore separators and blanks; a date must be valid or wholly blank.
  std::string format(const Value& v) const;
  Result<Value> parse(std::string_view buffer) const;

 private:
  enum class Slot : char {
    kLiteral,
    kDigit,      // 9: digits (and a minus sign in numbers)
    kDigitSign,  // #: digits, signs, blank
    kAny,        // X
    kUpper,      // !
    kAlpha,      // A
    kAlnum,      // N
    kLogicTF,    // L
    kLogicYN,    // Y
  };

  Picture pic_;
  Shape shape_;
  std::string mask_;  // the effective mask, one byte per buffer position
  std::vector<Slot> slots_;
  int decimal_pos_ = -1;
};

}  // namespace rt
