/*
 * Works strictly from left to right, keeping both operands as text so that the entry line shows
 * what was typed. run() saves the screen, lets loop() hand the keys to edit(), opOnA() or opOnB()
 * until Esc, then puts the screen back and passes the number to the form field. Which operand a
 * key touches depends on typing_a_ and op_ together, so a change to one has to respect the other.
 * The tape exists only as screen cells: top_ tells how far up it reaches, and tapeUp(), clearAll()
 * and move() rely on it.
 */
#include "shell/base/kalk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "rt/core/xtext.h"
#include "rt/term/keys.h"
#include "shell/base/hooks.h"
#include "shell/base/session.h"

namespace shell {

using rt::term::Attr;
using rt::term::attrOr;
namespace k = rt::term;

namespace {

constexpr int kWidth = 19;  // operand and tape width
constexpr int kTapeRow = 22, kEntryRow = 23, kLabelRow = 24;
const std::string kStars(kWidth, '*');

// Empty text reads as 0, and so do the stars of an overflow: a calculation continued from stars
// goes on from 0.
double val(std::string_view text) {
  std::string t = rt::trimAll(text);
  if (t.find('*') != std::string::npos) return 0;
  return std::strtod(t.c_str(), nullptr);
}

bool isOp(int key) { return key == '+' || key == '-' || key == '*' || key == '/'; }

// The first operand taken from a form field: two decimals when not whole.
std::string fromField(double v) {
  char buf[64];
  // 12 arrives as "12" and 12.5 as "12.50"; from 1e15 upwards whole values take the two decimals
  // as well.
  if (v == std::trunc(v) && std::fabs(v) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

class Calculator {
 public:
  explicit Calculator(Session& s) : s_(s), t_(s.term()), sc_(t_.screen()) {
    const bool color = hooks(s).isColor(s);
    back_ = attrOr(color ? "B/B" : "G/G");
    label_ = attrOr(color ? "N/B" : "N/G");
    tape_ = attrOr("N/W");
    entry_ = attrOr("W+/RB");
    // The strip covers columns left_ - 1 to left_ + 19, so the limits 1 and 60 keep it within
    // columns 0 to 79. move() uses the same limits.
    left_ = std::clamp(static_cast<int>(s.vars()[LX_KALK]), 1, 60);
  }

  void run() {
    t_.clearKeys();
    const int row = sc_.cursorRow(), col = sc_.cursorCol();
    const bool visible = sc_.cursorVisible();
    const rt::term::CursorShape shape = sc_.cursorShape();
    const rt::term::Colors colors = t_.colors();
    // Has to be taken before anything is drawn: clearAll() and move() also bring back the covered
    // cells from this copy.
    under_ = sc_.saveAll();
    // The field being edited shows the cursor; a field merely on the screen does not.
    k::ActiveField* field = t_.activeField();
    if (!(field && visible && field->type() == rt::Type::kNum)) field = nullptr;
    reset(field ? fromField(field->value().num()) : "0");
    sc_.setCursorVisible(false);
    drawFrame();
    showEntry();
    loop();
    sc_.restore(under_);
    t_.setColors(colors);
    sc_.setCursor(row, col);
    sc_.setCursorVisible(visible);
    sc_.setCursorShape(shape);
    // A second operand that is not zero goes back first, the same choice the M key makes. After
    // "=" b_ is "0", so the result in a_ is written.
    if (field) field->setValue(rt::Value(val(b_) != 0 ? val(b_) : val(a_)));
    t_.clearKeys();
  }

 private:
  void reset(std::string a) {
    a_ = std::move(a);
    b_ = "0";
    op_ = '+';
    typing_a_ = true;
    show_a_ = false;
  }

  void drawFrame() {
    const int l = left_;
    sc_.clear(kTapeRow, l - 1, kLabelRow, l + kWidth, back_);
    sc_.put(kLabelRow, l, "+ - * /  KALKULATOR", label_);
    sc_.clear(kTapeRow, l, kTapeRow, l + kWidth - 1, tape_);
  }

  // Right-aligned in the 19 columns; a wider result keeps its leading part.
  static std::string shown(std::string_view operand) {
    std::string g = kalkGroup(operand);
    // The grouped "123 456 789 012 345.678" has 23 characters and is cut to "123 456 789 012 345";
    // the trim drops a group blank left at the cut.
    if (g.size() > static_cast<size_t>(kWidth)) g = rt::trimRight(g.substr(0, kWidth));
    return rt::padLeft(g, kWidth);
  }

  void showEntry() { sc_.put(kEntryRow, left_, shown(show_a_ || typing_a_ ? a_ : b_), entry_); }

  // Only the marks reach the paper: what is under the blanks stays.
  void tapeWrite(std::string_view line) {
    for (int i = 0; i < kWidth; ++i)
      if (line[static_cast<size_t>(i)] != ' ')
        sc_.putChar(kTapeRow, left_ + i, static_cast<uint8_t>(line[static_cast<size_t>(i)]), tape_);
  }
  void tapeUp() {
    // The region takes in one more row before it scrolls, so the line just written on row 22 moves
    // to 21 and row 22 is free for the next one. Once top_ is 0 the oldest line is lost.
    top_ = std::max(0, top_ - 1);
    sc_.scroll(top_, left_, kTapeRow, left_ + kWidth - 1, 1, tape_);
  }
  void tapeLine(std::string_view operand) {
    tapeWrite(shown(operand));
    tapeUp();
  }
  void tapeSign(int op) {
    sc_.putChar(kTapeRow, left_ + kWidth - 1, static_cast<uint8_t>(op), tape_);
    tapeUp();
  }
  void tapeDashes() {
    tapeWrite(std::string(kWidth, '-'));
    tapeUp();
  }

  std::string compute() {
    const double a = val(a_), b = val(b_);
    double r = 0;
    switch (op_) {
      case '+':
        r = a + b;
        break;
      case '-':
        r = a - b;
        break;
      case '*':
        r = a * b;
        break;
      case '/':
        // Dividing by zero gives 0 without the bell; that is kept for results out of range.
        r = b == 0 ? 0 : a / b;
        break;
      default:
        r = a;
    }
    bool overflow = false;
    std::string out = kalkResult(r, &overflow);
    if (overflow) t_.bell();
    return out;
  }

  void edit(int key) {
    std::string& x = typing_a_ ? a_ : b_;
    const std::string before = x;
    if (key == k::K_BS) {
      if (!x.empty()) x.pop_back();
      // An operand is never left empty or as a bare sign: deleting the 5 of "-5" gives "0", which
      // the next digit replaces.
      if (x.empty() || x == "-") x = "0";
    } else if (key == '.') {
      if (x.find('.') == std::string::npos) x += '.';
    } else if (x == "0") {
      x = std::string(1, static_cast<char>(key));
    } else {
      x += static_cast<char>(key);
    }
    if (x.find('*') != std::string::npos && key != k::K_BS) x = before;
    // The limit counts the group blanks: 15 whole digits take exactly 19 places, and a 16th would
    // need 21, so that key is undone.
    if (kalkGroup(x).size() > static_cast<size_t>(kWidth)) x = before;
    showEntry();
  }

  // An operation key while the first operand is typed.
  void opOnA(int key) {
    // With nothing entered yet, plus and minus choose the sign of the first operand and op_ holds
    // it for now. Keys "-", "5", "*" make a_ "-5" and only then turn op_ into the multiplication.
    if (val(a_) == 0) {
      if (key == '-') {
        op_ = '-';
        sc_.putChar(kTapeRow, left_ + kWidth - 1, '-', tape_);
      } else if (key == '+') {
        op_ = '+';
        sc_.putChar(kTapeRow, left_ + kWidth - 1, ' ', tape_);
      }
      return;
    }
    if (!isOp(key)) return;
    std::string v = a_;
    if (op_ == '-') v = "-" + v;
    if (v.size() > static_cast<size_t>(kWidth)) {
      if (v.find('.') != std::string::npos) {
        v.resize(kWidth);
      } else {
        v = kStars;
        t_.bell();
      }
    }
    a_ = v;
    tapeLine(a_);
    tapeSign(key);
    op_ = static_cast<char>(key);
    typing_a_ = false;
    b_ = "0";
    showEntry();
  }

  void opOnB(int key) {
    if (isOp(key)) {
      // After "=" the result already stands on the tape above its sum; it is written once more to
      // open the next one.
      if (op_ == ' ') {
        tapeLine(a_);
        tapeSign(key);
      } else if (val(b_) != 0) {
        tapeLine(b_);
        tapeDashes();
        // compute() still needs the old operation, so op_ changes only further down. In 2 + 3 * 4
        // the "*" first makes a_ "5", and the 4 then leads to 20.
        a_ = compute();
        tapeLine(a_);
        tapeSign(key);
        b_ = "0";
      } else {
        // The sign just written on the tape is the pending one: replace it.
        sc_.putChar(kTapeRow - 1, left_ + kWidth - 1, static_cast<uint8_t>(key), tape_);
      }
      op_ = static_cast<char>(key);
      show_a_ = false;
      showEntry();
      return;
    }
    // "=" or Enter
    if (val(b_) == 0 || op_ == ' ') return;
    tapeLine(b_);
    tapeDashes();
    a_ = compute();
    tapeLine(a_);
    b_ = "0";
    show_a_ = true;
    showEntry();
    // The next key decides whether the result goes on with an operation;
    // it is then read again as if it had not been seen.
    const int next = t_.inkey(0.0);
    // An operation key is handled here and again by loop(). The second time b_ is "0", so opOnB()
    // merely writes the same sign over itself. Any other key finds op_ blank, which makes edit()
    // unreachable until an operation or C.
    pending_ = next;
    if (isOp(next)) {
      op_ = static_cast<char>(next);
      tapeLine(a_);
      tapeSign(next);
      show_a_ = false;
      showEntry();
    } else {
      op_ = ' ';
    }
  }

  void clearAll() {
    // The paper goes: what was under it shows again.
    for (int row = top_; row < kTapeRow; ++row)
      for (int c = left_; c < left_ + kWidth; ++c) {
        // The index is valid because under_ holds the whole screen from row 0, column 0.
        const k::Cell& cell = under_.cells[static_cast<size_t>(row * under_.cols() + c)];
        sc_.putChar(row, c, cell.ch, cell.attr);
      }
    top_ = kTapeRow;
    sc_.clear(kTapeRow, left_, kTapeRow, left_ + kWidth - 1, tape_);
    reset("0");
    showEntry();
  }

  // The strip moves one column, carrying its tape along.
  void move(int to) {
    to = std::clamp(to, 1, 60);
    if (to == left_) return;
    // Strip and paper are copied before under_ wipes them from the screen. They are separate
    // regions because the paper is two columns narrower, and the screen beside it must not travel
    // along.
    const rt::term::Region strip = sc_.save(kTapeRow, left_ - 1, kLabelRow, left_ + kWidth);
    rt::term::Region paper;
    if (top_ < kTapeRow) paper = sc_.save(top_, left_, kTapeRow - 1, left_ + kWidth - 1);
    sc_.restore(under_);
    left_ = to;
    s_.vars().set(LX_KALK, rt::Value(left_));
    if (!paper.empty()) sc_.restore(paper, top_, left_);
    sc_.restore(strip, kTapeRow, left_ - 1);
  }

  void loop() {
    for (;;) {
      int key = pending_ ? pending_ : t_.inkey(0.0);
      pending_ = 0;
      if (key == ',') key = '.';
      if (key == k::K_ESC) return;
      if ((key >= '0' && key <= '9') || key == '.' || key == k::K_BS) {
        if (op_ != ' ') edit(key);
      } else if (isOp(key) || key == '=' || key == k::K_ENTER) {
        if (typing_a_)
          opOnA(key);
        else
          opOnB(key);
      } else if (key == 'C' || key == 'c') {
        clearAll();
      } else if (key == 'M' || key == 'm') {
        s_.vars().set(M_KALK, rt::Value(rt::padLeft(val(b_) != 0 ? b_ : a_, kWidth)));
      } else if (key == 'N' || key == 'n') {
        const std::string m = rt::trimAll(s_.vars()[M_KALK]);
        if (!m.empty()) {
          // The memory comes back as typed keys and passes through loop() like a number entered by
          // hand. The Enter in front completes a sum whose second operand is not zero and
          // otherwise does nothing. Emptying M_KALK makes a recall work once.
          std::vector<int> keys{k::K_ENTER};
          for (unsigned char c : m) keys.push_back(c);
          t_.keyboard(keys);
          s_.vars().set(M_KALK, rt::Value(""));
        }
      } else if (key == k::K_LEFT) {
        move(left_ - 1);
      } else if (key == k::K_RIGHT) {
        move(left_ + 1);
      }
    }
  }

  Session& s_;
  k::Terminal& t_;
  k::Screen& sc_;
  Attr back_, label_, tape_, entry_;
  int left_ = 60;
  int top_ = kTapeRow;  // highest row the tape reaches
  std::string a_ = "0", b_ = "0";
  // The sign of the first operand while typing_a_ is true, afterwards the operation waiting for
  // b_; a blank means that a result is shown and an operation must come next.
  char op_ = '+';
  bool typing_a_ = true;
  bool show_a_ = false;  // after "=" the entry line shows the result
  int pending_ = 0;      // a key read ahead and to be handled next
  rt::term::Region under_;
};

}  // namespace

std::string kalkGroup(std::string_view operand) {
  const std::string t = rt::trimAll(operand);
  if (t.find('*') != std::string::npos) return "*** *** *** *** ***";
  std::string sign, whole = t, decimals;
  bool point = false;
  // The sign is set aside so that it does not count as a digit: "-123456" would otherwise become
  // "- 123 456".
  if (!whole.empty() && whole[0] == '-') {
    sign = "-";
    whole.erase(0, 1);
  }
  if (auto p = whole.find('.'); p != std::string::npos) {
    decimals = whole.substr(p + 1);
    whole.resize(p);
    point = true;
  }
  std::string out;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ' ';
    out += whole[i];
  }
  if (point) out += '.';
  for (size_t i = 0; i < decimals.size(); ++i) {
    if (i > 0 && i % 3 == 0) out += ' ';
    out += decimals[i];
  }
  return sign + out;
}

std::string kalkResult(double x, bool* overflow) {
  *overflow = false;
  x = rt::roundHalfAway(x, 6);
  // Both limits fill the 19 columns exactly: 15 digits with four blanks, or a minus, 14 digits and
  // four blanks.
  if (!std::isfinite(x) || x > 999999999999999.0 || x < -99999999999999.0) {
    *overflow = true;
    return kStars;
  }
  char buf[64];
  // The format always writes a point, which stops the removal of zeros: 100 goes from "100.000000"
  // through "100." to "100" and keeps its own zeros.
  std::snprintf(buf, sizeof buf, "%.6f", x);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // A negative zero would otherwise show its sign.
  if (s == "-0") s = "0";
  return s;
}

bool KALKULATOR(Session& s) {
  Calculator(s).run();
  return true;
}

void KALK(Session& s) {
  s.term().setHotKey(k::K_ALT_K, {});
  KALKULATOR(s);
  installKalkHotKey(s);
}

void installKalkHotKey(Session& s) {
  // The routine keeps a reference to the session, so the session must outlive the hot key.
  s.term().setHotKey(k::K_ALT_K, [&s] { KALK(s); });
}

}  // namespace shell
