// Reading the fields of a register that may lack them: older tables and
// installations without an optional field answer blank, zero or width 0,
// so the screens need no test of the structure before every read.
#pragma once

#include <string>
#include <string_view>

#include "rt/core/value.h"
#include "rt/table/workarea.h"

namespace master {

bool has(const rt::table::WorkArea& a, std::string_view field);
// Text of the current record's field; "" without the field or at the end.
std::string text(const rt::table::WorkArea& a, std::string_view field);
// Number of the current record's field; 0 without the field or at the end.
double number(const rt::table::WorkArea& a, std::string_view field);
// Width of a field, 0 when the table has none.
int width(const rt::table::WorkArea& a, std::string_view field);
// The value a new record holds in the field: blanks as wide as the field,
// 0, the empty date or false.
rt::Value blankValue(const rt::table::FieldDef& f);

}  // namespace master
