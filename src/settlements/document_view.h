// The document of a settlement item dated in an earlier month than the
// working one: its header and lines read from that month's own tables
// (opened beside the current period and closed again), for the matching
// screen's Enter.
#pragma once

#include <string>
#include <vector>

#include "settlements/items.h"

namespace settlements {

// The period directory of a date, "rr\mm".
std::string periodDirOf(rt::Date d);

// The lines shown for the item's document. kNotFound "Brak pliku " + path
// when the month's tables are not there, another failure "Problem z
// otwarciem " + path; kNotFound "Brak dowodu ..." when the month does not
// hold it.
rt::Result<std::vector<std::string>> earlierDocument(Session& s, const Item& i);

}  // namespace settlements
