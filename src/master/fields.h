// Reading the fields of a register that may lack them: older tables and
// installations without an optional field answer blank, zero or width 0,
// so the screens need no test of the structure before every read.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "rt/core/value.h"
#include "rt/table/workarea.h"

namespace shell {
class Session;
}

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

// Alt-P of the registers: after "Konwertowac polskie znaki w nazwach ?" the
// named text fields of every record are turned from the Mazovia code page of
// old installations into CP852, each record under its lock. A record held by
// another station is left as it was and named in one message at the end
// (by the key of the area's first order), so the operator can repeat the
// conversion rather than learn of it record by record. The area's order,
// position and the selected area are kept.
void convertPolishNames(shell::Session& s, rt::table::WorkArea& a,
                        std::initializer_list<std::string_view> fields);

}  // namespace master
