// Reading the fields of a register that may lack them: older tables and
// installations without an optional field answer blank, zero or width 0,
// so the screens need no test of the structure before every read.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "rt/core/value.h"
#include "rt/table/fields.h"
#include "rt/table/workarea.h"

namespace shell {
class Session;
}

namespace master {

using rt::table::has;
using rt::table::number;
using rt::table::text;
using rt::table::width;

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
