// The kind table editor DBU_RD ("PARAMETRYZACJA DOWODOW"): the kinds of
// the period in a register with the current kind's form above it; edit,
// add, add as a copy, delete, the reconciliation mark of every kind at
// once, a jump by the first letter. Every write goes through the edit
// guard; a reserved code is refused and a saved description keeps all its
// 63 characters, so no keyword at its end is lost.
#pragma once

#include "shell/base/session.h"

namespace documents {

bool DBU_RD(shell::Session& s);

}  // namespace documents
