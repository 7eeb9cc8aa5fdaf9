/*
 * Carries field values between one table record and a screen form. take copies a value into three
 * slots, place binds one of them to the screen and has a validator copy the entry into left, and
 * save passes the starting and left values to a store::Edit. Take every field before placing the
 * first: the validator keeps a pointer into fields_, which a later take may reallocate.
 */
#include "master/record_form.h"

#include "rt/core/xtext.h"

namespace master {

namespace {

// What a field holds in a fresh record.
rt::Value blankOf(const rt::table::FieldDef& d) {
  // Text comes back at full field width: a d.len of 5 gives five spaces.
  switch (d.type) {
    case rt::Type::kNum:
      return rt::Value(0.0);
    case rt::Type::kDate:
      return rt::Value(rt::Date());
    case rt::Type::kLogic:
      return rt::Value(false);
    default:
      return rt::Value(std::string(static_cast<size_t>(d.len), ' '));
  }
}

}  // namespace

RecordForm::Field& RecordForm::take(std::string_view name, int blank_width) {
  // A repeated take returns the existing entry with its edits and ignores blank_width.
  if (Field* f = find(name)) return *f;
  rt::Value v;
  if (has(name) && !a_.eof() && !append_) {
    auto r = a_.get(name);
    if (r.ok()) v = *r;
  }
  if (v.isNil() && has(name) && append_) v = blankOf(a_.field(a_.fieldIndex(name)));
  // Reached when the table lacks the name, stands at end of file or fails the read; width 0 gives
  // empty text.
  if (v.isNil()) v = rt::Value(std::string(static_cast<size_t>(blank_width), ' '));
  if (v.isText() && static_cast<int>(v.text().size()) < blank_width)
    v = rt::Value(rt::padRight(v.text(), static_cast<size_t>(blank_width)));
  fields_.push_back(Field{std::string(name), v, v, v});
  return fields_.back();
}

RecordForm::Field* RecordForm::find(std::string_view name) {
  for (Field& f : fields_)
    if (f.name == name) return &f;
  return nullptr;
}

rt::ui::Field* RecordForm::place(rt::ui::Form& form, int row, int col, std::string_view label,
                                 std::string_view name, std::string picture) {
  Field* f = find(name);
  if (!f) return nullptr;
  if (picture.empty() && has(name)) {
    const rt::table::FieldDef& d = a_.field(a_.fieldIndex(name));
    if (d.type == rt::Type::kChar) picture = std::string(static_cast<size_t>(d.len), 'X');
  }
  rt::ui::Field& g = form.sayGet(row, col, label, f->work, picture);
  // Accepts any entry; its purpose is the copy into left, the slot save reads.
  g.valid([f](rt::Value& v) {
    f->left = v;
    return true;
  });
  return &g;
}

rt::Status RecordForm::save(double wait, std::function<void(store::EditFields&)> derive) {
  elsewhere_.clear();
  if (!append_ && a_.eof()) return rt::Status::NotFound(a_.alias() + ": brak rekordu");
  store::Edit e(s_, wait);
  store::Edit::Part& p = append_ ? e.append(a_) : e.record(a_, a_.recno());
  for (const Field& f : fields_) {
    const int i = a_.fieldIndex(f.name);
    // Names the table lacks exist only for the layout and are not written.
    if (i < 0) continue;
    rt::Value v = f.left;
    // A mask may let in more than the field holds: the field's width wins.
    if (v.isText() && static_cast<int>(v.text().size()) > a_.field(i).len)
      v = rt::Value(v.text().substr(0, static_cast<size_t>(a_.field(i).len)));
    p.change(f.name, f.shown, v);
  }
  if (derive) p.derive(std::move(derive));
  const rt::Status st = e.write();
  elsewhere_ = e.changedElsewhere();
  // Saved, the form stands on what is stored now; refused for a clash, it
  // offers the stored values. Either way a second save compares afresh.
  if (st.ok())
    for (Field& f : fields_) f.shown = f.left;
  // Must follow the loop above, so that stored values replace the operator's in all three slots.
  if (st.ok() || st.code() == rt::Code::kChanged)
    for (const auto& [name, stored] : e.offered())
      if (Field* f = find(name)) f->shown = f->work = f->left = stored;
  return st;
}

}  // namespace master
