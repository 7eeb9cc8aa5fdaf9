/*
 * Runs full-screen entry forms on a terminal: draws bound values through their edit masks, lets
 * the operator edit them key by key and writes the results back. read() saves the starting values,
 * then calls edit() for one field after another, with enterable() choosing the next. edit() makes
 * an Editor, which turns keys into changes of a text buffer and a Move; when the field is left,
 * the buffer is parsed, written through the binding and checked. A field's mask can depend on its
 * current value, so prepare() runs before the mask is used to draw or edit.
 */
#include "rt/ui/form.h"

#include <algorithm>

#include "rt/core/xtext.h"

namespace rt::ui {

using namespace rt::term;

namespace {}  // namespace

// The mask made here is a placeholder of no width; Form::get() calls prepare() straight after
// construction to put the real one in its place.
Field::Field(int row, int col, Binding b, std::string picture)
    : row_(row),
      col_(col),
      binding_(std::move(b)),
      picture_(std::move(picture)),
      mask_(EditMask::make("", Shape{Type::kChar, 0, 0})) {}

// Rebuilds the mask at once, so mask() is right on return, but draws nothing: the new width
// reaches the screen with the next display() or read().
Field& Field::shape(Shape s) {
  shape_ = s;
  shape_given_ = true;
  prepare();
  return *this;
}

Field& Field::when(std::function<bool()> fn) {
  when_ = std::move(fn);
  return *this;
}

Field& Field::shown(std::function<bool()> fn) {
  shown_ = std::move(fn);
  return *this;
}

Field& Field::valid(std::function<bool(Value&)> fn) {
  valid_ = std::move(fn);
  return *this;
}

void Field::prepare() {
  // Without a given shape the width is that of the text now bound, blanks included: a variable of
  // five blanks makes a field of five places. This is worked out again at each call, as the value
  // may have changed since.
  if (!shape_given_) {
    const Value v = binding_.get ? binding_.get() : Value();
    shape_.type = v.isNil() ? Type::kChar : v.type();
    shape_.len = static_cast<int>(v.text().size());
    shape_.dec = 0;
    if (v.isNum()) {
      // A number without a given shape: ten places, two decimals when it
      // has a fraction (the width STR() would give a variable).
      shape_.len = 10;
      // The cast drops the fraction: 12.5 becomes 12, which differs, so two decimals; 3.0 stays 3,
      // so none.
      shape_.dec = v.num() != static_cast<double>(static_cast<long long>(v.num())) ? 2 : 0;
    }
  }
  mask_ = EditMask::make(picture_, shape_);
}

// The field being edited: its buffer, cursor and what the hot keys see.
class Form::Editor : public ActiveField {
 public:
  Editor(Form& form, Field& f) : form_(form), f_(f), m_(f.mask_) {
    value_ = f.binding_.get ? f.binding_.get() : Value();
    buffer_ = m_.format(value_);
    pos_ = std::max(m_.firstEditable(), 0);
  }

  Type type() const override { return m_.type(); }
  // While the buffer does not parse, as with a half-typed date, callers get the value the edit
  // started from.
  Value value() const override {
    auto v = m_.parse(buffer_);
    return v.ok() ? *v : value_;
  }
  // Leaves value_ alone, so edit() still sees a difference from the start and writes the new value
  // when the field is left. Setting typed_ keeps the next digit from clearing the number just put
  // in.
  void setValue(const Value& v) override {
    buffer_ = m_.format(v);
    changed_ = true;
    typed_ = true;
    past_end_ = false;
    pos_ = std::max(m_.firstEditable(), 0);
    show();
  }

  void show() {
    const int w = m_.displayWidth();
    // Moves the visible window just far enough to hold the cursor. With five places shown and the
    // cursor at 8, offset_ becomes 8 - 5 + 1 = 4 and the cursor stands in the fifth place.
    if (pos_ < offset_) offset_ = pos_;
    if (pos_ >= offset_ + w) offset_ = pos_ - w + 1;
    form_.drawField(f_, buffer_, offset_, form_.colors_.enhanced);
    Screen& s = form_.term_.screen();
    s.setCursor(f_.row_, f_.col_ + pos_ - offset_);
    s.setCursorVisible(true);
    s.setCursorShape(form_.term_.settings().insert ? CursorShape::kInsert : CursorShape::kNormal);
  }

  // One key; returns how the field is left, or kStay.
  Move key(int k) {
    if (k < 32 || k > 255) past_end_ = false;
    // The cursor jumped over a literal after the last key: the same
    // character typed now is the operator typing the literal ("12.26" into
    // "!!.!!"), not the next character of the field.
    const int skipped = skipped_literal_;
    skipped_literal_ = -1;
    // The literal is remembered for one key only, so a second point typed after a swallowed one is
    // handled as an ordinary character.
    if (skipped >= 0 && k == skipped) return Move::kStay;
    const bool num = m_.type() == Type::kNum;
    const bool text = m_.type() == Type::kChar || m_.type() == Type::kMemo;
    switch (k) {
      case K_ENTER:
      case K_DOWN:
      case K_TAB:
        return Move::kNext;
      case K_UP:
      case K_SH_TAB:
        return Move::kPrev;
      case K_PGDN:
      case K_PGUP:
      case K_CTRL_W:
        return Move::kExit;
      case K_ESC:
        return Move::kAbandon;
      case K_INS:
        form_.term_.settings().insert = !form_.term_.settings().insert;
        return Move::kStay;
      case K_LEFT:
        if (int p = m_.prevEditable(pos_); p >= 0) pos_ = p;
        typed_ = true;
        return Move::kStay;
      case K_RIGHT:
        if (int p = m_.nextEditable(pos_); p >= 0) pos_ = p;
        typed_ = true;
        return Move::kStay;
      case K_HOME:
        pos_ = std::max(m_.firstEditable(), 0);
        typed_ = true;
        return Move::kStay;
      case K_END: {
        // After the last character typed, or the last position.
        int last = m_.firstEditable();
        // Walks the editable positions and notes the one after the last non-blank: "ABCD  " gives
        // 4. In a full field it is the last position itself, in a blank one the first.
        for (int p = m_.firstEditable(); p >= 0; p = m_.nextEditable(p))
          if (buffer_[static_cast<size_t>(p)] != ' ')
            last = m_.nextEditable(p) >= 0 ? m_.nextEditable(p) : p;
        pos_ = std::max(last, 0);
        typed_ = true;
        return Move::kStay;
      }
      case K_BS:
        // Backspace is a step left followed by Del there; on the first position there is nothing
        // to the left and the key does nothing.
        if (int p = m_.prevEditable(pos_); p >= 0) {
          pos_ = p;
          remove(pos_, text);
        }
        return Move::kStay;
      case K_DEL:
        remove(pos_, text);
        return Move::kStay;
      case K_CTRL_T:  // the word to the right and the blanks after it
        if (text) {
          // The cursor stays put while the text moves up to it: from the start of "ABC DEF" the
          // first loop leaves " DEF", the second "DEF". Trailing blanks would match the second
          // loop for ever, so it needs text still to come.
          while (m_.editable(pos_) && buffer_[static_cast<size_t>(pos_)] != ' ' &&
                 changedRemove()) {
          }
          while (m_.editable(pos_) && buffer_[static_cast<size_t>(pos_)] == ' ' && hasTextAfter() &&
                 changedRemove()) {
          }
        }
        return Move::kStay;
      case K_CTRL_Y:
        for (int p = pos_; p >= 0; p = m_.nextEditable(p)) buffer_[static_cast<size_t>(p)] = ' ';
        changed_ = true;
        return Move::kStay;
      case K_CTRL_U:
        // Clearing changed_ as well means that leaving the field now writes nothing.
        buffer_ = m_.format(value_);
        changed_ = false;
        return Move::kStay;
      default:
        break;
    }
    if (k < 32 || k > 255) return Move::kStay;
    unsigned char b = static_cast<unsigned char>(k);
    // Handled before the mask is asked, because in a number the point is a move to the decimals
    // and not a character to store.
    if (num && (b == '.' || b == ',')) {
      decimalPoint();
      return Move::kStay;
    }
    // Refusal comes before the clearing below, so a key the mask does not accept leaves the shown
    // value intact.
    if (past_end_ || !m_.accepts(pos_, b)) {
      if (form_.term_.settings().bell) form_.term_.bell();
      return Move::kStay;
    }
    // Numbers, and fields with @K, start again on the first key typed before
    // any movement: typing replaces what was shown.
    if (!typed_ && (num || m_.clearOnFirstKey())) clearBuffer();
    typed_ = true;
    // Insert mode applies to text alone; in numbers, dates and logicals a key replaces what is
    // under the cursor, so the other digits keep their places.
    const bool overwrite = !form_.term_.settings().insert || !text;
    if (!overwrite) insertAt(pos_);
    buffer_[static_cast<size_t>(pos_)] = m_.convert(pos_, b);
    changed_ = true;
    int next = m_.nextEditable(pos_);
    if (next >= 0) {
      // In "99-999" the second digit at 1 leads to position 3, so the dash at 2 is remembered. Of
      // several literals in a row, the last one counts.
      if (next > pos_ + 1)
        skipped_literal_ = static_cast<unsigned char>(buffer_[static_cast<size_t>(next - 1)]);
      pos_ = next;
      return Move::kStay;
    }
    if (form_.term_.settings().bell) form_.term_.bell();
    // With confirm on the cursor stays after the last position and what is
    // typed there is refused until the operator moves.
    past_end_ = true;
    return form_.term_.settings().confirm ? Move::kStay : Move::kNext;
  }

  Field& field() { return f_; }
  const std::string& buffer() const { return buffer_; }
  bool changed() const { return changed_; }
  // Starts the edit afresh after a refused check: v becomes the new starting value, and typed_ is
  // cleared so that the first key replaces a number again.
  void reset(const Value& v) {
    value_ = v;
    buffer_ = m_.format(v);
    changed_ = false;
    typed_ = false;
    pos_ = std::max(m_.firstEditable(), 0);
    past_end_ = false;
  }
  const Value& start() const { return value_; }

 private:
  bool hasTextAfter() const {
    for (int p = pos_; p >= 0; p = m_.nextEditable(p))
      if (buffer_[static_cast<size_t>(p)] != ' ') return true;
    return false;
  }
  bool changedRemove() {
    std::string before = buffer_;
    remove(pos_, true);
    return before != buffer_;
  }
  // Shifts the editable positions from p one to the left (text), or
  // blanks the one at p (numbers, dates, logicals).
  void remove(int p, bool shift) {
    if (!m_.editable(p)) return;
    changed_ = true;
    typed_ = true;
    if (!shift) {
      buffer_[static_cast<size_t>(p)] = ' ';
      return;
    }
    // Literals stay where they are, as only editable positions are copied: removing the first
    // digit of "12-345" under "99-999" gives "23-45 ".
    int q = p;
    for (int n = m_.nextEditable(q); n >= 0; q = n, n = m_.nextEditable(n))
      buffer_[static_cast<size_t>(q)] = buffer_[static_cast<size_t>(n)];
    buffer_[static_cast<size_t>(q)] = ' ';
  }
  // Copies from the end backwards so that no character is overwritten before it has moved. The
  // last one drops out: "ABC" becomes "AAB", and key() then stores the typed character at p.
  void insertAt(int p) {
    std::vector<int> slots;
    for (int q = p; q >= 0; q = m_.nextEditable(q)) slots.push_back(q);
    for (size_t i = slots.size(); i-- > 1;)
      buffer_[static_cast<size_t>(slots[i])] = buffer_[static_cast<size_t>(slots[i - 1])];
  }
  void clearBuffer() {
    for (int p = 0; p < m_.width(); ++p)
      if (m_.editable(p) || (m_.type() == Type::kNum && p != m_.decimalPos()))
        buffer_[static_cast<size_t>(p)] = ' ';
    pos_ = std::max(m_.firstEditable(), 0);
  }
  // The point typed in a number: what was typed before it moves to the
  // right of the whole part and the cursor goes to the decimals.
  void decimalPoint() {
    // With "9999.99" and "123" typed, the buffer "123 .  " becomes " 123.  " and the cursor goes
    // to 5, so a following 4 makes 123.4. A minus sign moves along with the digits. Without
    // decimals the whole width is aligned right and the cursor stays.
    const int dp = m_.decimalPos();
    if (!typed_) clearBuffer();
    typed_ = true;
    changed_ = true;
    const int whole_end = dp >= 0 ? dp : m_.width();
    std::string digits;
    std::vector<int> slots;
    for (int p = m_.firstEditable(); p >= 0 && p < whole_end; p = m_.nextEditable(p)) {
      slots.push_back(p);
      char c = buffer_[static_cast<size_t>(p)];
      if (c != ' ') digits += c;
    }
    for (int p : slots) buffer_[static_cast<size_t>(p)] = ' ';
    size_t n = std::min(digits.size(), slots.size());
    for (size_t i = 0; i < n; ++i)
      buffer_[static_cast<size_t>(slots[slots.size() - n + i])] = digits[digits.size() - n + i];
    if (dp >= 0 && m_.nextEditable(dp) >= 0) pos_ = m_.nextEditable(dp);
  }

  Form& form_;
  Field& f_;
  // Refers to the field's own mask, so edit() must call prepare() before it makes the Editor.
  const EditMask& m_;
  // The value the edit started from, not the one being typed; Ctrl+U returns to it and edit()
  // compares with it.
  Value value_;
  std::string buffer_;
  int pos_ = 0;
  int offset_ = 0;
  bool changed_ = false;
  int skipped_literal_ = -1;  // the literal the last typed key jumped over
  bool typed_ = false;        // a key typed or a cursor movement since entering
  bool past_end_ = false;
};

Form::Form(Terminal& t) : term_(t), colors_(t.colors()) {}

// Defined here because destroying editor_ needs the complete Editor class, which the header only
// declares.
Form::~Form() = default;

void Form::say(int row, int col, std::string_view text) {
  term_.screen().put(row, col, text, colors_.standard);
}

Field& Form::get(int row, int col, Binding b, std::string_view picture) {
  // Fields are held by pointer so that the reference returned stays good while more fields are
  // added; clear() ends it. Plain new is used because the constructor is private to Field and its
  // friend Form.
  fields_.push_back(
      std::unique_ptr<Field>(new Field(row, col, std::move(b), std::string(picture))));
  Field& f = *fields_.back();
  f.prepare();
  drawField(f, f.mask_.format(f.binding_.get ? f.binding_.get() : Value()), 0, colors_.unselected);
  return f;
}

Field& Form::get(int row, int col, Value& var, std::string_view picture) {
  return get(row, col, Binding{[&var] { return var; }, [&var](const Value& v) { var = v; }},
             picture);
}

Field& Form::sayGet(int row, int col, std::string_view label, Value& var,
                    std::string_view picture) {
  say(row, col, label);
  // "Nazwa:" at column 0 has six characters, so its field starts at column 7. The size is in
  // bytes, which suits text of one byte per character.
  return get(row, col + static_cast<int>(label.size()) + 1, var, picture);
}

void Form::drawField(const Field& f, const std::string& buffer, int offset, Attr a) {
  const int w = f.mask_.displayWidth();
  // The offset is capped because substr() throws when it starts beyond the end. The resize then
  // cuts or pads to the display width, so leftovers of a longer text are overwritten.
  std::string shown = buffer.substr(std::min(static_cast<size_t>(offset), buffer.size()));
  shown.resize(static_cast<size_t>(w), ' ');
  term_.screen().put(f.row_, f.col_, shown, a);
}

void Form::display() {
  // A field not shown gives its place back first, as another field may
  // share it.
  for (auto& f : fields_)
    if (f->shown_ && !f->shown_()) {
      f->prepare();
      term_.screen().put(f->row_, f->col_,
                         std::string(static_cast<size_t>(f->mask_.displayWidth()), ' '),
                         term_.colors().standard);
    }
  for (auto& f : fields_) {
    if (f->shown_ && !f->shown_()) continue;
    f->prepare();
    drawField(*f, f->mask_.format(f->binding_.get ? f->binding_.get() : Value()), 0,
              colors_.unselected);
  }
}

// The last Editor lives on between fields, so current_ decides whether one is being edited.
term::ActiveField* Form::active() const { return current_ >= 0 ? editor_.get() : nullptr; }

// Searches from one index in steps of 1 or -1 and returns -1 when it runs off either end. The
// conditions are asked anew at each move, so a value just entered can open or close a later field.
// shown() is not consulted here.
int Form::enterable(int from, int step) const {
  for (int i = from; i >= 0 && i < static_cast<int>(fields_.size()); i += step)
    if (!fields_[static_cast<size_t>(i)]->when_ || fields_[static_cast<size_t>(i)]->when_())
      return i;
  return -1;
}

Form::Move Form::edit(int index) {
  Field& f = *fields_[static_cast<size_t>(index)];
  f.prepare();
  editor_ = std::make_unique<Editor>(*this, f);
  current_ = index;
  // A validation routine or hot key may run another form inside this one, so the previous active
  // field is kept and put back at the end.
  ActiveField* outer = term_.activeField();
  term_.setActiveField(editor_.get());
  Move move = Move::kStay;
  for (;;) {
    editor_->show();
    const int k = term_.inkey(0);
    last_key_ = k;
    move = editor_->key(k);
    if (move == Move::kStay) continue;
    // Esc skips parsing, writing and checking, so the text typed in this field is dropped. The
    // other ways out, PgDn included, must pass them all.
    if (move == Move::kAbandon) break;
    auto parsed = f.mask_.parse(editor_->buffer());
    if (!parsed.ok()) {  // an impossible date: the operator corrects it
      term_.bell();
      continue;
    }
    Value v = *parsed;
    // Both tests matter: formatting may round a number, so an untouched field could parse to a
    // different value, and a field typed over with the same value needs no write.
    if (editor_->changed() && !identical(v, editor_->start())) {
      if (f.binding_.set) f.binding_.set(v);
      f.written_ = true;
      updated_ = true;
    }
    if (f.valid_) {
      Value checked = v;
      const bool ok = f.valid_(checked);
      // A correction by the check is marked written, so Esc can undo it, but does not set
      // updated_, which reports what the operator changed.
      if (!identical(checked, v)) {
        if (f.binding_.set) f.binding_.set(checked);
        f.written_ = true;
        v = checked;
      }
      if (!ok) {
        // The refused value is already stored and becomes the new start: Enter pressed again
        // writes nothing but runs the check again.
        editor_->reset(f.binding_.get ? f.binding_.get() : v);
        continue;
      }
    }
    drawField(f, f.mask_.format(f.binding_.get ? f.binding_.get() : v), 0, colors_.unselected);
    break;
  }
  term_.setActiveField(outer);
  current_ = -1;
  return move;
}

bool Form::read() {
  updated_ = false;
  last_key_ = 0;
  // All the starting values are taken before the first edit, since a check run in one field may
  // change the variable behind another.
  for (auto& f : fields_) {
    f->prepare();
    f->original_ = f->binding_.get ? f->binding_.get() : Value();
    f->written_ = false;
  }
  display();
  Screen& s = term_.screen();
  const bool cursor_was = s.cursorVisible();
  // When no field can be entered this is -1, and read() returns false with a last key of 0.
  int i = enterable(0, 1);
  while (i >= 0) {
    const Move m = edit(i);
    if (m == Move::kAbandon) {
      for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
        if ((*it)->written_ && (*it)->binding_.set) (*it)->binding_.set((*it)->original_);
      updated_ = false;
      display();
      break;
    }
    if (m == Move::kExit) break;
    if (m == Move::kNext) {
      int j = enterable(i + 1, 1);
      // Down on the last field stays there; Enter (or typing past the end)
      // ends the form.
      if (j < 0 && last_key_ == K_DOWN) continue;
      // A j of -1 ends the loop, which is how Enter on the last field finishes the form.
      i = j;
    } else if (m == Move::kPrev) {
      int j = enterable(i - 1, -1);
      // With no earlier field to enter and read-exit off, i is unchanged and the same field is
      // edited again.
      if (j >= 0) {
        i = j;
      } else if (read_exit_) {
        break;
      }
    }
  }
  s.setCursorVisible(cursor_was);
  // Set again at the end because a form run from a check or hot key leaves its own last key in the
  // terminal.
  term_.setLastKey(last_key_);
  editor_.reset();
  return updated_;
}

}  // namespace rt::ui
