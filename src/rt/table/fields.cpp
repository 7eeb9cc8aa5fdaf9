/*
 * The value readers pass has() and eof() before get(), then check the value's type, so a failed
 * read or a field of another type also answers blank.
 */
#include "rt/table/fields.h"

namespace rt::table {

bool has(const WorkArea& a, std::string_view field) { return a.used() && a.fieldIndex(field) >= 0; }

std::string text(const WorkArea& a, std::string_view field) {
  if (!has(a, field) || a.eof()) return {};
  auto v = a.get(field);
  return v.ok() && v->isText() ? v->text() : std::string();
}

double number(const WorkArea& a, std::string_view field) {
  if (!has(a, field) || a.eof()) return 0;
  auto v = a.get(field);
  return v.ok() && v->isNum() ? v->num() : 0;
}

Date date(const WorkArea& a, std::string_view field) {
  if (!has(a, field) || a.eof()) return Date();
  auto v = a.get(field);
  return v.ok() && v->isDate() ? v->date() : Date();
}

// Needs no current record, so the width still comes back at eof.
int width(const WorkArea& a, std::string_view field) {
  return has(a, field) ? a.field(a.fieldIndex(field)).len : 0;
}

}  // namespace rt::table
