// The side tables a posting writes beside the period's own (the correction
// links of a year, the advance register, the price checker's table):
// opened shared with their one index, and made on first use under a lock
// file in their folder, so that two stations meeting a missing table at
// once never create it over each other's records.
#pragma once

#include <string>
#include <string_view>

#include "rt/core/status.h"
#include "rt/table/workarea.h"
#include "shell/base/session.h"

namespace documents {

struct SideTable {
  std::string name;    // "KOREKTY\\KOREK_14", under the working directory
  std::string fields;  // "RD,C,3,0,NRD,C,8,0,..."
  std::string key;     // the index expression
};

// Opens the table (and its index, as order 1) into `a`, making both when
// missing.
rt::Status openSideTable(shell::Session& s, rt::table::WorkArea& a, const SideTable& t);

// Makes the table again with the fields `t` names, its records kept, while
// this station has it alone; "Problem z " + name when another has it open.
rt::Status rebuildSideTable(shell::Session& s, const SideTable& t);

}  // namespace documents
