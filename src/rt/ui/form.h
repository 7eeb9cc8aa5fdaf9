// Forms (the @ … SAY … GET … READ of the screens): fields at a place, bound
// to a getter and setter of a Value (a variable or a record field), with an
// edit mask from the picture, WHEN (skip the field) and VALID (stay in it),
// insert and overwrite, the confirm rule, and the keys that move between
// fields and end the form. A field's value is written back when the field
// is left; Esc puts back every value the form wrote, so an abandoned form
// leaves the variables and records as they were.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt/core/value.h"
#include "rt/term/terminal.h"
#include "rt/text/picture.h"

namespace rt::ui {

struct Binding {
  std::function<Value()> get;
  std::function<void(const Value&)> set;
};

class Form;

class Field {
 public:
  // Type, width and decimals when the value alone does not tell them (a
  // number without a mask, a record field's width).
  Field& shape(Shape s);
  // Pre-condition: when false the field is passed over.
  Field& when(std::function<bool()> fn);
  // When false the field is not drawn either (a field of other kinds of
  // the same screen, whose place another field's text may share).
  Field& shown(std::function<bool()> fn);
  // Validation of the value being left (it may correct it); false keeps
  // the cursor in the field. Runs after the value was written back, as the
  // screens' validation routines read their variables.
  Field& valid(std::function<bool(Value&)> fn);

  int row() const { return row_; }
  int col() const { return col_; }
  const EditMask& mask() const { return mask_; }

 private:
  friend class Form;
  Field(int row, int col, Binding b, std::string picture);
  void prepare();

  int row_, col_;
  Binding binding_;
  std::string picture_;
  Shape shape_;
  bool shape_given_ = false;
  EditMask mask_;
  std::function<bool()> when_;
  std::function<bool()> shown_;
  std::function<bool(Value&)> valid_;
  // State of one read.
  Value original_;
  bool written_ = false;
};

class Form {
 public:
  explicit Form(term::Terminal& t);
  ~Form();

  // Text shown at once in the standard colour (SAY).
  void say(int row, int col, std::string_view text);
  Field& get(int row, int col, Binding b, std::string_view picture = {});
  // A field bound to a variable the caller keeps alive during the read.
  Field& get(int row, int col, Value& var, std::string_view picture = {});
  // SAY label GET var: the field one column after the label.
  Field& sayGet(int row, int col, std::string_view label, Value& var,
                std::string_view picture = {});

  // The form's colours: standard for SAY, enhanced for the field being
  // edited, unselected for the others. By default the terminal's.
  void setColors(const term::Colors& c) { colors_ = c; }

  // Shows every field with its current value.
  void display();
  // READ: edits the fields until one of the ending keys. True when the
  // operator changed a value (and did not abandon the form).
  bool read();
  // The key that ended the form: Enter past the last field, PgDn, PgUp,
  // Ctrl+W, Esc (also the terminal's lastKey()).
  int lastKey() const { return last_key_; }
  bool abandoned() const { return last_key_ == term::K_ESC; }
  bool updated() const { return updated_; }
  // READEXIT: Up on the first field ends the form (its last key says so).
  void setReadExit(bool on) { read_exit_ = on; }
  // CLEAR GETS.
  void clear() { fields_.clear(); }
  size_t size() const { return fields_.size(); }

  // The field being edited during read() (also the terminal's
  // activeField()), null outside it.
  term::ActiveField* active() const;
  // Index of the field being edited, -1 outside read().
  int current() const { return current_; }

 private:
  class Editor;
  enum class Move { kNext, kPrev, kExit, kStay, kAbandon };

  Move edit(int index);
  void drawField(const Field& f, const std::string& buffer, int offset, term::Attr a);
  int enterable(int from, int step) const;

  term::Terminal& term_;
  term::Colors colors_;
  std::vector<std::unique_ptr<Field>> fields_;
  std::unique_ptr<Editor> editor_;
  int current_ = -1;
  int last_key_ = 0;
  bool updated_ = false;
  bool read_exit_ = false;
};

}  // namespace rt::ui
