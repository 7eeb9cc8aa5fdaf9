// Reading a field of the current record when the table may lack it: older
// tables and installations without an optional field answer blank, zero
// or width 0, so that callers need no test of the structure before a read.
#pragma once

#include <string>
#include <string_view>

#include "rt/core/date.h"
#include "rt/table/workarea.h"

namespace rt::table {

// The area is open and its table has the field.
bool has(const WorkArea& a, std::string_view field);
// Text of the current record's field; "" without the field or at the end.
std::string text(const WorkArea& a, std::string_view field);
// Number of the current record's field; 0 without the field or at the end.
double number(const WorkArea& a, std::string_view field);
// Date of the current record's field; empty without the field or at the end.
Date date(const WorkArea& a, std::string_view field);
// Width of a field, 0 when the table has none.
int width(const WorkArea& a, std::string_view field);

}  // namespace rt::table
