// The operator's screen of purchase invoices received in KSeF
// (KSEF_ZAKUPY): fetched for a range of days, each shown with the
// purchase document it was booked as or the one proposed for it, and
// taken into that document (Enter) so its KSeF number reaches JPK_V7M(3);
// F2 takes every proposal at once.
#pragma once

#include "shell/base/session.h"

namespace ksef {

void KSEF_ZAKUPY(shell::Session& s);

}  // namespace ksef
