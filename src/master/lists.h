// Lists shown in a browse, as the master screens show them: the options of
// a framed list with a row bar in the terminal's colours, and a column of
// a list built in memory.
#pragma once

#include <cstddef>

#include "rt/term/terminal.h"
#include "rt/ui/browse.h"

namespace master {

inline rt::ui::BrowseOptions listOptions(rt::term::Terminal& t, int top, int bottom, int left = 0,
                                         int right = 79) {
  rt::ui::BrowseOptions o;
  o.top = top;
  o.left = left;
  o.bottom = bottom;
  o.right = right;
  o.row_bar = true;
  o.normal = t.colors().standard;
  o.highlight = t.colors().enhanced;
  o.heading = t.colors().standard;
  return o;
}

inline rt::ui::BrowseColumn::Getter cellOf(const rt::ui::MemorySource& list, size_t i) {
  return [&list, i]() -> rt::Result<rt::Value> { return list.value(i); };
}

}  // namespace master
