// The table copying family: copying records from the table open in work
// area `y` into the table open in work area `x`, field by field for the
// fields of `x` whose names `y` has too. The routines differ in how they
// treat the target (update by key, overwrite in place, empty and append)
// and which fields they copy. Key and condition texts are compiled when
// the routine runs, against the source area. The caller's selected area
// is selected again at the end.
//
// A record whose lock or append cannot be had within its wait is skipped
// and the copy goes on; the result is then false, as it is for a bad area
// number, an area not in use or a key or condition that does not compile.
#pragma once

#include <string_view>

#include "rt/core/value.h"
#include "shell/base/session.h"

namespace store {

// For every record of `y` (its order, from the top): `key` evaluated in `y`
// is sought in `x`; a missing key gets a new record. Numeric fields are
// always copied, the others only when the source value is not empty.
bool UPDATE_X_FROM_Y(shell::Session& s, int x, int y, std::string_view key);
// As UPDATE_X_FROM_Y after clearing the whole screen (not restored); a new
// record receives every field whose source value is not empty, an existing
// one only the numeric fields.
bool UPDATE0_X_FROM_Y(shell::Session& s, int x, int y, std::string_view key);
// Overwrites `x` record by record in natural order from its second record
// with the records of `y` not marked deleted (appending when `x` runs out,
// recalling deleted ones), then deletes every record of `x` after the last
// one written. Deleted records are visible for the run.
bool ZAMIEN_X_FROM_Y(shell::Session& s, int x, int y);
// Appends every record of `y` for which `cond` holds (empty: all), after
// emptying `x` unless `keep`.
bool u_APPEND_X_FROM_Y(shell::Session& s, int x, int y, std::string_view cond, bool keep = false);
// Seeks `seek` in `y` and appends records while `cond` holds, copying the
// common fields of the same type; `x` emptied first unless `keep`.
bool APPEND_X_FROM_Y(shell::Session& s, int x, int y, const rt::Value& seek, std::string_view cond,
                     bool keep = false);
// `x` emptied; seeks `seek` in `y` and reads while `while_cond` holds,
// appending (10 seconds of retries) the records for which `for_cond` holds.
bool APP_X_FROM_Y(shell::Session& s, int x, int y, const rt::Value& seek,
                  std::string_view while_cond, std::string_view for_cond);

}  // namespace store
