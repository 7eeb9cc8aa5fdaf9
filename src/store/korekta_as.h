// The stock reconciliation KOREKTA_AS: the stock table of the current
// period rebuilt from its document lines after re-indexing reset the month
// (attributes from a former stock table "as_", every line re-posted in a
// fixed order with the posting's price rules, header totals, broken lines
// and headers removed, averages from values), and SKOK, the guarded seek
// it positions stock records with.
//
// It runs only inside re-indexing or the month closing, with the period's
// tables held exclusively by this copy.
#pragma once

#include <optional>
#include <string>

#include "rt/core/value.h"
#include "rt/table/workarea.h"
#include "shell/base/session.h"

namespace store {

// Reconciles the period of HH. `kinds` (",BO,ZB,") with `skip` true leaves
// those kinds out, with `skip` false processes only them; none: every line.
// Uses the areas of as, dow, dowod and slow when open, else opens them
// exclusively with their indexes. False only when a table cannot be had.
bool KOREKTA_AS(shell::Session& s, std::optional<std::string> kinds = std::nullopt,
                bool skip = false);

// Seeks `key` in the controlling order of `a`; on an error of the table
// engine shows its description and the key (standing) and gives false.
bool SKOK(shell::Session& s, rt::table::WorkArea& a, const rt::Value& key);

}  // namespace store
