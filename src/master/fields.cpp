#include "master/fields.h"

namespace master {

bool has(const rt::table::WorkArea& a, std::string_view field) {
  return a.used() && a.fieldIndex(field) >= 0;
}

std::string text(const rt::table::WorkArea& a, std::string_view field) {
  if (!has(a, field) || a.eof()) return {};
  auto v = a.get(field);
  return v.ok() && v->isText() ? v->text() : std::string();
}

double number(const rt::table::WorkArea& a, std::string_view field) {
  if (!has(a, field) || a.eof()) return 0;
  auto v = a.get(field);
  return v.ok() && v->isNum() ? v->num() : 0;
}

int width(const rt::table::WorkArea& a, std::string_view field) {
  return has(a, field) ? a.field(a.fieldIndex(field)).len : 0;
}

rt::Value blankValue(const rt::table::FieldDef& f) {
  switch (f.type) {
    case rt::Type::kNum:
      return rt::Value(0.0);
    case rt::Type::kDate:
      return rt::Value(rt::Date());
    case rt::Type::kLogic:
      return rt::Value(false);
    default:
      return rt::Value(std::string(static_cast<size_t>(f.len), ' '));
  }
}

}  // namespace master
