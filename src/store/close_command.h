// `sklad close --period MM.RR`: the unattended month closing for the
// administrator and for cron, in the current directory as the data tree.
// Ends with 0 only when the month closed and its next month was
// re-indexed and reconciled; every refusal is said on stderr.
#pragma once

#include <functional>

#include "shell/base/session.h"

namespace store {

// argv holds the arguments after "close"; `fill` gives the batch session
// the parts built above the store (the settlement replay).
int closeCommand(int argc, char** argv, const std::function<void(shell::Session&)>& fill = {});

}  // namespace store
