// Reports of an earlier month ("Raporty z archiwum"): the month is chosen
// through the closing's archive month choice, its tables opened in place of
// the current ones while HH_ARC names it, and the ordinary report menus run
// against them; leaving opens the current period again.
#pragma once

#include "shell/base/session.h"

namespace maintenance {

// The menu IN_ARC; true. On leaving, the current period's tables are open
// again and HH_ARC is empty, whatever was chosen inside.
bool IN_ARC(shell::Session& s);

}  // namespace maintenance
