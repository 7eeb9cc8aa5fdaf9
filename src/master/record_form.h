// A form over one record of a work area. Each field is bound by its name:
// taken from the record only when the table has it, placed on a screen form
// as wide as the field unless a picture says otherwise, edited as a copy.
// A save writes through the edit guard only what the operator changed,
// compared under the lock with what the form started from: a field another
// station changed meanwhile is kept (and named), a clash is refused and
// its stored value offered in the form.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/core/status.h"
#include "rt/core/value.h"
#include "rt/table/workarea.h"
#include "rt/ui/form.h"
#include "shell/base/session.h"
#include "store/edit.h"

namespace master {

class RecordForm {
 public:
  struct Field {
    std::string name;
    rt::Value shown;  // as the form started
    rt::Value work;   // bound to the screen
    rt::Value left;   // as the operator last left the field: what a save writes
  };

  // The current record of `a`; with `append` the save adds a record.
  RecordForm(shell::Session& s, rt::table::WorkArea& a, bool append = false)
      : s_(s), a_(a), append_(append) {}

  bool has(std::string_view name) const { return a_.used() && a_.fieldIndex(name) >= 0; }
  // The field's value from the record; a table without it gives blanks
  // `blank_width` wide (or NIL), so a layout can still show the label.
  Field& take(std::string_view name, int blank_width = 0);
  Field* find(std::string_view name);
  const std::vector<Field>& fields() const { return fields_; }

  // Puts a taken field on `form` after its label; nothing (null) when it
  // was not taken. An empty picture edits the field's whole width.
  rt::ui::Field* place(rt::ui::Form& form, int row, int col, std::string_view label,
                       std::string_view name, std::string picture = {});

  // Writes what changed; `derive` recomputes fields from the stored values
  // under the lock. kChanged puts the stored values into the form's copies.
  rt::Status save(double wait = store::kEditWait,
                  std::function<void(store::EditFields&)> derive = {});
  // After a save: the fields another station changed and the save kept.
  const std::vector<std::string>& changedElsewhere() const { return elsewhere_; }

 private:
  shell::Session& s_;
  rt::table::WorkArea& a_;
  bool append_;
  std::vector<Field> fields_;
  std::vector<std::string> elsewhere_;
};

}  // namespace master
